/*
 * Packs local paths into clipboard data in three forms (URLs, the GNOME list and plain text) and
 * reads paths and the cut mark back from such data.
 */
#include "documents/LocalFileClipboard.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace LocalFileClipboard {

namespace {
const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
} // namespace

// The caller owns the returned object; it has no parent.
QMimeData* mimeFor(const QStringList& paths, bool cut)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString& p : paths) {
        const QUrl url = QUrl::fromLocalFile(p);
        urls << url;
        // Gives "copy", then one encoded URL per line, with no line break at the end.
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
    // Reset first, so the caller gets false also for null data or data without the GNOME form.
    if (cut)
        *cut = false;
    if (!mime)
        return {};
    if (cut && mime->hasFormat(gnomeFormat))
        *cut = mime->data(gnomeFormat).startsWith("cut\n");
    QStringList paths;
    for (const QUrl& url : mime->urls()) {
        // Addresses that are not local files are left out.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace LocalFileClipboard
