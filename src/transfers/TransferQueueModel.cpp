/*
 * Holds the queue's entries in one list and shows them to Qt views as a two-column table. Each
 * change to the list or to an entry is announced through the begin/end calls or dataChanged, so
 * attached views follow it. Rows shift when an earlier entry goes, so a caller that waits in
 * between keeps the Id and asks rowOfId() again. Whether an entry waits is not stored: it is
 * simply one without a Failure text.
 */
#include "transfers/TransferQueueModel.h"

#include <QColor>
#include <QFileInfo>

TransferQueueModel::TransferQueueModel(QObject* parent) : QAbstractTableModel(parent) {}

int TransferQueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int TransferQueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {
// " (transferring, 42%)" where the size is known, else the bytes so far.
QString runningText(const TransferQueueEntry& e)
{
    if (!e.isTransfer())
        return QStringLiteral(" (running)");
    // An upload's size is read from disk on each call; a missing file gives 0 and so falls through
    // to the byte count.
    const qint64 size = e.isUpload() ? QFileInfo(e.Source).size() : e.listedSize();
    // With 512 of 2048 bytes done this gives 25. The cap holds it at 100 when more bytes are
    // counted than the size says.
    if (size > 0)
        return QStringLiteral(" (transferring, %1%)").arg(qMin<qint64>(100, e.BytesDone * 100 / size));
    return QStringLiteral(" (transferring, %1 bytes)").arg(e.BytesDone);
}
} // namespace

QVariant TransferQueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const TransferQueueEntry& e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == SourceColumn)
            return e.Source;
        // Tested before Running, so an entry with both marks shows only the failure.
        if (e.hasFailed())
            return e.Destination + QStringLiteral(" (failed)");
        if (e.Running)
            return e.Destination + runningText(e);
        return e.Destination;
    case Qt::ToolTipRole:
        if (e.hasFailed())
            return QStringLiteral("Failed: ") + e.Failure;
        return index.column() == SourceColumn ? e.Source : e.Destination;
    case Qt::ForegroundRole:
        return e.hasFailed() ? QVariant(QColor(Qt::darkRed)) : QVariant();
    case FailureRole:
        return e.Failure;
    case RunningRole:
        return e.Running;
    case BytesDoneRole:
        return e.BytesDone;
    case Qt::DecorationRole:
        if (index.column() != SourceColumn)
            return {};
        return e.isUpload() ? m_uploadIcon : m_downloadIcon;
    case DirectionRole:
        return e.Direction;
    case IsUploadRole:
        return e.isUpload();
    case SizeTextRole:
        return e.SizeText;
    case RemotePathRole:
        return e.RemotePath;
    default:
        return {};
    }
}

QVariant TransferQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == SourceColumn)
        return QStringLiteral("Source");
    if (section == DestinationColumn)
        return QStringLiteral("Destination");
    return {};
}

void TransferQueueModel::setDirectionIcons(const QIcon& upload, const QIcon& download)
{
    m_uploadIcon = upload;
    m_downloadIcon = download;
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, SourceColumn), index(count() - 1, SourceColumn), {Qt::DecorationRole});
}

void TransferQueueModel::append(const TransferQueueEntry& entry)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    // Numbered from 1, so 0, an entry's default, is not the Id of a queued one; whatever Id the
    // caller's entry carried is overwritten.
    m_entries.last().Id = m_nextId++;
    endInsertRows();
}

void TransferQueueModel::removeFirst()
{
    if (m_entries.isEmpty())
        return;
    beginRemoveRows({}, 0, 0);
    m_entries.removeFirst();
    endRemoveRows();
}

void TransferQueueModel::removeAt(int row)
{
    // Also covers the -1 that rowOfId() gives for an entry already gone.
    if (row < 0 || row >= m_entries.size())
        return;
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}

int TransferQueueModel::firstWaiting() const
{
    // Entries marked Running are not skipped: only a Failure text keeps a row from being returned.
    for (int row = 0; row < m_entries.size(); ++row)
        if (!m_entries.at(row).hasFailed())
            return row;
    return -1;
}

int TransferQueueModel::waitingCount() const
{
    return int(m_entries.size()) - failedCount();
}

int TransferQueueModel::failedCount() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [](const TransferQueueEntry& e) { return e.hasFailed(); }));
}

int TransferQueueModel::rowOfId(quint64 id) const
{
    for (int row = 0; row < m_entries.size(); ++row)
        if (m_entries.at(row).Id == id)
            return row;
    return -1;
}

void TransferQueueModel::setFailed(int row, const QString& why)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // An empty reason would leave the entry waiting, since hasFailed() looks at the text alone,
    // and a run taking the first waiting entry would pick it again.
    m_entries[row].Failure = why.isEmpty() ? QStringLiteral("the transfer failed") : why;
    rowChanged(row);
}

void TransferQueueModel::setWaiting(int row, bool resume)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].Failure.clear();
    m_entries[row].Resume = resume;
    rowChanged(row);
}

void TransferQueueModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TransferQueueModel::setRunning(int row, bool running)
{
    // The row must exist here: the caller has to catch a -1 from rowOfId() first.
    TransferQueueEntry& e = m_entries[row];
    e.Running = running;
    // Cleared on start and on stop, so a later attempt does not begin at the previous one's count.
    e.BytesDone = 0;
    rowChanged(row);
}

void TransferQueueModel::setBytesDone(int row, qint64 bytes)
{
    m_entries[row].BytesDone = bytes;
    rowChanged(row);
}
