#pragma once
// Lists one server folder by its absolute path for the recursive walks
// (delete, download, upload into a folder that was there): CWD into it,
// then its listing into memory (ListingFetch's Walk use: LIST unless the
// server's machine listings mark links). The rows are given only when both succeeded, so a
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
    // The row of name in folder (absolute) as LIST shows it, where links are
    // links and the mode has its special bits; nothing when that listing
    // failed or has no such row. The folder's listing is kept for the next
    // question about the same folder.
    std::optional<RemoteEntry> listedRow(const QByteArray& folder, const QByteArray& name,
                                         const std::function<void(const QString&)>& log);

    // Before a walk enters a folder the user chose from the remote list:
    // true unless that list came from a machine listing that may show a
    // link to a folder as a folder (see ListingFetch) and the listing of
    // the folder's parent that walks use shows it as a link (logged) or
    // no longer at all.
    bool isRealFolder(const QByteArray& absolutePath, const std::function<void(const QString&)>& log);

private:
    std::optional<QVector<RemoteEntry>> listWith(int use, const QByteArray& absolutePath,
                                                 const std::function<void(const QString&)>& log);

    FtpClient& m_ftp;
    QStringList m_binaryList;
    QByteArray m_listedFolder;
    std::optional<QVector<RemoteEntry>> m_listedRows;
};
