#pragma once
// One side of a synchronization: every file and folder below a site's local
// folder or its server folder, by its path below that folder ("css/a.css",
// "/" separators, the server's names decoded). Names the site leaves out are
// kept with the pattern that left them out, and nothing below an excluded
// folder is read. Links are never followed on either side (counted).

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>

class RemoteSession;
class SyncExcludes;
class TransferSessionPool;

struct SyncTreeRow
{
    bool folder = false;
    qint64 size = -1;      // exact bytes; -1 unknown (a rounded listing)
    QDateTime modified;    // local rows: the file's time (UTC)
    QString listedTime;    // server rows: the listing's "dd.mm.yyyy hh:nn"
    QByteArray serverPath; // server rows: the absolute path, the server's bytes
    int mode = -1;         // server rows: the listed permission bits; -1 unknown
    QString excludedBy;    // the site's pattern that leaves it out
};

struct SyncTree
{
    QMap<QString, SyncTreeRow> rows;
    int linksSkipped = 0;
    int unreadable = 0; // folders that could not be read (logged)
};

namespace SyncTreeScan {

using Log = std::function<void(const QString&)>;

// The local folder's tree (folder ends in "/" or not).
SyncTree local(const QString& folder, const SyncExcludes& excludes);
// The server folder's tree, its folders listed over up to limit sessions
// of pool at once (ParallelFolderWalk); on session, one folder at a time,
// without a pool or where the server takes no further connection.
SyncTree server(RemoteSession& session, const QByteArray& folder, const SyncExcludes& excludes,
                const Log& log, TransferSessionPool* pool = nullptr, int limit = 1);

} // namespace SyncTreeScan
