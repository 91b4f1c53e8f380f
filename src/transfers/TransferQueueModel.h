#pragma once
// The transfer queue in queue order. A run takes the first entry that has
// not failed; failed entries stay, marked, until they are resumed,
// restarted or removed. Two columns, "Source" and "Destination"; the
// decoration of column 0 is the direction's icon, and a failed entry shows
// "failed" after its destination and the reason as its tool tip. A running
// entry shows how far it is; a synchronization's server work shows that it
// runs.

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
        FailureRole,    // why the entry failed; empty while it waits
        RunningRole,    // bool: a parallel run is moving it now
        BytesDoneRole,  // qint64: its bytes so far while it runs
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
    void removeAt(int row);

    // The first entry a run would take, -1 for none; and how many wait.
    int firstWaiting() const;
    int waitingCount() const;
    int failedCount() const;
    int rowOfId(quint64 id) const; // -1 when it is gone
    void setFailed(int row, const QString& why);
    // Back into the run; resume: continue where it broke off.
    void setWaiting(int row, bool resume);
    // A parallel run took the entry (or gave it back) and how far it is.
    void setRunning(int row, bool running);
    void setBytesDone(int row, qint64 bytes);

private:
    void rowChanged(int row);

    QList<TransferQueueEntry> m_entries;
    quint64 m_nextId = 1;
    QIcon m_uploadIcon;
    QIcon m_downloadIcon;
};
