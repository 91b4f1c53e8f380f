/*
 * Derives the shown size, the exact byte count and the file-or-folder answer from a row's stored
 * texts at each call, caching nothing.
 */
#include "remote/RemoteEntry.h"

#include "common/TextPathSizeHelpers.h"

QString RemoteEntry::displaySize() const
{
    return ShowsSize ? FormatFileSize(RawSize, false) : QString();
}

bool RemoteEntry::countsAsFile() const
{
    if (isLink())
        return HasExtension(LinkTarget);
    return isFile();
}

qint64 RemoteEntry::exactSize() const
{
    if (SizeRounded || !isFile())
        return -1;
    bool ok = false;
    const qint64 size = RawSize.toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}
