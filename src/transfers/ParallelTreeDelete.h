#pragma once
// Deletes files and folders with everything in them over up to `limit`
// sessions of the queue's pool at once, never on the window's session.
// Folders are listed for a walk (a link is never followed: it is removed as
// the one entry it is) and the files found are removed, both by the
// asynchronous requests spread over the sessions, so that listings overlap
// with each other and with the removals.
// A folder is asked to go only once everything in it is gone; one that
// still holds something the server refused stays, is named in the log and
// in notDeleted(), and so are the folders above it.
//
// A server that takes no further connection lowers the limit to the
// sessions the run holds, with one line in the log; when not even one can
// be had the run ends with needsWindowSession() and untouched() names what
// the caller deletes on the window's session instead. A session lost in
// the middle is dropped and its request is tried again on another one.

#include "remote/RemoteEntry.h"
#include "transfers/FurtherSessionLimit.h"
#include "transfers/RecursiveDelete.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVector>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class RemoteResult;
class RemoteSession;
class TransferSessionPool;

class ParallelTreeDelete : public QObject
{
    Q_OBJECT
public:
    // Attempts of one request on lost sessions before it counts as refused.
    static constexpr int kMaxAttempts = 4;

    struct Hooks
    {
        std::function<void(const QString&)> writeLog;
        std::function<void()> progressChanged; // an item was found, removed or refused
    };

    ParallelTreeDelete(TransferSessionPool& pool, int limit, Hooks hooks, QObject* parent = nullptr);
    ~ParallelTreeDelete() override;

    // What to delete, by absolute paths, before start().
    void addFolder(const QByteArray& path);
    void addFile(const QByteArray& path);
    void start();
    // No further request starts; the run ends once the running ones have.
    void stop();

    bool isFinished() const { return m_finished; }
    bool needsWindowSession() const { return m_limit.needsWindowSession(); }
    // After a run that needs the window's session: the items given that it
    // did not finish, in their order; true for a folder.
    QList<std::pair<QByteArray, bool>> untouched() const;

    int itemsFound() const { return m_found; }
    int itemsRemoved() const { return m_counts.filesDeleted + m_counts.foldersDeleted; }
    const RecursiveDelete::Counts& counts() const { return m_counts; }
    // Decoded absolute paths of what is still on the server, in the order
    // the refusals came.
    const QStringList& notDeleted() const { return m_notDeleted; }
    int sessionsUsed() const { return m_sessionsUsed; }
    // The most removals that were on their way at one moment.
    int mostAtOnce() const { return m_mostAtOnce; }

private:
    enum class JobKind { List, RemoveFile, RemoveFolder };
    struct Job
    {
        JobKind kind = JobKind::RemoveFile;
        QByteArray path;
        int folder = -1; // List, RemoveFolder: the folder; RemoveFile: the one it is in
        int top = -1;    // a file given to the run: its item
        int attempts = 0;
    };
    struct Folder
    {
        QByteArray path;
        int parent = -1;
        int top = -1; // a folder given to the run: its item
        int open = 1; // its listing, then every row not yet ended
        bool holds = false;
    };
    struct Item
    {
        QByteArray path;
        bool folder = false;
        bool ended = false;
    };
    enum class State { Connecting, Idle, Busy };
    struct Worker
    {
        RemoteSession* session = nullptr;
        State state = State::Connecting;
        Job job;
    };

    void schedule();
    bool takeJob(Job& job);
    int pendingJobs() const;
    void addSessions();
    Worker* workerOf(RemoteSession* session);
    Worker* addWorker(RemoteSession* session, State state);
    void removeWorker(RemoteSession* session);
    void startJob(Worker& w, const Job& job);
    int listingsRunning() const;
    void listingEnded(RemoteSession* session, const RemoteResult& result, const QVector<RemoteEntry>& rows);
    void onFinished(RemoteSession* session, int request, const RemoteResult& result);
    void connected(RemoteSession* session, const RemoteResult& result);
    void noFurtherSession(const QString& why);
    // Said once (FurtherSessionLimit).
    void logLoweredLimit();
    void removalEnded(RemoteSession* session, const RemoteResult& result);
    // A lost session's job goes back for another one; false when it has
    // been tried often enough.
    bool retried(RemoteSession* session, Job job);
    void fileEnded(const Job& job, bool gone);
    void childEnded(int folder, bool gone);
    void folderEnded(int folder, bool gone);
    void refused(const QByteArray& path, const QString& why, bool folder);
    void finishIfDone();
    void log(const QString& text) const;
    void progressed() const;

    TransferSessionPool& m_pool;
    FurtherSessionLimit m_limit;
    Hooks m_hooks;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Folder> m_folders;
    std::vector<Item> m_items;
    std::deque<Job> m_removals;
    std::deque<Job> m_listings;
    RecursiveDelete::Counts m_counts;
    QStringList m_notDeleted;
    bool m_started = false;
    bool m_finished = false;
    bool m_stopping = false;
    bool m_scheduling = false;
    int m_found = 0;
    int m_sessionsUsed = 0;
    int m_mostAtOnce = 0;
};
