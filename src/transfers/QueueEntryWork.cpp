#include "transfers/QueueEntryWork.h"

#include <QList>

namespace {

QList<QueueEntryWork::Watch*>& watches()
{
    static QList<QueueEntryWork::Watch*> all;
    return all;
}

} // namespace

QueueEntryWork::Watch::Watch(Heard heard) : m_heard(std::move(heard))
{
    watches().append(this);
}

QueueEntryWork::Watch::~Watch()
{
    watches().removeOne(this);
}

QueueEntryWork::QueueEntryWork(RemoteSession& session, const TransferQueueEntry& entry,
                               const QByteArray& path, AtomicUpload::Log log)
    : m_session(session), m_entry(entry), m_path(path), m_upload(session, std::move(log))
{
    m_upload.setNewFilesViaTemporary(true);
    m_upload.setLearnTime(true);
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
    // Every awaited object is a named one: GCC 12 destroys temporaries
    // inside a co_await expression twice.
    const QByteArray path = m_path;
    if (!m_entry.isTransfer()) {
        const Request kind = m_entry.Kind == Work::MakeFolder ? Request::MakeFolder
                             : m_entry.Kind == Work::Remove   ? Request::Remove
                                                              : Request::RemoveFolder;
        SessionRequest change(m_session, kind, [this, kind, path] {
            if (kind == Request::MakeFolder)
                m_session.makeFolderAsync(path);
            else if (kind == Request::Remove)
                m_session.removeAsync(path);
            else
                m_session.removeFolderAsync(path);
        });
        co_return co_await change;
    }
    // The walk lists links as links and leaves them out: a file the server
    // has is a file of its own.
    KnownRemotePage known;
    known.mode = m_entry.ServerMode;
    known.plainFile = m_entry.ServerMode >= 0;
    known.absent = m_entry.NewOnServer;
    SessionTask<RemoteResult> upload = m_upload.send(m_entry.Source, path, known, TransferOptions{});
    const RemoteResult sent = co_await upload;
    const RemoteFileStamp learnt = m_upload.learnt();
    if (sent && learnt.known()) {
        const quint64 id = m_entry.Id;
        // A watch may go while another hears: the list is copied first.
        const QList<Watch*> now = watches();
        for (Watch* watch : now)
            if (watches().contains(watch))
                watch->m_heard(id, learnt);
    }
    co_return sent;
}
