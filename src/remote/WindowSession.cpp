/*
 * Moves the window's session from one protocol session to another: the old relays are cut before
 * the new ones are made, so listeners stay connected to this one object throughout.
 */
#include "remote/WindowSession.h"

WindowSession::WindowSession(QObject* parent) : RemoteSession(parent) {}

void WindowSession::setBackend(RemoteSession& backend)
{
    if (m_backend == &backend)
        return;
    // Without this, switching to a second backend and back would relay the first one twice, and
    // each of its finished signals would arrive two times.
    for (const QMetaObject::Connection& c : std::as_const(m_relays))
        disconnect(c);
    m_backend = &backend;
    RemoteSession* b = m_backend;
    // Signals are chained to signals, arguments unchanged; one left out here would never reach the
    // window's listeners.
    m_relays = {
        connect(b, &RemoteSession::logLine, this, &RemoteSession::logLine),
        connect(b, &RemoteSession::progress, this, &RemoteSession::progress),
        connect(b, &RemoteSession::readyToTransmit, this, &RemoteSession::readyToTransmit),
        connect(b, &RemoteSession::finished, this, &RemoteSession::finished),
        connect(b, &RemoteSession::closedByServer, this, &RemoteSession::closedByServer),
        connect(b, &RemoteSession::reconnectAdvised, this, &RemoteSession::reconnectAdvised),
        connect(b, &RemoteSession::currentFolderReported, this, &RemoteSession::currentFolderReported),
        connect(b, &RemoteSession::serverTypeReported, this, &RemoteSession::serverTypeReported),
        connect(b, &RemoteSession::transferStarted, this, &RemoteSession::transferStarted),
        connect(b, &RemoteSession::loggedIn, this, &RemoteSession::loggedIn),
        connect(b, &RemoteSession::becameIdle, this, &RemoteSession::becameIdle),
    };
}
