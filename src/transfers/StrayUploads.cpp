/*
 * Keeps records of uploads made under temporary server names in a JSON file per instance, so that
 * a later instance can find what an ended one left behind. The first add(), remove() or
 * forServer() calls open(), which takes the instance's lock, reads its file and takes over the
 * files of instances whose lock is free. From then on m_entries is the working list, and write()
 * saves it whole after a change. Entry::matches() judges whether a file now on the server can
 * still be the recorded one.
 */
#include "transfers/StrayUploads.h"

#include "common/CheckedFileWriter.h"
#include "ftp/TemporaryUploadName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

const QString kPrefix = QStringLiteral("stray-uploads-");

// The server's clock and ours need not agree to the second.
constexpr qint64 kClockMarginSeconds = 10 * 60;

QJsonObject toJson(const StrayUploads::Entry& e)
{
    // User and path are raw bytes that need not be valid Unicode, which JSON strings require, so
    // they are stored as Base64. The size becomes a double, exact up to 2^53.
    QJsonObject o;
    o.insert(QStringLiteral("host"), e.host);
    o.insert(QStringLiteral("port"), int(e.port));
    o.insert(QStringLiteral("user"), QString::fromLatin1(e.user.toBase64()));
    o.insert(QStringLiteral("path"), QString::fromLatin1(e.path.toBase64()));
    o.insert(QStringLiteral("size"), double(e.size));
    o.insert(QStringLiteral("began"), e.began.toUTC().toString(Qt::ISODate));
    return o;
}

bool fromJson(const QJsonObject& o, StrayUploads::Entry* e)
{
    e->host = o.value(QStringLiteral("host")).toString();
    e->port = quint16(o.value(QStringLiteral("port")).toInt());
    e->user = QByteArray::fromBase64(o.value(QStringLiteral("user")).toString().toLatin1());
    e->path = QByteArray::fromBase64(o.value(QStringLiteral("path")).toString().toLatin1());
    // A missing or non-numeric size becomes -1, which the check below rejects.
    e->size = qint64(o.value(QStringLiteral("size")).toDouble(-1));
    e->began = QDateTime::fromString(o.value(QStringLiteral("began")).toString(), Qt::ISODate);
    // Only our own names are ever removed on the strength of a record.
    return !e->host.isEmpty() && TemporaryUploadName::matches(e->path) && e->size >= 0 && e->began.isValid();
}

} // namespace

bool StrayUploads::Entry::sameFile(const Entry& other) const
{
    return host.compare(other.host, Qt::CaseInsensitive) == 0 && port == other.port && user == other.user &&
           path == other.path;
}

bool StrayUploads::Entry::matches(qint64 sizeNow, const QDateTime& modifiedUtc, const QDate& listedDate) const
{
    // A broken upload may have left fewer bytes than recorded, so 0 up to size fits; a larger file
    // is not the recorded one, and a negative size tells nothing.
    if (sizeNow < 0 || sizeNow > size)
        return false;
    // The file must not be older than the upload's start, give or take the margin: for a start at
    // 12:00, 11:52 gives 480 s and passes, 11:45 gives 900 s and fails. Later times give negative
    // values and pass.
    if (modifiedUtc.isValid())
        return modifiedUtc.secsTo(began) <= kClockMarginSeconds;
    // A listed date is in the server's zone, which may be a day off ours.
    return listedDate.isValid() && listedDate.daysTo(began.date()) <= 1;
}

QString StrayUploads::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/unsaved");
}

StrayUploads::StrayUploads(const QString& folder, const QByteArray& tag)
    : m_folder(folder.isEmpty() ? defaultFolder() : folder),
      m_tag(tag.isEmpty() ? TemporaryUploadName::instanceTag() : tag)
{
}

StrayUploads::~StrayUploads()
{
    // With no entries left the file goes while the lock is still held. Otherwise it stays, and the
    // released lock lets another instance take it over.
    if (m_opened && m_entries.isEmpty() && !m_file.isEmpty())
        QFile::remove(m_file);
    if (m_lock)
        m_lock->unlock();
}

QList<StrayUploads::Entry> StrayUploads::read(const QString& file)
{
    QList<Entry> entries;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    // Malformed JSON yields an empty array and a value that is no object an empty one, so bad
    // records drop out here without an error.
    const QJsonArray list = QJsonDocument::fromJson(f.readAll()).array();
    for (const QJsonValue& v : list) {
        Entry e;
        if (fromJson(v.toObject(), &e))
            entries.append(e);
    }
    return entries;
}

bool StrayUploads::open(QString* error)
{
    // The opening is tried once per object. m_file is set only after the lock is held, so an empty
    // m_file marks a failed opening, here as in write() and the destructor.
    if (m_opened)
        return !m_file.isEmpty();
    m_opened = true;
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString own = kPrefix + QString::fromLatin1(m_tag);
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + own + QStringLiteral(".lock"));
    // 0 turns off expiry by age, so a long-running instance keeps its lock; a lock whose process
    // is gone can still be taken. tryLock(0) does not wait.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (error)
            *error = QStringLiteral("Cannot lock %1").arg(QDir::toNativeSeparators(m_lock->fileName()));
        m_lock.reset();
        return false;
    }
    m_file = m_folder + u'/' + own + QStringLiteral(".json");
    m_entries = read(m_file);

    // Records of instances that ended: their lock is free (a killed one's
    // names a process that is gone).
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({kPrefix + QStringLiteral("*.json")}, QDir::Files)) {
        const QString path = dir.filePath(name);
        if (path == m_file)
            continue;
        // Dropping the 5 characters of ".json" leads from a record file to the lock beside it.
        QLockFile lock(path.chopped(5) + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // a living instance's
        for (const Entry& e : read(path)) {
            // The same file may be recorded in both places, for one when an earlier takeover was
            // written but the old file stayed; the entry read last replaces the other.
            m_entries.removeIf([&](const Entry& had) { return had.sameFile(e); });
            m_entries.append(e);
        }
        // Written into our file before theirs goes, so no record is lost.
        if (write(error))
            QFile::remove(path);
        lock.unlock();
    }
    return true;
}

bool StrayUploads::write(QString* error)
{
    if (m_file.isEmpty())
        return false;
    QJsonArray list;
    for (const Entry& e : std::as_const(m_entries))
        list.append(toJson(e));
    return CheckedFileWriter::writeFile(m_file, QJsonDocument(list).toJson(QJsonDocument::Compact),
                                        CheckedFileWriter::SyncToDisk, error);
}

bool StrayUploads::add(const Entry& entry, QString* error)
{
    if (!open(error))
        return false;
    // A repeated upload to the same path replaces its old record, so size and start time are those
    // of the latest attempt.
    m_entries.removeIf([&](const Entry& had) { return had.sameFile(entry); });
    m_entries.append(entry);
    return write(error);
}

void StrayUploads::remove(const Entry& entry)
{
    if (!open())
        return;
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const Entry& had) { return had.sameFile(entry); });
    // The file is rewritten only when an entry really went.
    if (m_entries.size() != before)
        write(nullptr);
}

QList<StrayUploads::Entry> StrayUploads::forServer(const QString& host, quint16 port, const QByteArray& user)
{
    QList<Entry> found;
    if (!open())
        return found;
    Entry key;
    key.host = host;
    key.port = port;
    key.user = user;
    for (const Entry& e : std::as_const(m_entries)) {
        // Taking over each entry's own path makes the path comparison in sameFile() hold, which
        // leaves host (in any case), port and user to decide.
        key.path = e.path;
        if (key.sameFile(e))
            found.append(e);
    }
    return found;
}
