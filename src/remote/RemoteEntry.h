#pragma once
// One row of the remote list. The name is kept as the bytes the server sent
// (RawName, used for every command) and shown decoded (Name). The sub-items
// follow in their fixed order: DisplaySize, Modified, Attributes, Kind,
// RawSize, Group, Owner, LinkTarget. displaySize() is worked out from RawSize
// when asked for, so a large listing formats only the rows that are shown.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTypeInfo>

// Numbers of the icons of the remote list.
enum RemoteIcon {
    IconFolder = 0,
    IconFile = 1,
    IconParent = 5,
    IconLink = 6,
    IconBinary = 10,
    IconPicture = 35,
};

struct RemoteEntry
{
    QByteArray RawName;
    QString Name;
    QString Modified;   // "dd.mm.yyyy hh:nn" (UNIX), as listed (Windows), or empty
    QString Attributes; // permissions token of UNIX lines
    QString Kind;       // "file", "folder" or "link"
    QString RawSize;    // size column as listed
    QString Group;
    QString Owner;
    // Links only, for showing and for telling a file from a folder; links
    // are opened by their own name, so the target's bytes are not kept.
    QString LinkTarget;
    int Icon = IconFile;
    // How many of the sub-items exist: the program's own ".." row has five,
    // Windows rows seven, UNIX rows seven and links eight.
    int SubItemCount = 7;
    // Whether the row shows a size at all: not the parent-folder rows.
    bool ShowsSize = false;
    // The listing gives the size rounded, in blocks (VMS) or in units
    // ("33.5k"): RawSize is near the file's bytes, not their number.
    bool SizeRounded = false;

    // The short form of RawSize ("4 KB"), empty when the row shows no size.
    QString displaySize() const;
    // The file's size in bytes as the listing gives it, or -1 where the row
    // has none that a download could be measured by: no number, a rounded
    // size, or a link (its size is the link's, not its target's).
    qint64 exactSize() const;

    static QString kindFile() { return QStringLiteral("file"); }
    static QString kindFolder() { return QStringLiteral("folder"); }
    static QString kindLink() { return QStringLiteral("link"); }

    bool isParent() const { return RawName == ".."; }
    bool isFolder() const { return Kind == QLatin1String("folder"); }
    bool isLink() const { return Kind == QLatin1String("link"); }
    // Opened as a document rather than entered: a file, or a link whose
    // target looks like "name.ext".
    bool countsAsFile() const;
    bool isFile() const { return Kind == QLatin1String("file"); }
    // A name with CR, LF or NUL is listed but never sent in a command.
    bool isSendable() const
    {
        return !RawName.isEmpty() && !RawName.contains('\r') && !RawName.contains('\n') &&
               !RawName.contains('\0');
    }

    QStringList subItems() const
    {
        QStringList s{displaySize(), Modified, Attributes, Kind, RawSize, Group, Owner, LinkTarget};
        return s.mid(0, SubItemCount);
    }

    // The program's parent-folder row.
    static RemoteEntry parentRow()
    {
        RemoteEntry e;
        e.RawName = "..";
        e.Name = QStringLiteral("..");
        e.Kind = kindFolder();
        e.Icon = IconParent;
        e.SubItemCount = 5;
        return e;
    }
};

// Its members are Qt's implicitly shared texts and plain values: a list of
// rows grows by moving its block, never by copying each row into a new one.
Q_DECLARE_TYPEINFO(RemoteEntry, Q_RELOCATABLE_TYPE);
