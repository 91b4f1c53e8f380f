#pragma once
// Lists one server folder by its absolute path for the recursive walks
// (delete, download): CWD into it, then LIST into a private file. The rows
// are given only when both succeeded, so a refused CWD can never make the
// rows of the folder the server stayed in count as the folder's content.
// The remote list on screen is left alone. Each lister writes its own
// uniquely named file, so two walks (or two running programs) never read
// each other's listing.

#include "ftp/RemoteEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>
#include <functional>
#include <optional>

class FtpClient;

class RemoteFolderLister
{
public:
    // folder: the private temporary folder, where LIST writes.
    RemoteFolderLister(FtpClient& ftp, const QString& folder, QStringList binaryList = {});

    // The folder's rows without the parent row, in the server's order; a
    // log line through log and no rows when the CWD or the listing failed.
    std::optional<QVector<RemoteEntry>> list(const QByteArray& absolutePath,
                                             const std::function<void(const QString&)>& log);

private:
    FtpClient& m_ftp;
    QTemporaryFile m_file; // keeps the unique name taken, removed at the end
    QString m_listingFile;
    QStringList m_binaryList;
};
