#include "transfers/QueueEntryWork.h"

QueueEntryWork::QueueEntryWork(RemoteSession& session, const TransferQueueEntry& entry, const QByteArray& path,
                               AtomicUpload::Log log)
    : m_session(session), m_entry(entry), m_path(path), m_upload(session, std::move(log))
{
    m_upload.setNewFilesViaTemporary(true);
    m_task = work();
}

void QueueEntryWork::start(std::function<void()> done)
{
    m_task.start(std::move(done));
}

RemoteResult QueueEntryWork::run()
{
    return m_task.runToEnd();
}

SessionTask<RemoteResult> QueueEntryWork::work()
{
    using Work = TransferQueueEntry::Work;
    using Request = RemoteSession::Request;
    const QByteArray path = m_path;
    switch (m_entry.Kind) {
    case Work::MakeFolder:
        co_return co_await SessionRequest(m_session, Request::MakeFolder,
                                          [this, path] { m_session.makeFolderAsync(path); });
    case Work::Remove:
        co_return co_await SessionRequest(m_session, Request::Remove, [this, path] { m_session.removeAsync(path); });
    case Work::RemoveFolder:
        co_return co_await SessionRequest(m_session, Request::RemoveFolder,
                                          [this, path] { m_session.removeFolderAsync(path); });
    case Work::Transfer:
        break;
    }
    // The walk lists links as links and leaves them out: a file the server
    // has is a file of its own.
    KnownRemotePage known;
    known.mode = m_entry.ServerMode;
    known.plainFile = m_entry.ServerMode >= 0;
    known.absent = m_entry.NewOnServer;
    co_return co_await m_upload.send(m_entry.Source, path, known, TransferOptions{});
}
