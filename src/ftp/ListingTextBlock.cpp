/*
 * Copies short texts one after another into a current block and wraps each copy as a string that
 * holds a reference to that block. Characters and bytes fill separate blocks, each with its own
 * base pointer and fill count. Room is reserved before the handle is built, since reserving may
 * replace the current block.
 */
#include "ftp/ListingTextBlock.h"

#include <cstring>

namespace {

qsizetype nextSize(qsizetype current, qsizetype needed, qsizetype first, qsizetype max)
{
    const qsizetype grown = current == 0 ? first : qMin(current * 2, max);
    // The need can exceed the growth: a first text of 100 characters needs 101 units, so its block
    // gets 101, not 64, and the next one 202.
    return qMax(grown, needed);
}

} // namespace

// Each text is followed by a NUL in its block: Qt takes the data of a
// string that owns its block to be terminated.
char16_t* ListingTextBlock::reserveChars(qsizetype n)
{
    // The tail of a full block stays unused; texts already handed out keep that block alive.
    if (!m_charBase || m_charsUsed + n + 1 > m_chars.size()) {
        m_chars = QString(nextSize(m_chars.size(), n + 1, kFirstUnits, kMaxUnits), Qt::Uninitialized);
        // Taken while the block is ours alone: later calls would detach it.
        m_charBase = reinterpret_cast<char16_t*>(m_chars.data());
        m_charsUsed = 0;
    }
    char16_t* at = m_charBase + m_charsUsed;
    at[n] = u'\0';
    m_charsUsed += n + 1;
    return at;
}

char* ListingTextBlock::reserveBytes(qsizetype n)
{
    if (!m_byteBase || m_bytesUsed + n + 1 > m_bytes.size()) {
        m_bytes = QByteArray(nextSize(m_bytes.size(), n + 1, kFirstUnits, kMaxUnits), Qt::Uninitialized);
        m_byteBase = m_bytes.data();
        m_bytesUsed = 0;
    }
    char* at = m_byteBase + m_bytesUsed;
    at[n] = '\0';
    m_bytesUsed += n + 1;
    return at;
}

QString ListingTextBlock::latin1(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > kMaxUnits / 4)
        return QString::fromLatin1(text);
    char16_t* at = reserveChars(text.size());
    // Through uchar, byte 0xE9 becomes U+00E9; a signed char would widen to U+FFE9.
    for (qsizetype i = 0; i < text.size(); ++i)
        at[i] = char16_t(uchar(text[i]));
    // Copying the data pointer adds a reference without detaching; only the copy's start and
    // length are narrowed to this text.
    QString::DataPointer shared = m_chars.data_ptr();
    shared.ptr = at;
    shared.size = text.size();
    return QString(std::move(shared));
}

QString ListingTextBlock::text(QStringView text)
{
    if (text.isEmpty() || text.size() > kMaxUnits / 4)
        return text.toString();
    char16_t* at = reserveChars(text.size());
    std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    QString::DataPointer shared = m_chars.data_ptr();
    shared.ptr = at;
    shared.size = text.size();
    return QString(std::move(shared));
}

QByteArray ListingTextBlock::bytes(QByteArrayView bytes)
{
    // 2048 bytes still go into the shared block, 2049 do not.
    if (bytes.isEmpty() || bytes.size() > kMaxUnits / 4)
        return bytes.toByteArray();
    char* at = reserveBytes(bytes.size());
    std::memcpy(at, bytes.data(), size_t(bytes.size()));
    QByteArray::DataPointer shared = m_bytes.data_ptr();
    shared.ptr = at;
    shared.size = bytes.size();
    return QByteArray(std::move(shared));
}
