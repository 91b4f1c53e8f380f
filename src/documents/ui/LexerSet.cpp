#include "documents/ui/LexerSet.h"

#include <QSettings>
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qscilexeryaml.h>
#include <Qsci/qsciscintillabase.h>

LexerSet::LexerSet()
{
    // Order of ownership is the order of loading and saving.
    m_entries.push_back({skHtml, std::make_unique<QsciLexerHTML>()});
    m_entries.push_back({skPhp, std::make_unique<QsciLexerHTML>()});
    m_entries.push_back({skJava, std::make_unique<QsciLexerJava>()});
    m_entries.push_back({skPerl, std::make_unique<QsciLexerPerl>()});
    m_entries.push_back({skCpp, std::make_unique<QsciLexerCPP>()});
    m_entries.push_back({skSql, std::make_unique<QsciLexerSQL>()});
    m_entries.push_back({skAsp, std::make_unique<QsciLexerHTML>()});
    m_entries.push_back({skCss, std::make_unique<QsciLexerCSS>()});
    m_entries.push_back({skJavaScript, std::make_unique<QsciLexerJavaScript>()});
    m_entries.push_back({skJson, std::make_unique<QsciLexerJSON>()});
    m_entries.push_back({skXml, std::make_unique<QsciLexerXML>()});
    m_entries.push_back({skPython, std::make_unique<QsciLexerPython>()});
    m_entries.push_back({skMarkdown, std::make_unique<QsciLexerMarkdown>()});
    m_entries.push_back({skYaml, std::make_unique<QsciLexerYAML>()});
    m_entries.push_back({skShell, std::make_unique<QsciLexerBash>()});
    m_entries.push_back({skConfig, std::make_unique<QsciLexerProperties>()});
}

LexerSet::~LexerSet() = default;

void LexerSet::applyProperties(const EditorProperties& properties)
{
    for (const Entry& e : m_entries) {
        QsciLexer* lexer = e.lexer.get();
        QFont base = lexer->defaultFont();
        base.setFamily(properties.FontFamily);
        base.setPointSize(properties.FontSize);
        lexer->setDefaultFont(base);
        for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
            if (lexer->description(style).isEmpty())
                continue;
            QFont f = lexer->font(style);
            f.setFamily(properties.FontFamily);
            f.setPointSize(properties.FontSize);
            lexer->setFont(f, style);
        }
    }
}

QsciLexer* LexerSet::lexerFor(SyntaxKind kind, bool highlighting) const
{
    if (!highlighting)
        return nullptr;
    for (const Entry& e : m_entries) {
        if (e.kind == kind)
            return e.lexer.get();
    }
    return nullptr;
}

QString LexerSet::languageName(SyntaxKind kind)
{
    switch (kind) {
    case skText:
        return QStringLiteral("Text");
    case skHtml:
        return QStringLiteral("HTML");
    case skPhp:
        return QStringLiteral("PHP");
    case skPerl:
        return QStringLiteral("Perl");
    case skJava:
        return QStringLiteral("Java");
    case skCpp:
        return QStringLiteral("C++");
    case skSql:
        return QStringLiteral("SQL");
    case skAsp:
        return QStringLiteral("ASP");
    case skCss:
        return QStringLiteral("CSS");
    case skJavaScript:
        return QStringLiteral("JavaScript");
    case skJson:
        return QStringLiteral("JSON");
    case skXml:
        return QStringLiteral("XML");
    case skPython:
        return QStringLiteral("Python");
    case skMarkdown:
        return QStringLiteral("Markdown");
    case skYaml:
        return QStringLiteral("YAML");
    case skShell:
        return QStringLiteral("Shell");
    case skConfig:
        return QStringLiteral("Config");
    }
    return QStringLiteral("Text");
}

void LexerSet::removeStoredStyles(QSettings& settings)
{
    settings.beginGroup(QStringLiteral("Editor"));
    const QStringList groups = settings.childGroups();
    for (const QString& group : groups) {
        if (group.startsWith(QLatin1String("Highlighting - ")))
            settings.remove(group);
    }
    settings.endGroup();
}
