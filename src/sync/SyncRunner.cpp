/*
 * Carries out the chosen rows as folders, then files, then deletions: one by one on the session,
 * or through the transfer queue when its runner allows several transfers at once. Both ways
 * collect the files transferred and the times their uploads ended, and hand them to
 * learnServerRows(), which writes their record entries. What uploads learnt of the server's files
 * is shared through m_learnt. In the direct way fail() sets m_stopped on an abort or a lost
 * connection; the remaining rows are then left, but files already transferred still go on to
 * learnServerRows().
 */
#include "sync/SyncRunner.h"

#include "common/EventLoopWait.h"
#include "common/RemoteText.h"
#include "remote/RemoteSession.h"
#include "sync/SyncRecord.h"
#include "transfers/AtomicUpload.h"
#include "transfers/QueueEntryWork.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

using Action = SyncItem::Action;

// Counts the folders above a path: 0 for "a.html", 2 for "css/img/a.png".
int depthOf(const QString& path)
{
    return int(path.count(u'/'));
}

// What the walk told of the server's file an upload replaces: links are
// listed as links and left out, so a listed file is a file of its own.
KnownRemotePage knownPage(const SyncItem& item)
{
    // A negative mode means the walk did not learn the permissions; then nothing is claimed about
    // the existing file beyond its being there.
    KnownRemotePage known;
    known.absent = !item.onServer;
    if (item.onServer && item.server.mode >= 0) {
        known.mode = item.server.mode;
        known.plainFile = true;
    }
    return known;
}

// Reads the disk anew instead of using the walk's row, so that after a download the record gets
// the size and time the file has now. The time is in UTC, as the walk's rows are compared with it
// by the epoch.
SyncTreeRow localRow(const QString& path)
{
    const QFileInfo info(path);
    SyncTreeRow row;
    row.folder = info.isDir();
    row.size = info.size();
    row.modified = info.lastModified().toUTC();
    return row;
}

} // namespace

SyncRunner::SyncRunner(RemoteSession& session, const QString& localFolder, const QByteArray& serverFolder,
                       Log log)
    : m_session(session), m_localFolder(QDir::fromNativeSeparators(localFolder)),
      m_serverFolder(serverFolder), m_log(std::move(log))
{
    // Both path functions simply append the item's path, so each folder must end in a slash.
    if (!m_localFolder.endsWith(u'/'))
        m_localFolder += u'/';
    if (!m_serverFolder.endsWith('/'))
        m_serverFolder += '/';
}

QByteArray SyncRunner::serverPathOf(const SyncItem& item) const
{
    // The bytes the server listed are used where there are any; encoding the decoded path again
    // need not give the same bytes.
    if (item.onServer)
        return item.server.serverPath;
    return m_serverFolder + RemoteText::encode(item.path);
}

QString SyncRunner::localPathOf(const SyncItem& item) const
{
    return m_localFolder + item.path;
}

bool SyncRunner::fail(const QString& what, const RemoteResult& result)
{
    // An abort of the user's, or a connection gone: the rest waits for
    // another run rather than fail one by one.
    if (result.fault == RemoteFault::Aborted || result.fault == RemoteFault::ConnectionLost) {
        // The stop is logged once, while the row that met it is still counted and logged as failed
        // below.
        if (!m_stopped)
            m_log(QStringLiteral("Synchronization stopped: %1").arg(result.message()));
        m_stopped = true;
    }
    return fail(what, result.message());
}

// Returns false in each case, so that a caller can count, log and report the failure in one
// expression.
bool SyncRunner::fail(const QString& what, const QString& why)
{
    ++m_failed;
    m_log(QStringLiteral("%1 failed: %2").arg(what, why));
    return false;
}

bool SyncRunner::upload(const SyncItem& item, const QByteArray& target)
{
    // A file the server has goes the way a save replaces a page: its
    // permissions kept, and a question where they cannot be or the
    // temporary file cannot be used.
    AtomicUpload atomic(m_session, m_log);
    atomic.setNewFilesViaTemporary(true);
    atomic.setLearnTime(true);
    const RemoteResult r = atomic.sendAndWait(localPathOf(item), target, knownPage(item));
    // Kept for learnServerRows(), which can then write the record entry without listing the file's
    // folder. An upload that learnt nothing still succeeds; its folder is listed afterwards.
    if (r && atomic.learnt().known())
        m_learnt.insert(item.path, atomic.learnt());
    return r ? true : fail(QStringLiteral("Uploading ") + RemoteText::decode(target), r);
}

bool SyncRunner::download(const SyncItem& item)
{
    const QString local = localPathOf(item);
    // The row that makes the parent folder may not have been chosen, so it is made here if needed.
    QDir().mkpath(QFileInfo(local).absolutePath());
    TransferOptions options;
    options.expectedSize = item.server.size;
    const RemoteResult r = m_session.get(item.server.serverPath, local, options);
    return r ? true : fail(QStringLiteral("Downloading ") + item.path, r);
}

bool SyncRunner::deleteHere(const SyncItem& item)
{
    const QString local = localPathOf(item);
    // rmdir() removes only an empty folder. One that still holds files, excluded ones for example,
    // stays and counts as failed.
    const bool ok = item.folder ? QDir().rmdir(local) : QFile::remove(local);
    return ok ? true : fail(QStringLiteral("Deleting ") + local, QStringLiteral("it could not be removed"));
}

void SyncRunner::run(const QList<SyncItem>& items, SyncRecord& record)
{
    QList<SyncItem> folders, files, deletions;
    for (const SyncItem& item : items) {
        // Rows with the action None fall through all three tests and are neither done nor failed.
        if (item.action == Action::DeleteOnServer || item.action == Action::DeleteHere)
            deletions.append(item);
        else if (item.action == Action::MakeServerFolder || item.action == Action::MakeLocalFolder)
            folders.append(item);
        else if (item.action != Action::None)
            files.append(item);
    }
    // Parents come before their children, "css" before "css/img", because a server folder is made
    // one level at a time. The stable sort keeps the given order within a depth.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const SyncItem& a, const SyncItem& b) { return depthOf(a.path) < depthOf(b.path); });
    // Files go before folders and deep folders before shallow ones: "a/b/c.txt", then "a/b", then
    // "a". In another order the folders would not yet be empty.
    std::stable_sort(deletions.begin(), deletions.end(), [](const SyncItem& a, const SyncItem& b) {
        if (a.folder != b.folder)
            return !a.folder;
        return depthOf(a.path) > depthOf(b.path);
    });
    // With one transfer at a time, no queue or no connection, the rows run directly on the session
    // below.
    if (m_queueRun.runner && m_queueRun.queue && m_queueRun.runner->simultaneousTransfers() > 1 &&
        m_session.isConnected()) {
        runThroughQueue(folders, files, deletions, record);
        return;
    }

    for (const SyncItem& item : std::as_const(folders)) {
        // No file has been transferred yet, so there is nothing to record and the function can
        // return.
        if (m_stopped)
            return;
        bool ok = false;
        if (item.action == Action::MakeServerFolder) {
            const RemoteResult r = m_session.makeFolder(serverPathOf(item));
            ok = r ? true : fail(QStringLiteral("Making the folder ") + item.path, r);
        } else {
            ok = QDir().mkpath(localPathOf(item))
                     ? true
                     : fail(QStringLiteral("Making the folder ") + localPathOf(item),
                            QStringLiteral("it could not be made"));
        }
        if (ok)
            ++m_done;
    }
    QList<SyncItem> transferred;
    QList<QPair<QString, QDateTime>> uploadEnds;
    for (const SyncItem& item : std::as_const(files)) {
        // Leaves the loop rather than the function, so that the files already transferred still
        // reach learnServerRows().
        if (m_stopped)
            break;
        bool ok = false;
        if (item.action == Action::Upload) {
            m_log(QStringLiteral("Uploading %1").arg(item.path));
            ok = upload(item, serverPathOf(item));
            // Taken as soon as the upload returns; learnServerRows() pairs it with the listed
            // time, and the pairs tell how far the server's clock is off.
            if (ok)
                uploadEnds.append({item.path, QDateTime::currentDateTimeUtc()});
        } else {
            m_log(QStringLiteral("Downloading %1").arg(item.path));
            ok = download(item);
        }
        if (ok) {
            ++m_done;
            transferred.append(item);
        }
    }
    for (const SyncItem& item : std::as_const(deletions)) {
        if (m_stopped)
            break;
        bool ok = false;
        if (item.action == Action::DeleteHere) {
            ok = deleteHere(item);
        } else {
            const QByteArray path = serverPathOf(item);
            const RemoteResult r = item.folder ? m_session.removeFolder(path) : m_session.remove(path);
            ok = r ? true : fail(QStringLiteral("Deleting ") + RemoteText::decode(path), r);
        }
        // The entry goes only after the deletion succeeded. If it went earlier, a file that could
        // not be deleted would look new at the next comparison.
        if (ok) {
            ++m_done;
            record.remove(item.path);
        }
    }
    learnServerRows(transferred, record, uploadEnds);
}

void SyncRunner::runThroughQueue(const QList<SyncItem>& folders, const QList<SyncItem>& files,
                                 const QList<SyncItem>& deletions, SyncRecord& record)
{
    using Work = TransferQueueEntry::Work;
    TransferRunner& runner = *m_queueRun.runner;
    TransferQueueModel& queue = *m_queueRun.queue;
    // The items are pointed to, not copied, so the three lists must live and stay unchanged until
    // this function returns.
    QHash<quint64, const SyncItem*> queued;
    QHash<quint64, QDateTime> ended; // the entries done, and when
    QHash<quint64, RemoteFileStamp> learnt;
    const QueueEntryWork::Watch watch(
        [&learnt](quint64 id, const RemoteFileStamp& stamp) { learnt.insert(id, stamp); });
    const auto enqueue = [&](const TransferQueueEntry& entry, const SyncItem& item) {
        runner.enqueueTransfer(entry);
        // The new entry's number is read from the last row, which relies on enqueueTransfer()
        // appending at the end and on nothing else being added in between.
        queued.insert(queue.at(queue.count() - 1).Id, &item);
    };
    // The steps: server folders by depth, then the files, then the server
    // files to delete, then their folders, deepest first.
    int deepest = 0;
    // Steps keep the order while entries run side by side. With a deepest path of 2, folders get
    // steps 0 to 2, files 3 and server files to delete 4; server folders to delete get 5 at depth
    // 2 and 7 at depth 0.
    for (const SyncItem& item : folders)
        deepest = qMax(deepest, depthOf(item.path));
    for (const SyncItem& item : deletions)
        deepest = qMax(deepest, depthOf(item.path));
    const int fileStep = deepest + 1;
    for (const SyncItem& item : folders) {
        // Local folders need no connection and are made at once, before an entry that might write
        // into them can start.
        if (item.action == Action::MakeServerFolder)
            enqueue(TransferQueueEntry::serverWork(Work::MakeFolder, serverPathOf(item), depthOf(item.path)),
                    item);
        else if (QDir().mkpath(localPathOf(item)))
            ++m_done;
        else
            fail(QStringLiteral("Making the folder ") + localPathOf(item),
                 QStringLiteral("it could not be made"));
    }
    for (const SyncItem& item : files) {
        // For a file new on the server the mode is -1 and the absent flag is set, the same facts
        // knownPage() gives the direct way.
        if (item.action == Action::Upload) {
            enqueue(TransferQueueEntry::synchronizedUpload(localPathOf(item), serverPathOf(item),
                                                           item.onServer ? item.server.mode : -1,
                                                           !item.onServer, fileStep),
                    item);
        } else {
            QDir().mkpath(QFileInfo(localPathOf(item)).absolutePath());
            enqueue(TransferQueueEntry::synchronizedDownload(item.server.serverPath, localPathOf(item),
                                                             item.server.size, fileStep),
                    item);
        }
    }
    QList<const SyncItem*> localDeletions;
    for (const SyncItem& item : deletions) {
        // Local deletions are put aside until the queue is through and then done in their sorted
        // order.
        if (item.action == Action::DeleteHere)
            localDeletions.append(&item);
        else if (item.folder)
            enqueue(TransferQueueEntry::serverWork(Work::RemoveFolder, serverPathOf(item),
                                                   fileStep + 2 + deepest - depthOf(item.path)),
                    item);
        else
            enqueue(TransferQueueEntry::serverWork(Work::Remove, serverPathOf(item), fileStep + 1), item);
    }
    m_log(QStringLiteral("Synchronizing %1 rows through the transfer queue, up to %2 at once.")
              .arg(queued.size())
              .arg(runner.simultaneousTransfers()));

    // An entry done leaves the queue; one that failed stays, marked, for
    // Resume or Restart.
    const QMetaObject::Connection removal =
        QObject::connect(&queue, &QAbstractItemModel::rowsAboutToBeRemoved, &queue,
                         [&](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 // The signal comes before the rows go, which is why the entry can
                                 // still be read here.
                                 const TransferQueueEntry& e = queue.at(row);
                                 // An entry that failed and is then removed does not get an end
                                 // time, so the loop after the wait counts it as failed.
                                 if (queued.contains(e.Id) && !e.hasFailed())
                                     ended.insert(e.Id, QDateTime::currentDateTimeUtc());
                             }
                         });
    // Entries that failed are not waited for, although they stay in the queue; otherwise one
    // failure would keep the wait from ending.
    const auto pending = [&] {
        for (const TransferQueueEntry& e : queue.entries())
            if (!e.hasFailed() && queued.contains(e.Id) && !ended.contains(e.Id))
                return true;
        return false;
    };
    // The window is usable while the queue works and is marked busy again before the results are
    // gathered.
    if (m_queueRun.setWindowBusy)
        m_queueRun.setWindowBusy(false);
    // It joins a run under way, or waits for a save that runs; either way
    // the run ends when its entries have (each bounded by its session's
    // time-out).
    runner.runTransferQueue();
    // The loop is not entered when nothing is pending, as with local rows alone. The limit is so
    // long that in practice only pending() ends the wait.
    if (pending())
        RunEventLoopUntil([&] { return !pending(); }, std::numeric_limits<qint64>::max() / 4);
    // The queue outlives this function, while the handler refers to its local variables, so the
    // connection must end here.
    QObject::disconnect(removal);
    m_log(QStringLiteral("The transfer queue is through the synchronization's rows."));
    if (m_queueRun.setWindowBusy)
        m_queueRun.setWindowBusy(true);

    QList<SyncItem> transferred;
    QList<QPair<QString, QDateTime>> uploadEnds;
    // The hash gives no particular order. That does no harm, since learnServerRows() groups the
    // uploads by folder itself.
    for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
        const SyncItem& item = *it.value();
        if (!ended.contains(it.key())) {
            // A failed entry is still in the queue and gives its own reason; one that is gone has
            // a negative row and gets the general text.
            const int row = queue.rowOfId(it.key());
            fail(SyncItem::actionText(item.action) + u' ' + item.path,
                 row >= 0 ? queue.at(row).Failure : QStringLiteral("it was removed from the queue"));
            continue;
        }
        ++m_done;
        if (item.action == Action::DeleteOnServer) {
            record.remove(item.path);
        } else if (item.action == Action::Upload || item.action == Action::Download) {
            transferred.append(item);
            if (item.action == Action::Upload) {
                uploadEnds.append({item.path, ended.value(it.key())});
                // The stamps came in by entry number; they move to the path, the key under which
                // learnServerRows() looks for them.
                if (learnt.contains(it.key()))
                    m_learnt.insert(item.path, learnt.value(it.key()));
            }
        }
    }
    for (const SyncItem* item : std::as_const(localDeletions)) {
        if (deleteHere(*item)) {
            ++m_done;
            record.remove(item->path);
        }
    }
    learnServerRows(transferred, record, uploadEnds);
}

// Gives each transferred file its record entry with as few listings as possible. A few folders are
// listed, their rows are compared with what the uploads learnt, and if one shift explains them,
// the listed times of the other folders are computed instead of fetched.
void SyncRunner::learnServerRows(const QList<SyncItem>& files, SyncRecord& record,
                                 const QList<QPair<QString, QDateTime>>& uploadEnds)
{
    QHash<QString, QDateTime> ended;
    for (const auto& [path, when] : uploadEnds)
        ended.insert(path, when);
    // Only uploads have an entry in ended, so downloads add no pair to m_uploadTimes.
    const auto keep = [&](const SyncItem& item, qint64 size, const QString& listed) {
        SyncTreeRow server;
        server.serverPath = serverPathOf(item);
        server.size = size;
        server.listedTime = listed;
        record.put(item.path, localRow(localPathOf(item)), server);
        if (ended.contains(item.path))
            m_uploadTimes.append({ended.value(item.path), listed});
    };
    // A stamp counts only when it has both a size and a time, since the record needs both. The
    // pointer stays good because m_learnt is not changed in this function.
    const auto learntOf = [this](const SyncItem& item) -> const RemoteFileStamp* {
        const auto it = m_learnt.constFind(item.path);
        if (it == m_learnt.constEnd() || !it->exists || it->size < 0 || !it->modified.isValid())
            return nullptr;
        return &it.value();
    };

    // A download leaves the server's file as the walk listed it.
    QHash<QByteArray, QList<SyncItem>> byFolder;
    for (const SyncItem& item : files) {
        if (item.action == Action::Download) {
            keep(item, item.server.size, item.server.listedTime);
            continue;
        }
        const QByteArray path = serverPathOf(item);
        // "/www/a.html" belongs to "/www". For "/a.html" the last slash is at 0, and the minimum
        // of 1 keeps "/" instead of an empty path.
        byFolder[path.left(qMax<qsizetype>(1, path.lastIndexOf('/')))].append(item);
    }
    // Folders with an upload that learnt nothing are listed; so is the
    // folder with the most uploads that did, unless a listed one has one:
    // its rows beside what their uploads learnt tell how the listing
    // writes times.
    QSet<QByteArray> listed;
    QByteArray fullest;
    qsizetype most = 0;
    bool sampled = false;
    for (auto it = byFolder.constBegin(); it != byFolder.constEnd(); ++it) {
        const qsizetype known = std::count_if(
            it->cbegin(), it->cend(), [&](const SyncItem& item) { return learntOf(item) != nullptr; });
        // A folder where 3 of 5 uploads learnt their stamp is listed for the other 2, and its 3
        // known files then serve as the sample.
        if (known < it->size()) {
            listed.insert(it.key());
            sampled = sampled || known > 0;
        } else if (known > most) {
            most = known;
            fullest = it.key();
        }
    }
    // Without a sample from the folders listed anyway, one listing is spent on the folder with the
    // largest number of stamps. When no upload learnt anything, each folder is in the set already.
    if (!sampled && most > 0)
        listed.insert(fullest);

    RemoteFolderLister lister(m_session);
    QList<QPair<QDateTime, QString>> seen;
    bool sizesAgree = true;
    const auto listFolder = [&](const QByteArray& folder) {
        const std::optional<QVector<RemoteEntry>> rows = lister.list(folder, m_log);
        // A folder that cannot be listed leaves its files without a new entry; an earlier one
        // stays as it was.
        if (!rows)
            return;
        // Keyed by the raw bytes of the name, the form in which the server path holds it. The
        // values point into rows and last as long as it does.
        QHash<QByteArray, const RemoteEntry*> byName;
        for (const RemoteEntry& row : *rows)
            byName.insert(row.RawName, &row);
        for (const SyncItem& item : byFolder.value(folder)) {
            const QByteArray path = serverPathOf(item);
            const RemoteEntry* row = byName.value(path.mid(path.lastIndexOf('/') + 1));
            if (!row || !row->isFile())
                continue;
            if (const RemoteFileStamp* stamp = learntOf(item)) {
                seen.append({stamp->modified, row->Modified});
                // A single size that differs rules out the computed way for all folders, since
                // stamp and listing then do not describe the same file state.
                sizesAgree = sizesAgree && stamp->size == row->exactSize();
            }
            // The listed values are stored even where a stamp is known, because the next
            // comparison reads a listing again.
            keep(item, row->exactSize(), row->Modified);
        }
    };
    for (const QByteArray& folder : std::as_const(listed))
        listFolder(folder);
    // Without an agreed shift, which includes a sample whose listing failed, the remaining folders
    // are listed one by one below.
    const std::optional<int> shift =
        sizesAgree && !seen.isEmpty() ? SyncRecord::listingShift(seen) : std::nullopt;
    QList<QByteArray> rest;
    for (auto it = byFolder.constBegin(); it != byFolder.constEnd(); ++it)
        if (!listed.contains(it.key()))
            rest.append(it.key());
    if (!shift && !rest.isEmpty())
        m_log(QStringLiteral("The server's listing does not show the uploaded files as their uploads found "
                             "them: %1 more folders are listed for the record.")
                  .arg(rest.size()));
    for (const QByteArray& folder : std::as_const(rest)) {
        if (!shift) {
            listFolder(folder);
            continue;
        }
        for (const SyncItem& item : byFolder.value(folder)) {
            // Not null here: a folder with even one upload lacking a stamp was put into listed
            // above and so is not in rest.
            const RemoteFileStamp* stamp = learntOf(item);
            // With a shift of 7200 an upload stamped 10:07:42 UTC is recorded as listed at 12:07,
            // the text the next listing is expected to show.
            keep(item, stamp->size, SyncRecord::listedText(stamp->modified, *shift));
        }
    }
}
