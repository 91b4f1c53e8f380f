/*
 * Deletes trees by working off two queues, listings and removals, on several pool sessions at
 * once. Items are added before start(); after that, finished requests come back through the event
 * loop, update the tree and call schedule(), which hands out jobs, opens sessions while there is
 * work for them and ends the run when nothing is left. A listing queues the files and subfolders
 * it finds. A folder's open count falls as its entries end; at zero its own removal is queued, or
 * it is refused and its parent told. Folders are linked by index, since their vector grows during
 * the walk.
 */
#include "transfers/ParallelTreeDelete.h"

#include "transfers/FurtherSessionWorkers.h"

#include "common/RemoteText.h"
#include "remote/RemoteEntry.h"
#include "remote/RemoteSession.h"
#include "transfers/RemotePaths.h"
#include "transfers/TransferSessionPool.h"

#include <QTimer>

namespace {
QString shown(const QByteArray& path)
{
    // Line breaks become spaces so that a path cannot split a log line in two.
    return RemoteText::decode(path).replace(u'\r', u' ').replace(u'\n', u' ');
}
} // namespace

ParallelTreeDelete::ParallelTreeDelete(TransferSessionPool& pool, int limit, Hooks hooks, QObject* parent)
    : QObject(parent), m_pool(pool), m_limit(limit), m_hooks(std::move(hooks))
{
}

ParallelTreeDelete::~ParallelTreeDelete()
{
    for (const auto& w : m_workers) {
        // Disconnected first, so that nothing the pool does to the session can call back into an
        // object being destroyed. Only an idle session can be used again; one that is connecting
        // or has a request under way is discarded.
        w->session->disconnect(this);
        if (w->state == State::Idle)
            m_pool.giveBack(w->session);
        else
            m_pool.discard(w->session);
    }
}

void ParallelTreeDelete::log(const QString& text) const
{
    // An unset hook must not be called: an empty std::function throws.
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

void ParallelTreeDelete::progressed() const
{
    if (m_hooks.progressChanged)
        m_hooks.progressChanged();
}

void ParallelTreeDelete::addFolder(const QByteArray& path)
{
    const int top = int(m_items.size());
    m_items.push_back({path, true, false});
    const int folder = int(m_folders.size());
    m_folders.push_back({path, -1, top, 1, false});
    // The job carries the folder's index and no item index; the item is reached through the
    // folder's top. On an empty run the first folder is item 0 and folder 0, with open at 1 for
    // this listing.
    m_listings.push_back({JobKind::List, path, folder, -1, 0});
    ++m_found;
}

void ParallelTreeDelete::addFile(const QByteArray& path)
{
    const int top = int(m_items.size());
    m_items.push_back({path, false, false});
    // A file given to the run has an item but no folder (-1), so its end marks the item and counts
    // down no parent.
    m_removals.push_back({JobKind::RemoveFile, path, -1, top, 0});
    ++m_found;
}

// An item that was refused has ended too, so it is not handed to the caller for a second try.
QList<std::pair<QByteArray, bool>> ParallelTreeDelete::untouched() const
{
    QList<std::pair<QByteArray, bool>> left;
    for (const Item& item : m_items)
        if (!item.ended)
            left.append({item.path, item.folder});
    return left;
}

void ParallelTreeDelete::start()
{
    m_started = true;
    progressed();
    schedule();
}

void ParallelTreeDelete::stop()
{
    m_stopping = true;
    // Gathered first because removeWorker() changes m_workers, which must not happen while looping
    // over it. Busy sessions stay until their request has ended.
    std::vector<RemoteSession*> connecting;
    for (const auto& w : m_workers)
        if (w->state == State::Connecting)
            connecting.push_back(w->session);
    for (RemoteSession* session : connecting) {
        removeWorker(session);
        m_pool.discard(session);
    }
    schedule();
}

ParallelTreeDelete::Worker* ParallelTreeDelete::workerOf(RemoteSession* session)
{
    return FurtherSessionWorkers::of(m_workers, session);
}

ParallelTreeDelete::Worker* ParallelTreeDelete::addWorker(RemoteSession* session, State state)
{
    auto w = std::make_unique<Worker>();
    w->session = session;
    w->state = state;
    connect(session, &RemoteSession::finished, this,
            [this, session](RemoteSession::Request request, const RemoteResult& result) {
                // Looked up again by session, because the worker may have been removed before the
                // signal arrives.
                Worker* w = workerOf(session);
                if (w && w->state == State::Busy && w->job.kind == JobKind::List &&
                    request == RemoteSession::Request::List) {
                    // The rows are the session's until its next listing.
                    const QVector<RemoteEntry> rows = result ? session->takeRows() : QVector<RemoteEntry>();
                    // The rows are copied out now, but the result is handled from the event loop,
                    // where the session may be given its next request or discarded outside its own
                    // signal.
                    QTimer::singleShot(
                        0, this, [this, session, result, rows] { listingEnded(session, result, rows); });
                    return;
                }
                // Handled once the session has wound the request up.
                QTimer::singleShot(
                    0, this, [this, session, request, result] { onFinished(session, int(request), result); });
            });
    m_workers.push_back(std::move(w));
    // Counts a session as soon as it is tried, so one that then fails to connect is included.
    ++m_sessionsUsed;
    return m_workers.back().get();
}

void ParallelTreeDelete::removeWorker(RemoteSession* session)
{
    FurtherSessionWorkers::remove(m_workers, session, this);
}

int ParallelTreeDelete::pendingJobs() const
{
    // A folder to list will most likely bring files for every session.
    const bool listingsLeft = listingsRunning() > 0 || !m_listings.empty();
    // With a limit of 4, two removals queued and one listing running this gives 6, so sessions are
    // opened ahead of the files the listing may bring.
    return int(m_removals.size()) + (listingsLeft ? m_limit.value() : 0);
}

bool ParallelTreeDelete::takeJob(Job& job)
{
    // Listings first: each brings the removals the sessions share.
    if (!m_listings.empty()) {
        job = m_listings.front();
        m_listings.pop_front();
        return true;
    }
    if (m_removals.empty())
        return false;
    job = m_removals.front();
    m_removals.pop_front();
    return true;
}

void ParallelTreeDelete::schedule()
{
    // The flag keeps a nested call from handing out jobs while the outer one is still doing so. It
    // is cleared before finishIfDone(), which does nothing while it is set.
    if (m_finished || !m_started || m_scheduling)
        return;
    m_scheduling = true;
    if (!m_stopping && !m_limit.needsWindowSession()) {
        const auto assign = [this] {
            for (std::size_t i = 0; i < m_workers.size(); ++i) {
                Job job;
                if (m_workers[i]->state == State::Idle && takeJob(job))
                    startJob(*m_workers[i], job);
            }
        };
        // Held sessions get work first, so addSessions() sees who is really free; the second pass
        // serves the idle sessions it took from the pool.
        assign();
        addSessions();
        assign();
    }
    m_scheduling = false;
    finishIfDone();
}

void ParallelTreeDelete::addSessions()
{
    for (;;) {
        int waiting = 0;
        for (const auto& w : m_workers)
            waiting += w->state != State::Busy;
        // Idle and connecting sessions already stand ready for a job each. With a limit of 4, one
        // busy and one connecting session and three jobs pending, two more are added; with one job
        // pending, none.
        if (int(m_workers.size()) >= m_limit.value() || pendingJobs() <= waiting)
            return;
        if (RemoteSession* idle = m_pool.takeIdle()) {
            addWorker(idle, State::Idle);
            continue;
        }
        RemoteSession* session = m_pool.make();
        if (!session) {
            m_limit.lower(int(m_workers.size()));
            return;
        }
        addWorker(session, State::Connecting);
        session->connectAsync(m_pool.login());
    }
}

void ParallelTreeDelete::startJob(Worker& w, const Job& job)
{
    w.state = State::Busy;
    w.job = job;
    switch (job.kind) {
    case JobKind::List:
        // A walk's listing of the folder by its path: never a link's target.
        w.session->listAsync(job.path, ListingUse::Walk);
        // Leaves here because the count below is of removals only.
        return;
    case JobKind::RemoveFile:
        w.session->removeAsync(job.path);
        break;
    case JobKind::RemoveFolder:
        w.session->removeFolderAsync(job.path);
        break;
    }
    // This worker is already marked busy, so the count includes the removal just sent.
    int removing = 0;
    for (const auto& other : m_workers)
        removing += other->state == State::Busy && other->job.kind != JobKind::List;
    m_mostAtOnce = qMax(m_mostAtOnce, removing);
}

int ParallelTreeDelete::listingsRunning() const
{
    int running = 0;
    for (const auto& w : m_workers)
        running += w->state == State::Busy && w->job.kind == JobKind::List;
    return running;
}

void ParallelTreeDelete::listingEnded(RemoteSession* session, const RemoteResult& result,
                                      const QVector<RemoteEntry>& listed)
{
    Worker* w = workerOf(session);
    if (!w || w->state != State::Busy || w->job.kind != JobKind::List)
        return;
    // Copied, because retried() destroys the worker that holds it.
    const Job job = w->job;
    w->state = State::Idle;
    if (!result) {
        // retried() drops the worker and its session even when it returns false, so w must not be
        // used after this. An aborted request is not tried again.
        if (!session->isConnected() && result.fault != RemoteFault::Aborted && retried(session, job)) {
            schedule();
            return;
        }
        log(QStringLiteral("Skipped the folder \"%1\": it could not be listed.").arg(shown(job.path)));
        refused(job.path, QStringLiteral("the folder could not be listed"), true);
        folderEnded(job.folder, false);
        progressed();
        schedule();
        return;
    }
    for (const RemoteEntry& row : listed) {
        // Neither row is a child: following them would list this folder again or climb out of the
        // tree.
        if (row.isParent() || row.RawName == ".")
            continue;
        const QByteArray child = RemotePaths::join(job.path, row.RawName);
        ++m_found;
        // Counted before the row can end. A folder with three files goes from 1 to 4, to 3 when
        // the listing is done, and to 0 with the last file.
        ++m_folders[std::size_t(job.folder)].open;
        if (row.isFolder()) {
            // Only a real folder is walked; a link to one goes as the link
            // it is, so the walk never reaches outside the tree.
            const int sub = int(m_folders.size());
            m_folders.push_back({child, job.folder, -1, 1, false});
            m_listings.push_back({JobKind::List, child, sub, -1, 0});
        } else if (!RemoteText::isSendable(child)) {
            refused(child, QStringLiteral("the name contains a line break"), false);
            // Ends at once without a request. The listing's own count keeps the folder open until
            // the loop is through.
            childEnded(job.folder, false);
        } else {
            m_removals.push_back({JobKind::RemoveFile, child, job.folder, -1, 0});
        }
    }
    // Must come after the loop. An empty folder falls from 1 to 0 here and its removal is queued
    // right away.
    childEnded(job.folder, true); // the listing itself
    progressed();
    schedule();
}

void ParallelTreeDelete::onFinished(RemoteSession* session, int request, const RemoteResult& result)
{
    Worker* w = workerOf(session);
    if (!w)
        return;
    const auto kind = RemoteSession::Request(request);
    if (w->state == State::Connecting && kind == RemoteSession::Request::Connect)
        connected(session, result);
    else if (w->state == State::Busy && w->job.kind != JobKind::List &&
             (kind == RemoteSession::Request::Remove || kind == RemoteSession::Request::RemoveFolder))
        removalEnded(session, result);
}

void ParallelTreeDelete::connected(RemoteSession* session, const RemoteResult& result)
{
    // A connection that succeeded is still turned down when the pool does not accept the server's
    // identity.
    if (result && m_pool.identityAccepted(*session)) {
        workerOf(session)->state = State::Idle;
        logLoweredLimit();
        schedule();
        return;
    }
    // Removed before the limit is lowered, since the limit becomes the number of workers left:
    // with three workers and one refused it is lowered to 2.
    removeWorker(session);
    m_pool.discard(session);
    // Whatever the server said (too many connections, a refused login, a
    // reset at the greeting, an identity the window did not accept): it
    // takes no more connections from us now.
    noFurtherSession(result ? QStringLiteral("its identity is not the one the window's connection accepted")
                            : result.message());
    schedule();
}

void ParallelTreeDelete::noFurtherSession(const QString& why)
{
    m_limit.lower(int(m_workers.size()), why);
    logLoweredLimit();
}

void ParallelTreeDelete::logLoweredLimit()
{
    int connecting = 0;
    for (const auto& w : m_workers)
        connecting += w->state == State::Connecting;
    const QString line =
        m_limit.takeLogLine(connecting, QStringLiteral("the delete goes on on the window's connection."),
                            QStringLiteral("the delete goes on with %1 connection(s)."));
    if (!line.isEmpty())
        log(line);
}

bool ParallelTreeDelete::retried(RemoteSession* session, Job job)
{
    removeWorker(session);
    m_pool.discard(session);
    // With kMaxAttempts at 4, the first three losses put the job back at the front of its queue
    // and the fourth gives up.
    if (++job.attempts >= kMaxAttempts)
        return false;
    log(QStringLiteral("A connection of the delete was lost: %1 is tried again on another connection.")
            .arg(shown(job.path)));
    (job.kind == JobKind::List ? m_listings : m_removals).push_front(job);
    return true;
}

void ParallelTreeDelete::removalEnded(RemoteSession* session, const RemoteResult& result)
{
    Worker* w = workerOf(session);
    const Job job = w->job;
    w->state = State::Idle;
    const bool file = job.kind == JobKind::RemoveFile;
    // A request tried again after a lost session may find its work done.
    const bool gone = result || (job.attempts > 0 && result.fault == RemoteFault::NotFound);
    // A lost session is checked before anything is counted, so a request that will be tried again
    // leaves no trace in the counts or in notDeleted().
    if (!gone && !session->isConnected() && result.fault != RemoteFault::Aborted && retried(session, job)) {
        schedule();
        return;
    }
    if (gone) {
        ++(file ? m_counts.filesDeleted : m_counts.foldersDeleted);
    } else {
        // Named before its end is passed on, so an entry stands in notDeleted() ahead of the
        // folders it keeps from going.
        refused(job.path, result.message(), !file);
    }
    if (file)
        fileEnded(job, gone);
    else
        folderEnded(job.folder, gone);
    progressed();
    schedule();
}

// Only counts and names the entry; the caller must also report its end, or the folder above would
// stay open and the run would lose track of it.
void ParallelTreeDelete::refused(const QByteArray& path, const QString& why, bool folder)
{
    ++(folder ? m_counts.foldersRefused : m_counts.filesRefused);
    m_notDeleted.append(shown(path));
    log(QStringLiteral("Not deleted: %1 (%2)").arg(shown(path), why));
}

void ParallelTreeDelete::fileEnded(const Job& job, bool gone)
{
    if (job.top >= 0)
        m_items[std::size_t(job.top)].ended = true;
    if (job.folder >= 0)
        childEnded(job.folder, gone);
}

void ParallelTreeDelete::childEnded(int folder, bool gone)
{
    Folder& f = m_folders[std::size_t(folder)];
    // Once set, holds stays set: one entry left behind is enough to keep the folder, whatever ends
    // later.
    f.holds = f.holds || !gone;
    if (--f.open > 0)
        return;
    if (f.holds) {
        // Asking the server to remove it would only be refused.
        refused(f.path, QStringLiteral("the folder still holds what could not be deleted"), true);
        folderEnded(folder, false);
        return;
    }
    // Before further files: the tree shrinks from the bottom as it goes.
    m_removals.push_front({JobKind::RemoveFolder, f.path, folder, -1, 0});
}

void ParallelTreeDelete::folderEnded(int folder, bool gone)
{
    const Folder f = m_folders[std::size_t(folder)];
    if (f.top >= 0)
        m_items[std::size_t(f.top)].ended = true;
    // Climbs through childEnded(), so a refusal deep down can close several folders above it in
    // one go, each as soon as its last entry has ended.
    if (f.parent >= 0)
        childEnded(f.parent, gone);
}

void ParallelTreeDelete::finishIfDone()
{
    if (m_finished || !m_started || m_scheduling)
        return;
    for (const auto& w : m_workers)
        if (w->state != State::Idle)
            return;
    const bool workLeft = !m_listings.empty() || !m_removals.empty();
    // With work left, the run ends only when it was stopped or no further session can be had.
    if (workLeft && !m_stopping && !m_limit.needsWindowSession())
        return;
    for (const auto& w : m_workers) {
        w->session->disconnect(this);
        m_pool.giveBack(w->session);
    }
    m_workers.clear();
    // A stop that came when nothing was left to do does not count as stopped.
    m_counts.stopped = m_stopping && workLeft;
    m_finished = true;
}
