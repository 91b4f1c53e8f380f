/*
 * Collects written bytes into lines under two bounds. writeData() keeps the unfinished tail in
 * m_partial between calls and passes finished lines to addLine(), which enforces the line bound;
 * takeLines() adds the tail and hands the list over.
 */
#include "ftp/ListingBuffer.h"

#include <cstring>

ListingBuffer::ListingBuffer(qsizetype maxLines, qint64 maxBytes, QObject* parent)
    : QIODevice(parent), m_maxLines(maxLines), m_maxBytes(maxBytes)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QString ListingBuffer::limitText() const
{
    if (m_lineLimitHit)
        return QStringLiteral("more than %1 lines").arg(m_maxLines);
    return QStringLiteral("more than %1 bytes").arg(m_maxBytes);
}

qint64 ListingBuffer::readData(char*, qint64)
{
    return -1;
}

qint64 ListingBuffer::writeData(const char* data, qint64 size)
{
    // Everything is taken, so the data connection never fails on us; past
    // the bound nothing is kept and the owner ends the transfer.
    if (m_overLimit)
        return size;
    // A chunk that would cross the byte bound is dropped whole; reaching it exactly is allowed.
    if (m_bytes + size > m_maxBytes) {
        m_overLimit = true;
        return size;
    }
    m_bytes += size;
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf) {
            m_partial.append(p, end - p);
            break;
        }
        QByteArray line = std::move(m_partial);
        m_partial = QByteArray();
        line.append(p, lf - p);
        addLine(std::move(line));
        if (m_overLimit)
            break;
        p = lf + 1;
    }
    return size;
}

void ListingBuffer::addLine(QByteArray line)
{
    if (m_lines.size() >= m_maxLines) {
        // Set when a line beyond the bound arrives, so exactly m_maxLines lines are still fine.
        m_overLimit = true;
        m_lineLimitHit = true;
        return;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    m_lines.append(std::move(line));
}

QList<QByteArray> ListingBuffer::takeLines()
{
    if (!m_partial.isEmpty() && !m_overLimit) {
        // This can pass the line bound as well, so overLimit() is conclusive only after
        // takeLines().
        addLine(std::move(m_partial));
        m_partial = QByteArray();
    }
    QList<QByteArray> lines = std::move(m_lines);
    m_lines = QList<QByteArray>();
    m_partial.clear();
    return lines;
}
