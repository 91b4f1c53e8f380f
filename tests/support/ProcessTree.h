#pragma once
// The processes a test server forked for its sessions, found through /proc,
// so a test can stop or kill a session while the listener stays.

#include <QList>

namespace ProcessTree {
// Every descendant of pid, children before their own children.
QList<qint64> descendantsOf(qint64 pid);
// Sends signal to every descendant of pid; how many there were.
int signalDescendants(qint64 pid, int signal);
} // namespace ProcessTree
