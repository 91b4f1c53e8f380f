#pragma once
// The mode of a remote file as read from a UNIX permission string such as
// "drwxr-sr-x", and the number "site chmod" gets. The special bits are part
// of the mode: an "s"/"t" (lower case) in an execute position means execute
// and the special bit, "S"/"T" the special bit alone. A changed mode keeps
// the special bits, so "drwxr-sr-x" is 2755, never 745.

#include <QChar>
#include <QString>

struct PermissionBits
{
    enum Bit {
        WorldExecute = 01,
        WorldWrite = 02,
        WorldRead = 04,
        GroupExecute = 010,
        GroupWrite = 020,
        GroupRead = 040,
        OwnerExecute = 0100,
        OwnerWrite = 0200,
        OwnerRead = 0400,
        Sticky = 01000,
        SetGroupId = 02000,
        SetUserId = 04000,
    };

    int mode = 0;

    // The ten-character string (a shorter one leaves the missing bits clear).
    static PermissionBits fromString(const QString& attributes);
    // 'd', '-', 'l' or another type character; QChar() for an empty string.
    static QChar typeOf(const QString& attributes)
    {
        return attributes.isEmpty() ? QChar() : attributes.at(0);
    }

    bool has(Bit bit) const { return (mode & bit) != 0; }
    void set(Bit bit, bool on) { mode = on ? (mode | bit) : (mode & ~int(bit)); }
    // Octal, three digits, with a fourth in front when a special bit is set
    // ("644", "2755").
    QString octalText() const;
};
