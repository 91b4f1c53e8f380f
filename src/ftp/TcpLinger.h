#pragma once
// Keeps a TCP connection open for a while after its QAbstractSocket has
// closed it, so that the connection ends with a FIN after every queued byte
// rather than with a reset. A socket closed while bytes it never read are
// waiting, or that receives bytes after the close, is answered with a reset,
// and on a reset the peer throws away whatever it had not read yet. A TLS
// 1.3 server sends session tickets on a data connection after the
// handshake; an upload that closes before it has read them loses its tail.
//
// hold() takes a second descriptor for the connection before the socket
// closes; once the socket has closed (everything it had queued is in the
// kernel), finishSending() sends the FIN; the connection is released when
// the object goes, reading whatever arrived first. Only on systems with
// dup() and shutdown() (isAvailable()); elsewhere it does nothing.

#include <QtGlobal>

class TcpLinger
{
public:
    TcpLinger() = default;
    ~TcpLinger();
    TcpLinger(const TcpLinger&) = delete;
    TcpLinger& operator=(const TcpLinger&) = delete;

    static constexpr bool isAvailable()
    {
#ifdef Q_OS_UNIX
        return true;
#else
        return false;
#endif
    }

    bool hold(qintptr descriptor);
    void finishSending();

private:
    int m_fd = -1;
};
