#include "sync/ServerClock.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinute = 60;
constexpr int kDay = 24 * 3600;

qint64 upToMinute(qint64 seconds)
{
    return qint64(std::ceil(double(seconds) / kMinute)) * kMinute;
}

// Digits of text from at, count of them; -1 when one is not a digit.
int number(const QString& text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Seconds east of UTC of local time in the given hour. Asking the time zone
// for each of ten thousand rows costs more than the rest of a comparison;
// zones change their offset on a whole hour, so the hour's answer serves
// every minute in it.
int localOffsetAt(const QDate& date, int hour)
{
    static QHash<qint64, int> cache;
    const qint64 key = date.toJulianDay() * 24 + hour;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const int offset = QDateTime(date, QTime(hour, 30)).offsetFromUtc();
    if (cache.size() > 100000)
        cache.clear();
    cache.insert(key, offset);
    return offset;
}

} // namespace

QDateTime ServerClock::listedAsLocal(const QString& listed, int* precision)
{
    // "dd.mm.yyyy hh:nn", as every listing row gives it.
    if (precision)
        *precision = kMinute;
    if (listed.size() != 16 || listed.at(2) != u'.' || listed.at(5) != u'.' || listed.at(10) != u' ' ||
        listed.at(13) != u':')
        return QDateTime();
    const QDate date(number(listed, 6, 4), number(listed, 3, 2), number(listed, 0, 2));
    const QTime time(number(listed, 11, 2), number(listed, 14, 2));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    if (precision && time == QTime(0, 0))
        *precision = kDay;
    const QDateTime utc(date, time, Qt::UTC);
    return utc.addSecs(-localOffsetAt(date, time.hour()));
}

std::optional<int> ServerClock::leadFromStat(const QString& listed, const QDateTime& exactUtc)
{
    const QDateTime t = listedAsLocal(listed);
    if (!t.isValid() || !exactUtc.isValid())
        return std::nullopt;
    // The listing cut the seconds off: the exact time is up to a minute later.
    return int(upToMinute(exactUtc.secsTo(t)));
}

std::optional<int> ServerClock::leadFromUploads(const QList<QPair<QDateTime, QString>>& uploads)
{
    QList<qint64> samples;
    for (const auto& [ended, listed] : uploads) {
        const QDateTime t = listedAsLocal(listed);
        if (t.isValid() && ended.isValid())
            samples.append(ended.secsTo(t));
    }
    if (samples.isEmpty())
        return std::nullopt;
    // The listed time lies at most a minute (cut seconds) and the upload's
    // own length before the end we saw; the median stands against a file a
    // slow upload made.
    std::sort(samples.begin(), samples.end());
    return int(upToMinute(samples.at(samples.size() / 2)));
}

QString ServerClock::describe() const
{
    if (!known())
        return QStringLiteral("The server's times cannot be trusted yet: files are compared by their sizes.");
    const int minutes = lead / kMinute;
    const QString offset =
        minutes == 0 ? QStringLiteral("the same as this computer's clock")
                     : QStringLiteral("%1 h %2 min %3 this computer's clock")
                           .arg(qAbs(minutes) / 60)
                           .arg(qAbs(minutes) % 60)
                           .arg(minutes > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"));
    return QStringLiteral("The server's listed times are %1.").arg(offset);
}
