#pragma once
// The rows of the remote list for a view: columns "Name", "Size",
// "Modified", "Attributes"; the icon number in IconRole and the name's bytes
// in RawNameRole. The rows are replaced as a whole (one reset) and kept in
// the order of ListViewCompare for the sort column and direction set here.

#include "remote/RemoteEntry.h"
#include "remote/RemoteEntryCompare.h"

#include <QAbstractTableModel>
#include <QVector>

class RemoteListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles {
        IconRole = Qt::UserRole + 1, // int: a RemoteIcon number
        RawNameRole,                 // QByteArray: the name as the server sent it
        KindRole,                    // QString: "file", "folder" or "link"
        RawSizeRole,                 // QString: the size column as listed
        LinkTargetRole,              // QString
    };

    explicit RemoteListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited name is not taken into the row: it is reported by
    // nameEdited, and the row changes only when the server renamed it
    // (renameEntry).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Sorting through the view's header goes through the same comparator.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Replaces every row: sorts them once, then one model reset.
    void setEntries(QVector<RemoteEntry> entries);
    // setEntries in two halves, for rows that are still to be built: the
    // reset begins and the old rows are released first, so that a large
    // listing never exists twice. Nothing may reach the model in between.
    void beginRefill();
    void endRefill(QVector<RemoteEntry> entries);
    void clear();
    const QVector<RemoteEntry>& entries() const { return m_entries; }
    const RemoteEntry& entry(int row) const { return m_entries.at(row); }
    // Row of the first entry with these name bytes, or -1.
    int rowOfName(const QByteArray& rawName) const;

    // The one row whose name may be edited (-1: none); a reset clears it.
    void setEditableRow(int row) { m_editableRow = row; }
    int editableRow() const { return m_editableRow; }
    // The row's name after a rename on the server.
    void renameEntry(int row, const QByteArray& rawName, const QString& name);
    // Replaces the row's entry (same name) and shows it where it now sorts.
    void updateEntry(int row, const RemoteEntry& entry);

    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }
    // Sets the order and sorts the rows again (layout change, rows kept).
    void setSortOrder(int column, bool descending);

signals:
    // The user ended the editing of a row's name with text.
    void nameEdited(const QByteArray& oldRawName, const QString& text);

private:
    void sortEntries();
    // Row numbers in the order of the comparator (stable).
    QVector<int> sortedOrder() const;
    // Puts the entry at order[i] into row i.
    void applyOrder(QVector<int> order);

    QVector<RemoteEntry> m_entries;
    int m_sortColumn = ColumnName;
    bool m_descending = false;
    int m_editableRow = -1;
};
