#pragma once
// The program's working folder for downloads and listing files: a private
// per-user folder below the system's temporary folder, never the shared
// temporary folder itself. On POSIX systems it is mode 0700 and owned by
// the current user; a folder of that name that someone else owns, or that
// is a symbolic link, is not used - a fresh unique one is made instead.

#include <QString>

class TempFolder
{
public:
    // The folder, created when missing; no trailing separator. Empty only
    // when no private folder could be made at all.
    static QString path();
};
