/*
 * Reads the steady clock, which setting the wall clock cannot move, and shuts the recorded socket
 * down without closing it or forgetting its number.
 */
#include "sftp/SftpControl.h"

#include <chrono>
#include <sys/socket.h>

qint64 SftpControl::now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SftpControl::setSocket(int fd)
{
    std::lock_guard<std::mutex> hold(m_socketLock);
    m_socket = fd;
}

void SftpControl::shutdownSocket()
{
    std::lock_guard<std::mutex> hold(m_socketLock);
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}
