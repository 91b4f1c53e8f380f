/*
 * Hashes the raw key blob alone, so the host, port and type fields do not affect the fingerprint.
 */
#include "hostkeys/SshHostKey.h"

#include <QCryptographicHash>

QString SshHostKey::fingerprint() const
{
    const QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(digest.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}
