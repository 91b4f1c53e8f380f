/*
 * Shows the folder at the view's root as a flat list and turns keys, double-clicks and right
 * clicks into signals, leaving the reaction to the receiver. The delegate changes what two columns
 * show: it asks the view for the size text and narrows the initial selection of the name editor.
 * Whatever needs paths or sizes casts model() to QFileSystemModel and falls back to an empty
 * result or to the base class when the cast fails, so putting a proxy model in between would turn
 * these features off.
 */
#include "documents/ui/LocalExplorerView.h"

#include "common/PaneMime.h"
#include "common/TextPathSizeHelpers.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {
// QFileSystemModel's columns.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;

class ExplorerItemDelegate : public QStyledItemDelegate
{
public:
    explicit ExplorerItemDelegate(LocalExplorerView* view) : QStyledItemDelegate(view), m_view(view) {}

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setEditorData(editor, index);
        auto* line = qobject_cast<QLineEdit*>(editor);
        auto* files = qobject_cast<QFileSystemModel*>(m_view->model());
        // Folders keep the whole name selected, since a dot in their name starts no extension.
        if (!line || !files || index.column() != kNameColumn || files->isDir(index))
            return;
        // "page.min.html" keeps ".html"; ".htaccess" is all base name.
        const qsizetype dot = line->text().lastIndexOf(u'.');
        // The index is -1 without a dot and 0 for a leading one. For "page.min.html" it is 8, so
        // the first 8 characters, "page.min", get selected.
        if (dot <= 0)
            return;
        // The view selects the whole text once the editor is set up.
        QTimer::singleShot(0, line, [line, dot] { line->setSelection(0, int(dot)); });
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call fills option->text from the model, so the size text has to replace it
        // afterwards. For a folder that text is empty, which blanks the cell.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == kSizeColumn)
            option->text = m_view->sizeText(index);
    }

private:
    LocalExplorerView* m_view;
};
} // namespace

LocalExplorerView::LocalExplorerView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("LocalExplorer"));
    setRootIsDecorated(false);
    // A folder cannot be unfolded in place; it is reported through itemActivated() instead.
    setItemsExpandable(false);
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
    // setItemDelegate() takes no ownership; the delegate is deleted as a child of the view.
    setItemDelegate(new ExplorerItemDelegate(this));
}

void LocalExplorerView::setModel(QAbstractItemModel* model)
{
    // Comes first because the header has no sections to hide or resize until a model is set.
    QTreeView::setModel(model);
    // Through the header: hideColumn() lays the rows out at once, which
    // reads the model's root before the list is ever shown.
    if (model && model->columnCount() > kTypeColumn)
        header()->hideSection(kTypeColumn);
    header()->resizeSection(kNameColumn, 220);
}

QStringList LocalExplorerView::selectedPaths() const
{
    auto* files = qobject_cast<QFileSystemModel*>(model());
    QStringList paths;
    if (!files || !selectionModel())
        return paths;
    // selectedRows() promises no order, so the rows are sorted by their vertical position, which
    // follows the list's current sorting.
    QModelIndexList rows = selectionModel()->selectedRows(kNameColumn);
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    for (const QModelIndex& index : rows)
        paths.append(files->filePath(index));
    return paths;
}

QString LocalExplorerView::sizeText(const QModelIndex& index) const
{
    auto* files = qobject_cast<QFileSystemModel*>(model());
    if (!files || !index.isValid() || files->isDir(index))
        return QString();
    return FormatFileSize(files->size(index), false);
}

void LocalExplorerView::keyPressEvent(QKeyEvent* event)
{
    // During a rename Backspace and Enter belong to the editor and must not leave the folder or
    // open the item. Keys with a modifier also go to the base class.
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
            // Without a current item Enter is left to the base class.
            break;
        default:
            break;
        }
    }
    QTreeView::keyPressEvent(event);
}

void LocalExplorerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    auto* files = qobject_cast<QFileSystemModel*>(model());
    if (event->button() == Qt::LeftButton && index.isValid() && files) {
        // Returning without the base call means QTreeView's own doubleClicked() and activated()
        // are not emitted for this click.
        emit itemActivated(files->filePath(index));
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void LocalExplorerView::contextMenuEvent(QContextMenuEvent* event)
{
    emit menuRequested(event->globalPos());
}

void LocalExplorerView::startDrag(Qt::DropActions supportedActions)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    // The drag object is not deleted here: Qt disposes of it after exec(), together with the mime
    // data it owns.
    auto* drag = new QDrag(this);
    drag->setMimeData(PaneMime::localItems(paths, PaneMime::Source::LocalExplorer));
    // Copying is allowed and proposed whatever the model supports. The result is ignored, so
    // unlike the base class the view removes no rows after a move.
    drag->exec(supportedActions | Qt::CopyAction, Qt::CopyAction);
}
