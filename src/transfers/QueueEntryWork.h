#pragma once
// What a queue entry does that is not a plain get or put (isWork()): a
// server folder made, a server file or folder removed, or a
// synchronization's upload through AtomicUpload (a temporary name and a
// rename, the save's questions where that cannot be). It runs on the
// asynchronous forms of the session it is given; run() waits for its end,
// so a run on one session and a run over several do the same work.

#include "transfers/AtomicUpload.h"
#include "transfers/TransferQueueEntry.h"

#include <functional>

class QueueEntryWork
{
public:
    // path: the entry's absolute server path.
    QueueEntryWork(RemoteSession& session, const TransferQueueEntry& entry, const QByteArray& path,
                   AtomicUpload::Log log);

    // done is called once it has ended (from the event loop).
    void start(std::function<void()> done);
    RemoteResult run();
    RemoteResult result() const { return m_task.result(); }

private:
    SessionTask<RemoteResult> work();

    RemoteSession& m_session;
    TransferQueueEntry m_entry;
    QByteArray m_path;
    AtomicUpload m_upload;
    SessionTask<RemoteResult> m_task;
};
