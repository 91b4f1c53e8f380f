#pragma once
// The transfer queue in queue order (row 0 is the head, the entry in flight
// while a run is going). Two columns, "Source" and "Destination"; the
// decoration of column 0 is the direction's icon.

#include "transfers/TransferQueueEntry.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

class TransferQueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { SourceColumn, DestinationColumn, ColumnCount };
    enum Role {
        DirectionRole = Qt::UserRole + 1, // "upload" / "download"
        IsUploadRole,                     // bool
        SizeTextRole,
        RemotePathRole, // QByteArray
    };

    explicit TransferQueueModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setDirectionIcons(const QIcon& upload, const QIcon& download);

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const TransferQueueEntry& at(int row) const { return m_entries.at(row); }
    const QList<TransferQueueEntry>& entries() const { return m_entries; }

    void append(const TransferQueueEntry& entry);
    void removeFirst();

private:
    QList<TransferQueueEntry> m_entries;
    QIcon m_uploadIcon;
    QIcon m_downloadIcon;
};
