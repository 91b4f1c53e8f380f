#pragma once
// The blank-separated tokens of one listing line, read only as far as they
// are asked for: a token runs up to the next blank or the end of the line,
// and the run of blanks after it is skipped. Past the last token (or past
// the first kMaxTokens) a token is empty.

#include <QByteArrayView>

class ListingTokens
{
public:
    static constexpr int kMaxTokens = 24;

    explicit ListingTokens(QByteArrayView line) : m_line(line) { m_pos = skipBlanks(0); }

    QByteArrayView at(int i)
    {
        if (i < 0 || i >= kMaxTokens)
            return {};
        while (m_count <= i && m_pos < m_line.size()) {
            const qsizetype start = m_pos;
            while (m_pos < m_line.size() && m_line.at(m_pos) != ' ')
                ++m_pos;
            m_start[m_count] = start;
            m_end[m_count] = m_pos;
            ++m_count;
            m_pos = skipBlanks(m_pos);
        }
        if (i >= m_count)
            return {};
        return m_line.sliced(m_start[i], m_end[i] - m_start[i]);
    }

    // Everything from the first non-blank after token i, as it is; the whole
    // line for i = -1.
    QByteArrayView restAfter(int i)
    {
        if (i < 0)
            return m_line.sliced(skipBlanks(0));
        if (at(i).isEmpty())
            return {};
        return m_line.sliced(skipBlanks(m_end[i]));
    }

    // Tokens first to last with the blanks between them, as listed.
    QByteArrayView span(int first, int last)
    {
        if (at(last).isEmpty() || at(first).isEmpty())
            return {};
        return m_line.sliced(m_start[first], m_end[last] - m_start[first]);
    }

    QByteArrayView line() const { return m_line; }

private:
    qsizetype skipBlanks(qsizetype p) const
    {
        while (p < m_line.size() && m_line.at(p) == ' ')
            ++p;
        return p;
    }

    QByteArrayView m_line;
    qsizetype m_pos = 0;
    int m_count = 0;
    // Written as the tokens are read, never read beyond m_count.
    qsizetype m_start[kMaxTokens];
    qsizetype m_end[kMaxTokens];
};
