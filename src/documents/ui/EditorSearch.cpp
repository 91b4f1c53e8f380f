/*
 * Searches and replaces in a Scintilla editor by sending it messages; all positions are byte
 * offsets into the document, not character counts. find() records its match in m_last, and group()
 * reads from that match, so it has to be called before the next search. replaceAll() gathers every
 * match into one buffer and writes it in a single change, with keepView() run before and
 * restoreView() after. The list of replaced ranges links these steps, since it translates old
 * positions into new ones.
 */
#include "documents/ui/EditorSearch.h"

#include "documents/DocumentText.h"
#include "documents/ui/DocumentEditor.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace {
using Sci = QsciScintillaBase;

unsigned long u(qsizetype v)
{
    return static_cast<unsigned long>(v);
}
} // namespace

// Encodes text as the document stores it, so sizes agree with positions: "é" takes two bytes in
// UTF-8 and one in Latin-1.
QByteArray EditorSearch::bytes(const QString& text) const
{
    return m_editor->isUtf8() ? text.toUtf8() : text.toLatin1();
}

// Does nothing for an editor that is not a DocumentEditor.
void EditorSearch::makeRoomFor(const QString& text)
{
    if (auto* editor = qobject_cast<DocumentEditor*>(m_editor))
        editor->makeRoomFor(text);
}

qsizetype EditorSearch::length() const
{
    return m_editor->SendScintilla(Sci::SCI_GETLENGTH);
}

qsizetype EditorSearch::selectionStart() const
{
    return m_editor->SendScintilla(Sci::SCI_GETSELECTIONSTART);
}

qsizetype EditorSearch::selectionEnd() const
{
    return m_editor->SendScintilla(Sci::SCI_GETSELECTIONEND);
}

void EditorSearch::setCaret(qsizetype position)
{
    m_editor->SendScintilla(Sci::SCI_GOTOPOS, u(position));
}

// The anchor goes to the start of the match and the caret to its end.
void EditorSearch::select(const TextMatch& match)
{
    m_editor->SendScintilla(Sci::SCI_SETSEL, u(match.start), static_cast<long>(match.end));
}

// Moves by a whole character, so a position never lands inside a multi-byte one. At either end of
// the text the position comes back unchanged, which replaceAll() uses to stop.
qsizetype EditorSearch::step(qsizetype position, int direction) const
{
    return m_editor->SendScintilla(direction < 0 ? Sci::SCI_POSITIONBEFORE : Sci::SCI_POSITIONAFTER,
                                   u(position));
}

// An empty selection is never equal, not even to an empty text.
bool EditorSearch::selectionEquals(const QString& text, bool caseSensitive) const
{
    if (selectionStart() == selectionEnd())
        return false;
    return m_editor->selectedText().compare(text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) ==
           0;
}

// Backward has no flag here: Scintilla searches backward when the range given to find() has its
// start after its end.
int EditorSearch::flags(const SearchOptions& options) const
{
    int f = 0;
    if (options.CaseSensitive)
        f |= Sci::SCFIND_MATCHCASE;
    if (options.WholeWords)
        f |= Sci::SCFIND_WHOLEWORD;
    if (options.RegularExpression)
        f |= Sci::SCFIND_REGEXP | Sci::SCFIND_CXX11REGEX;
    return f;
}

TextMatch EditorSearch::find(const QString& text, const SearchOptions& options, qsizetype from, qsizetype to)
{
    const QByteArray needle = bytes(text);
    // Cleared first, so after a failed search group() returns nothing instead of parts of an older
    // match.
    m_last = {};
    // An 8-bit text holds no character beyond the 8-bit range; its "?"
    // stand-in must not be found instead.
    if (needle.isEmpty() || (!m_editor->isUtf8() && DocumentText::needsMoreThanEightBits(text)))
        return {};
    m_editor->SendScintilla(Sci::SCI_SETSEARCHFLAGS, u(flags(options)));
    m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, u(from), static_cast<long>(to));
    const long at = m_editor->SendScintilla(Sci::SCI_SEARCHINTARGET, u(needle.size()), needle.constData());
    // Negative covers both no match and a regular expression that Scintilla rejects.
    if (at < 0)
        return {};
    // A successful search moves the target onto the match. Its end must be read back, since a
    // regular expression can match more or fewer bytes than the pattern has.
    m_last.start = m_editor->SendScintilla(Sci::SCI_GETTARGETSTART);
    m_last.end = m_editor->SendScintilla(Sci::SCI_GETTARGETEND);
    return m_last;
}

QByteArray EditorSearch::group(int number) const
{
    if (!m_last.found())
        return {};
    // The whole match is copied straight from the document's buffer, so the text must not have
    // changed since the search.
    if (number == 0) {
        const long n = m_last.end - m_last.start;
        const char* p =
            static_cast<const char*>(m_editor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
        return p ? QByteArray(p + m_last.start, n) : QByteArray();
    }
    // Asked twice: with a null buffer for the length, then for the bytes, which Scintilla ends
    // with a zero. For "abc" the size is 3, the buffer 4, and the zero is cut off again.
    const long size = m_editor->SendScintilla(Sci::SCI_GETTAG, u(number), static_cast<char*>(nullptr));
    if (size <= 0)
        return {};
    QByteArray value(size + 1, '\0');
    m_editor->SendScintilla(Sci::SCI_GETTAG, u(number), value.data());
    value.truncate(size);
    return value;
}

int EditorSearch::replaceAll(const QString& text, const QString& replacement, const SearchOptions& options,
                             qsizetype from, qsizetype to)
{
    SearchOptions forward = options;
    forward.Backward = false;
    const QByteArray literal = bytes(replacement);
    const QByteArray needle = bytes(text);
    // The pointer holds only while the document is unchanged. Searching does not change it, and
    // all reading through it is done before the replacement is written.
    const char* buffer =
        static_cast<const char*>(m_editor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    // The view starts at the beginning of the document, not at from, so offsets found in it are
    // document positions.
    const QByteArrayView range(buffer, to);
    // A plain search in ASCII text and for an ASCII needle follows the
    // editor's rules when run on the bytes here (its case folding is ASCII's
    // there), which saves one editor search per match; only whole words
    // still ask the editor, at the candidate alone. Anything else, and every
    // regular expression, is searched by the editor match by match.
    const bool onBytes = !options.RegularExpression && !needle.isEmpty() &&
                         (m_editor->isUtf8() || !DocumentText::needsMoreThanEightBits(text)) &&
                         TextSearch::isAscii(needle) && TextSearch::isAscii(range.sliced(from));

    // The matches are collected first and the range from the first to the
    // end of the last replaced at once: one change, one undo step, and no
    // per-replacement notifications on a long text.
    QByteArray out;
    out.reserve(to - from);
    QList<Replaced> replaced;
    qsizetype copied = from;
    // Adds the untouched text since the last match, then the new value. Replacing "." by "--" in
    // "a.b.c": the first match 1–2 adds "--" and becomes 1–3; the second, 3–4, adds "b--" and
    // becomes 4–6. The buffer "--b--" then replaces bytes 1 to 4, giving "a--b--c". Matches must
    // come in ascending order.
    const auto take = [&](const TextMatch& m, const QByteArray& value) {
        if (replaced.isEmpty())
            copied = m.start;
        out.append(buffer + copied, m.start - copied);
        replaced.append(
            {m.start, m.end, replaced.isEmpty() ? m.start : replaced.last().newEnd + (m.start - copied)});
        out += value;
        replaced.last().newEnd = replaced.last().newStart + value.size();
        copied = m.end;
    };
    if (onBytes) {
        for (qsizetype at = TextSearch::findAscii(range, from, needle, options.CaseSensitive); at >= 0;
             at = TextSearch::findAscii(range, at, needle, options.CaseSensitive)) {
            const TextMatch m{at, at + needle.size()};
            if (options.WholeWords && find(text, forward, m.start, m.end).start != m.start) {
                // A rejected candidate moves on by one byte only, so one that overlaps it is still
                // tried.
                ++at;
                continue;
            }
            take(m, literal);
            // Going on after the match keeps matches apart: "aa" in "aaa" is replaced once.
            at = m.end;
        }
    } else {
        qsizetype pos = from;
        // Equality is allowed so that an empty match at the very end of the range, as "$" can
        // give, is tried.
        while (pos <= to) {
            const TextMatch m = find(text, forward, pos, to);
            if (!m.found())
                break;
            // The groups are expanded at once, because the next find() overwrites the match they
            // come from.
            take(m, options.RegularExpression
                        ? TextSearch::expandReplacement(literal, [this](int n) { return group(n); })
                        : literal);
            // An empty match moves on by one character so the loop ends.
            pos = m.end > m.start ? m.end : step(m.end, +1);
            if (m.end == m.start && pos == m.end)
                break;
        }
    }
    if (replaced.isEmpty())
        return 0;
    const qsizetype first = replaced.first().start;
    // Must come before the change, since it reads lines, markers and folds at their old positions.
    const ViewState view = keepView(first, copied);
    m_editor->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, u(first), static_cast<long>(copied));
    m_editor->SendScintilla(Sci::SCI_REPLACETARGET, u(out.size()), out.constData());
    m_editor->SendScintilla(Sci::SCI_ENDUNDOACTION);
    restoreView(view, replaced);
    return int(replaced.size());
}

namespace {
// Where a position before the replacement is after it: moved by what the
// replacements before it added or took away; one inside a match goes to the
// start of its replacement.
qsizetype mapPosition(qsizetype position, const QList<EditorSearch::Replaced>& replaced)
{
    // Finds the last match that starts at or before the position. In "a.b.c" with "." made "--",
    // position 4 lies after the match 3–4 and maps to 6, position 3 maps to that replacement's
    // start, 4, and position 0 stays.
    const auto after =
        std::upper_bound(replaced.begin(), replaced.end(), position,
                         [](qsizetype p, const EditorSearch::Replaced& r) { return p < r.start; });
    if (after == replaced.begin())
        return position;
    const EditorSearch::Replaced& r = *(after - 1);
    return position < r.end ? r.newStart : r.newEnd + (position - r.end);
}
} // namespace

// Markers, folds and the top line are kept as positions, not line numbers, because replacements
// can add or remove line breaks.
EditorSearch::ViewState EditorSearch::keepView(qsizetype start, qsizetype end) const
{
    // Replacing the whole range at once would gather the markers of its
    // lines on its first line and open its folds; they are put back after.
    ViewState v;
    v.anchor = m_editor->SendScintilla(Sci::SCI_GETANCHOR);
    v.caret = m_editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long top = m_editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    v.top = m_editor->SendScintilla(Sci::SCI_POSITIONFROMLINE,
                                    u(m_editor->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, u(top))));
    v.end = end;
    v.firstLine = m_editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, u(start));
    v.lastLine = m_editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, u(end));
    const long allMarkers = -1;
    for (long line = m_editor->SendScintilla(Sci::SCI_MARKERNEXT, u(v.firstLine), allMarkers);
         line >= 0 && line <= v.lastLine;
         line = m_editor->SendScintilla(Sci::SCI_MARKERNEXT, u(line + 1), allMarkers)) {
        v.markers.append({m_editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, u(line)),
                          m_editor->SendScintilla(Sci::SCI_MARKERGET, u(line))});
    }
    for (long line = m_editor->SendScintilla(Sci::SCI_CONTRACTEDFOLDNEXT, u(v.firstLine));
         line >= 0 && line <= v.lastLine;
         line = m_editor->SendScintilla(Sci::SCI_CONTRACTEDFOLDNEXT, u(line + 1)))
        v.folded.append(m_editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, u(line)));
    return v;
}

void EditorSearch::restoreView(const ViewState& v, const QList<Replaced>& replaced)
{
    const auto lineAt = [&](qsizetype oldPosition) {
        return m_editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, u(mapPosition(oldPosition, replaced)));
    };
    // The first line keeps its number, as nothing before it changes; the last one has to be looked
    // up again.
    const long lastLine = lineAt(v.end);
    if (!v.markers.isEmpty()) {
        for (long line = m_editor->SendScintilla(Sci::SCI_MARKERNEXT, u(v.firstLine), -1L);
             line >= 0 && line <= lastLine;
             line = m_editor->SendScintilla(Sci::SCI_MARKERNEXT, u(line + 1), -1L))
            m_editor->SendScintilla(Sci::SCI_MARKERDELETE, u(line), -1L);
        // The mask is added to what the line has, so when a replacement joins two lines the
        // markers of both end up on the joined one.
        for (const auto& [position, mask] : v.markers)
            m_editor->SendScintilla(Sci::SCI_MARKERADDSET, u(lineAt(position)), mask);
    }
    if (!v.folded.isEmpty()) {
        // The fold levels of the new lines exist only once they are styled.
        m_editor->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        for (qsizetype position : v.folded)
            m_editor->SendScintilla(Sci::SCI_FOLDLINE, u(lineAt(position)),
                                    long(Sci::SC_FOLDACTION_CONTRACT));
    }
    // Neither call scrolls: the view stays where the user had it.
    m_editor->SendScintilla(Sci::SCI_SETANCHOR, u(mapPosition(v.anchor, replaced)));
    m_editor->SendScintilla(Sci::SCI_SETCURRENTPOS, u(mapPosition(v.caret, replaced)));
    // Comes after the folds are closed, since the row of a line in the view depends on what is
    // folded above it.
    m_editor->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE,
                            u(m_editor->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, u(lineAt(v.top)))));
}

void EditorSearch::replaceSelection(const QString& text, const QString& replacement,
                                    const SearchOptions& options)
{
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    QByteArray value = bytes(replacement);
    if (options.RegularExpression && end > start) {
        SearchOptions forward = options;
        forward.Backward = false;
        // Searching again inside the selection fills m_last for group(). Only a match that covers
        // the selection exactly has its groups expanded; otherwise the replacement goes in as
        // written.
        const TextMatch m = find(text, forward, start, end);
        if (m.start == start && m.end == end)
            value = TextSearch::expandReplacement(value, [this](int n) { return group(n); });
    }
    m_editor->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    // With an empty selection the target is empty too, and the text is inserted at the caret.
    m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, u(start), static_cast<long>(end));
    m_editor->SendScintilla(Sci::SCI_REPLACETARGET, u(value.size()), value.constData());
    m_editor->SendScintilla(Sci::SCI_ENDUNDOACTION);
    // The caret goes behind the new text, so a forward search from there does not find it again.
    setCaret(start + value.size());
}
