#include "documents/LocalFileClipboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace LocalFileClipboard {

namespace {
const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");

bool copyFile(const QString& from, const QString& to, QStringList* errors)
{
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part) || QFileInfo(part).size() != QFileInfo(from).size()) {
        QFile::remove(part);
        *errors << QStringLiteral("Cannot copy \"%1\".").arg(QDir::toNativeSeparators(from));
        return false;
    }
    if (QFileInfo::exists(to) && !QFile::remove(to)) {
        QFile::remove(part);
        *errors << QStringLiteral("Cannot replace \"%1\".").arg(QDir::toNativeSeparators(to));
        return false;
    }
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        *errors << QStringLiteral("Cannot write \"%1\".").arg(QDir::toNativeSeparators(to));
        return false;
    }
    return true;
}

bool copyTree(const QString& from, const QString& to, QStringList* errors)
{
    if (!QFileInfo(from).isDir())
        return copyFile(from, to, errors);
    if (!QDir().mkpath(to)) {
        *errors << QStringLiteral("Cannot create \"%1\".").arg(QDir::toNativeSeparators(to));
        return false;
    }
    bool ok = true;
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        ok = copyTree(entry.filePath(), to + u'/' + entry.fileName(), errors) && ok;
    return ok;
}
} // namespace

QMimeData* mimeFor(const QStringList& paths, bool cut)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString& p : paths) {
        const QUrl url = QUrl::fromLocalFile(p);
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    mime->setUrls(urls);
    mime->setData(gnomeFormat, gnome);
    QStringList native;
    for (const QString& p : paths)
        native << QDir::toNativeSeparators(p);
    mime->setText(native.join(u'\n'));
    return mime;
}

QStringList pathsIn(const QMimeData* mime, bool* cut)
{
    if (cut)
        *cut = false;
    if (!mime)
        return {};
    if (cut && mime->hasFormat(gnomeFormat))
        *cut = mime->data(gnomeFormat).startsWith("cut\n");
    QStringList paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

int pasteInto(const QStringList& paths, const QString& folder, bool cut,
              const std::function<bool(const QString& name)>& replace, QStringList* errors)
{
    int placed = 0;
    const QString target = QDir(folder).absolutePath();
    for (const QString& path : paths) {
        const QFileInfo source(path);
        if (!source.exists())
            continue;
        const QString to = target + u'/' + source.fileName();
        // Pasting into the folder the file is in already changes nothing.
        if (QFileInfo(to).absoluteFilePath() == source.absoluteFilePath())
            continue;
        // Nor may a folder go into itself.
        if (source.isDir() && (target + u'/').startsWith(source.absoluteFilePath() + u'/')) {
            *errors << QStringLiteral("Cannot paste \"%1\" into itself.").arg(QDir::toNativeSeparators(path));
            continue;
        }
        if (QFileInfo::exists(to) && !(replace && replace(source.fileName())))
            continue;
        if (cut && !QFileInfo::exists(to) && QFile::rename(path, to)) {
            ++placed;
            continue;
        }
        if (!copyTree(path, to, errors))
            continue;
        ++placed;
        if (cut) {
            const bool removed = source.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (!removed)
                *errors << QStringLiteral("Cannot remove \"%1\".").arg(QDir::toNativeSeparators(path));
        }
    }
    return placed;
}

} // namespace LocalFileClipboard
