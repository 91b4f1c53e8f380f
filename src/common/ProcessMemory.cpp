/*
 * Looks up a field in the process's status text, turns one such field into a number, and asks
 * glibc to release unused heap pages.
 */
#include "common/ProcessMemory.h"

#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

QByteArray ProcessStatusField(const char* key)
{
    // /proc files report size 0: read to the end rather than test atEnd().
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed();
    }
    return "?";
}

long ResidentMemoryKb()
{
    const QByteArray rss = ProcessStatusField("VmRSS:");
    bool ok = false;
    // "95012 kB" is cut at the blank and parsed as 95012; the "?" of a failed lookup does not
    // parse, so it ends as -1.
    const long kb = rss.left(rss.indexOf(' ')).toLong(&ok);
    return ok ? kb : -1;
}

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
