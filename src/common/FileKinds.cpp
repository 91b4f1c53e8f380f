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

bool inList(QStringView ext, const QStringList& list)
{
    // The entries are lower case, so this equals comparing the lower-cased
    // extension, without making a copy for every row of a listing.
    for (const QString& entry : list) {
        if (entry.size() == ext.size() && ext.compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList dotted(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* n : names)
        list << QLatin1Char('.') + QLatin1String(n);
    return list;
}
} // namespace

QString FileExtension(const QString& name)
{
    return extensionView(name).toString();
}

bool IsBinaryExtension(const QString& name, const QStringList& binaryList)
{
    const QStringView ext = extensionView(name);
    // A name without an extension never matches, not even a "." entry that an
    // extension list written with doubled blanks can contain.
    return !ext.isEmpty() && inList(ext, binaryList);
}

const QStringList& PictureExtensions()
{
    // Each of these is read by Qt's own image plugins (png and bmp built in;
    // jpeg, gif and ico from the imageformats plugins of qt6-base).
    static const QStringList list = dotted({"jpg", "jpeg", "png", "gif", "bmp", "ico"});
    return list;
}

bool IsPictureExtension(const QString& name)
{
    const QStringView ext = extensionView(name);
    return !ext.isEmpty() && inList(ext, PictureExtensions());
}

const QStringList& TextExtensions()
{
    static const QStringList list =
        dotted({// the editor's languages
                "html", "htm", "shtml", "xhtml", "xml", "xsl", "xslt", "php", "php3", "php4", "php5", "phtml",
                "pl", "pm", "cgi", "java", "jsp", "c", "cpp", "h", "hpp", "sql", "asp", "aspx",
                // plain text, styles, scripts and data of a web site
                "txt", "text", "log", "css", "js", "mjs", "json", "csv", "tsv", "svg", "md", "markdown",
                "rst", "yml", "yaml", "toml", "ini", "conf", "cfg", "sh", "bash", "py", "rb", "tpl", "inc",
                "rss", "atom", "htaccess", "htpasswd", "htgroup", "vcf", "ics"});
    return list;
}

bool IsTextExtension(const QString& name)
{
    const QStringView ext = extensionView(name);
    return !ext.isEmpty() && inList(ext, TextExtensions());
}

bool IsAsciiInAutoMode(const QString& name, const QStringList& binaryList)
{
    return IsTextExtension(name) && !IsBinaryExtension(name, binaryList);
}
