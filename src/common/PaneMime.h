#pragma once
// What a drag between the window's panes carries. Remote rows travel as
// their names' bytes under a format of their own; local items as file URLs
// (which any file manager understands) with a marker saying which pane they
// came from. Files from outside the program have URLs and no marker.

#include <QByteArray>
#include <QList>
#include <QStringList>

class QMimeData;

namespace PaneMime {

enum class Source { None, RemoteList, LocalExplorer, FolderTree, Outside };

QMimeData* remoteRows(const QList<QByteArray>& names);
QMimeData* localItems(const QStringList& paths, Source from);

Source sourceOf(const QMimeData* mime);
QList<QByteArray> remoteNames(const QMimeData* mime);
// The local files of the URLs, in order.
QStringList localPaths(const QMimeData* mime);

} // namespace PaneMime
