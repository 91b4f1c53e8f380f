/*
 * Holds the position, history, replacement and message rules of searching as functions that share
 * no state. firstSearchStart() gives the starting position, expandReplacement() builds the text
 * for one match through a callback that supplies its groups, and isAscii() tells whether
 * findAscii() can fold the case of a text correctly.
 */
#include "documents/TextSearch.h"

#include <cstring>

namespace TextSearch {

qsizetype firstSearchStart(const SearchOptions& options, qsizetype rangeStart, qsizetype rangeEnd,
                           qsizetype textLength)
{
    if (!options.SelectedScope)
        return options.Backward ? textLength : 0;
    // From the cursor, rangeStart serves both directions; Backward picks an end only for the
    // entire scope.
    if (!options.EntireScope)
        return rangeStart;
    return options.Backward ? rangeEnd : rangeStart;
}

bool addToHistory(QStringList& history, const QString& text, bool allowEmpty)
{
    if ((text.isEmpty() && !allowEmpty) || history.contains(text))
        return false;
    history.prepend(text);
    return true;
}

QByteArray expandReplacement(const QByteArray& replacement, const std::function<QByteArray(int)>& group)
{
    QByteArray out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const char c = replacement.at(i);
        // A backslash at the very end has nothing to escape and is copied.
        if (c != '\\' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const char n = replacement.at(++i);
        if (n >= '0' && n <= '9') {
            // One digit is read, so "\12" gives group 1 followed by "2". Without a callback the
            // reference yields nothing.
            if (group)
                out += group(n - '0');
        } else if (n == '\\') {
            out += '\\';
        } else if (n == 'n') {
            out += '\n';
        } else if (n == 'r') {
            out += '\r';
        } else if (n == 't') {
            out += '\t';
        } else {
            out += '\\';
            out += n;
        }
    }
    return out;
}

bool isAscii(QByteArrayView bytes)
{
    // Eight bytes at a time: a 10 MB text is checked in a few milliseconds.
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        // The mask holds the top bit of each byte, so one test finds any byte of 0x80 or more
        // among the eight.
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

qsizetype findAscii(QByteArrayView text, qsizetype from, QByteArrayView needle, bool caseSensitive)
{
    if (caseSensitive)
        return text.indexOf(needle, from);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    // front() needs a needle of at least one byte.
    const char first = lower(needle.front());
    const char firstUpper = first >= 'a' && first <= 'z' ? char(first - ('a' - 'A')) : first;
    const char* data = text.data();
    // last is the final position where the needle still fits: 10 bytes of text and a needle of 3
    // give 7. A needle longer than the text makes it negative, and the loop does not run.
    for (qsizetype at = from, last = text.size() - needle.size(); at <= last; ++at) {
        if (data[at] != first && data[at] != firstUpper)
            continue;
        qsizetype i = 1;
        while (i < needle.size() && lower(data[at + i]) == lower(needle[i]))
            ++i;
        if (i == needle.size())
            return at;
    }
    return -1;
}

QString notFoundMessage(const QString& text)
{
    return QStringLiteral("Search string '%1' not found").arg(text);
}

QString replacedMessage(int count, const QString& text)
{
    if (count == 0)
        return QStringLiteral("Search string \"%1\" not found.").arg(text);
    return count == 1 ? QStringLiteral("1 replacement made.")
                      : QStringLiteral("%1 replacements made.").arg(count);
}

} // namespace TextSearch
