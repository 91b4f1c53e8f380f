#pragma once
// Names of the kept server versions of a file: "index.2026-12-21_0412.html"
// for "index.html" (a second one in the same minute gets "_2" and so on),
// and which of the kept versions in a folder are the oldest beyond a bound.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ServerBackupName {
// n > 1 is added for a name that is taken.
QString make(const QString& name, const QDateTime& when, int n = 1);
// The kept versions of name among files, oldest first.
QStringList versionsOf(const QString& name, const QStringList& files);
} // namespace ServerBackupName
