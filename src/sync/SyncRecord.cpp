/*
 * Holds a hash from path to entry and moves it to and from one JSON file per site. load() fills
 * the hash only when the stored folders are the ones given to the constructor; put() and remove()
 * work in memory, and nothing reaches the disk before save(). The two static functions at the end
 * use none of this state: listingShift() finds the offset between exact and listed times, and
 * listedText() applies it.
 */
#include "sync/SyncRecord.h"

#include "common/CheckedFileWriter.h"
#include "sync/SyncTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimeZone>

#include <cmath>

SyncRecord::SyncRecord(const QString& siteName, const QString& localFolder, const QByteArray& serverFolder)
    : m_siteName(siteName), m_localFolder(localFolder), m_serverFolder(serverFolder)
{
}

QString SyncRecord::filePath() const
{
    // The site's name may hold any character: the file is named by its digest.
    const QByteArray key = QCryptographicHash::hash(m_siteName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sync/") +
           QString::fromLatin1(key.left(32)) + QStringLiteral(".json");
}

// The pointer leads into the hash, so it must not be kept across a put(), remove() or load().
const SyncRecord::Entry* SyncRecord::find(const QString& path) const
{
    const auto it = m_entries.constFind(path);
    return it == m_entries.constEnd() ? nullptr : &it.value();
}

void SyncRecord::put(const QString& path, const SyncTreeRow& local, const SyncTreeRow& server)
{
    Entry e;
    e.localSize = local.size;
    e.localTimeMs = local.modified.toMSecsSinceEpoch();
    e.serverSize = server.size;
    e.serverListed = server.listedTime;
    m_entries.insert(path, e);
}

bool SyncRecord::localMatches(const Entry& e, const SyncTreeRow& local)
{
    return e.localSize == local.size && e.localTimeMs == local.modified.toMSecsSinceEpoch();
}

bool SyncRecord::serverMatches(const Entry& e, const SyncTreeRow& server)
{
    return e.serverSize == server.size && e.serverListed == server.listedTime;
}

bool SyncRecord::load()
{
    m_entries.clear();
    // Without a name there is no file to keep the record in; save() refuses for the same reason.
    if (m_siteName.isEmpty())
        return false;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
    // The server's folder is raw bytes that need not be valid text, so it is stored and compared
    // as hex.
    if (top.value(QStringLiteral("local")).toString() != m_localFolder ||
        top.value(QStringLiteral("server")).toString() != QString::fromLatin1(m_serverFolder.toHex()))
        return false;
    const QJsonArray files = top.value(QStringLiteral("files")).toArray();
    for (const QJsonValue& v : files) {
        const QJsonArray a = v.toArray();
        // A row of another length is skipped and the others are still read; its file is then
        // judged as one without an entry.
        if (a.size() != 5)
            continue;
        Entry e;
        e.localSize = qint64(a.at(1).toDouble(-1));
        e.localTimeMs = qint64(a.at(2).toDouble());
        e.serverSize = qint64(a.at(3).toDouble(-1));
        e.serverListed = a.at(4).toString();
        m_entries.insert(a.at(0).toString(), e);
    }
    return true;
}

bool SyncRecord::save() const
{
    if (m_siteName.isEmpty())
        return false;
    QJsonArray files;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        const Entry& e = it.value();
        // The order of the five values must stay the one load() reads. JSON numbers are doubles,
        // which hold milliseconds since the epoch exactly up to 2^53.
        files.append(QJsonArray{it.key(), double(e.localSize), double(e.localTimeMs), double(e.serverSize),
                                e.serverListed});
    }
    QJsonObject top;
    top.insert(QStringLiteral("local"), m_localFolder);
    top.insert(QStringLiteral("server"), QString::fromLatin1(m_serverFolder.toHex()));
    top.insert(QStringLiteral("files"), files);
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    CheckedFileWriter writer(path, CheckedFileWriter::NoSync);
    return writer.open() && writer.write(QJsonDocument(top).toJson(QJsonDocument::Compact)) &&
           writer.commit();
}

std::optional<int> SyncRecord::listingShift(const QList<QPair<QDateTime, QString>>& seen)
{
    constexpr qint64 kQuarterHour = 15 * 60;
    constexpr qint64 kFarthestZone = 14 * 3600;
    std::optional<int> shift;
    for (const auto& [exact, listed] : seen) {
        // The listed text read as a UTC moment; the real zone is the shift.
        const QDate day = QDate::fromString(listed.left(10), QStringLiteral("dd.MM.yyyy"));
        const QTime time = QTime::fromString(listed.mid(11), QStringLiteral("hh:mm"));
        // One unusable pair gives up the whole sample, and a file really listed at 00:00 does so
        // too.
        if (!exact.isValid() || listed.size() != 16 || !day.isValid() || !time.isValid() ||
            time == QTime(0, 0))
            return std::nullopt; // a line with a year instead of the time shows midnight
        const qint64 shownSeconds = QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch();
        // The listing cut the seconds off: the shift brings the exact time
        // into the listed minute.
        const qint64 s = qint64(std::ceil(double(shownSeconds - exact.toSecsSinceEpoch()) / 60.0)) * 60;
        // An exact time of 10:07:42 listed as 12:07 differs by 7158 seconds, or 119.3 minutes;
        // rounded up to 120 that is 7200, a whole number of quarter hours.
        if (s % kQuarterHour != 0 || qAbs(s) > kFarthestZone || (shift && *shift != s))
            return std::nullopt;
        shift = int(s);
    }
    return shift;
}

// Turns 10:07:42 with a shift of 7200 into 12:07 of that day. The format must equal the listing's
// to the character, because serverMatches() compares the texts.
QString SyncRecord::listedText(const QDateTime& exactUtc, int shift)
{
    const QDateTime shown =
        QDateTime::fromSecsSinceEpoch(exactUtc.toSecsSinceEpoch() + shift, QTimeZone::utc());
    return shown.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}
