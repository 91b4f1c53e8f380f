// The rule for continuing a partial download, on the cases the queue tests
// against a real server do not reach: a server without SIZE, sizes that
// are equal, times that are equal, an empty partial file.

#include "transfers/PartialDownloadCheck.h"

#include <QTest>

using Check = PartialDownloadCheck;
// The data table stores its values by meta type, so both enums are declared for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(Check::Origin)
Q_DECLARE_METATYPE(Check::Verdict)

class TestPartialDownloadCheck : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with decide() by name and runs decide() once for each row.
    void decide_data();
    void decide();
};

void TestPartialDownloadCheck::decide_data()
{
    // Column names and types must match the QFETCH lines in decide(), and each row gives its
    // values in this order.
    QTest::addColumn<Check::Origin>("origin");
    QTest::addColumn<qint64>("partialSize");
    QTest::addColumn<qint64>("serverSize");
    QTest::addColumn<int>("serverTimeSecs"); // relative to the partial file's time; 999: not told
    QTest::addColumn<Check::Verdict>("verdict");
    QTest::addColumn<QString>("logText");
    const auto fresh = Check::Origin::NewDownload;
    const auto resume = Check::Origin::Resume;
    // A size of -1 stands for one the server did not tell. The time alone would allow continuing,
    // so the missing size decides.
    QTest::newRow("SIZE refused") << fresh << qint64(100) << qint64(-1) << -60 << Check::Verdict::SizeUnknown
                                  << QStringLiteral("The server does not tell the size of f.bin");
    // With even less known than in the row above, the Resume origin turns the verdict into
    // Continue.
    QTest::newRow("Resume, SIZE and MDTM refused")
        << resume << qint64(100) << qint64(-1) << 999 << Check::Verdict::Continue
        << QStringLiteral("Resuming the download of f.bin at byte 100 (the server does not tell its size or "
                          "time; resumed all the same)");
    QTest::newRow("sizes equal") << fresh << qint64(300) << qint64(300) << -60 << Check::Verdict::NotSmaller
                                 << QStringLiteral("has 300 bytes and the file on the server 300");
    // With the next row this fixes the limit: at 0 seconds the file counts as changed, at -1 it is
    // continued.
    QTest::newRow("same time") << fresh << qint64(100) << qint64(300) << 0 << Check::Verdict::ChangedOnServer
                               << QStringLiteral("f.bin changed on the server since");
    QTest::newRow("server a second older")
        << fresh << qint64(100) << qint64(300) << -1 << Check::Verdict::Continue
        << QStringLiteral("Continuing f.bin at byte 100 from its partial file");
    // Size and time would both allow continuing at 300 against 0 bytes, but there is nothing to
    // continue. The empty text makes decide() require an empty log line.
    QTest::newRow("empty partial file")
        << resume << qint64(0) << qint64(300) << -60 << Check::Verdict::NoPartial << QString();
}

void TestPartialDownloadCheck::decide()
{
    QFETCH(Check::Origin, origin);
    QFETCH(qint64, partialSize);
    QFETCH(qint64, serverSize);
    QFETCH(int, serverTimeSecs);
    QFETCH(Check::Verdict, verdict);
    QFETCH(QString, logText);
    Check::Facts facts;
    facts.partialSize = partialSize;
    // A fixed UTC time keeps the rows independent of the clock and the time zone.
    facts.partialModified = QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0), Qt::UTC);
    facts.serverSize = serverSize;
    // For 999 serverModified keeps its default, which is how an untold time reaches the rule.
    if (serverTimeSecs != 999)
        facts.serverModified = facts.partialModified.addSecs(serverTimeSecs);

    const Check::Decision d = Check::decide(facts, true, origin, QStringLiteral("f.bin"));
    QCOMPARE(d.verdict, verdict);
    // Only Continue carries an offset: 100 for the server a second older, 0 for the same time.
    QCOMPARE(d.offset, verdict == Check::Verdict::Continue ? partialSize : 0);
    if (logText.isEmpty())
        QVERIFY(d.logLine.isEmpty());
    else
        QVERIFY2(d.logLine.contains(logText), qPrintable(d.logLine));
}

QTEST_MAIN(TestPartialDownloadCheck)
#include "tst_partialdownloadcheck.moc"
