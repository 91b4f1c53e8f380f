/*
 * Keeps a table that maps syntax kinds to shared QScintilla lexers and gives them the editor's
 * font. The constructor fills the table with a factory function per kind, and lexerFor() builds a
 * lexer on the first request and returns the same one afterwards. applyProperties() stores the
 * properties and updates the lexers already built, while lexerFor() applies the stored ones to new
 * lexers, so the order of the two calls does not matter. The set owns the lexers; callers get
 * plain pointers that must not outlive it.
 */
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

namespace {
// Each instantiation is a plain function with the same signature, so one function pointer type in
// the table can stand for every lexer class.
template <class Lexer> std::unique_ptr<QsciLexer> make()
{
    return std::make_unique<Lexer>();
}

void applyTo(QsciLexer& lexer, const EditorProperties& properties)
{
    QFont base = lexer.defaultFont();
    base.setFamily(properties.FontFamily);
    base.setPointSize(properties.FontSize);
    lexer.setDefaultFont(base);
    for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
        // Style numbers the lexer does not use have an empty description. For the others the
        // lexer's own font is adjusted instead of building a new one, which keeps bold and italic.
        if (lexer.description(style).isEmpty())
            continue;
        QFont f = lexer.font(style);
        f.setFamily(properties.FontFamily);
        f.setPointSize(properties.FontSize);
        lexer.setFont(f, style);
    }
}
} // namespace

LexerSet::LexerSet()
{
    // Each lexer is made when a document first needs it: a start with an
    // untitled document needs none of them.
    m_entries.push_back({skHtml, &make<QsciLexerHTML>, {}});
    m_entries.push_back({skPhp, &make<QsciLexerHTML>, {}});
    m_entries.push_back({skJava, &make<QsciLexerJava>, {}});
    m_entries.push_back({skPerl, &make<QsciLexerPerl>, {}});
    m_entries.push_back({skCpp, &make<QsciLexerCPP>, {}});
    m_entries.push_back({skSql, &make<QsciLexerSQL>, {}});
    m_entries.push_back({skAsp, &make<QsciLexerHTML>, {}});
    m_entries.push_back({skCss, &make<QsciLexerCSS>, {}});
    m_entries.push_back({skJavaScript, &make<QsciLexerJavaScript>, {}});
    m_entries.push_back({skJson, &make<QsciLexerJSON>, {}});
    m_entries.push_back({skXml, &make<QsciLexerXML>, {}});
    m_entries.push_back({skPython, &make<QsciLexerPython>, {}});
    m_entries.push_back({skMarkdown, &make<QsciLexerMarkdown>, {}});
    m_entries.push_back({skYaml, &make<QsciLexerYAML>, {}});
    m_entries.push_back({skShell, &make<QsciLexerBash>, {}});
    m_entries.push_back({skConfig, &make<QsciLexerProperties>, {}});
}

// Defaulted here, not in the header, because destroying the unique_ptr entries needs the complete
// QsciLexer type.
LexerSet::~LexerSet() = default;

void LexerSet::applyProperties(const EditorProperties& properties)
{
    // Lexers made later take them as they are made.
    m_properties = properties;
    for (const Entry& e : m_entries) {
        if (e.lexer)
            applyTo(*e.lexer, properties);
    }
}

QsciLexer* LexerSet::lexerFor(SyntaxKind kind, bool highlighting) const
{
    if (!highlighting)
        return nullptr;
    for (const Entry& e : m_entries) {
        if (e.kind != kind)
            continue;
        if (!e.lexer) {
            // The lexer member is mutable, so this const method can fill it in. Before the first
            // applyProperties() call there is no font to apply and the lexer keeps its own.
            e.lexer = e.make();
            if (m_properties)
                applyTo(*e.lexer, *m_properties);
        }
        return e.lexer.get();
    }
    // Reached for kinds without an entry, such as skText.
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
    // Keys are relative to the open group: Editor/Highlighting - HTML goes with all beneath it,
    // while other subgroups of Editor stay. The list was taken beforehand, so removing does not
    // disturb the loop.
    for (const QString& group : groups) {
        if (group.startsWith(QLatin1String("Highlighting - ")))
            settings.remove(group);
    }
    settings.endGroup();
}
