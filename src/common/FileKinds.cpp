#include "common/FileKinds.h"

namespace {
QStringView extensionView(const QString& name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == u'.')
            return QStringView(name).sliced(i);
        if (c == u'/' || c == u'\\' || c == u':')
            break;
    }
    return {};
}
} // namespace

QString FileExtension(const QString& name) { return extensionView(name).toString(); }

bool IsBinaryExtension(const QString& name, const QStringList& binaryList)
{
    const QStringView ext = extensionView(name);
    // A name without an extension never matches, not even a "." entry that an
    // extension list written with doubled blanks can contain.
    if (ext.isEmpty())
        return false;
    // The entries are lower case, so this equals comparing the lower-cased
    // extension, without making a copy for every row of a listing.
    for (const QString& entry : binaryList) {
        if (entry.size() == ext.size() && ext.compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsPictureExtension(const QString& name)
{
    const QString ext = FileExtension(name).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".png") || ext == QLatin1String(".bmp")
           || ext == QLatin1String(".ico");
}
