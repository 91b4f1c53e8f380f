// The in-memory receiver of a listing: the lines it cuts from the bytes as
// they arrive, in pieces of any size, are the lines of the whole listing;
// past its bounds it keeps nothing more. Handed to a line sink instead of
// kept, they are the same lines.
#include "ftp/ListingBuffer.h"
#include "ftp/ListingParser.h"

#include <QTest>

namespace {
struct CollectedLines : ListingLineSink
{
    void addLine(QByteArrayView line) override { lines.append(line.toByteArray()); }
    QList<QByteArray> lines;
};
} // namespace

class TestListingBuffer : public QObject
{
    Q_OBJECT
private slots:
    void linesWhateverThePieces_data();
    void linesWhateverThePieces();
    void bounds_data();
    void bounds();
    void boundOnWhatTheSinkHolds();
};

void TestListingBuffer::linesWhateverThePieces_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF alone, no end on the last line") << QByteArray("a\nb");
    QTest::newRow("CR inside a name is kept") << QByteArray("bad\rname\r\nok\r\n");
    QTest::newRow("empty lines") << QByteArray("\n\r\n\nx\n");
    QTest::newRow("CR at the very end") << QByteArray("a\r");
    QTest::newRow("nothing") << QByteArray();
}

void TestListingBuffer::linesWhateverThePieces()
{
    QFETCH(QByteArray, data);
    const QList<QByteArray> whole = ListingParser::SplitLines(data);
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qMax<qsizetype>(1, data.size())}) {
        ListingBuffer buffer(100, 1000);
        CollectedLines sink;
        ListingBuffer sinking(100, 1000, &sink);
        for (qsizetype at = 0; at < data.size(); at += piece) {
            QCOMPARE(buffer.write(data.mid(at, piece)), qMin(piece, data.size() - at));
            QCOMPARE(sinking.write(data.mid(at, piece)), qMin(piece, data.size() - at));
        }
        QVERIFY(!buffer.overLimit());
        QVERIFY(!sinking.overLimit());
        QCOMPARE(buffer.takeLines(), whole);
        QVERIFY(sinking.takeLines().isEmpty());
        QCOMPARE(sink.lines, whole);
    }
}

void TestListingBuffer::bounds_data()
{
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QString>("said");
    QTest::newRow("lines") << QByteArray("line\n") << "more than 10 lines";
    QTest::newRow("bytes in one endless line") << QByteArray("xxxxxxxxxx") << "more than 64 bytes";
}

void TestListingBuffer::bounds()
{
    QFETCH(QByteArray, unit);
    QFETCH(QString, said);
    CollectedLines sink;
    for (ListingLineSink* into :
         {static_cast<ListingLineSink*>(nullptr), static_cast<ListingLineSink*>(&sink)}) {
        ListingBuffer buffer(10, 64, into);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(buffer.write(unit), unit.size()); // taken, so the transfer ends by our choice
        QVERIFY(buffer.overLimit());
        QCOMPARE(buffer.limitText(), said);
        QVERIFY(buffer.lineCount() <= 10);
    }
    QVERIFY(sink.lines.size() <= 10);
}

void TestListingBuffer::boundOnWhatTheSinkHolds()
{
    // Rows take more than their lines: what the sink made of them counts.
    struct Rows : CollectedLines
    {
        qint64 heldBytes() const override { return lines.size() * 100; }
    } sink;
    ListingBuffer buffer(1000, 1000, &sink);
    for (int i = 0; i < 100; ++i)
        buffer.write("line\n");
    QVERIFY(buffer.overLimit());
    QCOMPARE(buffer.limitText(), QStringLiteral("more than 1000 bytes"));
    QCOMPARE(sink.lines.size(), 11);
}

QTEST_MAIN(TestListingBuffer)
#include "tst_listingbuffer.moc"
