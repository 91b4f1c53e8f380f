#pragma once
// Which folders this process has under an inotify watch, read from
// /proc/self/fdinfo: what the kernel was asked to watch, whoever asked.
// Linux only; elsewhere available() is false.

#include <QString>

namespace InotifyWatches {

bool available();
// Whether some inotify instance of this process watches the file or folder
// at path (matched by device and inode).
bool isWatched(const QString& path);
// Watches held by this process in all its inotify instances.
int count();

} // namespace InotifyWatches
