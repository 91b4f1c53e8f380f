#pragma once
// The queue's own sessions to the server the window is logged in to, beside
// the window's session. Each is made by the window's factory for the
// window's protocol, logs in with the login the window's session used (its
// password included, so nobody is asked again) and must present exactly
// the identity the window's session accepted: another one fails that
// session, with a line in the log. A session given back stays logged in for
// the next run and is closed once it has been idle for the idle time, or at
// once when the window's login changes.

#include "remote/RemoteSession.h"
#include "remote/RemoteSessionFactory.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

class TransferSessionPool : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<OwnedRemoteSession()> newSession; // empty or null: no further sessions
        std::function<RemoteLogin()> login;             // the window's last login, with its password
        // The fingerprint the window's session accepted; empty where it
        // presented none (a plain connection).
        std::function<QByteArray()> acceptedIdentity;
        std::function<int()> idleSeconds;
        std::function<void(const QString&)> writeLog;
        // A session's own dialogue line (RemoteSession::logLine), with the
        // session's number: 2 for the first further session (the window's
        // is the first), the lowest one free for each new one.
        std::function<void(int, const QByteArray&)> sessionLine;
    };

    explicit TransferSessionPool(Hooks hooks, QObject* parent = nullptr);
    ~TransferSessionPool() override;

    // The login further sessions send: the window's, taking only its
    // accepted identity.
    RemoteLogin login() const;
    // A logged-in idle session on the window's server, or null.
    RemoteSession* takeIdle();
    // A new session, not connected; null where the protocol has none.
    RemoteSession* make();
    // After session's connect succeeded: whether it showed the identity the
    // window's session accepted. One that did not is logged and must be
    // discarded.
    bool identityAccepted(RemoteSession& session);
    // Back for a later run; closed after the idle time.
    void giveBack(RemoteSession* session);
    // Ended now (a failed connect, a lost or refused session).
    void discard(RemoteSession* session);
    void closeAll();
    int size() const { return int(m_slots.size()); }

private:
    struct Slot;
    Slot* slotOf(RemoteSession* session) const;
    QString serverKey(const RemoteLogin& login) const;
    void log(const QString& text) const;
    int freeNumber() const;

    Hooks m_hooks;
    std::vector<std::unique_ptr<Slot>> m_slots;
};
