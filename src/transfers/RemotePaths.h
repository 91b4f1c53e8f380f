#pragma once
// Absolute server paths built from a folder and a name, and a typed
// location resolved against the folder the server is in. Paths are the
// server's bytes; "/" separates folders.

#include <QByteArray>

namespace RemotePaths {
// folder + "/" + name, without a doubled "/".
QByteArray join(const QByteArray& folder, const QByteArray& name);
// An absolute path for a typed location: relative ones are taken below
// currentDir; "." and ".." pieces are resolved, doubled "/" dropped. The
// result never ends in "/" except for the root itself.
QByteArray resolve(const QByteArray& currentDir, const QByteArray& typed);
// path is folder itself or lies below it (both absolute and resolved).
bool isSameOrBelow(const QByteArray& path, const QByteArray& folder);
} // namespace RemotePaths
