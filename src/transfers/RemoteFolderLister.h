#pragma once
// Lists one server folder by its absolute path for the recursive walks
// (delete, download, upload into a folder that was there): the session
// goes into it, then lists it into memory for a walk (ListingUse::Walk,
// which never shows a link to a folder as a folder). The rows are given
// only when both succeeded, so a refused change of folder can never make
// the rows of the folder the server stayed in count as the folder's
// content. The remote list on screen is left alone.

#include "remote/RemoteEntry.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

class RemoteSession;
enum class ListingUse;

class RemoteFolderLister
{
public:
    explicit RemoteFolderLister(RemoteSession& session);

    // The folder's rows without the parent row, in the server's order; a
    // log line through log and no rows when the CWD or the listing failed.
    std::optional<QVector<RemoteEntry>> list(const QByteArray& absolutePath,
                                             const std::function<void(const QString&)>& log);
    // The rows of a folder listed for a walk elsewhere (a further session),
    // given by the next list() of that folder instead of a request.
    void keep(const QByteArray& absolutePath, QVector<RemoteEntry> rows);
    // The row of name in folder (absolute) as a plain listing shows it,
    // where links are links and the mode has its special bits; nothing when that listing
    // failed or has no such row. The folder's listing is kept for the next
    // question about the same folder.
    std::optional<RemoteEntry> listedRow(const QByteArray& folder, const QByteArray& name,
                                         const std::function<void(const QString&)>& log);

    // Before a walk enters a folder the user chose from the remote list:
    // true unless the session's browse listings may show a link to a folder
    // as a folder (RemoteCapabilities::listingsMayHideLinks) and the plain
    // listing of the folder's parent shows it as a link (logged) or no
    // longer at all.
    bool isRealFolder(const QByteArray& absolutePath, const std::function<void(const QString&)>& log);

private:
    std::optional<QVector<RemoteEntry>> listWith(ListingUse use, const QByteArray& absolutePath,
                                                 const std::function<void(const QString&)>& log);

    RemoteSession& m_session;
    QByteArray m_listedFolder;
    std::optional<QVector<RemoteEntry>> m_listedRows;
    QHash<QByteArray, QVector<RemoteEntry>> m_kept;
};
