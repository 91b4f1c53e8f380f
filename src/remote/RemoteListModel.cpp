/*
 * Serves a remote listing to item views as a flat table whose stored rows are themselves kept in
 * sorted order. A refill resets the model and sorts by the column and direction last set before
 * views may read again; a new sort order instead moves the rows under a layout change, so
 * selections survive. Both work out a permutation with sortedOrder() and carry it out with
 * applyOrder(). A name typed by the user is only announced through nameEdited; the row itself
 * changes when renameEntry() or updateEntry() is called.
 */
#include "remote/RemoteListModel.h"

#include <algorithm>
#include <vector>

RemoteListModel::RemoteListModel(QObject* parent) : QAbstractTableModel(parent) {}

int RemoteListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int RemoteListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RemoteListModel::data(const QModelIndex& index, int role) const
{
    // The row check also covers the time between beginRefill() and endRefill(), when the list is
    // empty and an older index would read past its end.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const RemoteEntry& e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::EditRole:
        switch (index.column()) {
        case ColumnName:
            return e.Name;
        case ColumnSize:
            // A folder's listed size is that of its directory entry, not of
            // what it holds; the list shows none.
            return e.Kind == RemoteEntry::kindFolder() ? QString() : e.displaySize();
        case ColumnModified:
            return e.Modified;
        case ColumnAttributes:
            return e.Attributes;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ColumnSize)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case IconRole:
        return index.column() == ColumnName ? QVariant(e.Icon) : QVariant();
    case RawNameRole:
        return e.RawName;
    case KindRole:
        return e.Kind;
    case RawSizeRole:
        return e.RawSize;
    case LinkTargetRole:
        return e.LinkTarget;
    }
    return {};
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == ColumnSize ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColumnName:
        return tr("Name");
    case ColumnSize:
        return tr("Size");
    case ColumnModified:
        return tr("Modified");
    case ColumnAttributes:
        return tr("Attributes");
    }
    return {};
}

Qt::ItemFlags RemoteListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    // With m_editableRow at -1 no valid index matches, so no name can be edited.
    if (index.row() == m_editableRow && index.column() == ColumnName)
        return base | Qt::ItemIsEditable;
    return base;
}

bool RemoteListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() != m_editableRow ||
        index.column() != ColumnName)
        return false;
    // The entry keeps its old name here and no dataChanged is sent, although true is returned.
    emit nameEdited(m_entries.at(index.row()).RawName, value.toString());
    return true;
}

// The row stays where it is even when the list is sorted by name; the new name counts at the next
// sort.
void RemoteListModel::renameEntry(int row, const QByteArray& rawName, const QString& name)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].RawName = rawName;
    m_entries[row].Name = name;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void RemoteListModel::updateEntry(int row, const RemoteEntry& entry)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row] = entry;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    // A new size or time may move the row when the list sorts by them;
    // the selection follows its rows.
    if (m_sortColumn != ColumnName)
        setSortOrder(m_sortColumn, m_descending);
}

void RemoteListModel::sort(int column, Qt::SortOrder order)
{
    setSortOrder(column, order == Qt::DescendingOrder);
}

void RemoteListModel::setEntries(QVector<RemoteEntry> entries)
{
    beginRefill();
    endRefill(std::move(entries));
}

// Leaves the model reset open, so endRefill() must follow. Dropping the old rows first means they
// need not share memory with the new listing while that is built.
void RemoteListModel::beginRefill()
{
    beginResetModel();
    m_editableRow = -1;
    m_entries = QVector<RemoteEntry>(); // clear() would keep the capacity
}

void RemoteListModel::endRefill(QVector<RemoteEntry> entries)
{
    m_entries = std::move(entries);
    // Sorting inside the reset needs no layout signals or index mapping, since a reset invalidates
    // the persistent indexes.
    sortEntries();
    endResetModel();
}

void RemoteListModel::clear()
{
    setEntries({});
}

int RemoteListModel::rowOfName(const QByteArray& rawName) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).RawName == rawName)
            return i;
    }
    return -1;
}

void RemoteListModel::setSortOrder(int column, bool descending)
{
    m_sortColumn = column;
    m_descending = descending;
    // Must come before persistentIndexList() is read: views may save their selection as persistent
    // indexes in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const QVector<int> order = sortedOrder();
    QModelIndexList after;
    if (!before.isEmpty()) {
        // Persistent indexes (the selection, the current row) follow their rows.
        QVector<int> newRowOf(order.size());
        // Inverts the permutation: order {2, 0, 1} gives newRowOf {1, 2, 0}, so a selection on old
        // row 2 moves to row 0.
        for (int i = 0; i < order.size(); ++i)
            newRowOf[order[i]] = i;
        after.reserve(before.size());
        for (const QModelIndex& idx : before)
            after.append(index(newRowOf.value(idx.row(), idx.row()), idx.column()));
    }
    applyOrder(order);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Element i of the result is the present row that belongs at i. The keys point into m_entries, so
// the list must not change until the sort is done.
QVector<int> RemoteListModel::sortedOrder() const
{
    std::vector<RemoteSortKey> keys;
    keys.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i)
        keys.emplace_back(m_entries.at(i), m_sortColumn, i);
    const int col = m_sortColumn;
    const bool desc = m_descending;
    // The old position breaks ties, which makes the order stable without the
    // extra buffer and the slower merging of a stable sort.
    std::sort(keys.begin(), keys.end(), [col, desc](const RemoteSortKey& a, const RemoteSortKey& b) {
        const int c = CompareSortKeys(a, b, col, desc);
        return c != 0 ? c < 0 : a.row < b.row;
    });
    QVector<int> order(m_entries.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = keys[size_t(i)].row;
    return order;
}

// Expects each row number exactly once; a repeated one could keep the inner loop from ending. With
// rows A, B, C and order {2, 0, 1}, A is carried, C moves to 0, B to 2, and A lands in 1, giving
// C, A, B.
void RemoteListModel::applyOrder(QVector<int> order)
{
    // Row i takes the entry at order[i]: the permutation is walked cycle by
    // cycle in place, so the rows never exist twice in memory.
    for (int start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        RemoteEntry carried = std::move(m_entries[start]);
        int at = start;
        while (order[at] != start) {
            const int from = order[at];
            m_entries[at] = std::move(m_entries[from]);
            // Marks the place as settled, so the outer loop skips it later.
            order[at] = at;
            at = from;
        }
        m_entries[at] = std::move(carried);
        order[at] = at;
    }
}

void RemoteListModel::sortEntries()
{
    applyOrder(sortedOrder());
}
