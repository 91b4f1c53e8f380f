/*
 * Turns a version text into a list of numbers and orders two such lists, with any malformed text
 * yielding no list at all.
 */
#include "update/VersionCompare.h"

std::optional<QList<quint32>> ParseVersion(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return std::nullopt;
    QList<quint32> parts;
    qsizetype i = 0;
    while (true) {
        const qsizetype start = i;
        quint64 n = 0;
        while (i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9') {
            n = n * 10 + (t.at(i).unicode() - u'0');
            // Checked after each digit, so the 64-bit n cannot wrap however many digits follow.
            if (n > 0xFFFFFFFFu)
                return std::nullopt;
            ++i;
        }
        if (i == start)
            return std::nullopt; // a dot or the start without a number
        parts.append(quint32(n));
        if (i == t.size())
            return parts;
        // The next round needs a digit after the dot, so "2.5." is rejected.
        if (t.at(i) == u'.') {
            ++i;
            continue;
        }
        const QChar letter = t.at(i).toLower();
        // A letter counts only as the very last character: "2.5b" gives {2, 5, 2}, "2.5b1" gives
        // nothing.
        if (i + 1 == t.size() && letter >= u'a' && letter <= u'z') {
            parts.append(quint32(letter.unicode() - u'a' + 1));
            return parts;
        }
        return std::nullopt;
    }
}

int CompareVersions(const QList<quint32>& a, const QList<quint32>& b)
{
    const qsizetype n = qMax(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 x = i < a.size() ? a.at(i) : 0;
        const quint32 y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
