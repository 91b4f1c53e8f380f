#include "common/CheckedFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

CheckedFileWriter::CheckedFileWriter(const QString& path, Durability durability)
    : m_path(path), m_durability(durability)
{
}

CheckedFileWriter::~CheckedFileWriter()
{
    if (!m_committed)
        discard();
}

bool CheckedFileWriter::hasFailed() const
{
    return !m_reason.isEmpty() || (m_file.isOpen() && m_file.error() != QFileDevice::NoError);
}

QString CheckedFileWriter::reason() const
{
    return m_reason.isEmpty() && m_file.isOpen() ? m_file.errorString() : m_reason;
}

QString CheckedFileWriter::errorString() const
{
    return QStringLiteral("Cannot write file \"%1\": %2").arg(QDir::toNativeSeparators(m_path), reason());
}

bool CheckedFileWriter::fail(const QString& reason)
{
    if (m_reason.isEmpty())
        m_reason = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    return false;
}

bool CheckedFileWriter::open()
{
    m_reason.clear();
    m_committed = false;
    if (m_path.isEmpty())
        return fail(QStringLiteral("no file name"));
    const QFileInfo target(m_path);
    // A hidden name of its own in the target's folder, so the final rename
    // stays on one file system. NewOnly never reuses an existing file.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            QStringLiteral(".%1.%2.part")
                .arg(target.fileName())
                .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        m_file.setFileName(target.absolutePath() + u'/' + name);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A replaced file keeps its permissions, as an edit in place would.
            if (target.exists())
                m_file.setPermissions(QFile::permissions(m_path));
            return true;
        }
        if (!m_file.exists())
            break;
    }
    return fail(m_file.errorString());
}

QString CheckedFileWriter::partialPath(const QString& target)
{
    return target + QStringLiteral(".partial");
}

bool CheckedFileWriter::openPartial(qint64 offset)
{
    m_reason.clear();
    m_committed = false;
    if (m_path.isEmpty())
        return fail(QStringLiteral("no file name"));
    m_keepPartial = true;
    m_file.setFileName(partialPath(m_path));
    if (offset <= 0) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(m_file.errorString());
        if (QFileInfo::exists(m_path))
            m_file.setPermissions(QFile::permissions(m_path));
        return true;
    }
    // Continued only where it broke off: a partial file of another size
    // would put the server's bytes at the wrong place.
    const qint64 size = QFileInfo(m_file.fileName()).size();
    if (!QFileInfo::exists(m_file.fileName()) || size != offset)
        return fail(QStringLiteral("the partial file \"%1\" has %2 bytes, not the %3 to continue from")
                        .arg(QDir::toNativeSeparators(m_file.fileName()))
                        .arg(QFileInfo::exists(m_file.fileName()) ? size : 0)
                        .arg(offset));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(m_file.errorString());
    if (m_file.pos() != offset)
        return fail(QStringLiteral("cannot continue the partial file at byte %1").arg(offset));
    return true;
}

void CheckedFileWriter::dropPartial()
{
    m_keepPartial = false;
    discard();
}

QIODevice* CheckedFileWriter::device()
{
    return &m_file;
}

bool CheckedFileWriter::write(QByteArrayView bytes)
{
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    if (hasFailed())
        return fail(reason());
    if (bytes.isEmpty())
        return true;
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
        return fail(m_file.errorString());
    return true;
}

bool CheckedFileWriter::syncToDisk()
{
#ifdef Q_OS_WIN
    return ::_commit(m_file.handle()) == 0 || fail(QString::fromLocal8Bit(std::strerror(errno)));
#else
    if (::fsync(m_file.handle()) == 0)
        return true;
    // A file system that cannot sync (some network and special ones) is
    // not a failed write.
    if (errno == EINVAL || errno == ENOTSUP)
        return true;
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
}

bool CheckedFileWriter::syncsAtCommit() const
{
    return m_durability == SyncToDisk || (m_durability == SyncWhenReplacing && QFileInfo::exists(m_path));
}

bool CheckedFileWriter::commit(qint64 expectedSize)
{
    if (m_committed)
        return true;
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    // Short writes, a failed flush and a failed device write done by a
    // streaming caller all show in the device's error state.
    const qint64 written = m_file.pos();
    if (hasFailed())
        fail(reason());
    if (!hasFailed() && !m_file.flush())
        fail(m_file.errorString());
    if (!hasFailed() && m_file.error() != QFileDevice::NoError)
        fail(m_file.errorString());
    if (!hasFailed()) {
        const qint64 onDisk = m_file.size();
        if (onDisk != written || (expectedSize >= 0 && onDisk != expectedSize))
            fail(QStringLiteral("only %1 of %2 bytes were written")
                     .arg(onDisk)
                     .arg(expectedSize >= 0 ? expectedSize : written));
    }
    const bool sync = syncsAtCommit();
    m_synced = false;
    if (!hasFailed() && sync)
        m_synced = syncToDisk();
    if (hasFailed()) {
        discard();
        return false;
    }
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        fail(m_file.errorString());
        discard();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(m_file.fileName().toStdU16String()),
                            std::filesystem::path(m_path.toStdU16String()), ec);
    if (ec) {
        fail(QString::fromStdString(ec.message()));
        discard();
        return false;
    }
#ifndef Q_OS_WIN
    if (sync) {
        // The rename itself reaches the disk with its folder.
        const int dir = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
#endif
    m_committed = true;
    return true;
}

void CheckedFileWriter::discard()
{
    if (m_file.fileName().isEmpty())
        return;
    if (hasFailed())
        fail(reason()); // kept past the close
    if (m_file.isOpen())
        m_file.close();
    // A kept partial file holds the bytes in the order they came, up to
    // what reached the disk; an empty one is worth nothing.
    if (!m_keepPartial || QFileInfo(m_file.fileName()).size() == 0)
        QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
}

bool CheckedFileWriter::writeFile(const QString& path, QByteArrayView bytes, Durability durability,
                                  QString* error)
{
    CheckedFileWriter writer(path, durability);
    if (writer.open() && writer.write(bytes) && writer.commit())
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}
