#pragma once
// One row of the transfer queue. The remote side is kept as the bytes that
// go into the FTP command (a bare name relative to the server's current
// directory, or an absolute path); Source and Destination are the texts the
// queue shows. What an entry transfers never changes once queued; the runner
// marks one that failed (Failure), and Resume or Restart put it back.
// A synchronization queues entries of its own kinds beside the transfers:
// server folders to make, server files and folders to remove, and
// uploads that keep their names and replace a server file the way a save
// does; each runs only once the entries of the steps before it have ended.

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

    // What a synchronization's entry does (a transfer's is Transfer).
    enum class Work { Transfer, MakeFolder, Remove, RemoveFolder };
    Work Kind = Work::Transfer;
    // An entry of a synchronization: binary whatever its name, and an
    // upload keeps its name and goes through AtomicUpload (a temporary
    // name and a rename, also for a file new on the server); never resumed
    // by REST.
    bool Synchronized = false;
    int ServerMode = -1;      // a synchronized upload: the listed mode of the file it replaces; -1 unknown
    bool NewOnServer = false; // a synchronized upload: the server had no such file when it was listed
    // Ordering: an entry runs only when no entry of a lower step waits or
    // runs (folders before their files, files before the folders they leave).
    int Step = 0;

    bool isUpload() const { return Direction == QLatin1String("upload"); }
    bool hasFailed() const { return !Failure.isEmpty(); }
    QString localPath() const { return isUpload() ? Source : Destination; }
    bool isTransfer() const { return Kind == Work::Transfer; }
    // Runs through QueueEntryWork instead of a plain get or put.
    bool isWork() const { return !isTransfer() || (Synchronized && isUpload()); }

    // The remote name the transfer sends. Uploads replace the blanks of the
    // file-name part by "_" (the folder part is kept as it is); a
    // synchronization's keep their names.
    QByteArray hostFileName() const
    {
        if (!isUpload() || Synchronized)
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
    // A synchronization's upload of localPath as remote (absolute), which
    // replaces a server file of serverMode (-1: not known) or is new there.
    static TransferQueueEntry synchronizedUpload(const QString& localPath, const QByteArray& remote,
                                                 int serverMode, bool newOnServer, int step)
    {
        TransferQueueEntry entry = upload(localPath, remote);
        entry.Synchronized = true;
        entry.ServerMode = serverMode;
        entry.NewOnServer = newOnServer;
        entry.Step = step;
        return entry;
    }
    // A synchronization's download of remote (absolute) of exactly size bytes.
    static TransferQueueEntry synchronizedDownload(const QByteArray& remote, const QString& localPath,
                                                   qint64 size, int step)
    {
        TransferQueueEntry entry = download(remote, localPath, size >= 0 ? QString::number(size) : QString());
        entry.Synchronized = true;
        entry.Step = step;
        return entry;
    }
    // A server folder made, or a server file or folder removed (remote absolute).
    static TransferQueueEntry serverWork(Work kind, const QByteArray& remote, int step)
    {
        TransferQueueEntry entry;
        entry.Source = RemoteText::decode(remote);
        entry.Destination = kind == Work::MakeFolder ? QStringLiteral("new folder on the server")
                                                     : QStringLiteral("deleted on the server");
        entry.Direction = QStringLiteral("server");
        entry.RemotePath = remote;
        entry.Kind = kind;
        entry.Synchronized = true;
        entry.Step = step;
        return entry;
    }
};
