/*
 * Shows the remote folder as a flat, sortable-looking list and turns mouse gestures into signals,
 * renames and drags, leaving the work itself to whoever is connected. The delegate reads an icon
 * number from the model and gets the picture from iconFor, which builds it once and caches it.
 * Renaming opens a single row: edit marks it in the model, and closeEditor takes the mark away.
 * Activation and drags both start from selectedRows, so they cover the whole selection in
 * top-to-bottom order.
 */
#include "remote/ui/RemoteListView.h"

#include "common/MainWindowState.h"
#include "common/PaneMime.h"
#include "remote/RemoteListModel.h"

#include <QApplication>
#include <QDrag>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Draws a small badge over a base icon: the arrow of a link, the "01" of a
// binary file, the frame of a picture, the up arrow of the parent row.
QIcon badged(const QIcon& base, int number)
{
    // A style without this icon yields a null pixmap, on which QPainter cannot begin; the badge is
    // then drawn on an empty square.
    QPixmap pm = base.pixmap(16, 16);
    if (pm.isNull()) {
        pm = QPixmap(16, 16);
        pm.fill(Qt::transparent);
    }
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Logical size, not device pixels: a 32-pixel pixmap at ratio 2 gives a 16 by 16 rectangle, so
    // the badge offsets below hold on any screen.
    const QRectF r(0, 0, pm.width() / pm.devicePixelRatio(), pm.height() / pm.devicePixelRatio());
    switch (number) {
    case IconLink: {
        p.setPen(QPen(QColor(0, 0, 160), 1.6));
        // In a 16 by 16 rectangle the shaft runs from (2,14) up to (8,8), and the two short
        // strokes at its end form the head.
        const QPointF a(r.left() + 2, r.bottom() - 2), b(r.left() + 8, r.bottom() - 8);
        p.drawLine(a, b);
        p.drawLine(b, b + QPointF(-4, 0));
        p.drawLine(b, b + QPointF(0, 4));
        break;
    }
    case IconBinary:
        p.setPen(QColor(160, 0, 0));
        p.setFont(QFont(QApplication::font().family(), 5, QFont::Bold));
        p.drawText(r.adjusted(2, 6, 0, 0), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("01"));
        break;
    case IconPicture:
        p.setPen(QColor(0, 120, 0));
        p.setBrush(QColor(120, 200, 120));
        p.drawRect(QRectF(r.left() + 6, r.top() + 7, 9, 8));
        break;
    case IconParent:
        p.setPen(QPen(QColor(0, 0, 160), 1.6));
        p.drawLine(QPointF(r.center().x(), r.bottom() - 2), QPointF(r.center().x(), r.top() + 5));
        p.drawLine(QPointF(r.center().x(), r.top() + 5), QPointF(r.center().x() - 3, r.top() + 8));
        p.drawLine(QPointF(r.center().x(), r.top() + 5), QPointF(r.center().x() + 3, r.top() + 8));
        break;
    default:
        break;
    }
    // The painter must let go of the pixmap before the icon copies it.
    p.end();
    return QIcon(pm);
}

// Shows the icon number of the Name column as an icon.
class IconDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills the option from the model first, so the icon set afterwards is not
    // overwritten. Without HasDecoration the style would neither reserve room for the icon nor
    // draw it. Cells with no icon number keep what the base gave them.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant number = index.data(RemoteListModel::IconRole);
        if (number.isValid()) {
            option->icon = RemoteListView::iconFor(number.toInt());
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
        }
    }
};

} // namespace

RemoteListView::RemoteListView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("ListView"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps a list of 100,000 rows quick
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // A slow second click on a selected name starts its renaming.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    // The view does not take ownership of a delegate; the parent passed here is what deletes it.
    setItemDelegate(new IconDelegate(this));
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &RemoteListView::columnClicked);
}

void RemoteListView::setModel(QAbstractItemModel* model)
{
    // Must come first: the base call creates the selection model that is connected below. For a
    // model of another type m_model stays null, and the methods using it check for that.
    QTreeView::setModel(model);
    m_model = qobject_cast<RemoteListModel*>(model);
    if (!model)
        return;
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RemoteListView::selectionChanged);
    // A reset clears the selection without a signal from the selection model, so it is passed on
    // separately. Changed data can alter what the selected rows stand for while the selection
    // stays the same.
    connect(model, &QAbstractItemModel::modelReset, this, &RemoteListView::selectionChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &RemoteListView::selectionChanged);
    header()->resizeSection(0, 220);
    // Dates ("dd.mm.yyyy hh:nn") are shown whole, not cut to "21.12.2026 0...".
    header()->resizeSection(2, fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00")) +
                                   3 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 8);
}

QList<int> RemoteListView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& idx : selectionModel()->selectedRows())
        rows.append(idx.row());
    // The selection model gives rows in the order of its ranges, not of the list; clicking row 7
    // and then row 2 with Ctrl still returns 2, 7.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void RemoteListView::showSortOrder(int column, bool descending)
{
    // A negative column, meaning none, puts the arrow on the first column.
    header()->setSortIndicator(column < 0 ? 0 : column,
                               descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QIcon RemoteListView::iconFor(int number)
{
    // Shared by all views and not locked, so it belongs to the GUI thread, like the pixmaps it
    // holds.
    static QHash<int, QIcon> cache;
    auto it = cache.find(number);
    if (it != cache.end())
        return *it;
    QStyle* style = QApplication::style();
    QIcon icon;
    switch (number) {
    case IconFolder:
        icon = style->standardIcon(QStyle::SP_DirIcon);
        break;
    case IconParent:
        icon = badged(style->standardIcon(QStyle::SP_DirIcon), IconParent);
        break;
    case IconLink:
        icon = badged(style->standardIcon(QStyle::SP_DirLinkIcon), IconLink);
        break;
    case IconBinary:
    case IconPicture:
        icon = badged(style->standardIcon(QStyle::SP_FileIcon), number);
        break;
    default:
        icon = style->standardIcon(QStyle::SP_FileIcon);
        break;
    }
    cache.insert(number, icon);
    return icon;
}

bool RemoteListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Mirrors the base class's own test, where AllEditTriggers stands for an edit started by code.
    // Other triggers go to the base without marking a row.
    const bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (!m_model || !index.isValid() || !wanted)
        return QTreeView::edit(index, trigger, event);
    // The parent row is no real entry, so it cannot be renamed.
    if (m_model->entry(index.row()).isParent())
        return false;
    const QModelIndex name = index.sibling(index.row(), ColumnName);
    // The row is marked before the base call because the base refuses an item whose flags do not
    // allow editing. Whichever column was clicked, the editor opens on the name; if it does not
    // open, the mark is taken back.
    m_model->setEditableRow(index.row());
    if (QTreeView::edit(name, trigger, event))
        return true;
    m_model->setEditableRow(-1);
    return false;
}

void RemoteListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Accepting and cancelling both end here. The delegate commits the new text before it asks for
    // the close, so the row is still marked while the model receives it.
    QTreeView::closeEditor(editor, hint);
    if (m_model)
        m_model->setEditableRow(-1);
}

void RemoteListView::mousePressEvent(QMouseEvent* event)
{
    // The base handles the press first, so the row under the pointer is already selected when a
    // menu is requested for it.
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::RightButton)
        return;
    const QModelIndex idx = indexAt(event->position().toPoint());
    const QPoint global = event->globalPosition().toPoint();
    // The ".." row counts as empty space: both ask for the folder's menu, and only while
    // connected.
    const bool parentRow = idx.isValid() && idx.data(RemoteListModel::RawNameRole).toByteArray() == "..";
    if (idx.isValid() && !parentRow)
        emit rowMenuRequested(global);
    else if (m_state && m_state->isConnected())
        emit folderMenuRequested(global);
}

void RemoteListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid())
        return;
    // Sends every selected row, not just the one under the pointer.
    emit rowsActivated(selectedRows());
}

void RemoteListView::startDrag(Qt::DropActions supportedActions)
{
    QList<QByteArray> names;
    // The drag carries the raw name bytes rather than the displayed text, so a name that does not
    // decode cleanly still identifies its entry.
    for (int row : selectedRows())
        names.append(m_model ? m_model->entry(row).RawName : QByteArray());
    if (names.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(PaneMime::remoteRows(names));
    // Offers the caller's actions if they include copy or move, otherwise copy alone; copy is the
    // default in both cases. Qt deletes the drag object afterwards.
    drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction) ? supportedActions : Qt::CopyAction,
               Qt::CopyAction);
}
