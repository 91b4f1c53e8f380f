#pragma once
// Lists one server folder by its absolute path for the recursive walks
// (delete, download, upload into a folder that was there): CWD into it,
// then LIST into memory. The rows are given only when both succeeded, so a
// refused CWD can never make the rows of the folder the server stayed in
// count as the folder's content. The remote list on screen is left alone.

#include "ftp/RemoteEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class FtpClient;

class RemoteFolderLister
{
public:
    explicit RemoteFolderLister(FtpClient& ftp, QStringList binaryList = {});

    // The folder's rows without the parent row, in the server's order; a
    // log line through log and no rows when the CWD or the listing failed.
    std::optional<QVector<RemoteEntry>> list(const QByteArray& absolutePath,
                                             const std::function<void(const QString&)>& log);

private:
    FtpClient& m_ftp;
    QStringList m_binaryList;
};
