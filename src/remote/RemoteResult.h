#pragma once
// The outcome of one request to a remote session, whatever protocol serves
// it. Callers decide on the fault; the server's own code and words are kept
// only so the log and a message can repeat them. A protocol adapter maps its
// replies to these faults in one place, so no caller ever compares reply
// numbers.

#include <QString>

enum class RemoteFault {
    None,
    NotFound,         // the file or folder is not there (or the server will not say which)
    PermissionDenied, // it is there, the account may not do this
    Unsupported,      // the server does not know the request
    Refused,          // any other refusal of the server
    LoginRefused,     // user name or password not accepted
    IdentityRejected, // the server's certificate or host key was not accepted
    ConnectionLost,   // not connected, dropped, or a data connection failed
    TimedOut,
    Aborted,        // stopped by the user or by a caller's cancel
    LocalFileError, // this computer's file could not be read or written
    Busy,           // another request of this session is still running
    TooLarge,       // an answer passed the bounds kept in memory
};

struct RemoteResult
{
    RemoteFault fault = RemoteFault::None;
    int serverCode = 0; // the server's reply code where it sent one; for the log only
    QString serverText; // the server's (or the engine's) words
    QString localError; // the system's reason for a local file fault
    // The refusal is for now: the server may take the same request later
    // (FTP's 4xx replies, and a connection that failed or went).
    bool transient = false;

    bool ok() const { return fault == RemoteFault::None; }
    explicit operator bool() const { return ok(); }

    static RemoteResult success() { return {}; }
    static RemoteResult failure(RemoteFault fault, const QString& text, int serverCode = 0)
    {
        RemoteResult r;
        r.fault = fault;
        r.serverText = text;
        r.serverCode = serverCode;
        return r;
    }

    // One line for the log or a message: the server's words when it sent
    // some, else the fault in plain words; a local fault names its reason.
    QString message() const;
    static QString faultText(RemoteFault fault);
};
