/*
 * Stores copies of edits in a folder tree arranged by server and path. A caller gets a free path
 * from placeFor(), hands it to keep() to write the copy, and passes the kept path to discard() to
 * remove it. placeFor() reserves nothing, so two calls for the same file without a keep() in
 * between give the same path.
 */
#include "documents/RecoveryFolder.h"

#include "common/CheckedFileWriter.h"
#include "common/RemoteText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Every level from the data folder down is private: the folder names alone
// (host and server paths) are the user's business.
bool makePrivateFolders(const QString& folder)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir().mkpath(folder))
        return false;
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Walks up from the deepest folder and stops below base, whose own mode is left alone: for
    // "recovered/host/www" below base, those three are set. One failure ends it, and keep() then
    // writes no copy.
    for (QString level = QDir::cleanPath(folder); level.size() > base.size() && level.startsWith(base);
         level = QFileInfo(level).absolutePath()) {
        if (!QFile::setPermissions(level, mode))
            return false;
    }
    return true;
}

QString safePart(const QString& text)
{
    QString part = text;
    part.replace(QRegularExpression(QStringLiteral("[:/\\\\*?\"<>|]")), QStringLiteral("_"));
    // The replacement turns "host:21" into "host_21"; a name that is still not accepted becomes a
    // bare "_".
    return RemoteText::isSafeLocalName(part) ? part : QStringLiteral("_");
}

} // namespace

QString RecoveryFolder::root()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovered");
}

QString RecoveryFolder::placeFor(const QString& host, const QByteArray& remoteFolder, const QString& name,
                                 RemoteProtocol protocol)
{
    QString server = safePart(host.isEmpty() ? QStringLiteral("unknown-server") : host);
    // No host name holds a blank, so this never meets an FTP host's folder.
    if (protocol == RemoteProtocol::Sftp)
        server += QStringLiteral(" (SFTP)");
    QString folder = root() + u'/' + server;
    const QStringList parts = RemoteText::decode(remoteFolder)
                                  .split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (RemoteText::isSafeLocalName(part))
            folder += u'/' + part;
    }
    const QString fileName = safePart(name);
    const QFileInfo info(fileName);
    // Only the last extension counts: "a.tar.gz" is split into "a.tar" and ".gz", so the second
    // copy becomes "a.tar (2).gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size());
    QString target = folder + u'/' + fileName;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder + u'/' + stem + QStringLiteral(" (%1)").arg(n) + suffix;
    return target;
}

void RecoveryFolder::discard(const QString& keptCopy)
{
    // The closing slash keeps a neighbour such as "recovered-old" from matching, and cleanPath()
    // resolves ".." before the comparison.
    const QString base = QDir::cleanPath(root()) + u'/';
    if (!keptCopy.isEmpty() && QDir::cleanPath(keptCopy).startsWith(base))
        QFile::remove(keptCopy);
}

bool RecoveryFolder::keep(const QString& file, const QString& target, QString* error)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\": %2")
                         .arg(QDir::toNativeSeparators(file), source.errorString());
        return false;
    }
    // The source is read whole before any folder is made, so an unreadable file leaves no empty
    // folders behind.
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\": %2")
                         .arg(QDir::toNativeSeparators(file), source.errorString());
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!makePrivateFolders(folder)) {
        if (error)
            *error = QStringLiteral("Cannot create folder \"%1\".").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return CheckedFileWriter::writeFile(target, bytes, CheckedFileWriter::SyncToDisk, error);
}
