#include "transfers/TransferQueueModel.h"

TransferQueueModel::TransferQueueModel(QObject* parent) : QAbstractTableModel(parent) {}

int TransferQueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int TransferQueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TransferQueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const TransferQueueEntry& e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return index.column() == SourceColumn ? e.Source : e.Destination;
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
