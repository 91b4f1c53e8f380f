#pragma once
// What both sides of a site were at its last synchronization: for each file
// that ended in step, its local size and time and the server's size and
// listed time. A later comparison tells from it which side changed, which is
// more than times alone can (an upload gives the server's copy the upload's
// time) and tells a file deleted on one side from one new on the other.
// Kept per site in the user's data folder; a record made for other folders
// is not used.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

struct SyncTreeRow;

class SyncRecord
{
public:
    struct Entry
    {
        qint64 localSize = -1;
        qint64 localTimeMs = 0; // ms since the epoch, UTC
        qint64 serverSize = -1;
        QString serverListed;
    };

    SyncRecord() = default;
    SyncRecord(const QString& siteName, const QString& localFolder, const QByteArray& serverFolder);

    // False when there is none for these folders (the record stays empty).
    bool load();
    // Written whole through a checked save; false when it could not be.
    bool save() const;

    bool contains(const QString& path) const { return m_entries.contains(path); }
    const Entry* find(const QString& path) const;
    void put(const QString& path, const SyncTreeRow& local, const SyncTreeRow& server);
    void remove(const QString& path) { m_entries.remove(path); }
    int count() const { return int(m_entries.size()); }

    static bool localMatches(const Entry& e, const SyncTreeRow& local);
    static bool serverMatches(const Entry& e, const SyncTreeRow& server);

    QString filePath() const;

    // How a server's listing shows the exact times its stat gives: the
    // listed "dd.mm.yyyy hh:nn" is the exact time moved by a shift (the
    // zone the listing is written in: the server's for LIST, this
    // computer's for a machine listing), its seconds cut. The shift is
    // learnt from files both were seen for; nothing when they do not
    // agree on one shift of whole quarter hours, or a listed time may show
    // only a day. Each pair is the exact time (UTC) and the listed text.
    static std::optional<int> listingShift(const QList<QPair<QDateTime, QString>>& seen);
    // The listed text of an exact time under that shift.
    static QString listedText(const QDateTime& exactUtc, int shift);

private:
    QString m_siteName;
    QString m_localFolder;
    QByteArray m_serverFolder;
    QHash<QString, Entry> m_entries;
};
