// Line breaks of ASCII transfers: the converter chunk by chunk, and the
// engine's flag against vsftpd, which puts the wire's bytes on its disk
// unchanged, so what our side sent and received can be seen there.

#include "ftp/FtpClient.h"
#include "ftp/LineBreakConverter.h"
#include "support/LocalFiles.h"
#include "support/VsftpdFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks line-break conversion at two levels. The chunk rows pass pieces through convert() and
// then finish(), so state carried from one piece to the next shows in the joined output. The
// engine test uploads a text with the flag set, compares the server's file with a CRLF copy, then
// downloads that same file once converted and once raw. Its steps build on each other over one
// connection.
class TestLineBreaks : public QObject
{
    Q_OBJECT
private slots:
    void chunks_data();
    void chunks();
    void engineConvertsOnlyWhenAsked();
};

void TestLineBreaks::chunks_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QByteArray>("local"); // the local convention
    QTest::addColumn<QList<QByteArray>>("input");
    QTest::addColumn<QByteArray>("output");
    const int from = LineBreakConverter::FromWire, to = LineBreakConverter::ToWire;
    using L = QList<QByteArray>;
    QTest::newRow("wire to LF") << from << QByteArray("\n") << L{"a\r\nb\r\n"} << QByteArray("a\nb\n");
    QTest::newRow("CRLF split at a chunk edge")
        << from << QByteArray("\n") << L{"a\r", "\nb"} << QByteArray("a\nb");
    // A CR at a chunk's end cannot be judged until the next byte is seen: the one after "b" is
    // released as data once "c" follows, and the last one can only come out of finish().
    QTest::newRow("bare CR is data, also at the end")
        << from << QByteArray("\n") << L{"a\rb\r", "c\r"} << QByteArray("a\rb\rc\r");
    QTest::newRow("bare LF from a lax server") << from << QByteArray("\n") << L{"a\nb"} << QByteArray("a\nb");
    QTest::newRow("wire to CRLF") << from << QByteArray("\r\n") << L{"a\r", "\n", "b\n"}
                                  << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF to wire") << to << QByteArray("\n") << L{"a\nb\n"} << QByteArray("a\r\nb\r\n");
    // The converter has to remember that "a\r" ended in CR; otherwise the LF that opens the next
    // chunk would gain a second CR and give "a\r\r\n".
    QTest::newRow("CRLF in the file is not doubled, also split")
        << to << QByteArray("\n") << L{"a\r", "\nb\r\n"} << QByteArray("a\r\nb\r\n");
    QTest::newRow("no line break") << to << QByteArray("\n") << L{"abc", ""} << QByteArray("abc");
}

void TestLineBreaks::chunks()
{
    QFETCH(int, direction);
    QFETCH(QByteArray, local);
    QFETCH(QList<QByteArray>, input);
    QFETCH(QByteArray, output);
    LineBreakConverter c(LineBreakConverter::Direction(direction), local);
    QByteArray got;
    for (const QByteArray& chunk : input)
        got += c.convert(chunk);
    got += c.finish();
    QCOMPARE(got, output);
}

void TestLineBreaks::engineConvertsOnlyWhenAsked()
{
    VsftpdFixture server;
    if (!server.isRunning()) {
        const QByteArray why = "vsftpd unavailable: " + server.errorString().toUtf8();
        // With CI set, a missing vsftpd fails the test instead of quietly skipping it.
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL(why.constData());
        QSKIP(why.constData());
    }
    QTemporaryDir local;
    // Larger than one chunk, so line breaks meet chunk edges on the way.
    QByteArray text;
    // Stops at the first size of 614,400 bytes or more: 36,142 lines of 17 bytes make 614,414.
    while (text.size() < 600 * 1024)
        text += "a line of a page\n";
    const QString upPath = local.filePath("up.txt");
    {
        QFile f(upPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(text), text.size());
    }
    QByteArray onWire = text;
    onWire.replace("\n", "\r\n");

    FtpClient c;
    c.HostName = server.host();
    c.Port = QString::number(server.port());
    c.UserName = "anonymous";
    c.PassWord = "guest@example.com";
    c.Timeout = 10;
    QVERIFY2(c.connectToServer(), qPrintable(c.errorMessage()));
    QVERIFY(c.typeAscii());
    c.LocalFileName = upPath;
    c.HostFileName = "incoming/up.txt";
    c.ConvertLineBreaks = true;
    QVERIFY2(c.put(), qPrintable(c.errorMessage()));
    QVERIFY(!c.ConvertLineBreaks);
    QVERIFY(server.readFile("incoming/up.txt") == onWire);

    // Sets the flag anew for each call, since a transfer uses it up. A failure comes back as a
    // text that equals neither expected content, so the check that called it fails.
    const auto download = [&](bool convert) {
        c.HostFileName = "incoming/up.txt";
        c.LocalFileName = local.filePath("down.txt");
        c.ConvertLineBreaks = convert;
        if (!c.get())
            return QByteArray("failed: ") + c.errorMessage().toUtf8();
        return readLocal(c.LocalFileName);
    };
    QVERIFY(download(true) == text);
    // The flag was for that one transfer.
    QVERIFY(download(false) == onWire);
}

QTEST_GUILESS_MAIN(TestLineBreaks)
#include "tst_linebreaks.moc"
