/*
 * Walks a remote tree with several sessions, each held by a Worker that is Connecting, Idle or
 * Listing, and fed from the shared queue m_jobs. schedule() hands jobs to idle workers and opens
 * sessions. The end of a listing arrives in the lambda of addWorker() and goes on to ended(),
 * which reports the rows and queues the subfolders before schedule() runs again. Session signals
 * are handled from zero timers, so each deferred step looks its worker up again by session.
 * finishIfDone() hands the sessions back and emits walkFinished().
 */
#include "transfers/ParallelFolderWalk.h"

#include "transfers/FurtherSessionWorkers.h"

#include "common/EventLoopWait.h"
#include "common/RemoteText.h"
#include "remote/RemoteSession.h"
#include "transfers/RemotePaths.h"
#include "transfers/TransferSessionPool.h"

#include <QTimer>

#include <limits>

namespace {
// Makes a path fit for one log line: a folder named "a\nb" is shown as "a b".
QString shown(const QByteArray& path)
{
    return RemoteText::decode(path).replace(u'\r', u' ').replace(u'\n', u' ');
}
} // namespace

ParallelFolderWalk::ParallelFolderWalk(TransferSessionPool* pool, int limit, RemoteSession* fallback,
                                       Hooks hooks, QObject* parent)
    : QObject(parent), m_pool(pool), m_limit(limit), m_fallback(fallback), m_hooks(std::move(hooks))
{
}

ParallelFolderWalk::~ParallelFolderWalk()
{
    for (const auto& w : m_workers) {
        w->session->disconnect(this);
        // The fallback session is the caller's, so it is disconnected but neither given back nor
        // discarded.
        if (w->fallback)
            continue;
        // An idle session can serve the pool's next user; one still connecting or listing has a
        // request under way and is dropped instead.
        if (w->state == State::Idle)
            m_pool->giveBack(w->session);
        else
            m_pool->discard(w->session);
    }
}

void ParallelFolderWalk::log(const QString& text) const
{
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

void ParallelFolderWalk::addFolder(const QByteArray& path)
{
    // Before start() the job just waits in the queue. Afterwards a pass is needed here, as an idle
    // worker would otherwise not notice it.
    m_jobs.push_back({path, 0});
    if (m_started)
        schedule();
}

void ParallelFolderWalk::start()
{
    m_started = true;
    schedule();
}

void ParallelFolderWalk::stop()
{
    m_stopping = true;
    // Gathered first, because removeWorker() changes m_workers and must not do so while the loop
    // runs over it. Connecting sessions are dropped since finishIfDone() would otherwise wait for
    // them.
    std::vector<RemoteSession*> connecting;
    for (const auto& w : m_workers)
        if (w->state == State::Connecting)
            connecting.push_back(w->session);
    for (RemoteSession* session : connecting) {
        removeWorker(session);
        m_pool->discard(session);
    }
    schedule();
}

void ParallelFolderWalk::run()
{
    start();
    // A limit this large amounts to waiting without one; the division leaves room to add to it
    // without overflow.
    RunEventLoopUntil([this] { return m_finished; }, std::numeric_limits<qint64>::max() / 4);
}

ParallelFolderWalk::Worker* ParallelFolderWalk::workerOf(RemoteSession* session)
{
    return FurtherSessionWorkers::of(m_workers, session);
}

ParallelFolderWalk::Worker* ParallelFolderWalk::addWorker(RemoteSession* session, State state, bool fallback)
{
    auto w = std::make_unique<Worker>();
    w->session = session;
    w->state = state;
    w->fallback = fallback;
    // Connected before any request starts on the session, so its end cannot be missed.
    connect(session, &RemoteSession::finished, this,
            [this, session](RemoteSession::Request request, const RemoteResult& result) {
                Worker* w = workerOf(session);
                // A request another caller started on the window's session
                // and had refused while the listing runs is not its end.
                if (!w || (result.fault == RemoteFault::Busy && session->isBusy()))
                    return;
                if (w->state == State::Listing && request == RemoteSession::Request::List) {
                    // The rows are the session's until its next listing.
                    const QVector<RemoteEntry> rows = result ? session->takeRows() : QVector<RemoteEntry>();
                    // The worker stays Listing until this timer fires, which keeps schedule() from
                    // starting a new listing on the session while its old one is still winding up.
                    QTimer::singleShot(0, this, [this, session, result, rows] {
                        if (Worker* w = workerOf(session); w && w->state == State::Listing) {
                            // Copied, because retryOnLoss() may remove the worker that holds the
                            // job.
                            const Job job = w->job;
                            // Idle before ended() runs the hooks: a hook may call addFolder(), and
                            // the pass that starts can then use this session already.
                            w->state = State::Idle;
                            if (result || !retryOnLoss(session, job, result))
                                ended(job, result, rows);
                            schedule();
                        }
                    });
                    return;
                }
                QTimer::singleShot(
                    0, this, [this, session, request, result] { onFinished(session, int(request), result); });
            });
    // The window's session may be busy with a request from elsewhere, and assign passes over it
    // then. This signal brings the pass that picks the waiting jobs up again; further sessions
    // belong to the walk alone and need no such wake-up.
    if (fallback)
        connect(session, &RemoteSession::becameIdle, this,
                [this] { QTimer::singleShot(0, this, [this] { schedule(); }); });
    m_workers.push_back(std::move(w));
    if (!fallback)
        ++m_sessionsUsed;
    m_usedFallback = m_usedFallback || fallback;
    return m_workers.back().get();
}

void ParallelFolderWalk::removeWorker(RemoteSession* session)
{
    FurtherSessionWorkers::remove(m_workers, session, this);
}

void ParallelFolderWalk::schedule()
{
    // A call made from within a pass is dropped, so that two passes don't work on m_workers and
    // m_jobs at once.
    if (m_finished || !m_started || m_scheduling)
        return;
    m_scheduling = true;
    if (!m_stopping) {
        const auto assign = [this] {
            for (std::size_t i = 0; i < m_workers.size() && !m_jobs.empty(); ++i) {
                Worker& w = *m_workers[i];
                // The window's session may be in someone else's request:
                // the walk lists there once it is idle again.
                if (w.state != State::Idle || w.session->isBusy())
                    continue;
                // Job and state are set before the request starts, since the handler of its end
                // relies on both.
                w.job = m_jobs.front();
                m_jobs.pop_front();
                w.state = State::Listing;
                w.session->listAsync(w.job.path, ListingUse::Walk);
            }
            int listing = 0;
            for (const auto& w : m_workers)
                listing += w->state == State::Listing;
            m_mostAtOnce = qMax(m_mostAtOnce, listing);
        };
        // The first round gives jobs to the workers at hand, so that addSessions() counts just
        // what is left over. The second serves idle sessions it took from the pool.
        assign();
        addSessions();
        assign();
    }
    // Cleared before finishIfDone(), which returns at once while it is set.
    m_scheduling = false;
    finishIfDone();
}

// Adds one session per turn until those not listing cover the expected jobs or the limit is
// reached. With limit 4 and one start folder, the first turn expects 1 job and adds one session.
// Once that session lists with the queue empty, 0 + 4 folders are expected, and sessions are added
// until there are four.
void ParallelFolderWalk::addSessions()
{
    for (;;) {
        int waiting = 0;
        bool listing = false;
        for (const auto& w : m_workers) {
            waiting += w->state != State::Listing;
            listing = listing || w->state == State::Listing;
        }
        // A folder being listed will most likely bring folders for every
        // session: they connect meanwhile.
        const std::size_t expected = m_jobs.size() + (listing ? std::size_t(m_limit.value()) : 0);
        if (expected <= std::size_t(waiting))
            return;
        // The fallback works alone, so looking at the first worker is enough.
        const bool onFallback = !m_workers.empty() && m_workers.front()->fallback;
        if (onFallback)
            return;
        if (m_pool && !m_limit.needsWindowSession() && int(m_workers.size()) < m_limit.value()) {
            if (RemoteSession* idle = m_pool->takeIdle()) {
                addWorker(idle, State::Idle, false);
                continue;
            }
            if (RemoteSession* session = m_pool->make()) {
                addWorker(session, State::Connecting, false);
                session->connectAsync(m_pool->login());
                continue;
            }
            // The pool made no session, so the limit falls to the number already held.
            m_limit.lower(int(m_workers.size()));
        } else if (!m_pool && m_workers.empty()) {
            m_limit.lower(0);
        }
        // No further session at all: the fallback, alone, where there is one.
        if (m_workers.empty() && m_fallback && (!m_pool || m_limit.needsWindowSession())) {
            addWorker(m_fallback, State::Idle, true);
            continue;
        }
        return;
    }
}

// Only the end of a connection attempt matters here; listings have been dealt with in the lambda
// of addWorker().
void ParallelFolderWalk::onFinished(RemoteSession* session, int request, const RemoteResult& result)
{
    Worker* w = workerOf(session);
    if (w && w->state == State::Connecting &&
        RemoteSession::Request(request) == RemoteSession::Request::Connect)
        connected(session, result);
}

void ParallelFolderWalk::connected(RemoteSession* session, const RemoteResult& result)
{
    if (result && m_pool->identityAccepted(*session)) {
        workerOf(session)->state = State::Idle;
        logLoweredLimit();
        schedule();
        return;
    }
    // Removed before counting, so that the refused session is not among those held. With two
    // others left, the limit is lowered to 2.
    removeWorker(session);
    m_pool->discard(session);
    int holding = 0;
    for (const auto& w : m_workers)
        holding += !w->fallback;
    m_limit.lower(holding,
                  result ? QStringLiteral("its identity is not the one the window's connection accepted")
                         : result.message());
    logLoweredLimit();
    schedule();
}

void ParallelFolderWalk::logLoweredLimit()
{
    int connecting = 0;
    for (const auto& w : m_workers)
        connecting += w->state == State::Connecting;
    const QString line =
        m_limit.takeLogLine(connecting, QStringLiteral("the folders are listed on the window's connection."),
                            QStringLiteral("the folders are listed on %1 connection(s)."));
    if (!line.isEmpty())
        log(line);
}

// With kMaxAttempts at 4, a job is put back with attempts 1, 2 and 3; the fourth loss gives 3 + 1
// >= 4, and the caller reports the folder as unreadable. The fallback's losses are not retried, as
// no other session would take over.
bool ParallelFolderWalk::retryOnLoss(RemoteSession* session, Job job, const RemoteResult& result)
{
    Worker* w = workerOf(session);
    if (session->isConnected() || result.fault == RemoteFault::Aborted || w->fallback ||
        job.attempts + 1 >= kMaxAttempts)
        return false;
    removeWorker(session);
    m_pool->discard(session);
    ++job.attempts;
    log(QStringLiteral("A connection of the walk was lost: %1 is listed again on another connection.")
            .arg(shown(job.path)));
    // At the front, so that the lost folder is the next one handed out.
    m_jobs.push_front(job);
    return true;
}

void ParallelFolderWalk::ended(const Job& job, const RemoteResult& result, const QVector<RemoteEntry>& listed)
{
    if (!result) {
        log(QStringLiteral("Skipped the folder \"%1\": it could not be listed (%2).")
                .arg(shown(job.path), result.message()));
        if (m_hooks.unreadable)
            m_hooks.unreadable(job.path, result);
        return;
    }
    ++m_listed;
    QVector<RemoteEntry> rows;
    rows.reserve(listed.size());
    // "." and ".." would lead the walk back into the same folder or up out of the tree.
    for (const RemoteEntry& row : listed)
        if (!row.isParent() && row.RawName != "." && row.RawName != "..")
            rows.append(row);
    // The caller has the rows before it is asked which folders to enter.
    if (m_hooks.listed)
        m_hooks.listed(job.path, rows);
    for (const RemoteEntry& row : std::as_const(rows)) {
        // Only a real folder is walked: a link to one stays the row it is.
        if (!row.isFolder() || row.isLink() || m_stopping)
            continue;
        if (m_hooks.descend && !m_hooks.descend(job.path, row))
            continue;
        const QByteArray child = RemotePaths::join(job.path, row.RawName);
        if (!RemoteText::isSendable(child)) {
            log(QStringLiteral("Skipped the folder \"%1\": its name contains a line break.")
                    .arg(shown(child)));
            // Reported like a folder whose listing failed, so the caller learns that this part of
            // the tree is absent from the result.
            if (m_hooks.unreadable)
                m_hooks.unreadable(child,
                                   RemoteResult::failure(RemoteFault::NotFound,
                                                         QStringLiteral("its name contains a line break")));
            continue;
        }
        m_jobs.push_back({child, 0});
    }
}

void ParallelFolderWalk::finishIfDone()
{
    if (m_finished || !m_started || m_scheduling)
        return;
    // Sessions still connecting are waited for: the queue takes them next.
    for (const auto& w : m_workers)
        if (w->state != State::Idle)
            return;
    // Jobs left beside an idle worker mean that the fallback is busy elsewhere, so the walk stays
    // open until becameIdle. Jobs do not hold the end back after stop(), or when there is no
    // session to list them on.
    if (!m_jobs.empty() && !m_stopping && !needsWindowSession() && !m_workers.empty())
        return;
    for (const auto& w : m_workers) {
        // Disconnected before going back, so that requests of the session's next user don't reach
        // this walk.
        w->session->disconnect(this);
        if (!w->fallback)
            m_pool->giveBack(w->session);
    }
    m_workers.clear();
    // Set before the signal, so that a slot sees isFinished() as true and a late schedule() does
    // nothing.
    m_finished = true;
    emit walkFinished();
}
