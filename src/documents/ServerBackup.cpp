/*
 * Copies the server's current bytes of a file into a dated local file, so they outlive being
 * replaced. keep() settles the local folder and name first, so a path that cannot be mapped fails
 * before the server is asked. Then it fetches the bytes, writes them and prunes; a failed step
 * returns before any older version is deleted.
 */
#include "documents/ServerBackup.h"

#include "common/CheckedFileWriter.h"
#include "common/RemoteText.h"
#include "documents/SaveConflictGuard.h"
#include "documents/ServerBackupName.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

QString ServerBackup::placeFor(const QString& folder, const QString& host, const QByteArray& path)
{
    if (folder.isEmpty() || !RemoteText::isSafeLocalName(host))
        return {};
    // An IPv6 host's colons are no part of a file name on every system.
    QString place = QDir::cleanPath(folder) + u'/' + QString(host).replace(u':', u'_');
    // For "/var/www/index.html" the folder part "/var/www/" splits into "", "var", "www" and "",
    // and the empty parts are skipped. Without a slash nothing is left, and the place is the
    // host's folder.
    const QList<QByteArray> parts = path.left(path.lastIndexOf('/') + 1).split('/');
    for (const QByteArray& part : parts) {
        if (part.isEmpty())
            continue;
        const QString name = RemoteText::decode(part);
        if (!RemoteText::isSafeLocalName(name))
            return {};
        place += u'/' + name;
    }
    return place;
}

bool ServerBackup::keep(const QString& folder, const QString& host, const QByteArray& path, QString* kept,
                        QString* error)
{
    const QString name = RemoteText::decode(path.mid(path.lastIndexOf('/') + 1));
    const QString place = placeFor(folder, host, path);
    if (place.isEmpty() || !RemoteText::isSafeLocalName(name)) {
        *error = QStringLiteral("the server's path cannot be a local file name");
        return false;
    }
    // *kept is set only after a successful write, so here it keeps the caller's value.
    if (!m_server.serverHas(path))
        return true; // a new file: nothing to keep
    QByteArray bytes;
    if (!m_server.fetchServerBytes(path, &bytes)) {
        *error = QStringLiteral("the server's version could not be fetched");
        return false;
    }
    QDir dir(place);
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot make the folder \"%1\"").arg(QDir::toNativeSeparators(place));
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QString target;
    for (int n = 1;; ++n) {
        target = place + u'/' + ServerBackupName::make(name, now, n);
        if (!QFile::exists(target))
            break;
    }
    if (!CheckedFileWriter::writeFile(target, bytes, CheckedFileWriter::SyncToDisk, error))
        return false;
    *kept = target;
    // The oldest versions beyond the bound go.
    QStringList versions = ServerBackupName::versionsOf(name, dir.entryList(QDir::Files | QDir::Hidden));
    // The folder was listed after the write, so the new version counts: with ten already there the
    // list holds eleven and one goes.
    while (versions.size() > Kept)
        QFile::remove(dir.filePath(versions.takeFirst()));
    return true;
}
