#pragma once
// The rules of a search that do not need the editor: the options a search
// runs with, where the first search after Find starts, the history of
// searched texts, the replacement text with its "\1"-style group references,
// and the program's messages. Positions are byte positions in the text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

struct SearchOptions
{
    bool CaseSensitive = false;
    bool WholeWords = false;
    bool RegularExpression = false;
    bool Backward = false;
    bool SelectedScope = false; // only inside the range read by Find
    bool EntireScope = false;   // origin: the whole scope, not the cursor
};

namespace TextSearch {

// Where the first search after Find starts: the text's start (forward) or
// end (backward) in global scope; in "Selected text" scope the range's start
// from the cursor, else the range end the direction begins at.
qsizetype firstSearchStart(const SearchOptions& options, qsizetype rangeStart, qsizetype rangeEnd,
                           qsizetype textLength);

// Puts text first in history when it is not there yet (an empty text too,
// when allowEmpty); returns whether it was added.
bool addToHistory(QStringList& history, const QString& text, bool allowEmpty = false);

// The replacement for one match: "\0".."\9" stand for the match and its
// groups (empty when a group did not take part), "\\" for a backslash, "\n",
// "\r" and "\t" for their characters; any other backslash stays as it is.
QByteArray expandReplacement(const QByteArray& replacement, const std::function<QByteArray(int)>& group);

// Whether every byte is ASCII: there the editor's case folding is ASCII's, so
// a plain search may run on the bytes without asking the editor each time.
bool isAscii(QByteArrayView bytes);
// The first plain match of needle in text at or after from, or -1; letters
// are folded as ASCII unless caseSensitive. Meant for ASCII text and needle.
qsizetype findAscii(QByteArrayView text, qsizetype from, QByteArrayView needle, bool caseSensitive);

// "Search string 'text' not found"
QString notFoundMessage(const QString& text);
// After Replace All: how many replacements were made.
QString replacedMessage(int count, const QString& text);

} // namespace TextSearch
