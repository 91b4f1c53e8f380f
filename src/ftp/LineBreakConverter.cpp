/*
 * Rewrites line breaks byte by byte, with one flag per direction carrying the last CR across
 * chunks. After the last convert() call finish() must run, or a file ending in CR loses that byte.
 */
#include "ftp/LineBreakConverter.h"

QByteArray LineBreakConverter::localBreak()
{
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

LineBreakConverter::LineBreakConverter(Direction direction, QByteArray local)
    : m_direction(direction), m_local(std::move(local))
{
}

QByteArray LineBreakConverter::convert(QByteArrayView chunk)
{
    QByteArray out;
    out.reserve(chunk.size() + chunk.size() / 16 + 2);
    if (m_direction == ToWire) {
        for (const char c : chunk) {
            if (c == '\n' && !m_lastWasCr)
                out += '\r';
            out += c;
            m_lastWasCr = c == '\r';
        }
        return out;
    }
    for (const char c : chunk) {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                out += m_local;
                continue;
            }
            // The held CR was data, and c still needs handling: "\r\r\n" emits one CR, holds the
            // second and ends in the local break.
            out += '\r';
        }
        if (c == '\r')
            m_pendingCr = true;
        else if (c == '\n')
            out += m_local;
        else
            out += c;
    }
    return out;
}

QByteArray LineBreakConverter::finish()
{
    if (!m_pendingCr)
        return {};
    m_pendingCr = false;
    return QByteArrayLiteral("\r");
}
