/*
 * Builds and recognises the hidden names that uploads use until they are complete.
 */
#include "ftp/TemporaryUploadName.h"

namespace TemporaryUploadName {

QByteArray forTarget(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    // Without a slash lastIndexOf gives -1, so left(0) is empty and "a.txt" becomes
    // ".a.txt.quillmark-upload".
    return target.left(slash + 1) + '.' + target.mid(slash + 1) + suffix();
}

bool matches(const QByteArray& name)
{
    const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
    return base.size() > 1 + suffix().size() && base.startsWith('.') && base.endsWith(suffix());
}

} // namespace TemporaryUploadName
