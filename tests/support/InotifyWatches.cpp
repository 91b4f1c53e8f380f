/*
 * Collects the inotify lines from this process's fdinfo entries and compares them with a path's
 * inode and device. isWatched() and count() both read /proc afresh on each call, so they reflect
 * the watches at that moment and keep no state between calls.
 */
#include "support/InotifyWatches.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

struct Watch
{
    quint64 inode;
    quint64 device; // the kernel's own encoding: major << 20 | minor
};

QList<Watch> readWatches()
{
    QList<Watch> watches;
    const QDir fds(QStringLiteral("/proc/self/fdinfo"));
    for (const QString& fd : fds.entryList(QDir::Files)) {
        QFile info(fds.filePath(fd));
        // A descriptor may close between the listing and the read.
        if (!info.open(QIODevice::ReadOnly))
            continue;
        // "inotify wd:3 ino:a1b2 sdev:800001 mask:..." (numbers in hex)
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (!line.startsWith("inotify "))
                continue;
            Watch w{0, 0};
            for (const QByteArray& field : line.split(' ')) {
                if (field.startsWith("ino:"))
                    w.inode = field.mid(4).toULongLong(nullptr, 16);
                else if (field.startsWith("sdev:"))
                    w.device = field.mid(5).toULongLong(nullptr, 16);
            }
            watches.append(w);
        }
    }
    return watches;
}

} // namespace

namespace InotifyWatches {

bool available()
{
    return QFileInfo::exists(QStringLiteral("/proc/self/fdinfo"));
}

bool isWatched(const QString& path)
{
#ifdef Q_OS_LINUX
    struct stat st;
    // A path that cannot be resolved, such as a deleted file, counts as not watched.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // stat() packs st_dev differently from the kernel's sdev field, so the number is rebuilt:
    // major 8, minor 1 gives 8 << 20 | 1, hex 800001. Comparing st_dev directly would miss
    // matches.
    const quint64 device = (quint64(major(st.st_dev)) << 20) | minor(st.st_dev);
    for (const Watch& w : readWatches()) {
        if (w.inode == st.st_ino && w.device == device)
            return true;
    }
#else
    Q_UNUSED(path);
#endif
    return false;
}

int count()
{
    return int(readWatches().size());
}

} // namespace InotifyWatches
