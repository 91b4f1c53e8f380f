#pragma once
// Tells how a TCP connection ended after its QAbstractSocket has given up
// on it. Qt reports a reset by the peer exactly as it reports an orderly
// close (both are RemoteHostClosedError, and a read after either gives no
// more bytes), but for a download they mean different things: an orderly
// close is how a server says "that was the whole file", a reset says the
// sender went away in the middle.
//
// hold() takes a second descriptor for the connection while it is open;
// when Qt reports the end, takeEnd() reads the connection's state through
// it (the connection outlives Qt's own descriptor while this one is held)
// and lets it go. Only where the system tells a TCP connection's state
// (Linux); elsewhere the end is Unknown.

#include <QtGlobal>

class TcpEndWatch
{
public:
    enum class End { Unknown, Closed, Reset };

    TcpEndWatch() = default;
    ~TcpEndWatch();
    TcpEndWatch(const TcpEndWatch&) = delete;
    TcpEndWatch& operator=(const TcpEndWatch&) = delete;

    bool hold(qintptr descriptor);
    bool holding() const { return m_fd >= 0; }
    // How the connection ended, as far as it has; the descriptor is released.
    End takeEnd();
    void release();

private:
    int m_fd = -1;
};
