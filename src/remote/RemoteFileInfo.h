#pragma once
// What a session knows of one remote path. A field the server was not asked
// for, or could not tell, keeps its "unknown" value; callers ask a stat for
// the fields they need (StatFields) so a protocol sends only the requests
// those fields cost.

#include <QByteArray>
#include <QDateTime>
#include <QFlags>

struct RemoteFileInfo
{
    enum class Kind { Unknown, File, Folder, Link };
    enum Field { Size = 0x1, Time = 0x2, Mode = 0x4, KindField = 0x8, LinkTarget = 0x10 };
    Q_DECLARE_FLAGS(Fields, Field)

    bool exists = false;
    qint64 size = -1;   // exact bytes; -1 unknown (never a block-rounded figure)
    QDateTime modified; // UTC; invalid when unknown
    int mode = -1;      // permission bits including the special ones; -1 unknown
    Kind kind = Kind::Unknown;
    QByteArray linkTarget; // links only, the server's bytes
    Fields known;          // the fields the server answered
};
Q_DECLARE_OPERATORS_FOR_FLAGS(RemoteFileInfo::Fields)
