#pragma once
// A line diff of two texts for showing them side by side: the longest
// common subsequence of lines, after the common head and tail are set
// aside. A middle too large for the table (kMaxCells) counts as changed
// as a whole, so the cost stays bounded whatever the texts.

#include <QList>
#include <QStringList>

namespace LineDiff {

constexpr qint64 kMaxCells = 4'000'000;

// One row of the side-by-side view: the line of each side shown in it, -1
// where that side has none. A row is a difference unless both sides show
// equal lines.
struct Row
{
    int left = -1;
    int right = -1;
    bool same = false;
};

// Removed lines followed by added ones share rows, as a changed block.
QList<Row> align(const QStringList& left, const QStringList& right);
// Splits at LF, CRLF or CR; a final line break gives no extra empty line.
QStringList splitLines(const QString& text);

} // namespace LineDiff
