/*
 * Mounts a 64 KiB tmpfs over a temporary folder and fills it until the kernel refuses even a
 * single byte. If mounting is not possible, the constructor records a reason and the destructor
 * has nothing to undo. Files go in through put() before fill() takes the rest.
 */
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

FullDisk::FullDisk()
{
#ifndef Q_OS_LINUX
    m_reason = QStringLiteral("a full disk is simulated with a Linux tmpfs mount only");
#else
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("mounting a tiny tmpfs to fill needs root (CI runs as root)");
        return;
    }
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=64k,mode=0700"), QStringLiteral("tmpfs"), m_dir.path()});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0) {
        m_reason =
            QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(mount.readAllStandardError());
        return;
    }
    m_mounted = true;
#endif
}

FullDisk::~FullDisk()
{
    if (!m_mounted)
        return;
    // The lazy unmount works even while a file there is still open. It runs before m_dir is
    // destroyed, which then removes the plain folder.
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
}

bool FullDisk::put(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QFile buffers small writes, so a lack of space may only show at the flush.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

bool FullDisk::fill(int pagesLeft)
{
#ifdef Q_OS_LINUX
    const QString reserve = m_dir.filePath(QStringLiteral(".reserve"));
    // Holds the pages to be left over while the filler takes the rest: with pagesLeft 2, 8192
    // bytes are reserved here and released at the end.
    if (pagesLeft > 0 && !put(QStringLiteral(".reserve"), QByteArray(pagesLeft * 4096, 'r')))
        return false;
    // Unbuffered writes of shrinking blocks, down to single bytes, so not
    // even a partial page is left.
    const int fd = ::open(QFile::encodeName(m_dir.filePath(QStringLiteral(".filler"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    QByteArray block(4096, 'f');
    bool full = false;
    for (qsizetype size = block.size(); size > 0 && !full;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(size));
        // Each refusal halves the block, from 4096 down to 1; only a refused single byte counts as
        // full. Any other error ends the loop with false.
        if (n < 0 && errno == ENOSPC) {
            if (size == 1)
                full = true;
            size /= 2;
        } else if (n < 0) {
            break;
        }
    }
    ::close(fd);
    if (pagesLeft > 0)
        QFile::remove(reserve);
    return full;
#else
    return false;
#endif
}
