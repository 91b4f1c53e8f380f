#include "transfers/SessionTask.h"

void SessionRequest::await_suspend(std::coroutine_handle<> awaiting)
{
    m_awaiting = awaiting;
    m_guard = std::make_unique<QObject>();
    if (m_session.isBusy()) {
        // Another caller's request runs: refused as the waiting form is.
        m_result = RemoteResult::failure(RemoteFault::Busy, RemoteResult::faultText(RemoteFault::Busy));
        resumeLater();
        return;
    }
    QObject::connect(&m_session, &RemoteSession::finished, m_guard.get(),
                     [this](RemoteSession::Request kind, const RemoteResult& result) {
                         // Another caller's request refused while this one
                         // runs reports Busy; this one's end comes when the
                         // session is no longer busy with it.
                         if (kind != m_kind || (result.fault == RemoteFault::Busy && m_session.isBusy()))
                             return;
                         QObject::disconnect(&m_session, nullptr, m_guard.get(), nullptr);
                         m_result = result;
                         // What a stat learnt is the session's only until its next request.
                         if (m_info)
                             *m_info = m_session.lastInfo();
                         resumeLater();
                     });
    m_start();
}

void SessionRequest::resumeLater()
{
    // Not posted to m_guard: the resumed task destroys it.
    QTimer::singleShot(0, [alive = m_alive, h = m_awaiting] {
        if (*alive)
            h.resume();
    });
}

void SessionTurn::passOn()
{
    m_taken = false;
    if (!m_waiting.empty())
        QTimer::singleShot(0, [this] { resumeNext(); });
}

void SessionTurn::resumeNext()
{
    if (m_taken || m_waiting.empty())
        return;
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    next.resume();
}
