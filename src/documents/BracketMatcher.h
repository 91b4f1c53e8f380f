#pragma once
// Ctrl+B: from the character just after the caret, find the matching bracket.
// Round and curly brackets count alike ("(" may be closed by "}"). Positions
// are byte offsets into the editor's text; brackets are ASCII, so a UTF-8
// sequence never contains one and byte offsets stay valid selection ends.

#include <QByteArray>

struct BracketMatch
{
    enum Action { Nothing, MoveCaret, Select };
    Action action = Nothing;
    qsizetype anchor = 0; // fixed end of the selection
    qsizetype caret = 0;  // moving end (new caret) for Select and MoveCaret
};

BracketMatch MatchBracket(const QByteArray& text, qsizetype caret);
