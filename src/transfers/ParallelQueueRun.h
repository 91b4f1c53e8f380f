#pragma once
// One run of the transfer queue on up to `limit` sessions of the pool at
// once, never on the window's session. Entries are taken in queue order;
// each row shows that it runs and how far it is, and leaves the queue when
// done or stays, marked failed, as in a run on one session.
//
// A server that will not take a further connection (any failed connect of
// a further session: a refusal at the greeting, a refused login, a reset)
// lowers the limit to the sessions the run holds for the rest of the run,
// with one line in the log; the entry simply waits for a session. When not
// even one further session can be had, the run ends with needsWindowSession()
// and the caller runs the rest as before. A session lost during a transfer
// is dropped and its entry continues (from its partial file where that is
// safe) on another session, a few times at most.
//
// An entry that is work rather than a plain transfer (a synchronization's
// folders, removals and uploads through AtomicUpload: QueueEntryWork) runs
// on the session's asynchronous forms the same way; entries wait for the
// lower steps before them (TransferQueueEntry::Step).

#include "transfers/FurtherSessionLimit.h"
#include "transfers/QueueEntryWork.h"
#include "transfers/TransferQueueEntry.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class RemoteSession;
class RemoteResult;
class TransferQueueModel;
class TransferSessionPool;

class ParallelQueueRun : public QObject
{
    Q_OBJECT
public:
    // Attempts of one entry on lost sessions before it fails.
    static constexpr int kMaxAttempts = 4;

    struct Hooks
    {
        std::function<bool(const TransferQueueEntry&)> isBinary;
        // The folder bare remote names are in (the window's folder).
        std::function<QByteArray()> baseFolder;
        std::function<void(const QString&)> writeLog;
        std::function<void()> progressChanged; // files or bytes moved on
        std::function<void()> entryEnded;      // an entry left the run (done or failed)
    };

    ParallelQueueRun(TransferQueueModel& queue, TransferSessionPool& pool, int limit, Hooks hooks,
                     QObject* parent = nullptr);
    ~ParallelQueueRun() override;

    void start();
    // Stops the transfers in flight; they fail as aborted, the others go on.
    void abortRunning();
    // Ends the run: the transfers in flight are aborted, no entry starts.
    void stop();
    bool isFinished() const { return m_finished; }
    bool needsWindowSession() const { return m_limit.needsWindowSession(); }
    int limit() const { return m_limit.value(); }
    // A transfer of the run (running or still waiting) has this absolute
    // server path.
    bool holdsPath(const QByteArray& path) const;

    int filesDone() const { return m_filesDone; }
    qint64 bytesDone() const; // of done entries and the running ones so far
    bool lastWasUpload() const { return m_lastWasUpload; }
    int sessionsUsed() const { return m_sessionsUsed; }

private:
    enum class State { Connecting, Idle, Transferring };
    struct Worker
    {
        RemoteSession* session = nullptr;
        State state = State::Connecting;
        quint64 entry = 0;
        qint64 bytes = 0;
        qint64 offset = 0;
        bool binary = true;
        bool resumeAsked = false;
        bool aborting = false;
        std::unique_ptr<QueueEntryWork> work; // while it does an entry's work
    };

    void schedule();
    void scheduleNow();
    int nextRow() const;
    bool hasUnassigned(int beyond) const;
    Worker* addWorker(RemoteSession* session, State state);
    void removeWorker(RemoteSession* session);
    Worker* workerOf(RemoteSession* session);
    void onFinished(RemoteSession* session, int request, const RemoteResult& result);
    void connected(RemoteSession* session, const RemoteResult& result);
    void furtherConnectionRefused(const RemoteResult& result);
    void logLoweredLimit();
    void startEntry(RemoteSession* session, int row);
    void startGet(Worker& w, const TransferQueueEntry& entry, qint64 offset, qint64 serverSize);
    void startWork(Worker& w, const TransferQueueEntry& entry);
    void transferEnded(RemoteSession* session, const RemoteResult& result);
    QByteArray absolute(const TransferQueueEntry& entry) const;
    void finishIfDone();
    void log(const QString& text) const;

    TransferQueueModel& m_queue;
    TransferSessionPool& m_pool;
    FurtherSessionLimit m_limit;
    Hooks m_hooks;
    std::vector<std::unique_ptr<Worker>> m_workers;
    QSet<quint64> m_inFlight;
    QHash<quint64, int> m_attempts;
    QHash<quint64, QByteArray> m_folderOf; // of entries queued by a bare name
    bool m_finished = false;
    bool m_stopping = false;
    bool m_scheduling = false;
    bool m_scheduleAgain = false;
    bool m_lastWasUpload = false;
    int m_filesDone = 0;
    int m_sessionsUsed = 0;
    qint64 m_bytesDone = 0;
};
