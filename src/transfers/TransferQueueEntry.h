#pragma once
// One row of the transfer queue. The remote side is kept as the bytes that
// go into the FTP command (a bare name relative to the server's current
// directory, or an absolute path); Source and Destination are the texts the
// queue shows. What an entry transfers never changes once queued; the runner
// marks one that failed (Failure), and Resume or Restart put it back.

#include "common/RemoteText.h"
#include "remote/RemoteEntry.h"

#include <QByteArray>
#include <QString>

struct TransferQueueEntry
{
    QString Source;      // download: the remote file as shown; upload: the full local path
    QString Destination; // download: the full local path; upload: the remote path as shown
    QString Direction;   // "upload" or "download"; anything but "upload" downloads
    QString SizeText;    // downloads: the listed size in bytes (may be empty); uploads: empty
    QByteArray RemotePath;
    // Set when the transfer failed: the entry stays in the queue, waiting
    // for Resume, Restart or Remove, and the run leaves it alone.
    QString Failure;
    // Continue where the last attempt broke off instead of from byte 0.
    bool Resume = false;
    quint64 Id = 0; // given by the queue, to find the entry again after a wait
    // SizeText is the file's exact size, by which the download is measured;
    // false for a rounded size (blocks, units) or a link's own size.
    bool SizeExact = true;
    // While a parallel run moves it: the bytes so far (the run's own state,
    // not what the entry transfers).
    bool Running = false;
    qint64 BytesDone = 0;

    bool isUpload() const { return Direction == QLatin1String("upload"); }
    bool hasFailed() const { return !Failure.isEmpty(); }
    QString localPath() const { return isUpload() ? Source : Destination; }

    // The remote name the transfer sends. Uploads replace the blanks of the
    // file-name part by "_" (the folder part is kept as it is).
    QByteArray hostFileName() const
    {
        if (!isUpload())
            return RemotePath;
        const qsizetype cut = RemotePath.lastIndexOf('/') + 1;
        return RemotePath.left(cut) + QByteArray(RemotePath.mid(cut)).replace(' ', '_');
    }

    static TransferQueueEntry download(const QByteArray& remote, const QString& localPath,
                                       const QString& sizeText)
    {
        return {RemoteText::decode(remote),
                localPath,
                QStringLiteral("download"),
                sizeText,
                remote,
                {},
                false,
                0};
    }
    // The size the listing gives, where a download can be measured by it; -1 otherwise.
    qint64 listedSize() const
    {
        bool ok = false;
        const qint64 size = SizeText.trimmed().toLongLong(&ok);
        return SizeExact && ok && size >= 0 ? size : -1;
    }

    // A download of a listed row, shown with the row's size.
    static TransferQueueEntry downloadRow(const QByteArray& remote, const QString& localPath,
                                          const RemoteEntry& row)
    {
        TransferQueueEntry entry = download(remote, localPath, row.RawSize);
        entry.SizeExact = row.exactSize() >= 0;
        return entry;
    }
    static TransferQueueEntry upload(const QString& localPath, const QByteArray& remote)
    {
        return {localPath, RemoteText::decode(remote), QStringLiteral("upload"), QString(), remote, {}, false,
                0};
    }
};
