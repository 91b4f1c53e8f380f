/*
 * Cuts a stream of bytes into lines and judges each as part of a reply. feed() collects bytes in
 * m_line, which outlives the call, so a line may arrive in pieces; at an LF, finishLine() turns it
 * into an item and uses replyCode() to open, continue or close a multi-line reply. An item with a
 * non-zero code ends a reply, while the opening and inner lines carry code 0. The static passive
 * parsers share no state with this and take one finished line.
 */
#include "ftp/FtpReplyParser.h"

#include <cstring>

void FtpReplyParser::reset()
{
    m_line.clear();
    m_skipping = false;
    m_truncated = false;
    m_openCode = 0;
    m_openLines = 0;
    m_openBytes = 0;
}

void FtpReplyParser::feed(const char* data, qsizetype size, QList<Item>& out)
{
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = lf ? lf : end;
        if (!m_skipping) {
            const qsizetype room = kMaxLine - m_line.size();
            const qsizetype take = qMin<qsizetype>(room, stop - p);
            m_line.append(p, take);
            if (take < stop - p) {
                // Reached when the line outgrows kMaxLine: the kept part stays in m_line, and
                // later calls append nothing until finishLine() clears m_skipping at the LF.
                m_skipping = true;
                m_truncated = true;
            }
        }
        if (!lf)
            break;
        finishLine(out);
        p = lf + 1;
    }
}

int FtpReplyParser::replyCode(const QByteArray& line)
{
    if (line.size() < 3)
        return 0;
    const char a = line[0], b = line[1], c = line[2];
    if (a < '1' || a > '5' || b < '0' || b > '9' || c < '0' || c > '9')
        return 0;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return 0;
    return (a - '0') * 100 + (b - '0') * 10 + (c - '0');
}

void FtpReplyParser::finishLine(QList<Item>& out)
{
    Item item;
    item.line = std::move(m_line);
    // A moved-from QByteArray has no promised content, so the next line starts from a fresh one.
    m_line = QByteArray();
    // A CR is only part of the line end when it stands right before the LF;
    // over-long lines lost their end anyway.
    if (!m_truncated && item.line.endsWith('\r'))
        item.line.chop(1);
    item.truncated = m_truncated;
    m_skipping = false;
    m_truncated = false;

    const int code = replyCode(item.line);
    const bool dash = item.line.size() > 3 && item.line[3] == '-';
    if (m_openCode != 0) {
        // Inside a multi-line reply every line is text until "xyz ".
        if (code == m_openCode && !dash) {
            // A bare "211" closes the reply as "211 End" does, while "211-more" and "250 ok" stay
            // text.
            item.code = code;
            m_openCode = 0;
            m_openLines = 0;
            m_openBytes = 0;
        } else if (++m_openLines > kMaxReplyLines || (m_openBytes += item.line.size()) > kMaxReplyBytes) {
            // The opening line counts as 1, so the 10001st line trips this unless it closes the
            // reply. Clearing m_openCode means the following lines are judged as new replies.
            item.malformed = true;
            item.tooLong = true;
            m_openCode = 0;
            m_openLines = 0;
            m_openBytes = 0;
        }
    } else if (code == 0) {
        item.malformed = true;
    } else if (dash) {
        m_openCode = code;
        m_openLines = 1;
        m_openBytes = item.line.size();
    } else {
        item.code = code;
    }
    out.append(std::move(item));
}

bool FtpReplyParser::parsePassive(const QByteArray& line, QHostAddress& host, quint16& port)
{
    // RFC 959 leaves the wording around the numbers open; take the first run
    // of six comma-separated numbers after the code.
    const qsizetype n = line.size();
    for (qsizetype start = 3; start < n; ++start) {
        if (line[start] < '0' || line[start] > '9')
            continue;
        // Begin at the first digit of a number, or the tail of a refused one such as "1192" would
        // pass as "192".
        if (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9')
            continue;
        uint v[6];
        int count = 0;
        qsizetype i = start;
        bool ok = true;
        while (count < 6) {
            uint value = 0;
            int digits = 0;
            // Stopping at four digits is enough to refuse the number and keeps value from
            // overflowing.
            while (i < n && line[i] >= '0' && line[i] <= '9' && digits < 4) {
                value = value * 10 + uint(line[i] - '0');
                ++i;
                ++digits;
            }
            if (digits == 0 || digits > 3 || value > 255 || (i < n && line[i] >= '0' && line[i] <= '9')) {
                ok = false;
                break;
            }
            v[count++] = value;
            if (count < 6) {
                if (i >= n || line[i] != ',') {
                    ok = false;
                    break;
                }
                ++i;
            }
        }
        if (!ok)
            continue;
        // High byte first: "19,137" gives 19 * 256 + 137 = 5001.
        const quint16 p = quint16(v[4] * 256 + v[5]);
        if (p == 0)
            return false;
        host = QHostAddress((v[0] << 24) | (v[1] << 16) | (v[2] << 8) | v[3]);
        port = p;
        return true;
    }
    return false;
}

bool FtpReplyParser::parseExtendedPassive(const QByteArray& line, quint16& port)
{
    const qsizetype open = line.indexOf('(', 3);
    // Covers the reads up to open + 3; the closing delimiter and bracket have their own check
    // below.
    if (open < 0 || open + 6 > line.size())
        return false;
    // The delimiter names no address family and no address here: three in a
    // row, then the port. A digit or a bracket as delimiter would make the
    // port ambiguous.
    const char d = line.at(open + 1);
    // Bytes above 127 fail on either kind of char: negative where it is signed, over 126 where it
    // is not.
    if (d < 33 || d > 126 || (d >= '0' && d <= '9') || d == '(' || d == ')')
        return false;
    if (line.at(open + 2) != d || line.at(open + 3) != d)
        return false;
    qsizetype i = open + 4;
    uint value = 0;
    int digits = 0;
    while (i < line.size() && line.at(i) >= '0' && line.at(i) <= '9') {
        if (++digits > 5)
            return false;
        value = value * 10 + uint(line.at(i) - '0');
        ++i;
    }
    if (digits == 0 || value == 0 || value > 65535)
        return false;
    if (i + 1 >= line.size() || line.at(i) != d || line.at(i + 1) != ')')
        return false;
    port = quint16(value);
    return true;
}
