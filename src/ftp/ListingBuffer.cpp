/*
 * Bytes reach writeData through QIODevice::write, which checks the byte bound and then takes one
 * of two ways. Without a sink, the text gathers in m_text and endLine records in m_ends where each
 * line stops. With one, writeToSink passes on whole runs or single lines, and m_text holds just
 * the unfinished line. Both ways share m_overLimit: once set, later writes are swallowed.
 * takeLines comes after the last write, and as no counter is reset, a buffer serves one listing.
 */
#include "ftp/ListingBuffer.h"

#include "common/ProcessMemory.h"

#include <cstring>

namespace {
// Below this much the freed blocks are not worth a walk through the heap.
constexpr qsizetype kReturnMemoryBytes = 16 * 1024 * 1024;
} // namespace

ListingBuffer::ListingBuffer(qsizetype maxLines, qint64 maxBytes, QObject* parent)
    : QIODevice(parent), m_maxLines(maxLines), m_maxBytes(maxBytes)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

ListingBuffer::ListingBuffer(qsizetype maxLines, qint64 maxBytes, ListingLineSink* sink, QObject* parent)
    : ListingBuffer(maxLines, maxBytes, parent)
{
    // Not owned: the sink must stay alive until takeLines has handed it the last line.
    m_sink = sink;
}

ListingBuffer::~ListingBuffer()
{
    release();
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
    // m_bytes counts line ends too, and a piece that would pass the bound is dropped whole: with a
    // bound of 100 and 90 taken, a piece of 20 adds nothing, and the unfinished line goes as well.
    if (m_bytes + size > m_maxBytes) {
        m_overLimit = true;
        m_text.truncate(m_ends.isEmpty() ? 0 : m_ends.last());
        return size;
    }
    m_bytes += size;
    if (m_sink)
        return writeToSink(data, size);
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        m_text.append(p, (lf ? lf : end) - p);
        if (!lf)
            break;
        endLine();
        if (m_overLimit)
            break;
        p = lf + 1;
    }
    return size;
}

qint64 ListingBuffer::writeToSink(const char* data, qint64 size)
{
    const char* p = data;
    const char* end = data + size;
    if (m_sink->takesText()) {
        // With "ab" held, the piece "c\nd\ne" gives the line "abc", then the run "d\n", and "e" is
        // held for the next piece.
        if (!m_text.isEmpty()) {
            // The line begun in an earlier piece is finished on its own.
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* upTo = lf ? lf + 1 : end;
            writeLines(p, upTo - p);
            p = upTo;
        }
        const qsizetype last = QByteArrayView(p, end - p).lastIndexOf('\n');
        if (last >= 0 && !m_overLimit) {
            sinkText(p, p + last + 1);
            p += last + 1;
        }
    }
    if (p < end && !m_overLimit)
        writeLines(p, end - p);
    return size;
}

void ListingBuffer::sinkText(const char* from, const char* to)
{
    qsizetype lines = 0;
    qsizetype ends = 0; // bytes of LF and the CR before it
    for (const char* p = from; p < to; ++p) {
        // The result is not checked for null, so the range must end with an LF.
        p = static_cast<const char*>(std::memchr(p, '\n', size_t(to - p)));
        ++lines;
        // "a\r\nb\n" counts 2 lines and 3 end bytes, leaving 2 of its 5 bytes as text.
        ends += p > from && p[-1] == '\r' ? 2 : 1;
    }
    if (m_sunkLines + lines > m_maxLines) {
        writeLines(from, to - from); // to stop at the exact line
        return;
    }
    m_sunkLines += lines;
    m_sink->addText(QByteArrayView(from, to - from), lines, (to - from) - ends);
    if (m_sink->heldBytes() > m_maxBytes)
        m_overLimit = true;
}

void ListingBuffer::writeLines(const char* data, qint64 size)
{
    const char* p = data;
    const char* end = data + size;
    while (p < end && !m_overLimit) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf) {
            m_text.append(p, end - p);
            break;
        }
        // A line within this piece goes to the sink as it is; only one
        // that began in an earlier piece is put together first.
        if (m_text.isEmpty()) {
            sinkLine(QByteArrayView(p, lf - p));
        } else {
            m_text.append(p, lf - p);
            sinkLine(m_text);
            // Cleared after the call, since the sink's view points into m_text.
            m_text.clear();
        }
        p = lf + 1;
    }
}

void ListingBuffer::sinkLine(QByteArrayView line)
{
    // Tested before counting, so exactly m_maxLines lines pass and the next one sets the limit.
    if (m_sunkLines >= m_maxLines) {
        m_overLimit = true;
        m_lineLimitHit = true;
        return;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    ++m_sunkLines;
    m_sink->addLine(line);
    if (m_sink->heldBytes() > m_maxBytes)
        m_overLimit = true;
}

void ListingBuffer::endLine()
{
    const qsizetype start = m_ends.isEmpty() ? 0 : m_ends.last();
    if (m_ends.size() >= m_maxLines) {
        m_overLimit = true;
        m_lineLimitHit = true;
        m_text.truncate(start);
        return;
    }
    // The size test keeps an empty line from cutting a CR that belongs to the line before it.
    if (m_text.size() > start && m_text.endsWith('\r'))
        m_text.chop(1);
    m_ends.append(m_text.size());
}

QList<QByteArray> ListingBuffer::takeLines()
{
    if (m_sink) {
        if (!m_text.isEmpty() && !m_overLimit)
            sinkLine(m_text);
        release();
        return {};
    }
    const qsizetype kept = m_ends.isEmpty() ? 0 : m_ends.last();
    // The last line can itself pass the line bound, so overLimit() may turn true here.
    if (m_text.size() > kept && !m_overLimit)
        endLine();
    QList<QByteArray> lines;
    lines.reserve(m_ends.size());
    qsizetype start = 0;
    for (const qsizetype lineEnd : std::as_const(m_ends)) {
        lines.append(QByteArray(m_text.constData() + start, lineEnd - start));
        start = lineEnd;
    }
    release();
    return lines;
}

void ListingBuffer::release()
{
    // Measured first, because the assignments below give up the blocks; QList::clear() would keep
    // its capacity.
    const qsizetype held = m_text.capacity() + m_ends.capacity() * qsizetype(sizeof(qsizetype));
    m_text = QByteArray();
    m_ends = QList<qsizetype>();
    if (held >= kReturnMemoryBytes)
        ReturnFreedMemory();
}
