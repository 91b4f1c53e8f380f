#include "ftp/TcpEndWatch.h"

#include "ftp/SocketDescriptorCopy.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

TcpEndWatch::~TcpEndWatch()
{
    release();
}

bool TcpEndWatch::hold(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        return false;
    m_fd = CopySocketDescriptor(descriptor);
    return m_fd >= 0;
#else
    Q_UNUSED(descriptor);
    return false;
#endif
}

TcpEndWatch::End TcpEndWatch::takeEnd()
{
    End end = End::Unknown;
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) {
            // A FIN leaves the connection waiting for our own close; a reset
            // closes it at once, with nothing left to wait for.
            end = info.tcpi_state == TCP_CLOSE ? End::Reset : End::Closed;
        }
    }
#endif
    release();
    return end;
}

void TcpEndWatch::release()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
}
