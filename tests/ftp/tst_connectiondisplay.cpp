// The display-line rules on their own: what one raw line of the FTP
// dialogue, as the engine shows it, does to the state (through the FTP
// session's signals, wired as the window wires them) and how it shows in
// the log.
#include "common/MainWindowState.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"

#include <QSignalSpy>
#include <QTest>

class TestConnectionDisplay : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void keepAliveReplyGetsTheTime();
};

void TestConnectionDisplay::lines_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");     // the log line's text
    QTest::addColumn<QByteArray>("folder"); // CurrentRemoteDir afterwards (it starts as "/start")
    QTest::addColumn<bool>("windows");      // ServerIsWindows afterwards (it starts true)
    QTest::addColumn<bool>("closing");      // reconnectAdvised raised

    // The mask is the same whatever the password's length.
    QTest::newRow("PASS, one character")
        << QByteArray("> PASS s") << "PASS xxxxxxxx" << QByteArray("/start") << true << false;
    QTest::newRow("PASS, thirty characters") << QByteArray("> PASS " + QByteArray(30, 'p')) << "PASS xxxxxxxx"
                                             << QByteArray("/start") << true << false;
    QTest::newRow("PASS without a password")
        << QByteArray("> PASS") << "PASS" << QByteArray("/start") << true << false;
    QTest::newRow("PASS typed in lower case")
        << QByteArray("> pass secret") << "pass xxxxxxxx" << QByteArray("/start") << true << false;
    // Only the command carries a password: a reply naming PASS stays whole.
    QTest::newRow("reply naming PASS")
        << QByteArray("< 530 Please login with USER and PASS.") << "530 Please login with USER and PASS."
        << QByteArray("/start") << true << false;
    QTest::newRow("status line naming PASS")
        << QByteArray("! The server wants PASS first; it does not offer TLS")
        << "The server wants PASS first; it does not offer TLS" << QByteArray("/start") << true << false;
    QTest::newRow("blanks and CR LF trimmed")
        << QByteArray("<   250 OK \r\n") << "250 OK" << QByteArray("/start") << true << false;
    QTest::newRow("257 names the folder")
        << QByteArray("< 257 \"/home/u\" is current") << "257 \"/home/u\" is current" << QByteArray("/home/u")
        << true << false;
    QTest::newRow("257 without closing quote")
        << QByteArray("< 257 \"/x") << "257 \"/x" << QByteArray() << true << false;
    QTest::newRow("421 received") << QByteArray("< 421 Timeout.") << "421 Timeout." << QByteArray("/start")
                                  << true << true;
    QTest::newRow("421 repeated by the error report")
        << QByteArray("> 421 Timeout.") << "421 Timeout." << QByteArray("/start") << true << false;
    QTest::newRow("421 continuation line")
        << QByteArray("< 421-Going down") << "421-Going down" << QByteArray("/start") << true << false;
    QTest::newRow("greeting of Microsoft, any case")
        << QByteArray("< 220 MicroSOFT FTP Service") << "220 MicroSOFT FTP Service" << QByteArray("/start")
        << true << false;
    QTest::newRow("other greeting") << QByteArray("< 220 vsFTPd 3.0.3") << "220 vsFTPd 3.0.3"
                                    << QByteArray("/start") << false << false;
    QTest::newRow("SYST without Windows")
        << QByteArray("< 215 UNIX Type: L8") << "215 UNIX Type: L8" << QByteArray("/start") << false << false;
    QTest::newRow("SYST Windows") << QByteArray("< 215 Windows_NT") << "215 Windows_NT"
                                  << QByteArray("/start") << true << false;
    QTest::newRow("keep-alive command shows no time")
        << QByteArray("> noop") << "noop" << QByteArray("/start") << true << false;
    QTest::newRow("program message") << QByteArray("> 999 Done !") << "Done !" << QByteArray("/start") << true
                                     << false;
    // Control characters inside a reply are shown, not obeyed.
    QTest::newRow("CR, LF and NUL inside a reply")
        << QByteArrayLiteral("< 550 a\rb\nc\0d\x1b: no such file") << "550 a\\rb\\nc\\0d\\x1b: no such file"
        << QByteArray("/start") << true << false;
    QTest::newRow("line separators inside a name")
        << QByteArray("< 550 a\xe2\x80\xa8"
                      "b\xe2\x80\xa9"
                      "c")
        << "550 a\\u2028b\\u2029c" << QByteArray("/start") << true << false;
}

void TestConnectionDisplay::lines()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    QFETCH(QByteArray, folder);
    QFETCH(bool, windows);
    QFETCH(bool, closing);
    MainWindowState state;
    state.CurrentRemoteDir = "/start";
    state.ServerIsWindows = true;
    state.LastActivityTick = MainWindowState::tickNow() - 100000;
    DisplayLineProcessor display(state);
    FtpClient engine;
    FtpRemoteSession session(engine);
    connect(&session, &RemoteSession::logLine, &display, &DisplayLineProcessor::processDisplayLine);
    connect(&session, &RemoteSession::currentFolderReported, &state,
            [&](const QByteArray& f) { state.CurrentRemoteDir = f; });
    connect(&session, &RemoteSession::serverTypeReported, &state,
            [&](bool windows) { state.ServerIsWindows = windows; });
    QSignalSpy rendered(&display, &DisplayLineProcessor::lineRendered);
    QSignalSpy closes(&session, &RemoteSession::reconnectAdvised);

    emit engine.display(raw);
    QCOMPARE(rendered.size(), 1);
    QCOMPARE(rendered.first().first().toString(), shown);
    QCOMPARE(state.CurrentRemoteDir, folder);
    QCOMPARE(state.ServerIsWindows, windows);
    QCOMPARE(closes.size(), closing ? 1 : 0);
    QVERIFY(MainWindowState::tickNow() - state.LastActivityTick < 10000);
}

void TestConnectionDisplay::keepAliveReplyGetsTheTime()
{
    MainWindowState state;
    DisplayLineProcessor display(state);
    FtpClient engine;
    FtpRemoteSession session(engine);
    connect(&session, &RemoteSession::logLine, &display, &DisplayLineProcessor::processDisplayLine);
    QSignalSpy rendered(&display, &DisplayLineProcessor::lineRendered);
    emit engine.display("< 200 NOOP ok");
    QCOMPARE(rendered.size(), 1);
    const QString text = rendered.first().first().toString();
    QVERIFY2(text.startsWith("200 NOOP ok ") && text.size() > int(qstrlen("200 NOOP ok ")), qPrintable(text));
}

QTEST_MAIN(TestConnectionDisplay)
#include "tst_connectiondisplay.moc"
