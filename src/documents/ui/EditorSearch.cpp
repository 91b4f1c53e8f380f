#include "documents/ui/EditorSearch.h"

#include "documents/DocumentText.h"
#include "documents/ui/DocumentEditor.h"

#include <Qsci/qsciscintilla.h>

namespace {
using Sci = QsciScintillaBase;

unsigned long u(qsizetype v)
{
    return static_cast<unsigned long>(v);
}
} // namespace

QByteArray EditorSearch::bytes(const QString& text) const
{
    return m_editor->isUtf8() ? text.toUtf8() : text.toLatin1();
}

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

void EditorSearch::select(const TextMatch& match)
{
    m_editor->SendScintilla(Sci::SCI_SETSEL, u(match.start), static_cast<long>(match.end));
}

qsizetype EditorSearch::step(qsizetype position, int direction) const
{
    return m_editor->SendScintilla(direction < 0 ? Sci::SCI_POSITIONBEFORE : Sci::SCI_POSITIONAFTER,
                                   u(position));
}

bool EditorSearch::selectionEquals(const QString& text, bool caseSensitive) const
{
    if (selectionStart() == selectionEnd())
        return false;
    return m_editor->selectedText().compare(text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) ==
           0;
}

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
    m_last = {};
    // An 8-bit text holds no character beyond the 8-bit range; its "?"
    // stand-in must not be found instead.
    if (needle.isEmpty() || (!m_editor->isUtf8() && DocumentText::needsMoreThanEightBits(text)))
        return {};
    m_editor->SendScintilla(Sci::SCI_SETSEARCHFLAGS, u(flags(options)));
    m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, u(from), static_cast<long>(to));
    const long at = m_editor->SendScintilla(Sci::SCI_SEARCHINTARGET, u(needle.size()), needle.constData());
    if (at < 0)
        return {};
    m_last.start = m_editor->SendScintilla(Sci::SCI_GETTARGETSTART);
    m_last.end = m_editor->SendScintilla(Sci::SCI_GETTARGETEND);
    return m_last;
}

QByteArray EditorSearch::group(int number) const
{
    if (!m_last.found())
        return {};
    if (number == 0) {
        const long n = m_last.end - m_last.start;
        const char* p =
            static_cast<const char*>(m_editor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
        return p ? QByteArray(p + m_last.start, n) : QByteArray();
    }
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
    // The matches are collected first and the range from the first to the
    // end of the last replaced at once: one change, one undo step, and no
    // per-replacement notifications on a long text.
    QByteArray out;
    qsizetype first = -1;
    qsizetype copied = from;
    qsizetype pos = from;
    int count = 0;
    const char* buffer =
        static_cast<const char*>(m_editor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    while (pos <= to) {
        const TextMatch m = find(text, forward, pos, to);
        if (!m.found())
            break;
        if (first < 0) {
            first = m.start;
            copied = m.start;
        }
        out.append(buffer + copied, m.start - copied);
        out += options.RegularExpression
                   ? TextSearch::expandReplacement(literal, [this](int n) { return group(n); })
                   : literal;
        copied = m.end;
        ++count;
        // An empty match moves on by one character so the loop ends.
        pos = m.end > m.start ? m.end : step(m.end, +1);
        if (m.end == m.start && pos == m.end)
            break;
    }
    if (count == 0)
        return 0;
    m_editor->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, u(first), static_cast<long>(copied));
    m_editor->SendScintilla(Sci::SCI_REPLACETARGET, u(out.size()), out.constData());
    m_editor->SendScintilla(Sci::SCI_ENDUNDOACTION);
    const qsizetype newEnd = first + out.size();
    if (options.SelectedScope)
        select({from, to + (newEnd - copied)});
    else
        setCaret(newEnd);
    return count;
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
        const TextMatch m = find(text, forward, start, end);
        if (m.start == start && m.end == end)
            value = TextSearch::expandReplacement(value, [this](int n) { return group(n); });
    }
    m_editor->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, u(start), static_cast<long>(end));
    m_editor->SendScintilla(Sci::SCI_REPLACETARGET, u(value.size()), value.constData());
    m_editor->SendScintilla(Sci::SCI_ENDUNDOACTION);
    setCaret(start + value.size());
}
