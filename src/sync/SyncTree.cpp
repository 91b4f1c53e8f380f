/*
 * Reads the two sides of a synchronization into trees whose rows have the same kind of key, the
 * path below the root. The local side is a plain recursion over QDir. The server side is a
 * ParallelFolderWalk that reports through hooks: the listed hook stores a folder's rows, and the
 * descend hook then looks a row up to decide whether to enter it. Both hooks share the tree and a
 * table from server folder to relative path.
 */
#include "sync/SyncTree.h"

#include "common/RemoteText.h"
#include "remote/PermissionBits.h"
#include "remote/RemoteSession.h"
#include "sync/SyncExcludes.h"
#include "transfers/ParallelFolderWalk.h"
#include "transfers/RemotePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// An empty parent stands for the root, so "css" stays "css" and its child becomes "css/a.css". A
// leading "/" on root entries would keep the keys of the two sides from matching.
QString joined(const QString& parent, const QString& name)
{
    return parent.isEmpty() ? name : parent + u'/' + name;
}

void scanLocal(const QString& base, const QString& relative, const SyncExcludes& excludes, SyncTree& tree)
{
    const QDir dir(relative.isEmpty() ? base : base + u'/' + relative);
    // Hidden and system entries are asked for because names such as ".htaccess" belong to a site
    // too.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        // This comes before isDir(), which follows links: a link to a parent folder would
        // otherwise make the recursion endless.
        if (info.isSymLink()) {
            ++tree.linksSkipped;
            continue;
        }
        const QString path = joined(relative, info.fileName());
        SyncTreeRow row;
        row.folder = info.isDir();
        if (!row.folder) {
            row.size = info.size();
            row.modified = info.lastModified().toUTC();
        }
        row.excludedBy = excludes.patternFor(path, row.folder);
        tree.rows.insert(path, row);
        if (row.folder && row.excludedBy.isEmpty())
            scanLocal(base, path, excludes, tree);
    }
}

} // namespace

SyncTree SyncTreeScan::local(const QString& folder, const SyncExcludes& excludes)
{
    SyncTree tree;
    QString base = QDir::fromNativeSeparators(folder);
    // "/srv/site//" becomes "/srv/site"; the size test keeps a lone "/" from being cut to nothing.
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    // A missing folder yields no rows but unreadable = 1, which tells it from an existing empty
    // folder.
    if (QFileInfo(base).isDir())
        scanLocal(base, QString(), excludes, tree);
    else
        ++tree.unreadable;
    return tree;
}

SyncTree SyncTreeScan::server(RemoteSession& session, const QByteArray& folder, const SyncExcludes& excludes,
                              const Log& log, TransferSessionPool* pool, int limit)
{
    SyncTree tree;
    // The path below the root of each folder the walk lists.
    QHash<QByteArray, QString> relativeOf{{folder, QString()}};
    ParallelFolderWalk::Hooks hooks;
    hooks.writeLog = log;
    hooks.unreadable = [&tree](const QByteArray&, const RemoteResult&) { ++tree.unreadable; };
    hooks.descend = [&tree, &relativeOf](const QByteArray& parent, const RemoteEntry& entry) {
        const QString path = joined(relativeOf.value(parent), entry.Name);
        const auto row = tree.rows.constFind(path);
        // Two server names can decode to the same text, and the later row then replaces the
        // earlier one. Comparing the raw path lets the walk enter only the folder the row stands
        // for, so the contents of the two do not mix.
        if (row == tree.rows.cend() || !row->folder || !row->excludedBy.isEmpty() ||
            row->serverPath != RemotePaths::join(parent, entry.RawName))
            return false;
        // Must be known before this folder is listed: value() gives an empty text for an unknown
        // folder, which would put its files at the root.
        relativeOf.insert(row->serverPath, path);
        return true;
    };
    // The rows go in before the walk asks which folders to enter.
    hooks.listed = [&tree, &relativeOf, &excludes, &log](const QByteArray& serverFolder,
                                                         const QVector<RemoteEntry>& rows) {
        const QString relative = relativeOf.value(serverFolder);
        const QByteArray prefix = serverFolder.endsWith('/') ? serverFolder : serverFolder + '/';
        for (const RemoteEntry& entry : rows) {
            if (entry.isLink()) {
                ++tree.linksSkipped;
                continue;
            }
            if (!entry.isSendable() || !RemoteText::isSafeLocalName(entry.Name)) {
                log(QStringLiteral("Left out \"%1\": its name cannot be a local file name.")
                        .arg(RemoteText::decode(prefix + entry.RawName)));
                continue;
            }
            const QString path = joined(relative, entry.Name);
            SyncTreeRow row;
            row.folder = entry.isFolder();
            row.serverPath = prefix + entry.RawName;
            if (!row.folder) {
                row.size = entry.exactSize();
                row.listedTime = entry.Modified;
                // Only a full ten-character form such as "-rw-r--r--" is read; otherwise mode
                // stays -1.
                if (entry.Attributes.size() == 10)
                    row.mode = PermissionBits::fromString(entry.Attributes).mode;
            }
            row.excludedBy = excludes.patternFor(path, row.folder);
            tree.rows.insert(path, row);
        }
    };
    // The hooks refer to locals of this function, so the walk has to end before it returns.
    ParallelFolderWalk walk(pool, limit, &session, std::move(hooks));
    walk.addFolder(folder);
    walk.run();
    return tree;
}
