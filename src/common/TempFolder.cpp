#include "common/TempFolder.h"

#include "common/InstanceFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX

// A folder we may use as is: a real directory (not a link), ours, private.
// A looser mode on a folder we own is tightened.
bool makePrivate(const QByteArray& path)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0) {
        if (::mkdir(path.constData(), 0700) != 0)
            return false;
        if (::lstat(path.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString choosePath()
{
    const QString base = QDir::tempPath() + QStringLiteral("/quillmark-") + QString::number(::getuid());
    const QByteArray preferred = QFile::encodeName(base);
    if (makePrivate(preferred))
        return base;
    // The usual name is taken by someone else: make a unique one, which
    // mkdtemp creates with mode 0700.
    QByteArray pattern = preferred + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return QString();
    return QFile::decodeName(pattern);
}

bool stillPrivate(const QString& path)
{
    struct stat st
    {
    };
    const QByteArray p = QFile::encodeName(path);
    return ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

#else

// The per-user temporary folder of Windows is already private to the user.
QString choosePath()
{
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QStringLiteral("user");
    const QString base = QDir::tempPath() + QStringLiteral("/quillmark-") + user;
    return QDir().mkpath(base) ? base : QString();
}

bool stillPrivate(const QString& path)
{
    return QFileInfo(path).isDir();
}

#endif

} // namespace

QString TempFolder::path()
{
    static QString chosen;
    // Re-checked on every call: the folder may have been removed (temporary
    // folders get cleaned) or tampered with while the program runs.
    if (chosen.isEmpty() || !stillPrivate(chosen))
        chosen = choosePath();
    return chosen;
}

namespace {
std::unique_ptr<InstanceFolder>& instance()
{
    static std::unique_ptr<InstanceFolder> folder;
    return folder;
}

// The folder being made by prepareInstanceFolder(); taken over by the first
// call that needs it.
std::future<std::unique_ptr<InstanceFolder>>& making()
{
    static std::future<std::unique_ptr<InstanceFolder>> future;
    return future;
}

void takeMadeFolder()
{
    if (making().valid())
        instance() = making().get();
}
} // namespace

void TempFolder::prepareInstanceFolder()
{
    if (instance() || making().valid())
        return;
    making() = std::async(std::launch::async,
                          [parent = path()] { return std::make_unique<InstanceFolder>(parent); });
}

QString TempFolder::instancePath()
{
    takeMadeFolder();
    std::unique_ptr<InstanceFolder>& folder = instance();
    // Made again when it went missing (a cleaner of temporary folders).
    if (!folder || folder->path().isEmpty() || !QFileInfo(folder->path()).isDir())
        folder = std::make_unique<InstanceFolder>(path());
    return folder->path();
}

void TempFolder::removeInstanceFolder()
{
    takeMadeFolder();
    instance().reset();
}

int TempFolder::removeStaleInstanceFolders()
{
    return InstanceFolder::removeStale(path());
}
