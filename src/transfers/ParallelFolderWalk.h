#pragma once
// Lists a server tree over up to `limit` sessions of the queue's pool at
// once, each folder's rows reported as its listing ends (in no set order
// between folders). Only real folders are entered: a link is reported as
// the row it is and never listed, so the walk never reaches outside the
// tree. Each listing is a walk's (ListingUse::Walk of the folder by its
// absolute path), so its rows can only be that folder's.
//
// Without a pool, or when the server takes no further connection at all,
// the walk goes on on the fallback session (the window's), one folder at a
// time; the window's session is used only then. A refused further
// connection lowers the limit as for the queue (FurtherSessionLimit), and a
// session lost in the middle is dropped and its folder listed again on
// another one, a few times at most.

#include "remote/RemoteEntry.h"
#include "transfers/FurtherSessionLimit.h"

#include <QByteArray>
#include <QObject>
#include <QVector>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class RemoteResult;
class RemoteSession;
class TransferSessionPool;

class ParallelFolderWalk : public QObject
{
    Q_OBJECT
public:
    // Attempts of one listing on lost sessions before the folder counts as unreadable.
    static constexpr int kMaxAttempts = 4;

    struct Hooks
    {
        std::function<void(const QString&)> writeLog;
        // A folder's rows without the parent row, in the server's order.
        std::function<void(const QByteArray& folder, const QVector<RemoteEntry>& rows)> listed;
        // A folder that could not be listed (logged already).
        std::function<void(const QByteArray& folder, const RemoteResult& result)> unreadable;
        // Whether a real folder among the rows is listed too; empty: every one.
        std::function<bool(const QByteArray& folder, const RemoteEntry& row)> descend;
    };

    // pool may be null (the fallback alone); fallback may be null (then a
    // walk that can have no further session ends with needsWindowSession()).
    ParallelFolderWalk(TransferSessionPool* pool, int limit, RemoteSession* fallback, Hooks hooks,
                       QObject* parent = nullptr);
    ~ParallelFolderWalk() override;

    // The folders to walk, by absolute paths, before or during the run.
    void addFolder(const QByteArray& path);
    void start();
    // No further listing starts; the walk ends once the running ones have.
    void stop();
    // Runs the walk to its end in a nested event loop.
    void run();

    bool isFinished() const { return m_finished; }
    bool needsWindowSession() const { return m_limit.needsWindowSession() && !m_fallback; }
    bool usedFallback() const { return m_usedFallback; }
    int sessionsUsed() const { return m_sessionsUsed; }
    int mostAtOnce() const { return m_mostAtOnce; }
    int foldersListed() const { return m_listed; }

signals:
    void walkFinished();

private:
    enum class State { Connecting, Idle, Listing };
    struct Job
    {
        QByteArray path;
        int attempts = 0;
    };
    struct Worker
    {
        RemoteSession* session = nullptr;
        State state = State::Connecting;
        bool fallback = false;
        Job job;
    };

    void schedule();
    void addSessions();
    Worker* workerOf(RemoteSession* session);
    Worker* addWorker(RemoteSession* session, State state, bool fallback);
    void removeWorker(RemoteSession* session);
    void onFinished(RemoteSession* session, int request, const RemoteResult& result);
    void connected(RemoteSession* session, const RemoteResult& result);
    // A lost further session's listing goes back for another one; false
    // when the folder has been tried often enough or the loss is not the cause.
    bool retryOnLoss(RemoteSession* session, Job job, const RemoteResult& result);
    void ended(const Job& job, const RemoteResult& result, const QVector<RemoteEntry>& rows);
    void logLoweredLimit();
    void finishIfDone();
    void log(const QString& text) const;

    TransferSessionPool* m_pool;
    FurtherSessionLimit m_limit;
    RemoteSession* m_fallback;
    Hooks m_hooks;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::deque<Job> m_jobs;
    bool m_started = false;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_scheduling = false;
    bool m_usedFallback = false;
    int m_sessionsUsed = 0;
    int m_mostAtOnce = 0;
    int m_listed = 0;
};
