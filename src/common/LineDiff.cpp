/*
 * Pairs the lines of two texts for a side-by-side view. align sets aside the equal lines at both
 * ends, has middleScript describe the rest as Same, Removed and Added steps, and replays the
 * joined steps with one line counter per side to number the rows. Each step uses up a line of one
 * side or of both, so the counters stay in range only while the steps cover both lists exactly.
 */
#include "common/LineDiff.h"

#include <QRegularExpression>
#include <vector>

namespace LineDiff {

namespace {
enum class Op { Same, Removed, Added };

// Edit script of the middle parts by an LCS table, or everything replaced
// when the table would be too large.
QList<Op> middleScript(const QStringList& a, int a0, int a1, const QStringList& b, int b0, int b1)
{
    const int n = a1 - a0, m = b1 - b0;
    QList<Op> ops;
    // Multiplied in 64 bits, as two int counts can overflow: 100,000 by 100,000 lines would be
    // 10,000,000,000 cells.
    if (qint64(n) * qint64(m) > kMaxCells) {
        for (int i = 0; i < n; ++i)
            ops << Op::Removed;
        for (int j = 0; j < m; ++j)
            ops << Op::Added;
        return ops;
    }
    // lcs[i][j]: common lines of a[a0+i..] and b[b0+j..]; at most
    // min(n, m) <= 2000 with the cell bound, so 16 bits suffice.
    const int w = m + 1;
    // The extra last row and column stay 0 for a side that has run out, so the loops below may
    // read i + 1 and j + 1 without a bounds test.
    std::vector<quint16> lcs(size_t(n + 1) * size_t(w), 0);
    for (int i = n - 1; i >= 0; --i)
        for (int j = m - 1; j >= 0; --j)
            lcs[size_t(i) * w + j] = a.at(a0 + i) == b.at(b0 + j)
                                         ? quint16(lcs[size_t(i + 1) * w + j + 1] + 1)
                                         : qMax(lcs[size_t(i + 1) * w + j], lcs[size_t(i) * w + j + 1]);
    int i = 0, j = 0;
    while (i < n && j < m) {
        if (a.at(a0 + i) == b.at(b0 + j)) {
            ops << Op::Same;
            // On a tie the removal goes first: left A, B against right B, A gives Removed A, Same
            // B, Added A.
            ++i, ++j;
        } else if (lcs[size_t(i + 1) * w + j] >= lcs[size_t(i) * w + j + 1]) {
            ops << Op::Removed;
            ++i;
        } else {
            ops << Op::Added;
            ++j;
        }
    }
    for (; i < n; ++i)
        ops << Op::Removed;
    for (; j < m; ++j)
        ops << Op::Added;
    return ops;
}
} // namespace

QList<Row> align(const QStringList& left, const QStringList& right)
{
    int head = 0;
    while (head < left.size() && head < right.size() && left.at(head) == right.at(head))
        ++head;
    int tail = 0;
    // Leaving out head keeps a line from counting at both ends: for A, A against A the tail stays
    // 0 and one A is removed.
    while (tail < left.size() - head && tail < right.size() - head &&
           left.at(left.size() - 1 - tail) == right.at(right.size() - 1 - tail))
        ++tail;

    QList<Op> ops(head, Op::Same);
    ops += middleScript(left, head, int(left.size()) - tail, right, head, int(right.size()) - tail);
    ops += QList<Op>(tail, Op::Same);

    QList<Row> rows;
    int i = 0, j = 0;
    for (qsizetype k = 0; k < ops.size();) {
        if (ops.at(k) == Op::Same) {
            rows.append({i++, j++, true});
            ++k;
            continue;
        }
        // A block of changes: its removals and additions side by side.
        QList<int> removed, added;
        for (; k < ops.size() && ops.at(k) != Op::Same; ++k) {
            if (ops.at(k) == Op::Removed)
                removed << i++;
            else
                added << j++;
        }
        // The shorter side is filled up with -1: removals 4 and 5 with addition 4 give the rows
        // (4, 4) and (5, -1).
        for (qsizetype r = 0; r < qMax(removed.size(), added.size()); ++r)
            rows.append(
                {r < removed.size() ? removed.at(r) : -1, r < added.size() ? added.at(r) : -1, false});
    }
    return rows;
}

QStringList splitLines(const QString& text)
{
    // CRLF must come first, or its CR would match alone and leave an extra empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace LineDiff
