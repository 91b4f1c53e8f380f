#pragma once
// One running instance's own folder below the user's private temporary
// folder: "instance-XXXXXX", made private, holding a QLockFile named
// "lock" for as long as the object lives. The destructor removes the
// folder with everything in it. removeStale() removes the folders of
// instances that ended without doing so (a crash): a folder goes only when
// its lock can be taken, which the lock's living owner never allows.

#include <QLockFile>
#include <QString>

#include <memory>

class InstanceFolder
{
public:
    explicit InstanceFolder(const QString& parent);
    ~InstanceFolder();
    InstanceFolder(const InstanceFolder&) = delete;
    InstanceFolder& operator=(const InstanceFolder&) = delete;

    // Empty when no folder could be made or locked.
    QString path() const { return m_path; }

    // Removes the instance folders below parent whose instance is gone,
    // never one whose lock is held; returns how many went.
    static int removeStale(const QString& parent);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
