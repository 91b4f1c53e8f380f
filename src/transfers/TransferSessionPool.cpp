/*
 * Keeps one slot for each further session and moves it between in use and idle until it is
 * discarded. A caller asks takeIdle for a waiting session first; if that gives null, make creates
 * one, which the caller connects and then checks with identityAccepted. After the run giveBack
 * starts the idle timer, while discard takes the slot out for good. Callers hold bare pointers and
 * the slot keeps the ownership, so a pointer must not be used again after discard or closeAll.
 */
#include "transfers/TransferSessionPool.h"

#include <QTimer>

#include <algorithm>

struct TransferSessionPool::Slot
{
    OwnedRemoteSession owned;
    QString key; // the server and account it logged in to
    int number = 0;
    // Set by giveBack and cleared by takeIdle; false while a caller is working with the session.
    bool idle = false;
    QTimer idleTimer;
};

TransferSessionPool::TransferSessionPool(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks))
{
}

// Defined here because destroying the unique_ptr elements needs the complete Slot, which the
// header only declares.
TransferSessionPool::~TransferSessionPool() = default;

void TransferSessionPool::log(const QString& text) const
{
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

// User "web" on host "files" with port 22 gives "files|22|web".
QString TransferSessionPool::serverKey(const RemoteLogin& login) const
{
    return login.host + u'|' + QString::number(login.port) + u'|' + QString::fromUtf8(login.user);
}

RemoteLogin TransferSessionPool::login() const
{
    RemoteLogin login = m_hooks.login ? m_hooks.login() : RemoteLogin();
    // Only what the window's session accepted, whatever the login named.
    login.trustedIdentity = m_hooks.acceptedIdentity ? m_hooks.acceptedIdentity() : QByteArray();
    return login;
}

TransferSessionPool::Slot* TransferSessionPool::slotOf(RemoteSession* session) const
{
    for (const auto& slot : m_slots)
        if (slot->owned.session == session)
            return slot.get();
    return nullptr;
}

RemoteSession* TransferSessionPool::takeIdle()
{
    const QString key = serverKey(login());
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = *m_slots[i];
        if (!slot.idle)
            continue;
        if (slot.key != key || !slot.owned.session->isConnected()) {
            // Another server's, or dropped while it waited.
            discard(slot.owned.session);
            // The erase in discard has made the index and the slot reference stale, so the search
            // starts over. Each restart has one slot fewer, which bounds the recursion.
            return takeIdle();
        }
        slot.idle = false;
        slot.idleTimer.stop();
        return slot.owned.session;
    }
    return nullptr;
}

RemoteSession* TransferSessionPool::make()
{
    if (!m_hooks.newSession)
        return nullptr;
    OwnedRemoteSession owned = m_hooks.newSession();
    if (!owned.session)
        return nullptr;
    auto slot = std::make_unique<Slot>();
    slot->owned = std::move(owned);
    slot->key = serverKey(login());
    slot->idleTimer.setSingleShot(true);
    slot->number = freeNumber();
    RemoteSession* session = slot->owned.session;
    if (m_hooks.sessionLine)
        connect(session, &RemoteSession::logLine, this,
                [this, number = slot->number](const QByteArray& line) { m_hooks.sessionLine(number, line); });
    // The slot is looked up again by its session when the timer fires, and must still be idle: it
    // may have been taken or discarded since the timer was started.
    connect(&slot->idleTimer, &QTimer::timeout, this, [this, session] {
        if (Slot* s = slotOf(session); s && s->idle && !session->isBusy()) {
            session->quitAsync();
            discard(session);
        }
    });
    m_slots.push_back(std::move(slot));
    return session;
}

// With 2 and 4 in use the result is 3. The slot being made is not in m_slots yet, so its own
// number plays no part.
int TransferSessionPool::freeNumber() const
{
    int number = 2;
    const auto taken = [this](int n) {
        return std::any_of(m_slots.cbegin(), m_slots.cend(), [n](const auto& s) { return s->number == n; });
    };
    while (taken(number))
        ++number;
    return number;
}

bool TransferSessionPool::identityAccepted(RemoteSession& session)
{
    const QByteArray accepted = m_hooks.acceptedIdentity ? m_hooks.acceptedIdentity() : QByteArray();
    const ServerIdentity shown = session.presentedIdentity();
    // With no accepted fingerprint, a session passes only if it presented no valid identity
    // either; otherwise both fingerprints must be equal.
    if (accepted.isEmpty() ? !shown.isValid() : shown.fingerprint == accepted)
        return true;
    const QString kind = shown.isValid() ? shown.kindName() : QStringLiteral("identity");
    log(QStringLiteral(
            "A further connection to %1 was closed: the server presented a %2 (%3) that is not the "
            "one the window's connection accepted%4. The queue does not use it.")
            .arg(session.loginInfo().host, kind,
                 shown.isValid() ? shown.fingerprintText : QStringLiteral("none"),
                 accepted.isEmpty()
                     ? QStringLiteral(" (none)")
                     : QStringLiteral(" (") + QString::fromLatin1(accepted.toHex(':')) + u')'));
    return false;
}

void TransferSessionPool::giveBack(RemoteSession* session)
{
    Slot* slot = slotOf(session);
    if (!slot)
        return;
    if (!session->isConnected()) {
        discard(session);
        return;
    }
    slot->idle = true;
    // A setting of 0 or less counts as 1 second, so 1000 ms; without the hook the wait is 60000
    // ms.
    const int seconds = m_hooks.idleSeconds ? qMax(1, m_hooks.idleSeconds()) : 60;
    slot->idleTimer.start(seconds * 1000);
}

void TransferSessionPool::discard(RemoteSession* session)
{
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if ((*it)->owned.session != session)
            continue;
        // Moved out before the erase, so that the timer and the holder outlive the vector element.
        // From the erase on, slotOf no longer finds this session.
        std::unique_ptr<Slot> slot = std::move(*it);
        m_slots.erase(it);
        slot->idleTimer.stop();
        session->disconnect(this);
        // The session may be inside one of its own signals: it goes once
        // that has returned.
        slot->owned.holder.release()->deleteLater();
        return;
    }
}

void TransferSessionPool::closeAll()
{
    // Each pass discards the front slot, so the loop ends with an empty list whatever state the
    // sessions are in.
    while (!m_slots.empty()) {
        RemoteSession* session = m_slots.front()->owned.session;
        if (session->isConnected() && !session->isBusy())
            session->quitAsync();
        else if (session->isBusy())
            session->abort();
        discard(session);
    }
}
