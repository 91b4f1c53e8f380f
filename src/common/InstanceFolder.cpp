#include "common/InstanceFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QLatin1String kPrefix("instance-");
const QLatin1String kLockName("lock");

// A lock file that cannot be read was left half-made by an instance that
// died while making it; a living one writes it at once.
constexpr qint64 kUnreadableLockAgeMs = 60 * 1000;

std::unique_ptr<QLockFile> lockFor(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(folder + u'/' + kLockName);
    // Judged by its process only: a living instance never refreshes its
    // lock, so an age limit would call a long session's lock stale.
    lock->setStaleLockTime(0);
    return lock;
}

bool oldEnough(const QString& path)
{
    const QFileInfo info(path);
    return info.lastModified().msecsTo(QDateTime::currentDateTime()) > kUnreadableLockAgeMs;
}

} // namespace

InstanceFolder::InstanceFolder(const QString& parent)
{
    if (parent.isEmpty())
        return;
    // Made with mode 0700 and a name no other instance has.
    QTemporaryDir dir(parent + u'/' + kPrefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        return;
    dir.setAutoRemove(false);
    auto lock = lockFor(dir.path());
    if (!lock->tryLock(0)) {
        QDir(dir.path()).removeRecursively();
        return;
    }
    m_lock = std::move(lock);
    m_path = dir.path();
}

InstanceFolder::~InstanceFolder()
{
    if (m_path.isEmpty())
        return;
    m_lock->unlock();
    QDir(m_path).removeRecursively();
}

int InstanceFolder::removeStale(const QString& parent)
{
    if (parent.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList folders =
        QDir(parent).entryInfoList({kPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink())
            continue;
        const QString path = folder.absoluteFilePath();
        const QString lockPath = path + u'/' + kLockName;
        bool stale = false;
        if (!QFileInfo::exists(lockPath)) {
            // Between making its folder and locking it an instance has no
            // lock yet: only an old folder without one is left over.
            stale = oldEnough(path);
        } else {
            auto lock = lockFor(path);
            qint64 pid = 0;
            QString host, app;
            if (lock->tryLock(0)) {
                // Its owner is gone. No instance ever takes over another's
                // folder, so letting go of the lock before the removal is safe.
                lock->unlock();
                stale = true;
            } else {
                stale = !lock->getLockInfo(&pid, &host, &app) && oldEnough(lockPath);
            }
        }
        if (stale && QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}
