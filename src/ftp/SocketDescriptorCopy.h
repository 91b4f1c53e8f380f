#pragma once
// A second descriptor of a socket Qt owns, for reading its state or keeping
// it open past Qt's close. Close-on-exec, as Qt's own descriptors are: a
// program started meanwhile must not keep the connection open. -1 where it
// cannot be had (or off Unix).

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#endif

inline int CopySocketDescriptor(qintptr descriptor)
{
#ifdef Q_OS_UNIX
    if (descriptor < 0)
        return -1;
    int fd;
    do
        fd = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
    while (fd < 0 && errno == EINTR);
    return fd;
#else
    Q_UNUSED(descriptor);
    return -1;
#endif
}
