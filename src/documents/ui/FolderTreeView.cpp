/*
 * Starts drags that carry the current node's folder path, looked up through the file system model;
 * the tree itself takes no drops.
 */
#include "documents/ui/FolderTreeView.h"

#include "common/PaneMime.h"

#include <QDrag>
#include <QFileSystemModel>

FolderTreeView::FolderTreeView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("DirTree"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

QString FolderTreeView::folderOf(const QModelIndex& index) const
{
    // With another kind of model, or none, the cast gives null and the path stays empty.
    auto* dirs = qobject_cast<QFileSystemModel*>(model());
    return dirs && index.isValid() ? dirs->filePath(index) : QString();
}

void FolderTreeView::startDrag(Qt::DropActions supportedActions)
{
    const QString folder = folderOf(currentIndex());
    if (folder.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(PaneMime::localItems({folder}, PaneMime::Source::FolderTree));
    drag->exec(supportedActions | Qt::CopyAction, Qt::CopyAction);
}
