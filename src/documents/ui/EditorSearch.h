#pragma once
// Searching and replacing in one editor through Scintilla's target search,
// in byte positions. Regular expressions are Scintilla's C++11 (ECMAScript)
// engine; replacements may name the match's groups as "\1".."\9".

#include "documents/TextSearch.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QsciScintilla;

struct TextMatch
{
    qsizetype start = -1;
    qsizetype end = -1;
    bool found() const { return start >= 0; }
};

class EditorSearch
{
public:
    explicit EditorSearch(QsciScintilla* editor) : m_editor(editor) {}

    // The text in the editor's own bytes (UTF-8 or one byte per character).
    QByteArray bytes(const QString& text) const;
    // Lets the editor hold text before positions are taken for putting it in:
    // an 8-bit text that is to take wider characters is held as UTF-8.
    void makeRoomFor(const QString& text);
    qsizetype length() const;
    qsizetype selectionStart() const;
    qsizetype selectionEnd() const;
    void setCaret(qsizetype position);
    void select(const TextMatch& match);
    // The position one character before or after position.
    qsizetype step(qsizetype position, int direction) const;
    // Whether the selection is exactly text (as the case option says).
    bool selectionEquals(const QString& text, bool caseSensitive) const;

    // The first match between from and to; with to < from the last one
    // (searching backward). The match lies wholly between the two.
    TextMatch find(const QString& text, const SearchOptions& options, qsizetype from, qsizetype to);
    // The whole match (0) or a group of the last regular-expression search.
    QByteArray group(int number) const;

    // Replaces every match between from and to, in one step of the undo
    // history; returns how many. The caret, the selection, the top line and
    // the markers and closed folds of the lines stay with their text.
    int replaceAll(const QString& text, const QString& replacement, const SearchOptions& options,
                   qsizetype from, qsizetype to);
    // Replaces the selection with replacement: with its groups filled in
    // when the selection is a match of text, literally otherwise (an empty
    // selection takes the replacement at the caret).
    void replaceSelection(const QString& text, const QString& replacement, const SearchOptions& options);

    // One replaced match: where it was, and where its replacement lies now.
    struct Replaced
    {
        qsizetype start;
        qsizetype end;
        qsizetype newStart;
        qsizetype newEnd = 0;
    };

private:
    // What a Replace All keeps of the view: the selection, the top line, and
    // the markers and closed folds of the lines it rewrites, by position.
    struct ViewState
    {
        qsizetype anchor = 0;
        qsizetype caret = 0;
        qsizetype top = 0; // the start of the first line shown
        qsizetype end = 0; // the end of the last match
        long firstLine = 0;
        long lastLine = 0;
        QList<std::pair<qsizetype, long>> markers;
        QList<qsizetype> folded;
    };
    ViewState keepView(qsizetype start, qsizetype end) const;
    void restoreView(const ViewState& view, const QList<Replaced>& replaced);
    int flags(const SearchOptions& options) const;

    QsciScintilla* m_editor;
    TextMatch m_last;
};
