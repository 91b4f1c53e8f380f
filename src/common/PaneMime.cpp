/*
 * Packs dragged items into a QMimeData and unpacks them again for the drop. sourceOf tells by the
 * formats present where a drag began, which decides whether remoteNames or localPaths has its
 * content. The objects are made without a parent, so the caller owns them until something such as
 * a QDrag takes them over.
 */
#include "common/PaneMime.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>

namespace {
const QString kRemoteRows = QStringLiteral("application/x-quillmark-remote-rows");
const QString kExplorer = QStringLiteral("application/x-quillmark-local-explorer");
const QString kFolderTree = QStringLiteral("application/x-quillmark-folder-tree");
} // namespace

namespace PaneMime {

QMimeData* remoteRows(const QList<QByteArray>& names)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream stores a length with each name, so any byte in a name survives.
    out << names;
    auto* mime = new QMimeData;
    mime->setData(kRemoteRows, bytes);
    return mime;
}

QMimeData* localItems(const QStringList& paths, Source from)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    // Only the presence of the marker format counts; sourceOf does not read its value.
    if (from == Source::LocalExplorer)
        mime->setData(kExplorer, "1");
    else if (from == Source::FolderTree)
        mime->setData(kFolderTree, "1");
    return mime;
}

Source sourceOf(const QMimeData* mime)
{
    if (!mime)
        return Source::None;
    // The markers are tested before the URLs, because a drag from a local pane has both and would
    // otherwise pass for Outside.
    if (mime->hasFormat(kRemoteRows))
        return Source::RemoteList;
    if (mime->hasFormat(kExplorer))
        return Source::LocalExplorer;
    if (mime->hasFormat(kFolderTree))
        return Source::FolderTree;
    return localPaths(mime).isEmpty() ? Source::None : Source::Outside;
}

QList<QByteArray> remoteNames(const QMimeData* mime)
{
    QList<QByteArray> names;
    if (!mime)
        return names;
    QDataStream in(mime->data(kRemoteRows));
    in >> names;
    // Missing or cut-off data gives an empty list, not the names read so far.
    return in.status() == QDataStream::Ok ? names : QList<QByteArray>();
}

QStringList localPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace PaneMime
