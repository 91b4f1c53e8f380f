#pragma once
// The remote list: a flat tree view over RemoteListModel with several rows
// selectable, rows draggable and icons drawn from the rows' icon numbers.
// It decides which context menu a right click asks for and reports clicks as
// signals; the menus and what the clicks do belong to others.

#include <QIcon>
#include <QList>
#include <QTreeView>

class MainWindowState;
class RemoteListModel;

class RemoteListView : public QTreeView
{
    Q_OBJECT
public:
    explicit RemoteListView(QWidget* parent = nullptr);

    // The state tells whether the folder menu may open (only when connected).
    void setState(const MainWindowState* state) { m_state = state; }
    void setModel(QAbstractItemModel* model) override;
    RemoteListModel* remoteModel() const { return m_model; }
    using QTreeView::edit;

    // Selected row numbers in list order (top to bottom).
    QList<int> selectedRows() const;
    // Shows the sort column and direction in the header.
    void showSortOrder(int column, bool descending);
    // The icon for a RemoteIcon number.
    static QIcon iconFor(int number);

signals:
    // Right button over a row other than "..": the remote file menu.
    void rowMenuRequested(const QPoint& globalPos);
    // Right button over "..", or over no row, while connected: the folder menu.
    void folderMenuRequested(const QPoint& globalPos);
    void columnClicked(int column);
    // The rows or the selection changed.
    void selectionChanged();
    // A double-click on a row: the selected rows in list order.
    void rowsActivated(const QList<int>& rows);

protected:
    // Only a row's name is edited, never that of "..": the model is made
    // editable for that one row while its editor is open.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The selected rows' names travel with the drag.
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    RemoteListModel* m_model = nullptr;
    const MainWindowState* m_state = nullptr;
};
