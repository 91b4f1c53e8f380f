#pragma once
// What a session can do, asked instead of "is this FTP?". A protocol fills
// these once it is logged in; before that they say what the protocol can do
// at best.

struct RemoteCapabilities
{
    bool textMode = false;                // transfers may convert line breaks (FTP's TYPE A)
    bool rawCommands = false;             // a typed command line can be sent as it is
    bool serverType = false;              // the server names its system (SYST)
    bool listingsMayHideLinks = false;    // browse listings may show a link to a folder as a folder
    bool listingsShowSpecialBits = false; // listed modes carry setuid, setgid and sticky
    bool atomicReplace = false;           // a rename may replace its target in one step
    bool setMode = false;                 // permissions can be changed
    bool exactSizes = false;              // a stat can give a file's exact size
    bool modificationTimes = false;       // a stat can give a file's time
    bool resume = false;                  // transfers can start at an offset
    bool certificates = false;            // the session's identity is a TLS certificate
    bool statInOneRequest = false;        // one stat request tells size, time and mode together

    // The digests RemoteSession::fileDigest may answer with; none: the
    // server computes none, and nothing is sent to ask. A server that
    // announces no list may give any of them.
    enum Digest : unsigned { Md5 = 0x1, Sha1 = 0x2, Sha256 = 0x4, Sha512 = 0x8 };
    unsigned fileDigests = 0;
};
