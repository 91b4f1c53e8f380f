#pragma once
// One site profile of the site manager. The password is held in plain text
// in memory only; the store keeps it scrambled, and only when SavePw is set.

#include "remote/RemoteProtocol.h"

#include <QString>
#include <QStringList>

// How a site's connection is protected; stored as its number.
enum class SiteEncryption { ExplicitIfAvailable = 0, RequireExplicit = 1, RequireImplicit = 2, Plain = 3 };

// The captions of the choices, in the order of the numbers.
inline QStringList siteEncryptionTexts()
{
    return {QStringLiteral("Use explicit TLS if available"), QStringLiteral("Require explicit TLS"),
            QStringLiteral("Require implicit TLS"), QStringLiteral("Plain FTP (insecure)")};
}

// What a save does when its page cannot be replaced through a temporary
// file as it should (the permissions would change, or the server refuses
// the temporary file or the rename); stored as its number.
enum class SaveWay { Ask = 0, InPlace = 1, TemporaryFile = 2 };

struct SiteProfile
{
    QString Name;
    QString Host;
    quint16 Port = 0; // 0: the FTPPort setting
    QString User;
    QString Password;
    QString LocalDir;  // ends in "/" once saved through the site manager
    QString RemoteDir; // may hold one "$" (see the local backup)
    bool SavePw = false;
    bool LocalBackup = false;
    SiteEncryption Encryption = SiteEncryption::ExplicitIfAvailable;
    // SHA-256 digest (hex) of a certificate the user trusts for this site
    // although it does not verify.
    QString CertificateFingerprint;
    // Saves replace server files through a temporary file and a rename.
    bool AtomicUpload = true;
    // Before a save replaces a server file, the server's version is kept in
    // BackupFolder (not the same as LocalBackup above).
    bool BackupBeforeSave = false;
    QString BackupFolder;
    // The stored group is named after the host, not the name (older profiles).
    bool OldAccount = false;
    // The user's answer to the question of a save that could not keep the
    // page's permissions or use a temporary file (Ask: not asked yet).
    SaveWay SaveWayChoice = SaveWay::Ask;
    // The user chose to log in without encryption whenever this site's
    // server refuses TLS (under "Use explicit TLS if available").
    bool PlainLoginAllowed = false;
    // How the server is reached; stored as "Protocol" ("SFTP"; missing or
    // anything else is FTP, so sites saved before SFTP stay FTP sites). An
    // SFTP site with Port 0 uses port 22, and its Encryption is not used.
    RemoteProtocol Protocol = RemoteProtocol::Ftp;
    // SFTP: a private key file tried first at login; empty: none.
    QString KeyFile;

    // The site's pages on the web: the address that shows WebRoot, and the
    // server folder it stands for (empty: the site's server folder).
    QString WebAddress;
    QString WebRoot;
    // Names synchronization leaves out, separated by blanks: "name/" is a
    // folder, the others files; "*" and "?" are wildcards.
    QString SyncExcludes = defaultSyncExcludes();
    // How far the server's listed times are ahead of this computer's clock
    // (seconds), once learnt; synchronization works by sizes until then.
    bool ServerClockKnown = false;
    int ServerClockOffset = 0;

    static QString defaultSyncExcludes() { return QStringLiteral(".git/ node_modules/ *.swp *~ .DS_Store"); }
    // At most this many queue transfers at once on this site's server (some
    // hosts allow few connections); 0: the program's option alone.
    int MaxTransfers = 0;
};
