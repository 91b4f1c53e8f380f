#pragma once
// What the GUI thread and the session's worker thread share, and all they
// share: the cancel flag, when the connection last moved, whether the
// worker waits for the user, and the socket, which the GUI thread may shut
// down to release a libssh call that blocks (a stalled server, an abort
// that the worker cannot see while it waits in the library).

#include <QtGlobal>
#include <atomic>
#include <mutex>

class SftpControl
{
public:
    static qint64 now();

    std::atomic<bool> cancel{false};
    // Set by the GUI thread's watchdog when it shut the socket down because
    // nothing moved for longer than the time-out.
    std::atomic<bool> stalled{false};
    // The worker waits for an answer of the user (a host key, a
    // passphrase): no time-out runs meanwhile.
    std::atomic<bool> waitingForUser{false};
    std::atomic<qint64> lastActivity{0};

    void touch() { lastActivity.store(now()); }
    void setSocket(int fd);
    // Under the lock, so that the number is never one the worker has
    // closed and the system handed out again.
    void shutdownSocket();

private:
    std::mutex m_socketLock;
    int m_socket = -1;
};
