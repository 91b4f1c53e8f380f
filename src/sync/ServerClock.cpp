#include "sync/ServerClock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinute = 60;
constexpr int kDay = 24 * 3600;

qint64 upToMinute(qint64 seconds)
{
    return qint64(std::ceil(double(seconds) / kMinute)) * kMinute;
}

} // namespace

QDateTime ServerClock::listedAsLocal(const QString& listed, int* precision)
{
    const QDateTime local = QDateTime::fromString(listed.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm"));
    if (precision)
        *precision = local.isValid() && local.time() == QTime(0, 0) ? kDay : kMinute;
    return local.isValid() ? local.toUTC() : QDateTime();
}

QDateTime ServerClock::onThisClock(const QString& listed) const
{
    const QDateTime t = listedAsLocal(listed);
    return t.isValid() ? t.addSecs(-lead) : t;
}

int ServerClock::tolerance(const QString& listed) const
{
    int precision = kMinute;
    listedAsLocal(listed, &precision);
    return precision + slack;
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
