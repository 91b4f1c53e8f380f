#pragma once
// Small known_hosts fixtures: key blobs in SSH wire form made from one seed
// byte (a type string, then 32 bytes: what an ed25519 public key is, and
// enough for any type as far as the known-hosts files go), their lines, and
// host fields hashed exactly as OpenSSH hashes them.

#include "hostkeys/SshHostKey.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QString>
#include <QtEndian>

namespace HostKeyFixtures {

inline const QByteArray kEd25519 = "ssh-ed25519";
inline const QByteArray kRsa = "ssh-rsa";

inline QByteArray sshString(const QByteArray& bytes)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(bytes.size()), out.data());
    return out + bytes;
}

inline QByteArray blob(const QByteArray& type, char seed)
{
    return sshString(type) + sshString(QByteArray(32, seed));
}

// "type base64", as a line holds it after its host field.
inline QByteArray key(const QByteArray& type, char seed)
{
    return type + ' ' + blob(type, seed).toBase64();
}

inline QByteArray line(const QByteArray& hosts, const QByteArray& type, char seed)
{
    return hosts + ' ' + key(type, seed) + '\n';
}

// "|1|" base64(salt) "|" base64(HMAC-SHA1 keyed by the salt over name), with
// a 20-byte salt, as ssh-keygen -H writes it.
inline QByteArray hashed(const QByteArray& name, char saltSeed = 's')
{
    QByteArray salt(20, '\0');
    for (int i = 0; i < salt.size(); ++i)
        salt[i] = char(saltSeed + i * 7);
    const QByteArray hmac = QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1);
    return "|1|" + salt.toBase64() + '|' + hmac.toBase64();
}

inline SshHostKey offeredKey(const QString& host, quint16 port, const QByteArray& type, char seed)
{
    SshHostKey k;
    k.host = host;
    k.port = port;
    k.type = type;
    k.blob = blob(type, seed);
    return k;
}

// Writes bytes to path (nothing when bytes is empty) and returns path.
inline QString writeFixture(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    if (!bytes.isEmpty()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture %s", qPrintable(path));
    }
    return path;
}

// Mode 0600: the owner reads and writes, nobody else anything.
inline bool ownerOnly(const QString& path)
{
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions mode = QFile::permissions(path);
    return (mode & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) ==
               (QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           !(mode & others);
}

inline QByteArray readFixture(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace HostKeyFixtures
