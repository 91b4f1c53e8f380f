/*
 * Maps a file name to a highlighting kind by comparing its extension with the entries of the
 * lists. ChooseSyntaxKind goes through the lists in a fixed order and asks ExtensionInList about
 * each. It does not look at the SyntaxHighlighting switch, which is left to the caller.
 */
#include "documents/SyntaxChooser.h"

#include "config/AppSettings.h"

#include <QRegularExpression>

SyntaxLists SyntaxListsFrom(const AppSettings& settings)
{
    SyntaxLists lists;
    lists.SyntaxHighlighting = settings.SyntaxHighlighting;
    lists.HtmlExtensions = settings.HtmlExtensions;
    lists.PhpExtensions = settings.PhpExtensions;
    return lists;
}

QString SyntaxFileExtension(const QString& fileName)
{
    // "Page.HTML" gives "html", ".htaccess" gives "htaccess", and both "a.b/readme" and "name."
    // give an empty text.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    // A dot inside a folder part is not an extension.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    if (slash > dot)
        return {};
    return fileName.mid(dot + 1).toLower();
}

QStringList SplitExtensionList(const QString& listText)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList result;
    // ".HTML; htm" gives "html" and "htm". An entry of dots alone ends up empty and is dropped.
    for (QString entry : listText.split(separators, Qt::SkipEmptyParts)) {
        while (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (!entry.isEmpty())
            result << entry.toLower();
    }
    return result;
}

bool ExtensionInList(const QString& fileName, const QString& listText)
{
    const QString ext = SyntaxFileExtension(fileName);
    return !ext.isEmpty() && SplitExtensionList(listText).contains(ext);
}

SyntaxKind ChooseSyntaxKind(const QString& fileName, SyntaxKind current, const SyntaxLists& lists)
{
    // The order sets the priority, since a later match replaces an earlier one: an extension in
    // both the XML and HTML lists gives skHtml, and PHP, being last, beats them all. The entries
    // refer to the caller's lists without copying them.
    const struct
    {
        const QString& list;
        SyntaxKind kind;
    } order[] = {
        {lists.XmlExtensions, skXml},           {lists.HtmlExtensions, skHtml},
        {lists.CssExtensions, skCss},           {lists.JavaScriptExtensions, skJavaScript},
        {lists.JsonExtensions, skJson},         {lists.PythonExtensions, skPython},
        {lists.MarkdownExtensions, skMarkdown}, {lists.YamlExtensions, skYaml},
        {lists.ShellExtensions, skShell},       {lists.ConfigExtensions, skConfig},
        {lists.PerlExtensions, skPerl},         {lists.JavaExtensions, skJava},
        {lists.CppExtensions, skCpp},           {lists.SqlExtensions, skSql},
        {lists.AspExtensions, skAsp},           {lists.PhpExtensions, skPhp},
    };
    SyntaxKind kind = current;
    // There is no early exit on purpose: stopping at the first match would turn the priority
    // round.
    for (const auto& entry : order) {
        if (ExtensionInList(fileName, entry.list))
            kind = entry.kind;
    }
    return kind;
}
