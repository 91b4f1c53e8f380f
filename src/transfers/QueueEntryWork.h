#pragma once
// What a queue entry does that is not a plain get or put (isWork()): a
// server folder made, a server file or folder removed, or a
// synchronization's upload through AtomicUpload (a temporary name and a
// rename, the save's questions where that cannot be). It runs on the
// asynchronous forms of the session it is given; run() waits for its end,
// so a run on one session and a run over several do the same work.
// What an upload learnt of the file it left on the server (its size and
// time, from the temporary file's stat before the rename) is told to the
// watches that exist when it ends well, by the entry's id.

#include "transfers/AtomicUpload.h"
#include "transfers/TransferQueueEntry.h"

#include <functional>

class QueueEntryWork
{
public:
    class Watch
    {
    public:
        using Heard = std::function<void(quint64 entryId, const RemoteFileStamp& learnt)>;
        explicit Watch(Heard heard);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        friend class QueueEntryWork;
        Heard m_heard;
    };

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
