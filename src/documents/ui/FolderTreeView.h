#pragma once
// The local explorer's folder tree. A drag carries the folder of the
// dragged node, marked as coming from the tree.

#include <QTreeView>

class FolderTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit FolderTreeView(QWidget* parent = nullptr);
    // The local folder of a node; empty for nodes that stand for none.
    QString folderOf(const QModelIndex& index) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
