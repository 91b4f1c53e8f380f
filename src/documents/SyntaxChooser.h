#pragma once
// Picks a document's highlighting kind from its file name. Extension lists are
// texts such as "html, htm, xml, xsl": entries separated by commas and/or
// blanks, matched whole and without case, so "config.h" is not HTML.

#include <QString>
#include <QStringList>

struct AppSettings;

enum SyntaxKind {
    skText,
    skHtml,
    skPhp,
    skPerl,
    skJava,
    skCpp,
    skSql,
    skAsp,
    skCss,
    skJavaScript,
    skJson,
    skXml,
    skPython,
    skMarkdown,
    skYaml,
    skShell,
    skConfig, // .htaccess, .ini, .conf: "key value" and "key=value" files
};

struct SyntaxLists
{
    bool SyntaxHighlighting = true;
    QString HtmlExtensions = QStringLiteral("html, htm, xml, xsl");
    QString PhpExtensions = QStringLiteral("php, php3, php4");
    QString PerlExtensions = QStringLiteral("pl, cgi");
    QString JavaExtensions = QStringLiteral("java, jsp");
    QString CppExtensions = QStringLiteral("c, cpp, h");
    QString SqlExtensions = QStringLiteral("sql");
    QString AspExtensions = QStringLiteral("asp");
    // The HTML list keeps xml and xsl when it names them.
    QString XmlExtensions = QStringLiteral("svg, xslt, xsd, rss, atom, plist, xhtml");
    QString CssExtensions = QStringLiteral("css, scss, less");
    QString JavaScriptExtensions = QStringLiteral("js, mjs, cjs, jsx, ts");
    QString JsonExtensions = QStringLiteral("json, webmanifest");
    QString PythonExtensions = QStringLiteral("py, pyw, wsgi");
    QString MarkdownExtensions = QStringLiteral("md, markdown, mdown");
    QString YamlExtensions = QStringLiteral("yml, yaml");
    QString ShellExtensions = QStringLiteral("sh, bash, zsh, ksh");
    // ".htaccess" has "htaccess" as its extension.
    QString ConfigExtensions = QStringLiteral("htaccess, htpasswd, conf, ini, cfg, properties, env");
};

// The HTML and PHP lists and the highlighting switch of the settings record;
// the other languages keep their default lists.
SyntaxLists SyntaxListsFrom(const AppSettings& settings);

// The lower-cased extension after the last ".", without the dot ("" when none).
QString SyntaxFileExtension(const QString& fileName);
// The entries of a list text, lower-cased, without a leading dot, empty ones dropped.
QStringList SplitExtensionList(const QString& listText);
// True when the name's extension is one of the list's entries.
bool ExtensionInList(const QString& fileName, const QString& listText);

// The kind for the name; current is kept when no list matches. PHP wins over
// HTML; the other lists are tried between the two.
SyntaxKind ChooseSyntaxKind(const QString& fileName, SyntaxKind current, const SyntaxLists& lists);
