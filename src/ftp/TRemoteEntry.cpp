/*
 * Formats a row's size for display and tells files from the rest, judging links by their target's
 * extension.
 */
#include "ftp/TRemoteEntry.h"

#include "common/hg.h"

QString TRemoteEntry::DisplaySize() const { return m_showsSize ? FormatFileSize(RawSize, false) : QString(); }

bool TRemoteEntry::countsAsFile() const
{
    if (isLink())
        return HasExtension(LinkTarget);
    return isFile();
}
