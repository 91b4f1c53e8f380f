#pragma once
// The local explorer's file list: a flat tree view over the explorer's
// QFileSystemModel with the Name, Size and Date columns, several rows
// selectable. Double-click and Enter report the item; Backspace asks for
// the parent folder; a right click asks for the menu. What happens then
// belongs to LocalExplorerCommands. Sizes are written as the remote list
// writes them, and a name being edited starts with its base name selected.

#include <QTreeView>

class LocalExplorerView : public QTreeView
{
    Q_OBJECT
public:
    explicit LocalExplorerView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // Selected items' paths in list order.
    QStringList selectedPaths() const;
    // The Size column's text for a row: FormatFileSize's, empty for folders.
    QString sizeText(const QModelIndex& index) const;

signals:
    void itemActivated(const QString& path);
    void parentRequested();
    void menuRequested(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};
