#pragma once
// Reading and writing the local files of a test in one line each.

#include <QByteArray>
#include <QString>

// The file's bytes, or "<missing>" when it cannot be read (so a missing file
// never compares equal to an empty one).
QByteArray readLocal(const QString& path);
// Writes the whole file, making its folder first when there is none; false
// unless every byte was written and flushed.
bool writeLocal(const QString& path, const QByteArray& data);
// The file's bytes, or an empty array when it cannot be read: for checks
// where a file that is not there and an empty one count the same.
QByteArray readLocalOrEmpty(const QString& path);
