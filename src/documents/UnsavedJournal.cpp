/*
 * Keeps unsaved document texts on disk so that a later start can offer them again. open() gives
 * the instance its own locked folder under the root; store() writes a text and its origin there as
 * a pair of files, and drop() removes the pair. close() clears the folder except for entries
 * marked as not on the server. takeLeftovers() reads folders whose lock is free and holds their
 * locks until releaseLeftovers(), so two running instances do not handle the same texts.
 */
#include "documents/UnsavedJournal.h"

#include "common/CheckedFileWriter.h"
#include "common/RemoteText.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

namespace {
constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool makePrivateFolder(const QString& path)
{
    // mkpath() also succeeds for an existing folder, so the owner-only permissions are set again
    // on each call.
    return QDir().mkpath(path) && QFile::setPermissions(path, kPrivate);
}

QString b64(const QByteArray& bytes)
{
    // User and path bytes may be in any encoding, while JSON strings are Unicode; base64 brings
    // them back unchanged.
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray unb64(const QJsonValue& v)
{
    return QByteArray::fromBase64(v.toString().toLatin1());
}

QByteArray toJson(const UnsavedJournal::Origin& o)
{
    QJsonObject j;
    j[QLatin1String("remote")] = o.remote;
    j[QLatin1String("host")] = o.host;
    j[QLatin1String("port")] = int(o.port);
    j[QLatin1String("user")] = b64(o.user);
    j[QLatin1String("remoteFolder")] = b64(o.remoteFolder);
    j[QLatin1String("remoteName")] = b64(o.remoteName);
    j[QLatin1String("fileName")] = o.fileName;
    j[QLatin1String("localPath")] = o.localPath;
    j[QLatin1String("utf8")] = o.utf8;
    j[QLatin1String("bom")] = o.bom;
    j[QLatin1String("stampSource")] = int(o.stamp.source);
    j[QLatin1String("stampExists")] = o.stamp.exists;
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above real file
    // sizes.
    j[QLatin1String("stampSize")] = double(o.stamp.size);
    j[QLatin1String("stampModified")] = o.stamp.modified.toString(Qt::ISODateWithMs);
    j[QLatin1String("stampListed")] = o.stamp.listedTime;
    j[QLatin1String("stampHash")] = b64(o.stamp.hash);
    j[QLatin1String("notOnServer")] = o.notOnServer;
    j[QLatin1String("keptCopy")] = o.keptCopy;
    j[QLatin1String("protocol")] = protocolScheme(o.protocol);
    return QJsonDocument(j).toJson(QJsonDocument::Compact);
}

bool fromJson(const QByteArray& data, UnsavedJournal::Origin& o)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return false;
    const QJsonObject j = doc.object();
    o.remote = j.value(QLatin1String("remote")).toBool();
    o.host = j.value(QLatin1String("host")).toString();
    o.port = quint16(j.value(QLatin1String("port")).toInt());
    o.user = unb64(j.value(QLatin1String("user")));
    o.remoteFolder = unb64(j.value(QLatin1String("remoteFolder")));
    o.remoteName = unb64(j.value(QLatin1String("remoteName")));
    o.fileName = j.value(QLatin1String("fileName")).toString();
    o.localPath = j.value(QLatin1String("localPath")).toString();
    // An origin without this key counts as UTF-8, unlike the other flags, which fall back to
    // false.
    o.utf8 = j.value(QLatin1String("utf8")).toBool(true);
    o.bom = j.value(QLatin1String("bom")).toBool();
    const int source = j.value(QLatin1String("stampSource")).toInt();
    // The number comes from a file, so it is checked before the cast; a value outside the enum
    // becomes NoSource.
    o.stamp.source = source >= 0 && source <= RemoteFileStamp::Bytes ? RemoteFileStamp::Source(source)
                                                                     : RemoteFileStamp::NoSource;
    o.stamp.exists = j.value(QLatin1String("stampExists")).toBool();
    // A missing size reads as -1, which keeps it apart from an empty file's 0.
    o.stamp.size = qint64(j.value(QLatin1String("stampSize")).toDouble(-1));
    o.stamp.modified =
        QDateTime::fromString(j.value(QLatin1String("stampModified")).toString(), Qt::ISODateWithMs);
    o.stamp.listedTime = j.value(QLatin1String("stampListed")).toString();
    o.stamp.hash = unb64(j.value(QLatin1String("stampHash")));
    o.notOnServer = j.value(QLatin1String("notOnServer")).toBool();
    o.keptCopy = j.value(QLatin1String("keptCopy")).toString();
    o.protocol = protocolFromScheme(j.value(QLatin1String("protocol")).toString());
    // The file name is the one required field; an origin without it is not offered as an entry.
    return !o.fileName.isEmpty();
}

bool writeChecked(const QString& path, const QByteArray& bytes, QString* error)
{
    CheckedFileWriter writer(path, CheckedFileWriter::SyncToDisk);
    // commit() is reached only when open and write succeeded, and it is given the byte count
    // expected.
    if (writer.open() && writer.write(bytes) && writer.commit(bytes.size()))
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}

QByteArray readAll(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

// Keys become file names: only letters, digits, '-' and '_'.
QString safeKey(const QString& key)
{
    // "a/b.c" becomes "a_b_c". File names and the names in m_lasting both come from here, which
    // lets close() match one against the other.
    QString out;
    for (QChar c : key)
        out += c.isLetterOrNumber() && c.unicode() < 128 ? c : QChar(u'_');
    return out;
}
} // namespace

QString UnsavedJournal::Origin::displayText() const
{
    if (!remote)
        return QDir::toNativeSeparators(localPath);
    QString folder = RemoteText::decode(remoteFolder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // Gives, for example, "SFTP me@host:22 /www/index.html"; for other protocols the prefix is
    // empty.
    return QStringLiteral("%1%2@%3:%4 %5%6")
        .arg(protocol == RemoteProtocol::Sftp ? QStringLiteral("SFTP ") : QString(), RemoteText::decode(user),
             host)
        .arg(port)
        .arg(folder, fileName);
}

QString UnsavedJournal::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/unsaved");
}

UnsavedJournal::UnsavedJournal(const QString& root) : m_root(root.isEmpty() ? defaultRoot() : root) {}

// Without close() the folder stays on disk while QLockFile's destructor frees the lock, so a later
// takeLeftovers() can offer its entries.
UnsavedJournal::~UnsavedJournal() = default;

bool UnsavedJournal::open(QString* error)
{
    if (!makePrivateFolder(m_root)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(m_root));
        return false;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_lock = std::make_unique<QLockFile>(m_root + u'/' + id + QStringLiteral(".lock"));
    // Held for the instance's whole life: never judged stale by its age,
    // only by its process being gone.
    m_lock->setStaleLockTime(0);
    // The lock is taken before the folder exists. In the other order another instance could find
    // the new folder unlocked and take it for a leftover.
    if (!m_lock->tryLock(0) || !makePrivateFolder(m_root + u'/' + id)) {
        if (error)
            *error = QStringLiteral("Cannot lock the folder for unsaved text in %1")
                         .arg(QDir::toNativeSeparators(m_root));
        m_lock.reset();
        return false;
    }
    // Set last: while m_folder is empty, store() fails and drop() does nothing.
    m_folder = m_root + u'/' + id;
    return true;
}

bool UnsavedJournal::store(const QString& key, const Origin& origin, const QByteArray& text, QString* error)
{
    // m_lasting changes only after both files are written, so a failed store leaves the earlier
    // mark in place.
    if (m_folder.isEmpty() || !writeEntry(m_folder, key, origin, text, error))
        return false;
    noteStored(key, origin.notOnServer);
    return true;
}

bool UnsavedJournal::writeEntry(const QString& folder, const QString& key, const Origin& origin,
                                const QByteArray& text, QString* error)
{
    // Works from its arguments alone and does not touch m_lasting; store() adds the mark through
    // noteStored().
    if (folder.isEmpty())
        return false;
    const QString base = folder + u'/' + safeKey(key);
    // The text first: an origin without its text is never read as an entry.
    return writeChecked(base + QStringLiteral(".text"), text, error) &&
           writeChecked(base + QStringLiteral(".origin"), toJson(origin), error);
}

void UnsavedJournal::noteStored(const QString& key, bool notOnServer)
{
    const QString name = safeKey(key);
    // The latest store decides: storing the same key again with notOnServer false takes the mark
    // away, and close() may then delete the entry.
    if (notOnServer)
        m_lasting.insert(name);
    else
        m_lasting.remove(name);
}

void UnsavedJournal::drop(const QString& key)
{
    if (m_folder.isEmpty())
        return;
    const QString name = safeKey(key);
    const QString base = m_folder + u'/' + name;
    // The origin goes first, so an interruption between the two leaves a text that is not read as
    // an entry.
    QFile::remove(base + QStringLiteral(".origin"));
    QFile::remove(base + QStringLiteral(".text"));
    m_lasting.remove(name);
}

void UnsavedJournal::close()
{
    if (!m_folder.isEmpty()) {
        // All folder work comes before the unlock below; once the lock is free, another instance
        // may claim the folder.
        if (m_lasting.isEmpty()) {
            QDir(m_folder).removeRecursively();
        } else {
            // Without its lock the folder is offered at the next start,
            // with the edits the server may not have and nothing else.
            QDir folder(m_folder);
            for (const QString& file : folder.entryList({QStringLiteral("*.origin")}, QDir::Files)) {
                // ".origin" has 7 characters, so "doc1.origin" gives "doc1", the form that
                // m_lasting holds.
                const QString name = file.chopped(7);
                if (m_lasting.contains(name))
                    continue;
                folder.remove(file);
                folder.remove(name + QStringLiteral(".text"));
            }
        }
    }
    m_lasting.clear();
    m_folder.clear();
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

QList<UnsavedJournal::Entry> UnsavedJournal::takeLeftovers()
{
    QList<Entry> entries;
    const QDir root(m_root);
    // Before open() m_folder is empty, so own is empty and no folder is skipped by name.
    const QString own = QFileInfo(m_folder).fileName();
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name == own)
            continue;
        auto lock = std::make_shared<QLockFile>(root.filePath(name + QStringLiteral(".lock")));
        lock->setStaleLockTime(0);
        // Held by a living instance: its texts are its own.
        if (!lock->tryLock(0))
            continue;
        const QDir folder(root.filePath(name));
        for (const QString& file : folder.entryList({QStringLiteral("*.origin")}, QDir::Files, QDir::Name)) {
            Entry e;
            // The key is taken from the file name and is already in its safe form, so
            // discardLeftover() uses it without safeKey().
            e.key = file.chopped(7);
            e.folder = folder.path();
            bool originRead = false, textRead = false;
            const QByteArray json = readAll(folder.filePath(file), &originRead);
            e.text = readAll(folder.filePath(e.key + QStringLiteral(".text")), &textRead);
            // Both files must be readable and the origin must parse; otherwise the pair is left
            // out of the result but stays on disk.
            if (originRead && textRead && fromJson(json, e.origin))
                entries << e;
        }
        // A folder that gave no entries is recorded too, so that releaseLeftovers() can clear it.
        // The shared pointer keeps the lock held after this loop.
        m_leftovers.append({folder.path(), lock});
    }
    return entries;
}

void UnsavedJournal::discardLeftover(const Entry& entry)
{
    if (entry.folder.isEmpty())
        return;
    const QString base = entry.folder + u'/' + entry.key;
    // The origin first: a text without its origin is never read as an entry.
    QFile::remove(base + QStringLiteral(".origin"));
    QFile::remove(base + QStringLiteral(".text"));
}

void UnsavedJournal::releaseLeftovers(bool remove)
{
    for (auto& [folder, lock] : m_leftovers) {
        // Only origins count, so a folder with nothing but stray texts is emptied. One that still
        // has origins stays, unless remove is set, and can be offered again.
        const bool emptied = QDir(folder).entryList({QStringLiteral("*.origin")}, QDir::Files).isEmpty();
        if (remove || emptied)
            QDir(folder).removeRecursively();
        // Unlocking after the removal keeps other instances from reading a folder that is half
        // deleted.
        lock->unlock(); // removes the lock file
    }
    m_leftovers.clear();
}
