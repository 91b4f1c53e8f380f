/*
 * Finds descendants by scanning /proc for processes whose parent is a given pid and repeating that
 * for each one found. The result is a snapshot: processes forked during or after the walk may be
 * missing from it.
 */
#include "support/ProcessTree.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/types.h>

namespace {
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 candidate = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        // The process may have ended since the listing.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold blanks, so read after ")".
        const QByteArray line = stat.readAll();
        // For "42 (a b) S 7 ..." the text after ") " splits into "S", "7", so index 1 is the
        // parent pid. The last ")" is used because the name may contain one itself.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == pid)
            children.append(candidate);
    }
    return children;
}
} // namespace

QList<qint64> ProcessTree::descendantsOf(qint64 pid)
{
    QList<qint64> all;
    QList<qint64> todo = childrenOf(pid);
    // Taking from the front and appending at the back walks level by level, which puts parents
    // ahead of their children.
    while (!todo.isEmpty()) {
        const qint64 next = todo.takeFirst();
        all.append(next);
        todo.append(childrenOf(next));
    }
    return all;
}

int ProcessTree::signalDescendants(qint64 pid, int signal)
{
    const QList<qint64> all = descendantsOf(pid);
    for (qint64 each : all)
        ::kill(pid_t(each), signal);
    return int(all.size());
}
