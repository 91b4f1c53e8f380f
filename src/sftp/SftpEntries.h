#pragma once
// What the SFTP attributes of a name become: remote list rows in the forms
// the UNIX listing gives them ("dd.mm.yyyy hh:nn" in local time,
// "-rw-r--r--", the exact size), the facts of a stat, and the answer words
// of the log ("1,234 bytes, 0644, 21.12.2026 04:12").

#include "remote/RemoteEntry.h"
#include "remote/RemoteFileInfo.h"
#include "sftp/SftpPacket.h"

#include <QString>
#include <QStringList>

namespace SftpEntries {

// "1,234,567"
QString number(qint64 n);
// "dd.mm.yyyy hh:nn" of a UNIX time, in local time.
QString modifiedText(quint32 mtime);
// "-rw-r--r--", "drwxr-sr-x", "lrwxrwxrwx" (type from the mode's type bits).
QString permissionText(quint32 permissions);
QString answerWords(const Sftp::Attributes& attrs);

// The row of one READDIR name. Owner and group come from the server's long
// name where it has the UNIX columns, else as numbers. A link's target is
// filled in later (SftpRemoteSession asks READLINK and STAT).
RemoteEntry entryOf(const Sftp::NameItem& item, const QStringList& binaryExtensions);
// A link's target as the row shows it; a folder's ends in "/", so the row
// counts as a folder whatever the target's name looks like.
QString linkTargetText(const QByteArray& target, bool folder);

RemoteFileInfo infoOf(const Sftp::Attributes& attrs);

} // namespace SftpEntries
