/*
 * Builds short display texts from the values passed in, keeping no state between calls.
 * LineBreakName scans the raw bytes forward and turns to lineBreakText only when it met no break
 * at all. DistinguishingFolders compares whole path parts, never single characters.
 */
#include "documents/DocumentLabels.h"

#include <cstring>

QString EncodingName(const DocumentEncoding& encoding)
{
    // EightBitFile wins even when Utf8 is set.
    if (!encoding.Utf8 || encoding.EightBitFile)
        return QStringLiteral("8-bit");
    return encoding.HasBom ? QStringLiteral("UTF-8 with BOM") : QStringLiteral("UTF-8");
}

static QString lineBreakText(LineBreak style)
{
    switch (style) {
    case LineBreak::CRLF:
        return QStringLiteral("CRLF");
    case LineBreak::CR:
        return QStringLiteral("CR");
    case LineBreak::LF:
        break;
    }
    return QStringLiteral("LF");
}

QString LineBreakName(const char* data, qsizetype size, LineBreak fallback)
{
    bool crlf = false, lf = false, cr = false;
    // memchr runs through the long stretches between line breaks.
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = nl ? nl : end;
        // Lone CRs before this LF (a CR right before it belongs to it).
        const char* scan = p;
        while (scan < stop) {
            const char* c = static_cast<const char*>(std::memchr(scan, '\r', stop - scan));
            if (!c)
                break;
            // In "a\r\nb" the CR ends right at stop, so it is left to the CRLF test below; with no
            // LF left, a CR ending the text counts as lone.
            if (c + 1 == stop && nl)
                break;
            cr = true;
            scan = c + 1;
        }
        if (!nl)
            break;
        // The first test keeps nl[-1] inside the buffer when the text starts with LF.
        if (nl > data && nl[-1] == '\r')
            crlf = true;
        else
            lf = true;
        if (int(crlf) + int(lf) + int(cr) > 1)
            return QStringLiteral("Mixed");
        p = nl + 1;
    }
    const int kinds = int(crlf) + int(lf) + int(cr);
    // Lone CRs after the last LF are not counted in the loop: "a\nb\rc" becomes Mixed only here.
    if (kinds > 1)
        return QStringLiteral("Mixed");
    if (crlf)
        return QStringLiteral("CRLF");
    if (lf)
        return QStringLiteral("LF");
    if (cr)
        return QStringLiteral("CR");
    return lineBreakText(fallback);
}

QStringList DistinguishingFolders(const QStringList& folders)
{
    QList<QStringList> parts;
    for (const QString& f : folders)
        parts << f.split(u'/', Qt::SkipEmptyParts);
    QStringList result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringList& mine = parts.at(i);
        qsizetype take = 1;
        // "/x/a/www" beside "/x/b/www" clashes at one part and is free at two, giving "…/a/www".
        for (; take < mine.size(); ++take) {
            bool clash = false;
            for (qsizetype j = 0; j < parts.size() && !clash; ++j) {
                if (j != i && parts.at(j).size() >= take &&
                    parts.at(j).mid(parts.at(j).size() - take) == mine.mid(mine.size() - take))
                    clash = true;
            }
            if (!clash)
                break;
        }
        // Equal folders clash at every length and end here, as do folders of one part or none,
        // which skip the loop.
        if (take >= mine.size()) {
            QString whole = folders.at(i);
            // The size test keeps the root "/" from being chopped to nothing.
            while (whole.size() > 1 && whole.endsWith(u'/'))
                whole.chop(1);
            result << (whole.isEmpty() ? QStringLiteral("/") : whole);
        } else {
            result << QStringLiteral("…/") + mine.mid(mine.size() - take).join(u'/');
        }
    }
    return result;
}
