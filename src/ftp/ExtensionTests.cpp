#include "ftp/ExtensionTests.h"

QString FileExtension(const QString& name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == u'.')
            return name.mid(i);
        if (c == u'/' || c == u'\\' || c == u':')
            break;
    }
    return {};
}

bool IsBinaryExtension(const QString& name, const QStringList& binaryList)
{
    const QString ext = FileExtension(name).toLower();
    // A name without an extension never matches, not even a "." entry that an
    // extension list written with doubled blanks can contain.
    if (ext.isEmpty())
        return false;
    return binaryList.contains(ext);
}

bool IsPictureExtension(const QString& name)
{
    const QString ext = FileExtension(name).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".png") || ext == QLatin1String(".bmp")
           || ext == QLatin1String(".ico");
}
