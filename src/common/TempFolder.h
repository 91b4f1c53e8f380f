#pragma once
// The program's temporary folders: a private per-user folder below the
// system's temporary folder (never the shared folder itself), and inside it
// one folder per running instance (InstanceFolder). On POSIX systems the
// user's folder is mode 0700 and owned by the current user; a folder of that
// name that someone else owns, or that is a symbolic link, is not used - a
// fresh unique one is made instead.

#include <QString>

class TempFolder
{
public:
    // The folder, created when missing; no trailing separator. Empty only
    // when no private folder could be made at all.
    static QString path();

    // This running instance's own folder inside path(), made (and locked)
    // at the first call; no other instance ever writes there. Empty when
    // none could be made.
    static QString instancePath();
    // Starts making that folder on a worker: locking it syncs a file to the
    // disk, which need not hold up what the caller does meanwhile. The
    // first instancePath() waits for it. Call only from the thread that
    // uses instancePath().
    static void prepareInstanceFolder();
    // At exit: the instance folder goes with everything in it.
    static void removeInstanceFolder();
    // At start: the folders that instances which ended without removing
    // theirs (a crash) left behind; never a living instance's.
    static int removeStaleInstanceFolders();
};
