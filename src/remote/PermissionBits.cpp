/*
 * Turns a permission string into mode bits and the mode into octal digits. Both ways rely on the
 * Bit values being the octal digits themselves, so printing can shift and mask.
 */
#include "remote/PermissionBits.h"

namespace {
QChar at(const QString& s, int i)
{
    // The null character equals none of the letters compared, so a short string clears bits
    // instead of reading past its end.
    return i < s.size() ? s.at(i) : QChar();
}
} // namespace

PermissionBits PermissionBits::fromString(const QString& attributes)
{
    PermissionBits p;
    const struct
    {
        int pos;
        QChar letter;
        Bit bit;
    } plain[] = {
        {1, u'r', OwnerRead},  {2, u'w', OwnerWrite}, {4, u'r', GroupRead},
        {5, u'w', GroupWrite}, {7, u'r', WorldRead},  {8, u'w', WorldWrite},
    };
    for (const auto& b : plain)
        p.set(b.bit, at(attributes, b.pos) == b.letter);
    // Execute positions: x, or the special bit's letter (lower case with
    // execute, upper case without).
    const struct
    {
        int pos;
        Bit execute;
        Bit special;
        char16_t letter;
    } exec[] = {
        {3, OwnerExecute, SetUserId, u's'},
        {6, GroupExecute, SetGroupId, u's'},
        {9, WorldExecute, Sticky, u't'},
    };
    for (const auto& e : exec) {
        const QChar c = at(attributes, e.pos);
        p.set(e.execute, c == u'x' || c == QChar(e.letter));
        p.set(e.special, c == QChar(e.letter) || c == QChar(e.letter).toUpper());
    }
    return p;
}

QString PermissionBits::octalText() const
{
    // Mode 02755 gives special 2 and low "755", so "2755"; the padding turns mode 4 into "004".
    const int special = (mode >> 9) & 07;
    const QString low = QStringLiteral("%1").arg(mode & 0777, 3, 8, QLatin1Char('0'));
    return special ? QString::number(special) + low : low;
}
