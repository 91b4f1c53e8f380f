#pragma once
// The highlighting lexers every editor shares, one per syntax kind; plain
// text has none. PHP and ASP use the HTML lexer (it highlights embedded
// scripts) but keep styles of their own. The styles are the lexers' own
// with the editor properties' font: nothing of them is the user's, so
// nothing of them is stored (written out they were thousands of lines of
// the settings file).

#include "documents/EditorProperties.h"
#include "documents/SyntaxChooser.h"

#include <QString>
#include <memory>
#include <optional>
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

    // The properties' font family and size for every style of every lexer
    // (bold and italic styles keep their weight and slant); a lexer made
    // later takes them when it is made.
    void applyProperties(const EditorProperties& properties);

    // Removes the styles earlier versions wrote out at every exit, group
    // "Editor", one subgroup "Highlighting - <language>" per lexer.
    static void removeStoredStyles(QSettings& settings);

private:
    struct Entry
    {
        SyntaxKind kind;
        std::unique_ptr<QsciLexer> (*make)();
        mutable std::unique_ptr<QsciLexer> lexer; // made at the first lexerFor()
    };
    std::vector<Entry> m_entries;
    std::optional<EditorProperties> m_properties;
};
