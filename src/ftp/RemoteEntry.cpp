/*
 * Works out a row's short size text and whether opening it means a document.
 */
#include "ftp/RemoteEntry.h"

#include "common/TextPathSizeHelpers.h"

QString RemoteEntry::DisplaySize() const { return m_showsSize ? FormatFileSize(RawSize, false) : QString(); }

bool RemoteEntry::countsAsFile() const
{
    if (isLink())
        return HasExtension(LinkTarget);
    return isFile();
}
