#pragma once
// A server's SSH host key as its key exchange presented it, and the one
// decision a new connection waits for before it sends anything of the
// user's (not even the user name): whether this key speaks for that host.
//
// The connection side (the SSH session) fills an SshHostKey and asks a
// HostKeyCheck; the check side keeps the known-hosts files and asks the
// user. Neither knows how the other works.

#include <QByteArray>
#include <QList>
#include <QString>

struct SshHostKey
{
    QString host; // as the user gave it: a name or an address, no brackets
    quint16 port = 22;
    QByteArray type; // the key's type name: "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa"
    QByteArray blob; // the public key in SSH wire form, as known_hosts holds it in base64

    // "SHA256:" and the unpadded base64 of the blob's SHA-256, the form
    // OpenSSH prints, so a user can compare it with what the host shows.
    QString fingerprint() const;
    bool isValid() const { return !type.isEmpty() && !blob.isEmpty(); }
};

enum class HostKeyDecision { Trusted, Refused };

class HostKeyCheck
{
public:
    virtual ~HostKeyCheck() = default;
    // The key types recorded for host:port, in the order to offer them
    // (the key exchange prefers these, so a recorded host is not met with
    // a key of another type); empty when nothing is recorded.
    virtual QList<QByteArray> recordedTypes(const QString& host, quint16 port) const = 0;
    // Called on the GUI thread once per connection, after the key exchange
    // and before authentication; it may ask the user and write the
    // program's own known-hosts file. Refused ends the connection.
    virtual HostKeyDecision decide(const SshHostKey& key) = 0;
};
