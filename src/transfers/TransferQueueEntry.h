#pragma once
// One row of the transfer queue. The remote side is kept as the bytes that
// go into the FTP command (a bare name relative to the server's current
// directory, or an absolute path); Source and Destination are the texts the
// queue shows. Entries are never edited once queued.

#include "common/RemoteText.h"

#include <QByteArray>
#include <QString>

struct TransferQueueEntry
{
    QString Source;      // download: the remote file as shown; upload: the full local path
    QString Destination; // download: the full local path; upload: the remote path as shown
    QString Direction;   // "upload" or "download"; anything but "upload" downloads
    QString SizeText;    // downloads: the listed size in bytes (may be empty); uploads: empty
    QByteArray RemotePath;

    bool isUpload() const { return Direction == QLatin1String("upload"); }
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
        return {RemoteText::decode(remote), localPath, QStringLiteral("download"), sizeText, remote};
    }
    static TransferQueueEntry upload(const QString& localPath, const QByteArray& remote)
    {
        return {localPath, RemoteText::decode(remote), QStringLiteral("upload"), QString(), remote};
    }
};
