#pragma once
// What a server offers to prove it is the server the user means: an FTP
// server its TLS certificate, an SSH server its host key. A connect whose
// identity could not be verified is refused (RemoteFault::IdentityRejected)
// and the session keeps the identity it was offered, so the window can ask
// the user about it (ServerIdentityQuestion) and connect again with the
// accepted fingerprint in RemoteLogin::trustedIdentity.
//
// An SSH host key maps onto it as: kind HostKey, fingerprint the SHA-256 of
// the key's blob, fingerprintText SshHostKey::fingerprint(), details its
// type and fingerprint.

#include <QByteArray>
#include <QString>

struct ServerIdentity
{
    enum class Kind { Certificate, HostKey };

    Kind kind = Kind::Certificate;
    QString host;
    quint16 port = 0;
    QByteArray fingerprint;  // SHA-256, raw bytes: what a trust decision stores
    QString fingerprintText; // the fingerprint as shown to the user
    QString details;         // lines for the user: subject, issuer, validity, fingerprint
    QString problem;         // why it could not be verified; empty when it was

    bool isValid() const { return !fingerprint.isEmpty(); }
    // "certificate" or "host key", for the texts that name it.
    QString kindName() const
    {
        return kind == Kind::Certificate ? QStringLiteral("certificate") : QStringLiteral("host key");
    }
};
