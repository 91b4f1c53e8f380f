/*
 * Transfers the queue's entries over several pooled sessions at once, one entry per session.
 * scheduleNow() gives entries to idle workers and opens connections up to the limit; the end of a
 * request comes back through onFinished() to connected() or transferEnded(), which settle the
 * outcome and schedule again. m_inFlight holds the ids of the entries being worked on, and entries
 * are tracked by id because rows shift when others are removed. startEntry() may wait for the
 * server while other events are handled, so workers are looked up again afterwards. Failed entries
 * stay in the queue and are passed over.
 */
#include "transfers/ParallelQueueRun.h"

#include "transfers/FurtherSessionWorkers.h"

#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "remote/RemoteSession.h"
#include "transfers/PartialDownloadCheck.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferSessionPool.h"

#include <QTimer>

#include <limits>

namespace {
// Gives a failed entry a reason to show even when the server sent no text.
QString failureText(const RemoteResult& result)
{
    return result.serverText.isEmpty() ? QStringLiteral("the transfer failed") : result.serverText;
}
} // namespace

ParallelQueueRun::ParallelQueueRun(TransferQueueModel& queue, TransferSessionPool& pool, int limit,
                                   Hooks hooks, QObject* parent)
    : QObject(parent), m_queue(queue), m_pool(pool), m_limit(limit), m_hooks(std::move(hooks))
{
}

ParallelQueueRun::~ParallelQueueRun()
{
    for (const auto& w : m_workers)
        w->session->disconnect(this);
}

void ParallelQueueRun::log(const QString& text) const
{
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

void ParallelQueueRun::start()
{
    // A bare name is in the folder the window showed when it was queued;
    // the further sessions start wherever their login puts them.
    const auto resolve = [this](int first, int last) {
        // Read when the entry arrives and stored under its id, as the window may show another
        // folder by the time the entry is transferred.
        const QByteArray base = m_hooks.baseFolder ? m_hooks.baseFolder() : QByteArray();
        for (int row = first; row <= last; ++row) {
            const TransferQueueEntry& e = m_queue.at(row);
            if (!e.RemotePath.startsWith('/') && !base.isEmpty())
                m_folderOf.insert(e.Id, base);
        }
    };
    // Covers the entries already queued; the connection below covers later ones. For an empty
    // queue the range is 0 to -1 and the loop does not run.
    resolve(0, m_queue.count() - 1);
    connect(&m_queue, &QAbstractItemModel::rowsInserted, this,
            [resolve](const QModelIndex&, int first, int last) { resolve(first, last); });
    scheduleNow();
}

// A bare "a.txt" queued while "/pub" was shown becomes "/pub/a.txt". Without a recorded folder the
// path is returned as it is.
QByteArray ParallelQueueRun::absolute(const TransferQueueEntry& entry) const
{
    const QByteArray path = entry.hostFileName();
    const auto folder = m_folderOf.constFind(entry.Id);
    if (path.startsWith('/') || folder == m_folderOf.cend())
        return path;
    return AddTrailingSlash(*folder) + path;
}

// Waiting and running entries count alike. Failed ones don't, nor does anything once the run has
// finished.
bool ParallelQueueRun::holdsPath(const QByteArray& path) const
{
    if (m_finished)
        return false;
    for (const TransferQueueEntry& e : m_queue.entries())
        if (!e.hasFailed() && absolute(e) == path)
            return true;
    return false;
}

qint64 ParallelQueueRun::bytesDone() const
{
    qint64 bytes = m_bytesDone;
    // Progress counts from the start of the file, so the part that was there before is taken off:
    // resumed at 500 and now at 800 gives 300. Before the first progress signal bytes is still 0,
    // and 0 - 500 must not lower the sum.
    for (const auto& w : m_workers)
        if (w->state == State::Transferring)
            bytes += qMax<qint64>(0, w->bytes - w->offset);
    return bytes;
}

// With steps 1, 1 and 2 and both entries of step 1 in flight, the lowest step is still 1, no row
// is free, and the result is -1: step 2 waits. A failed entry of step 1 does not hold step 2 back.
int ParallelQueueRun::nextRow() const
{
    // Only the lowest step that still waits or runs may start.
    const QList<TransferQueueEntry>& entries = m_queue.entries();
    int step = std::numeric_limits<int>::max();
    for (const TransferQueueEntry& e : entries)
        if (!e.hasFailed())
            step = qMin(step, e.Step);
    for (int row = 0; row < entries.size(); ++row) {
        const TransferQueueEntry& e = entries.at(row);
        if (!e.hasFailed() && e.Step == step && !m_inFlight.contains(e.Id))
            return row;
    }
    return -1;
}

// True when more entries wait than beyond, the number of sessions already connecting. With 2
// connecting, a third waiting entry justifies another connection, while two are provided for.
bool ParallelQueueRun::hasUnassigned(int beyond) const
{
    int found = 0;
    for (const TransferQueueEntry& e : m_queue.entries())
        if (!e.hasFailed() && !m_inFlight.contains(e.Id) && ++found > beyond)
            return true;
    return false;
}

ParallelQueueRun::Worker* ParallelQueueRun::workerOf(RemoteSession* session)
{
    return FurtherSessionWorkers::of(m_workers, session);
}

ParallelQueueRun::Worker* ParallelQueueRun::addWorker(RemoteSession* session, State state)
{
    auto w = std::make_unique<Worker>();
    w->session = session;
    w->state = state;
    connect(session, &RemoteSession::finished, this,
            [this, session](RemoteSession::Request request, const RemoteResult& result) {
                // Handled once the session has wound the request up.
                QTimer::singleShot(
                    0, this, [this, session, request, result] { onFinished(session, int(request), result); });
            });
    connect(session, &RemoteSession::progress, this, [this, session](qint64 bytes, bool*) {
        Worker* w = workerOf(session);
        // A late signal may find the worker gone or between entries; its bytes would then be
        // counted for the wrong entry.
        if (!w || w->state != State::Transferring)
            return;
        w->bytes = bytes;
        // The row is looked up for each signal, since it moves when entries before it are removed.
        if (const int row = m_queue.rowOfId(w->entry); row >= 0)
            m_queue.setBytesDone(row, bytes);
        if (m_hooks.progressChanged)
            m_hooks.progressChanged();
    });
    m_workers.push_back(std::move(w));
    ++m_sessionsUsed;
    return m_workers.back().get();
}

void ParallelQueueRun::removeWorker(RemoteSession* session)
{
    FurtherSessionWorkers::remove(m_workers, session, this);
}

void ParallelQueueRun::scheduleNow()
{
    // Starting an entry may wait (the questions about a partial file), and
    // other sessions' ends arrive meanwhile: those only ask for another pass.
    if (m_scheduling) {
        m_scheduleAgain = true;
        return;
    }
    m_scheduling = true;
    // A request for another pass made during schedule() is answered here by a loop instead of by
    // recursion.
    do {
        m_scheduleAgain = false;
        schedule();
    } while (m_scheduleAgain && !m_finished);
    // finishIfDone() returns at once while this is set, so it is cleared first.
    m_scheduling = false;
    finishIfDone();
}

void ParallelQueueRun::schedule()
{
    if (m_finished)
        return;
    if (!m_limit.needsWindowSession() && !m_stopping) {
        // Idle sessions take the next entries, in queue order.
        for (std::size_t i = 0; i < m_workers.size(); ++i) {
            if (m_workers[i]->state != State::Idle)
                continue;
            const int row = nextRow();
            if (row < 0)
                break;
            startEntry(m_workers[i]->session, row);
            if (m_scheduleAgain)
                return; // the workers changed while it waited
        }
        // More sessions while entries wait for one.
        for (;;) {
            int connecting = 0;
            for (const auto& w : m_workers)
                connecting += w->state == State::Connecting;
            if (int(m_workers.size()) >= m_limit.value() || !hasUnassigned(connecting))
                break;
            if (RemoteSession* idle = m_pool.takeIdle()) {
                addWorker(idle, State::Idle);
                // The handing-out above is over for this pass, so the session taken here gets its
                // entry in the next one.
                m_scheduleAgain = true;
                continue;
            }
            RemoteSession* session = m_pool.make();
            if (!session) {
                // No session could be made, so the run goes on with those it has.
                m_limit.lower(int(m_workers.size()));
                break;
            }
            // The worker, and with it the signal connections, exists before the connection attempt
            // starts.
            addWorker(session, State::Connecting);
            session->connectAsync(m_pool.login());
        }
    }
}

void ParallelQueueRun::finishIfDone()
{
    if (m_finished || m_scheduling)
        return;
    for (const auto& w : m_workers)
        if (w->state != State::Idle)
            return;
    // With entries left and no session, schedule() has made one or ended
    // the run as needing the window's session.
    if (!m_limit.needsWindowSession() && !m_stopping && nextRow() >= 0)
        return;
    for (const auto& w : m_workers) {
        // Cut off before going back, so that signals from the session's next use don't reach this
        // run.
        w->session->disconnect(this);
        m_pool.giveBack(w->session);
    }
    m_workers.clear();
    m_finished = true;
}

void ParallelQueueRun::onFinished(RemoteSession* session, int request, const RemoteResult& result)
{
    Worker* w = workerOf(session);
    // The worker may have been removed between the signal and this deferred call.
    if (!w)
        return;
    const auto kind = RemoteSession::Request(request);
    if (w->work)
        return; // the work hears its own requests' ends
    // The kind of request matters: startEntry() marks the worker Transferring before it asks the
    // server about sizes, and the end of such a question must not pass for the end of the
    // transfer.
    if (w->state == State::Connecting && kind == RemoteSession::Request::Connect)
        connected(session, result);
    else if (w->state == State::Transferring &&
             (kind == RemoteSession::Request::Get || kind == RemoteSession::Request::Put))
        transferEnded(session, result);
}

void ParallelQueueRun::connected(RemoteSession* session, const RemoteResult& result)
{
    Worker* w = workerOf(session);
    if (result && m_pool.identityAccepted(*session)) {
        w->state = State::Idle;
        logLoweredLimit();
        scheduleNow();
        return;
    }
    // Removed before the limit is computed from m_workers.size(): with three workers and one
    // refused, it is lowered to 2.
    removeWorker(session);
    m_pool.discard(session);
    if (result) {
        // The identity was wrong: no further session to this server now.
        m_limit.lower(int(m_workers.size()));
    } else if (result.fault == RemoteFault::IdentityRejected) {
        log(QStringLiteral("A further connection was refused: the server's identity could not be verified "
                           "and is not the one the window's connection accepted (%1).")
                .arg(result.message()));
        m_limit.lower(int(m_workers.size()));
    } else {
        furtherConnectionRefused(result);
    }
    logLoweredLimit();
    scheduleNow();
}

void ParallelQueueRun::furtherConnectionRefused(const RemoteResult& result)
{
    // Whatever the server said (too many connections, a refused login, a
    // reset at the greeting): it takes no more connections from us now.
    m_limit.lower(int(m_workers.size()), result.message());
}

void ParallelQueueRun::logLoweredLimit()
{
    int connecting = 0;
    for (const auto& w : m_workers)
        connecting += w->state == State::Connecting;
    const QString line =
        m_limit.takeLogLine(connecting, QStringLiteral("the queue goes on on the window's connection."),
                            QStringLiteral("the queue goes on with %1 simultaneous transfer(s)."));
    if (!line.isEmpty())
        log(line);
}

void ParallelQueueRun::startEntry(RemoteSession* session, int row)
{
    Worker* w = workerOf(session);
    // A copy, because the queue can change while the questions below wait for the server.
    const TransferQueueEntry entry = m_queue.at(row);
    // Marked as taken before anything can wait, so that neither nextRow() nor hasUnassigned()
    // offers this entry again meanwhile.
    m_inFlight.insert(entry.Id);
    m_queue.setRunning(row, true);
    w->state = State::Transferring;
    w->entry = entry.Id;
    w->bytes = 0;
    w->offset = 0;
    // Synchronized entries are binary whatever the hook says, and without a hook so are all
    // others.
    w->binary = entry.Synchronized || !m_hooks.isBinary || m_hooks.isBinary(entry);
    w->resumeAsked = entry.Resume;
    const QByteArray host = absolute(entry);
    if (entry.isWork()) {
        startWork(*w, entry);
        return;
    }
    if (!entry.isUpload()) {
        const auto origin =
            entry.Resume ? PartialDownloadCheck::Origin::Resume : PartialDownloadCheck::Origin::NewDownload;
        // Asks the server only where a partial file is there to continue.
        const PartialDownloadCheck::Facts facts = PartialDownloadCheck::gather(
            *session, host, RemoteSession::partialFileName(entry.Destination), w->binary, origin);
        // The pointer from before the wait may dangle, so the worker is fetched anew.
        w = workerOf(session);
        if (!w) { // the session went while it was asked
            // The entry is released so that another session can take it. Its row is looked up by
            // id, as it may have moved or gone.
            m_inFlight.remove(entry.Id);
            if (const int now = m_queue.rowOfId(entry.Id); now >= 0)
                m_queue.setRunning(now, false);
            return;
        }
        const PartialDownloadCheck::Decision decision =
            PartialDownloadCheck::decide(facts, w->binary, origin, entry.Source);
        if (!decision.logLine.isEmpty())
            log(decision.logLine);
        // Kept for bytesDone(), and for transferEnded(), which can start again from 0 if the
        // server refuses to continue.
        w->offset = decision.offset;
        startGet(*w, entry, decision.offset, facts.serverSize);
        return;
    }
    qint64 offset = 0;
    const qint64 localSize = LocalFileSize64(entry.Source);
    // Byte positions match between both sides only when the content is sent unchanged, so text
    // uploads start from the beginning.
    if (entry.Resume && w->binary && localSize > 0) {
        RemoteFileInfo info;
        // With 1000 bytes here and 400 on the server, the upload goes on at 400. A server file of
        // 1200 bytes cannot be the beginning of this one, so the offset stays 0 and the whole file
        // is sent.
        if (session->statEachField(host, RemoteFileInfo::Size, info) && (info.known & RemoteFileInfo::Size) &&
            info.size <= localSize)
            offset = info.size;
        w = workerOf(session);
        if (!w) {
            m_inFlight.remove(entry.Id);
            if (const int now = m_queue.rowOfId(entry.Id); now >= 0)
                m_queue.setRunning(now, false);
            return;
        }
    }
    w->offset = offset;
    if (offset > 0)
        log(QStringLiteral("Resuming the upload of %1 at byte %2").arg(entry.Source).arg(offset));
    TransferOptions options;
    options.text = !w->binary;
    options.restartAt = offset;
    session->putAsync(entry.Source, host, options);
}

void ParallelQueueRun::startWork(Worker& w, const TransferQueueEntry& entry)
{
    RemoteSession* session = w.session;
    w.work = std::make_unique<QueueEntryWork>(*session, entry, absolute(entry),
                                              [this](const QString& text) { log(text); });
    // Captures the session, not the worker, because the worker may have been removed by the time
    // the work ends.
    w.work->start([this, session] {
        // Wound up from the event loop: the work's frame ends first.
        QTimer::singleShot(0, this, [this, session] {
            Worker* w = workerOf(session);
            if (!w || !w->work)
                return;
            // The result is taken before reset() destroys the work. The work must be gone before
            // transferEnded(), which may schedule a plain transfer on this worker, and
            // onFinished() ignores requests while a work is set.
            const RemoteResult result = w->work->result();
            w->work.reset();
            transferEnded(session, result);
        });
    });
}

void ParallelQueueRun::startGet(Worker& w, const TransferQueueEntry& entry, qint64 offset, qint64 serverSize)
{
    TransferOptions options;
    options.text = !w.binary;
    // A partial text file is not kept, since its converted bytes give no position to continue
    // from.
    options.keepPartial = w.binary;
    options.restartAt = offset;
    options.expectedSize = serverSize;
    options.verifyWhole = true;
    options.listedSize = entry.listedSize();
    options.syncToDisk = true;
    w.session->getAsync(absolute(entry), entry.Destination, options);
}

void ParallelQueueRun::transferEnded(RemoteSession* session, const RemoteResult& result)
{
    Worker* w = workerOf(session);
    const quint64 id = w->entry;
    // Released for each outcome; the branch that downloads again from the start puts the id back.
    m_inFlight.remove(id);
    w->state = State::Idle;
    // Read and cleared in one step, so that the abort of this entry does not carry over to the
    // worker's next one.
    const bool aborting = std::exchange(w->aborting, false);
    const int row = m_queue.rowOfId(id);
    if (row < 0) { // removed meanwhile
        scheduleNow();
        return;
    }
    const TransferQueueEntry entry = m_queue.at(row);
    m_queue.setRunning(row, false);
    if (result) {
        m_lastWasUpload = entry.isUpload();
        // The worker is Idle by now and no longer counted live in bytesDone(), so its bytes move
        // into the lasting total.
        m_bytesDone += qMax<qint64>(0, w->bytes - w->offset);
        ++m_filesDone;
        m_queue.removeAt(row);
    } else if (!aborting && result.fault == RemoteFault::Unsupported && w->offset > 0 && !w->resumeAsked) {
        // The server will not continue a partial file the user did not ask
        // to continue: it is downloaded whole.
        log(QStringLiteral(
                "The server refused to continue %1 at byte %2: downloading it again from the start.")
                .arg(entry.Source)
                .arg(w->offset));
        m_inFlight.insert(id);
        m_queue.setRunning(row, true);
        w->state = State::Transferring;
        w->offset = 0;
        startGet(*w, entry, 0, -1);
        return;
    } else if (!aborting && !m_stopping && result.fault != RemoteFault::Aborted && !session->isConnected() &&
               ++m_attempts[id] < kMaxAttempts) {
        // The session went in the middle: the entry goes on on another one.
        log(QStringLiteral(
                "A connection of the queue was lost during %1: it continues on another connection.")
                .arg(entry.Source));
        m_queue.setWaiting(row, true);
        // This destroys the worker, so w must not be used from here on.
        removeWorker(session);
        m_pool.discard(session);
    } else {
        // The entry stays in the queue with its reason, and nextRow() passes over it.
        m_queue.setFailed(row, failureText(result));
    }
    if (m_hooks.progressChanged)
        m_hooks.progressChanged();
    if (m_hooks.entryEnded)
        m_hooks.entryEnded();
    scheduleNow();
}

void ParallelQueueRun::abortRunning()
{
    // As on one session: the files in flight fail as aborted, the run goes on.
    for (const auto& w : m_workers) {
        if (w->state == State::Transferring) {
            // Set before abort(), so that transferEnded() records a failure and neither restarts
            // the entry nor moves it to another session.
            w->aborting = true;
            w->session->abort();
        }
    }
}

void ParallelQueueRun::stop()
{
    // Set first, so that passes triggered by the aborted transfers start nothing new.
    m_stopping = true;
    abortRunning();
    // Collected first, as removeWorker() changes the list being walked. A session still connecting
    // would otherwise hold up finishIfDone().
    std::vector<RemoteSession*> connecting;
    for (const auto& w : m_workers)
        if (w->state == State::Connecting)
            connecting.push_back(w->session);
    for (RemoteSession* session : connecting) {
        removeWorker(session);
        m_pool.discard(session);
    }
    // Ends the run now if nothing was transferring; otherwise the last transferEnded() leads
    // there.
    scheduleNow();
}
