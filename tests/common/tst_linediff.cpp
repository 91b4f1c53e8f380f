// The line diff behind the side-by-side compare view: which rows pair which
// lines, and which rows are marked as different.

#include "common/LineDiff.h"

#include <QTest>

namespace {
// Rows as text: "=a" same, "a|b" changed pair, "a|" removed, "|b" added.
QStringList render(const QStringList& left, const QStringList& right)
{
    // Turns each aligned row into one short string, so a whole alignment can be compared with a
    // plain list in the test table.
    QStringList out;
    for (const LineDiff::Row& r : LineDiff::align(left, right)) {
        const QString l = r.left >= 0 ? left.at(r.left) : QString();
        const QString rt = r.right >= 0 ? right.at(r.right) : QString();
        out << (r.same ? u'=' + l : l + u'|' + rt);
    }
    return out;
}
} // namespace

class TestLineDiff : public QObject
{
    Q_OBJECT

private slots:
    void align_data();
    void align();
    void splitLines();
    void largeMiddleStaysBounded();
};

void TestLineDiff::align_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("equal") << "a\nb"
                           << "a\nb" << QStringList{"=a", "=b"};
    // Equal lines before and after enclose one differing line on each side, and the two share a
    // row instead of giving "b|" and "|B".
    QTest::newRow("one line changed") << "a\nb\nc"
                                      << "a\nB\nc" << QStringList{"=a", "b|B", "=c"};
    QTest::newRow("line added") << "a\nc"
                                << "a\nb\nc" << QStringList{"=a", "|b", "=c"};
    QTest::newRow("line removed") << "a\nb\nc"
                                  << "a\nc" << QStringList{"=a", "b|", "=c"};
    // Three lines face one: the first two pair up as "x|q", and the left-over "y" and "z" get rows
    // of their own.
    QTest::newRow("block replaced by fewer lines") << "h\nx\ny\nz\nt"
                                                   << "h\nq\nt" << QStringList{"=h", "x|q", "y|", "z|", "=t"};
    // Keeping "b" and "c" matched saves two lines, keeping "a" only one, so "a" shows as removed
    // at the top and added at the bottom.
    QTest::newRow("moved line matches once") << "a\nb\nc"
                                             << "b\nc\na" << QStringList{"a|", "=b", "=c", "|a"};
    // An empty text has no lines at all, as splitLines() checks below, so the right line counts as
    // added.
    QTest::newRow("left empty") << ""
                                << "a" << QStringList{"|a"};
}

void TestLineDiff::align()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QStringList, rows);
    QCOMPARE(render(LineDiff::splitLines(left), LineDiff::splitLines(right)), rows);
}

void TestLineDiff::splitLines()
{
    // "\r\n" is one break and not two, a lone "\r" is a break as well, and the final "\n" ends "c"
    // without opening an empty line.
    QCOMPARE(LineDiff::splitLines(QStringLiteral("a\r\nb\rc\n")), (QStringList{"a", "b", "c"}));
    // The first break ends "a", the second ends an empty line, which has to be kept.
    QCOMPARE(LineDiff::splitLines(QStringLiteral("a\n\n")), (QStringList{"a", ""}));
    QVERIFY(LineDiff::splitLines(QString()).isEmpty());
}

void TestLineDiff::largeMiddleStaysBounded()
{
    // Beyond the table's bound the middle counts as changed as a whole,
    // and the common head and tail still match.
    QStringList left{QStringLiteral("head")}, right{QStringLiteral("head")};
    // No "l" line equals an "r" line, so nothing between head and tail can match.
    for (int i = 0; i < 3000; ++i) {
        left << QStringLiteral("l%1").arg(i);
        right << QStringLiteral("r%1").arg(i);
    }
    left << QStringLiteral("tail");
    right << QStringLiteral("tail");
    const QList<LineDiff::Row> rows = LineDiff::align(left, right);
    // Head, 3000 changed pairs and tail make 3002 rows; unpaired, the middle alone would take
    // 6000.
    QCOMPARE(rows.size(), 3002);
    QVERIFY(rows.first().same && rows.last().same);
    // Index 0 is the head on both sides, so row 1 must pair "l0" with "r0".
    QCOMPARE(rows.at(1).left, 1);
    QCOMPARE(rows.at(1).right, 1);
    QVERIFY(!rows.at(1).same);
}

QTEST_MAIN(TestLineDiff)
#include "tst_linediff.moc"
