/*
 * Turns keys, clicks and drags on a flat file list into signals and drag data that carry paths,
 * and leaves opening and entering to the receiver. Paths are taken from the model, which has to be
 * a QFileSystemModel; with another model selectedPaths is empty, no drag starts, and Enter and
 * double-click go to the base class.
 */
#include "documents/ui/LocalExplorerView.h"

#include "common/PaneMime.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// QFileSystemModel's columns.
constexpr int kNameColumn = 0;
constexpr int kTypeColumn = 2;
} // namespace

LocalExplorerView::LocalExplorerView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("LocalExplorer"));
    // Without branch marks and expansion the tree view acts as a plain list; a folder is entered
    // by making it the root instead.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view work out row positions without measuring each row, which counts in large
    // folders.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Names are edited only when a new item is made (or with F2).
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSortingEnabled(true);
    // Drops are handled by the window for all panes alike.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    sortByColumn(kNameColumn, Qt::AscendingOrder);
}

// The columns are set up after the base call because the header has no sections to hide or resize
// before it knows the model.
void LocalExplorerView::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    if (model && model->columnCount() > kTypeColumn)
        hideColumn(kTypeColumn);
    header()->resizeSection(kNameColumn, 220);
}

QStringList LocalExplorerView::selectedPaths() const
{
    auto* files = qobject_cast<QFileSystemModel*>(model());
    QStringList paths;
    if (!files || !selectionModel())
        return paths;
    // One index per selected row, not one for each cell, so no path appears twice. The selection
    // model does not promise list order, so the rows are sorted by their position on screen.
    QModelIndexList rows = selectionModel()->selectedRows(kNameColumn);
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    for (const QModelIndex& index : rows)
        paths.append(files->filePath(index));
    return paths;
}

void LocalExplorerView::keyPressEvent(QKeyEvent* event)
{
    // While a name is being edited the keys must not leave the folder or open the item, and key
    // combinations with modifiers keep their usual meaning in the base class.
    if (state() != EditingState && event->modifiers() == Qt::NoModifier) {
        auto* files = qobject_cast<QFileSystemModel*>(model());
        switch (event->key()) {
        case Qt::Key_Backspace:
            emit parentRequested();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (files && currentIndex().isValid()) {
                emit itemActivated(files->filePath(currentIndex()));
                return;
            }
            break;
        default:
            break;
        }
    }
    QTreeView::keyPressEvent(event);
}

// Uses the item under the pointer, not the current one. The base class is skipped for a reported
// item, so its own double-click handling does not run too; a double-click on empty space still
// reaches it.
void LocalExplorerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    auto* files = qobject_cast<QFileSystemModel*>(model());
    if (event->button() == Qt::LeftButton && index.isValid() && files) {
        emit itemActivated(files->filePath(index));
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void LocalExplorerView::contextMenuEvent(QContextMenuEvent* event)
{
    // Sent in screen coordinates, as a popup menu needs them, and also for a click on empty space.
    emit menuRequested(event->globalPos());
}

void LocalExplorerView::startDrag(Qt::DropActions supportedActions)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(PaneMime::localItems(paths, PaneMime::Source::LocalExplorer));
    // Copy is offered whatever the model supports and is the default. The result is not used, so
    // unlike the base class this removes no rows after a move.
    drag->exec(supportedActions | Qt::CopyAction, Qt::CopyAction);
}
