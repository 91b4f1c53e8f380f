/*
 * Holds the SHA-256 and size of a downloaded file, from the digest made during the transfer or,
 * failing that, from reading the file again.
 */
#include "documents/ReceivedBytes.h"

#include "common/StreamDigest.h"

#include <QCryptographicHash>
#include <QFile>

ReceivedBytes::ReceivedBytes() : m_stream(std::make_unique<StreamDigest>()) {}

ReceivedBytes::~ReceivedBytes() = default;

bool ReceivedBytes::takeFile(const QString& path)
{
    // Cleared first, so a failure cannot leave an earlier file's facts behind.
    m_digest.clear();
    m_size = -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (m_stream->isReady()) {
        m_digest = m_stream->result();
        m_size = file.size();
        return true;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return false;
    m_digest = hash.result();
    m_size = file.size();
    return true;
}
