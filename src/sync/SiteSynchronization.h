#pragma once
// One synchronization of a site's local folder with its server folder: both
// trees are read, the server's clock is learnt where the site has not
// learnt it yet (from the stat of one listed file beside its listed time;
// nothing is ever uploaded to find out), and the comparison gives the plan.
// run() carries out the rows the user chose, keeps the record of the
// files in step and learns the clock again from the files it uploaded,
// which also catches a server whose clock is wrong.

#include "sync/SiteFolders.h"
#include "sync/SyncComparison.h"
#include "sync/SyncExcludes.h"
#include "sync/SyncRecord.h"
#include "sync/SyncRunner.h"

#include <functional>

class RemoteSession;
class TransferSessionPool;

class SiteSynchronization
{
public:
    using Log = std::function<void(const QString&)>;

    struct Site
    {
        QString name; // the saved site's (the record is kept under it); empty: none kept
        QString localDir;
        QString remoteDir;
        QString excludes;
        bool clockKnown = false;
        int clockLead = 0;
    };

    SiteSynchronization(RemoteSession& session, const Site& site, Log log);

    // Reads both trees and compares them; false with problem() when the
    // folders cannot be compared.
    bool compare();
    // The server's tree is listed over up to limit sessions of pool at
    // once, the window's session left free; without, on the session.
    void setServerWalk(TransferSessionPool* pool, int limit)
    {
        m_walkPool = pool;
        m_walkLimit = limit;
    }
    const SyncPlan& plan() const { return m_plan; }
    // Rows of the plan a content comparison could decide (ContentCheck).
    int contentCandidates() const;
    // Compares their contents by the server's digests; false when the
    // server offers no hash command.
    bool compareContents();
    QString problem() const { return m_problem; }
    const SiteFolders& folders() const { return m_folders; }

    // Carries out the rows; the plan's same files go into the record too.
    // With a queue run, the server's rows go through the transfer queue.
    void run(const QList<SyncItem>& chosen);
    void setQueueRun(SyncRunner::QueueRun queue) { m_queueRun = std::move(queue); }
    int done() const { return m_done; }
    int failed() const { return m_failed; }

    // The clock as now known, and whether it was learnt in this
    // synchronization (the site should keep it).
    const ServerClock& clock() const { return m_clock; }
    bool clockLearnt() const { return m_clockLearnt; }

private:
    void learnClockFromStat(const SyncTree& server);

    RemoteSession& m_session;
    Site m_site;
    Log m_log;
    SiteFolders m_folders;
    SyncExcludes m_excludes;
    SyncRecord m_record;
    ServerClock m_clock;
    bool m_clockLearnt = false;
    SyncPlan m_plan;
    QString m_problem;
    int m_done = 0;
    int m_failed = 0;
    SyncRunner::QueueRun m_queueRun;
    TransferSessionPool* m_walkPool = nullptr;
    int m_walkLimit = 1;
};
