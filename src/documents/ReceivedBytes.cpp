#include "documents/ReceivedBytes.h"

#include <QFile>

ReceivedBytes::ReceivedBytes() : m_hash(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256)) {}

ReceivedBytes::~ReceivedBytes() = default;

void ReceivedBytes::add(QByteArrayView bytes)
{
    m_hash->addData(bytes);
    m_size = qMax<qint64>(m_size, 0) + bytes.size();
}

std::function<void(QByteArrayView)> ReceivedBytes::sink()
{
    return [this](QByteArrayView bytes) { add(bytes); };
}

bool ReceivedBytes::takeFile(const QString& path)
{
    if (fed())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_size = 0;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError) {
            m_hash->reset();
            m_size = -1;
            return false;
        }
        add(piece);
    }
    return true;
}

QByteArray ReceivedBytes::digest() const
{
    return fed() ? m_hash->result() : QByteArray();
}
