/*
 * Scans away from the bracket at the given position, forwards from an opening one and backwards
 * from a closing one, with a counter that skips nested pairs. A position outside the text, or on
 * another character, gives Nothing.
 */
#include "documents/BracketMatcher.h"

namespace {
bool isOpening(char c)
{
    return c == '(' || c == '{';
}
bool isClosing(char c)
{
    return c == ')' || c == '}';
}
} // namespace

BracketMatch MatchBracket(const QByteArray& text, qsizetype caret)
{
    BracketMatch result;
    if (caret < 0 || caret >= text.size())
        return result;
    const char c = text[caret];
    int depth = 0;
    if (isOpening(c)) {
        for (qsizetype i = caret + 1; i < text.size(); ++i) {
            if (isOpening(text[i])) {
                ++depth;
            } else if (isClosing(text[i])) {
                if (depth == 0) {
                    result.action = BracketMatch::Select;
                    result.anchor = caret;
                    // In "(a(b))" from 0 the inner pair takes depth to 1 and back, so the bracket
                    // at 5 matches and the caret becomes 6.
                    result.caret = i + 1;
                    return result;
                }
                --depth;
            }
        }
        return result;
    }
    if (!isClosing(c))
        return result;
    // The caret moves past the closing bracket whether or not a match is found.
    result.action = BracketMatch::MoveCaret;
    result.anchor = caret + 1;
    result.caret = caret + 1;
    for (qsizetype i = caret - 1; i >= 0; --i) {
        if (isClosing(text[i])) {
            ++depth;
        } else if (isOpening(text[i])) {
            if (depth == 0) {
                result.action = BracketMatch::Select;
                // From the ")" of "(a)" the anchor is 3 and the caret 0, which selects both
                // brackets.
                result.caret = i;
                return result;
            }
            --depth;
        }
    }
    return result;
}
