/*
 * One duplicate descriptor, m_fd, carries the connection from hold() through finishSending() to
 * the destructor, which drains and closes it.
 */
#include "ftp/TcpLinger.h"

#include "ftp/SocketDescriptorCopy.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

TcpLinger::~TcpLinger()
{
#ifdef Q_OS_UNIX
    if (m_fd < 0)
        return;
    // The descriptor shares Qt's non-blocking mode: this takes only what has
    // arrived.
    char scrap[4096];
    while (::recv(m_fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
    }
    ::close(m_fd);
#endif
}

bool TcpLinger::hold(qintptr descriptor)
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        return false;
    m_fd = CopySocketDescriptor(descriptor);
    return m_fd >= 0;
#else
    Q_UNUSED(descriptor);
    return false;
#endif
}

void TcpLinger::finishSending()
{
#ifdef Q_OS_UNIX
    // shutdown() acts on the connection, not just on this descriptor: called earlier, it would cut
    // off the socket's own sending.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
#endif
}
