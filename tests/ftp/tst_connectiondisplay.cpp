// The display-line rules on their own: what one raw line of the FTP
// dialogue, as the engine shows it, does to the state (through the FTP
// session's signals, wired as the window wires them) and how it shows in
// the log.
#include "common/LogRenderer.h"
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
    void colours_data();
    void colours();
    void furtherSessionLines();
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

void TestConnectionDisplay::colours_data()
{
    QTest::addColumn<QList<QByteArray>>("raw"); // shown in order; the last one is judged
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QColor>("colour");
    using L = QList<QByteArray>;
    QTest::newRow("FTP done") << L{"< 226 Transfer complete."} << "226 Transfer complete."
                              << LogRenderer::green();
    QTest::newRow("FTP refused") << L{"< 550 No such file."} << "550 No such file." << LogRenderer::red();
    QTest::newRow("FTP further step")
        << L{"< 331 Password required"} << "331 Password required" << LogRenderer::navy();
    // An FTP line that starts with a mark's character is no SFTP answer:
    // words are black, and one character takes the colour before it.
    QTest::newRow("FTP banner rule") << L{"< 220-Welcome", "< -------"} << "-------" << LogRenderer::black();
    QTest::newRow("FTP lone plus") << L{"< 530-Refused", "< +"} << "+" << LogRenderer::red();
    QTest::newRow("request") << L{"> OPENDIR /srv"} << "OPENDIR /srv" << LogRenderer::black();
    // SFTP numbers no replies: the mark after "<" tells, never a digit.
    QTest::newRow("SFTP done") << L{"<+ Done"} << "Done" << LogRenderer::green();
    QTest::newRow("SFTP done, starting with a digit")
        << L{"<+ 3 entries"} << "3 entries" << LogRenderer::green();
    QTest::newRow("SFTP done, a path") << L{"<+ /home/u"} << "/home/u" << LogRenderer::green();
    QTest::newRow("SFTP refused") << L{"<- No such file"} << "No such file" << LogRenderer::red();
    QTest::newRow("SFTP refused, starting with a digit")
        << L{"<- 2 is not a folder"} << "2 is not a folder" << LogRenderer::red();
    QTest::newRow("SFTP further step") << L{"<* The server offers: publickey,password"}
                                       << "The server offers: publickey,password" << LogRenderer::navy();
    QTest::newRow("SFTP after a refusal")
        << L{"<- Permission denied", "<+ 5 entries"} << "5 entries" << LogRenderer::green();
    QTest::newRow("status") << L{"! Encrypted with aes256-gcm@openssh.com"}
                            << "Encrypted with aes256-gcm@openssh.com" << LogRenderer::black();
}

void TestConnectionDisplay::colours()
{
    QFETCH(QList<QByteArray>, raw);
    QFETCH(QString, shown);
    QFETCH(QColor, colour);
    MainWindowState state;
    DisplayLineProcessor display(state);
    QSignalSpy rendered(&display, &DisplayLineProcessor::lineRendered);
    for (const QByteArray& line : raw)
        display.processDisplayLine(line);
    QCOMPARE(rendered.size(), raw.size());
    QCOMPARE(rendered.last().at(0).toString(), shown);
    QCOMPARE(rendered.last().at(1).value<QColor>(), colour);
}

void TestConnectionDisplay::furtherSessionLines()
{
    // Another session's lines carry its number, its password is masked as
    // the window's, and a line of its dialogue takes its colour from that
    // dialogue, not from the window's lines between.
    MainWindowState state;
    DisplayLineProcessor display(state);
    QSignalSpy rendered(&display, &DisplayLineProcessor::lineRendered);
    display.processSessionLine(2, "> PASS secret");
    display.processSessionLine(3, "< 220-Welcome");
    display.processDisplayLine("< 550 Refused.");
    display.processSessionLine(3, "< -");
    display.processSessionLine(2, "<- No such file");
    QCOMPARE(rendered.size(), 5);
    QCOMPARE(rendered.at(0).at(0).toString(), QStringLiteral("[2] PASS xxxxxxxx"));
    QCOMPARE(rendered.at(1).at(0).toString(), QStringLiteral("[3] 220-Welcome"));
    QCOMPARE(rendered.at(1).at(1).value<QColor>(), LogRenderer::green());
    QCOMPARE(rendered.at(3).at(0).toString(), QStringLiteral("[3] -"));
    QCOMPARE(rendered.at(3).at(1).value<QColor>(), LogRenderer::green());
    QCOMPARE(rendered.at(4).at(1).value<QColor>(), LogRenderer::red());
    // The window's session's idle time runs on: these lines are not its own.
    state.LastActivityTick = MainWindowState::tickNow() - 100000;
    display.processSessionLine(2, "> NOOP");
    QVERIFY(MainWindowState::tickNow() - state.LastActivityTick >= 100000);
}

QTEST_MAIN(TestConnectionDisplay)
#include "tst_connectiondisplay.moc"
