#pragma once
// The highlighting lexers every editor shares, one per syntax kind; plain
// text has none. PHP and ASP use the HTML lexer (it highlights embedded
// scripts) but keep styles of their own. Styles persist in the settings group
// "Editor", one subgroup "Highlighting - <language>" per lexer.

#include "documents/EditorProperties.h"
#include "documents/SyntaxChooser.h"

#include <QString>
#include <memory>
#include <vector>

class QSettings;
class QsciLexer;

class LexerSet
{
public:
    LexerSet();
    ~LexerSet();

    // The lexer for a kind (null for plain text, and for every kind while
    // highlighting is off).
    QsciLexer* lexerFor(SyntaxKind kind, bool highlighting = true) const;
    // The language name used in the settings keys ("HTML", "PHP", "Perl", ...).
    static QString languageName(SyntaxKind kind);
    static QString settingsPrefix(SyntaxKind kind);

    // The properties' font family and size for every style of every lexer
    // (bold and italic styles keep their weight and slant).
    void applyProperties(const EditorProperties& properties);

    // A lexer without stored values keeps its built-in styles.
    void loadSettings(QSettings& settings);
    bool saveSettings(QSettings& settings) const;

private:
    struct Entry
    {
        SyntaxKind kind;
        std::unique_ptr<QsciLexer> lexer;
    };
    std::vector<Entry> m_entries;
};
