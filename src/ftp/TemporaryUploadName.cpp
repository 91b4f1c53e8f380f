/*
 * Builds dot-prefixed sibling names for uploads and recognises them by dot and suffix.
 */
#include "ftp/TemporaryUploadName.h"

#include <QRandomGenerator>

namespace TemporaryUploadName {

QByteArray instanceTag()
{
    static const QByteArray tag =
        QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return tag;
}

QByteArray forTarget(const QByteArray& target, const QByteArray& tag)
{
    // With no slash this is -1: left(0) is empty and mid(0) the whole name.
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1) + '.' +
           (tag.isEmpty() ? instanceTag() : tag) + suffix();
}

bool matches(const QByteArray& name)
{
    const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
    // The size test refuses the bare suffix, which itself starts with a dot.
    return base.size() > 1 + suffix().size() && base.startsWith('.') && base.endsWith(suffix());
}

} // namespace TemporaryUploadName
