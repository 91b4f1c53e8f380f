/*
 * Compares two stamps of one server file field by field, passing over what either side lacks, and
 * turns "213" reply lines into values a stamp can hold. A false from differsFrom covers both equal
 * stamps and stamps with nothing in common; comparableWith tells the two apart. Both parsers go
 * through replyValue and answer a bad line with an invalid time or -1, the marks the comparisons
 * take as unknown.
 */
#include "ftp/RemoteFileStamp.h"

#include <QTimeZone>

namespace {
// The value after the reply code: "213 20261221041207" -> "20261221041207".
QByteArray replyValue(const QByteArray& line)
{
    if (line.size() < 4 || !line.startsWith("213"))
        return {};
    return line.mid(4).trimmed();
}
} // namespace

bool RemoteFileStamp::comparableWith(const RemoteFileStamp& later) const
{
    // A missing file needs no shared field: the exists flags alone settle the comparison.
    if (!exists || !later.exists)
        return true;
    return (size >= 0 && later.size >= 0) || (modified.isValid() && later.modified.isValid()) ||
           (!listedTime.isEmpty() && !later.listedTime.isEmpty()) ||
           (!hash.isEmpty() && !later.hash.isEmpty());
}

bool RemoteFileStamp::differsFrom(const RemoteFileStamp& later) const
{
    if (exists != later.exists)
        return true;
    if (size >= 0 && later.size >= 0 && size != later.size)
        return true;
    if (modified.isValid() && later.modified.isValid() && modified != later.modified)
        return true;
    if (!listedTime.isEmpty() && !later.listedTime.isEmpty() && listedTime != later.listedTime)
        return true;
    return !hash.isEmpty() && !later.hash.isEmpty() && hash != later.hash;
}

QString RemoteFileStamp::timeText() const
{
    if (modified.isValid())
        return modified.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
    if (!listedTime.isEmpty())
        return listedTime;
    return QStringLiteral("unknown");
}

QString RemoteFileStamp::sourceName() const
{
    switch (source) {
    case Mlst:
        return QStringLiteral("MLST");
    case MdtmSize:
        return QStringLiteral("MDTM and SIZE");
    case Listing:
        return QStringLiteral("the listing");
    case Bytes:
        return QStringLiteral("a byte compare");
    case NoSource:
        break;
    }
    return QStringLiteral("nothing");
}

QDateTime RemoteFileStamp::parseMdtmReply(const QByteArray& line)
{
    const QByteArray value = replyValue(line);
    if (value.size() < 14)
        return {};
    QDateTime t =
        QDateTime::fromString(QString::fromLatin1(value.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    if (!t.isValid())
        return {};
    // fromString read the digits as local time; this relabels the same clock reading as UTC, where
    // toUTC() would shift it by the zone's offset.
    t.setTimeSpec(Qt::UTC);
    // Fractions of a second are kept: a server that gives them gives them
    // every time, and two writes within one second then still differ.
    if (value.size() > 15 && value.at(14) == '.') {
        bool ok = false;
        // Padding on the right keeps each digit's place: ".5" becomes "500", 500 ms, not 5;
        // ".1234" is cut to 123 ms.
        const QByteArray fraction = value.mid(15, 3).leftJustified(3, '0');
        const int ms = fraction.toInt(&ok);
        if (ok)
            t = t.addMSecs(ms);
    }
    return t;
}

qint64 RemoteFileStamp::parseSizeReply(const QByteArray& line)
{
    bool ok = false;
    const qint64 n = replyValue(line).toLongLong(&ok);
    // A bare "213" leaves an empty value, which fails to convert and gives -1 rather than size 0.
    return ok && n >= 0 ? n : -1;
}
