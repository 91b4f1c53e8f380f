// The FTP engine against a scripted server: the faults and odd replies a
// real server will not produce on demand. Every case ends with the
// request's error and a consistent connected()/running().

#include "ftp/FtpClient.h"
#include "support/ScriptedFtpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// Bundles a client with a record of what it reported: finished requests in a signal spy, display
// lines in a list. The server must be listening before this is built, since its port is read in
// the constructor. Tests create the server first, so the client also goes away first.
struct Client
{
    explicit Client(const ScriptedFtpServer& server, int timeout = 5) : done(&c, &FtpClient::requestDone)
    {
        c.HostName = QStringLiteral("127.0.0.1");
        c.Port = QString::number(server.port());
        c.UserName = "user";
        c.PassWord = "pw";
        c.Timeout = timeout;
        // A flooding server sends millions of lines; the first ones tell enough.
        QObject::connect(&c, &FtpClient::display, &c, [this](const QByteArray& l) {
            // Lines beyond the first 10000 are dropped, so saw() can miss text that arrives late
            // in a flood.
            if (lines.size() < 10000)
                lines << l;
        });
    }
    // Reads the code from the second argument of the latest requestDone. The result is -1 while
    // nothing has finished, which no expected code equals.
    int lastError() const { return done.isEmpty() ? -1 : done.last().at(1).toInt(); }
    bool saw(const QByteArray& fragment) const
    {
        for (const QByteArray& l : lines)
            if (l.contains(fragment))
                return true;
        return false;
    }
    // Must stay declared before the spy: members are initialised in declaration order, and the spy
    // attaches to this object in the constructor's initialiser list.
    FtpClient c;
    QSignalSpy done;
    QList<QByteArray> lines;
};

// Repeatable bytes whose 256-byte blocks differ from one another: i * 7 returns to 0 at byte 256,
// but i / 251 has by then added 1. Missing or reordered data therefore fails a comparison.
QByteArray pattern(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) & 0xff);
    return b;
}

// Runs a waiting call with a guard: the guard aborts the request when the
// client's own time-out has not ended it in guardMs (and the request then
// ends "426 Operation aborted." instead of "426 Timeout").
bool guarded(FtpClient& c, const std::function<bool()>& call, int guardMs = 30000)
{
    // Works because the waiting call processes events while it blocks. The timer is local, so it
    // is destroyed on return and cannot abort a later request. The default of 30 seconds lies far
    // above the two or three seconds its callers give the client.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &c, [&c] { c.abort(); });
    guard.start(guardMs);
    return call();
}

} // namespace

// Qt Test runs the slots in declaration order, which is why the one that quits the application has
// to stay at the end. The temporary directory is shared by all cases, so different tests use
// different file names in it.
class TestFtpFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void replyShapes_data();
    void replyShapes();
    void serviceClosingMidSession();
    void unsolicited421WhileIdle();
    void controlDroppedDuringRetr();
    void controlDroppedDuringStor();
    void dataConnectionNeverOpens();
    void finalReplyBeforeDataDrained();
    void hugeReplyLine();
    void garbageReply();
    void pasvNamingAnotherHost();
    void greetingNeverComes();
    void replyNeverCompletes_data();
    void replyNeverCompletes();
    void listingNeverCompletes_data();
    void listingNeverCompletes();
    void slowDownloadWithPromptReplyIsNotCut_data();
    void slowDownloadWithPromptReplyIsNotCut();
    // Last: it ends the application's event processing.
    void applicationQuitEndsWaitWithoutTimeout();

private:
    QTemporaryDir m_local;
};

// Runs before every test and every data row; a failure here keeps that test from running without a
// directory.
void TestFtpFaults::init()
{
    QVERIFY(m_local.isValid());
}

// Each row scripts a whole login. An empty passReply means that the server accepts the user at
// once and that no PASS is to be sent.
void TestFtpFaults::replyShapes_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("userReply");
    QTest::addColumn<QByteArray>("passReply");
    QTest::addColumn<QByteArray>("shownLine"); // a line that must reach the display
    // The trap is the line " 220 indented": with a blank in front it is only text, and the reply
    // goes on until a line starts with "220 " in its first column.
    QTest::newRow("multi-line, CR LF")
        << QByteArray("220-Welcome\r\n220-second line\r\n 220 indented, not the end\r\n220 Ready\r\n")
        << QByteArray("331-Password\r\n331 please\r\n") << QByteArray("230-Hello\r\n230-\r\n230 OK\r\n")
        << QByteArray("<  220 indented, not the end");
    QTest::newRow("multi-line, LF only")
        << QByteArray("220-Welcome\n220-more\n220 Ready\n") << QByteArray("331 Password\n")
        << QByteArray("230-a\n230 OK\n") << QByteArray("< 220-more");
    // A line with a different code must not end the reply; only "220 " closes what "220-" opened.
    QTest::newRow("other code inside a multi-line reply")
        << QByteArray("220-Welcome\r\n230 not ours\r\n220 Ready\r\n") << QByteArray("331 Password\r\n")
        << QByteArray("230 OK\r\n") << QByteArray("< 230 not ours");
    QTest::newRow("user accepted without a password")
        << QByteArray("220 Ready\r\n") << QByteArray("230 Welcome\r\n") << QByteArray()
        << QByteArray("< 230 Welcome");
}

void TestFtpFaults::replyShapes()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, userReply);
    QFETCH(QByteArray, passReply);
    QFETCH(QByteArray, shownLine);
    ScriptedFtpServer s;
    s.setGreeting(greeting);
    s.expect("USER user", userReply);
    if (!passReply.isEmpty())
        s.expect("PASS pw", passReply);
    s.expect("PWD", "257 \"/home\" is current\n");
    Client t(s);
    QVERIFY2(t.c.connectToServer(), qPrintable(t.c.errorMessage()));
    QVERIFY(t.c.connected());
    QVERIFY(t.saw(shownLine));
    // Shows that the login replies were consumed completely. A line left over from them would be
    // taken as the answer to PWD.
    QVERIFY(t.c.pwd());
    QVERIFY(t.saw("< 257 \"/home\" is current"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
    // USER, PASS when asked, the FEAT every login ends with (refused here), PWD.
    QCOMPARE(s.commands().size(), passReply.isEmpty() ? 3 : 4);
    // FEAT comes second to last, directly before PWD: index 2 of the four commands with a
    // password, index 1 of the three without.
    QCOMPARE(s.commands().at(s.commands().size() - 2), QByteArray("FEAT"));
}

void TestFtpFaults::serviceClosingMidSession()
{
    ScriptedFtpServer s;
    s.expectLogin();
    // The reply goes out before the connection closes, so the request has to report the server's
    // 421 and not the loss of the connection that follows it.
    s.expect("CWD x", "421 Service shutting down\r\n", [&] { s.closeControl(); });
    Client t(s);
    QVERIFY(t.c.connectToServer());
    t.c.HostDirName = "x";
    QVERIFY(!t.c.cwd());
    QCOMPARE(t.lastError(), 421);
    QCOMPARE(t.c.errorMessage(), QStringLiteral("421 Service shutting down"));
    QVERIFY(!t.c.connected());
    QVERIFY(!t.c.running());
    // Without a session the request fails at once with the client's own code 426, which replaces
    // the 421 as last error.
    QVERIFY(!t.c.pwd()); // no session any more
    QCOMPARE(t.lastError(), 426);
}

void TestFtpFaults::unsolicited421WhileIdle()
{
    ScriptedFtpServer s;
    s.expectLogin();
    Client t(s);
    QVERIFY(t.c.connectToServer());
    s.sendRaw("421 Idle too long\r\n");
    s.closeControl();
    // Waits by processing events, since no request is running that would make the client read the
    // line and notice the close.
    QTRY_VERIFY(!t.c.connected());
    QVERIFY(t.saw("< 421 Idle too long"));
    QVERIFY(!t.c.running());
    // The single completion is that of connectToServer().
    QCOMPARE(t.done.count(), 1); // no request was running, so none completes
}

void TestFtpFaults::controlDroppedDuringRetr()
{
    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("RETR big", "150 Opening\r\n", [&] {
        s.sendOnData(pattern(256 * 1024), false);
        // The short delay lets the download get under way, so the control connection is lost in
        // mid-transfer and not before it.
        QTimer::singleShot(100, &s, [&] { s.closeControl(); });
    });
    Client t(s);
    QVERIFY(t.c.connectToServer());
    const QString local = m_local.filePath("retr.bin");
    t.c.HostFileName = "big";
    t.c.LocalFileName = local;
    QVERIFY(!t.c.get());
    QCOMPARE(t.lastError(), 426);
    // Code 426 is also used for a time-out, so the text is checked to make sure the lost
    // connection itself was reported.
    QVERIFY2(t.c.errorMessage().contains("closed"), qPrintable(t.c.errorMessage()));
    QVERIFY(!t.c.connected());
    QVERIFY(!t.c.running());
    QVERIFY(!QFile::exists(local)); // no half file left behind
}

void TestFtpFaults::controlDroppedDuringStor()
{
    const QString local = m_local.filePath("stor.bin");
    {
        // The inner scope closes the file, and so flushes it, before put() opens it.
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // At 8 MiB the file is 128 times the 64 KiB that trigger the close, so the upload is still
        // far from finished at that moment.
        f.write(pattern(8 * 1024 * 1024));
    }
    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("STOR up", "150 Send it\r\n");
    s.whenDataReceived(64 * 1024, [&] { s.closeControl(); });
    Client t(s);
    QVERIFY(t.c.connectToServer());
    t.c.HostFileName = "up";
    t.c.LocalFileName = local;
    QVERIFY(!t.c.put());
    QCOMPARE(t.lastError(), 426);
    QVERIFY(!t.c.connected());
    QVERIFY(!t.c.running());
    QVERIFY(s.dataReceived().size() >= 64 * 1024);
}

void TestFtpFaults::dataConnectionNeverOpens()
{
    // Active mode: the server accepts PORT and RETR but never connects.
    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PORT 127,0,0,1,", "200 PORT ok\r\n");
    s.expect("RETR f", "150 Opening data connection\r\n");
    // One second is enough, because the case can end only by the time-out.
    Client t(s, 1);
    t.c.setPassive(false);
    QVERIFY(t.c.connectToServer());
    t.c.HostFileName = "f";
    t.c.LocalFileName = m_local.filePath("never.bin");
    QVERIFY(!t.c.get());
    QCOMPARE(t.lastError(), 426);
    QCOMPARE(t.c.errorMessage(), QStringLiteral("426 Timeout"));
    // A time-out ends the session as well, unlike a transfer that the server merely refuses.
    QVERIFY(!t.c.connected());
    QVERIFY(!t.c.running());
}

void TestFtpFaults::finalReplyBeforeDataDrained()
{
    // The extra five bytes make the size 3145733, so the end of the data does not fall on a round
    // block boundary.
    const QByteArray data = pattern(3 * 1024 * 1024 + 5);
    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    // 150 and 226 together, the data only later.
    s.expect("RETR f", "150 Here\r\n226 Done\r\n",
             [&] { QTimer::singleShot(200, &s, [&] { s.sendOnData(data, true); }); });
    s.expect("NOOP", "200 ok\r\n");
    Client t(s);
    QVERIFY(t.c.connectToServer());
    t.c.HostFileName = "f";
    t.c.LocalFileName = m_local.filePath("drain.bin");
    QVERIFY2(t.c.get(), qPrintable(t.c.errorMessage()));
    QFile f(t.c.LocalFileName);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), data);
    t.c.QuoteLine = "NOOP";
    QVERIFY(t.c.quote()); // replies are still in step
    QVERIFY(t.c.connected());
}

void TestFtpFaults::hugeReplyLine()
{
    ScriptedFtpServer s;
    s.setGreeting("220 " + QByteArray(1024 * 1024, 'x') + "\r\n");
    s.expectLogin();
    s.expect("SYST", "215 UNIX\r\n");
    Client t(s);
    QVERIFY2(t.c.connectToServer(), qPrintable(t.c.errorMessage()));
    qsizetype longest = 0;
    for (const QByteArray& l : t.lines)
        longest = qMax(longest, l.size());
    // The lower bound shows that the line was cut and still displayed, not dropped.
    QVERIFY(longest > 4096);
    // The limit is 8192 bytes of reply plus the two characters "< " that the display puts in
    // front, 8194 in all.
    QVERIFY2(longest <= 8 * 1024 + 2, QByteArray::number(longest));
    t.c.QuoteLine = "SYST";
    QVERIFY(t.c.quote()); // the bytes after the cut did not become replies
    QVERIFY(t.saw("< 215 UNIX"));
}

void TestFtpFaults::garbageReply()
{
    ScriptedFtpServer s;
    s.expectLogin();
    // The length is given explicitly because the text contains a zero byte, at which a plain C
    // string would end.
    s.expect("PWD", QByteArray("\x01\xfe\xff garbage\0here\r\n", 19));
    Client t(s);
    QVERIFY(t.c.connectToServer());
    QVERIFY(!t.c.pwd());
    QCOMPARE(t.lastError(), 426);
    QVERIFY2(t.c.errorMessage().startsWith("426 Invalid reply"), qPrintable(t.c.errorMessage()));
    // After a reply that cannot be parsed the session is given up, since nothing tells where the
    // next reply would begin.
    QVERIFY(!t.c.connected());
    QVERIFY(!t.c.running());
}

void TestFtpFaults::pasvNamingAnotherHost()
{
    ScriptedFtpServer s;
    s.expectLogin();
    // Only the address is false; the port is the one really listening. The transfer can therefore
    // succeed only if the client keeps the control connection's host and takes just the port from
    // the reply.
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData(), "10,9,8,7"));
    s.expect("LIST", "150 Listing\r\n", [&] {
        s.sendOnData("-rw-r--r-- 1 u g 5 Jan 1 2024 a.txt\r\n", true);
        s.sendRaw("226 Done\r\n");
    });
    Client t(s);
    QVERIFY(t.c.connectToServer());
    t.c.LocalFileName = m_local.filePath("other.lst");
    QVERIFY2(t.c.dir(), qPrintable(t.c.errorMessage()));
    QVERIFY(s.dataConnected()); // it went to 127.0.0.1, not to 10.9.8.7
    QFile f(t.c.LocalFileName);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("a.txt"));
    bool said = false;
    // The substitution must be announced on one line marked "! " that names both the address
    // offered and the one used.
    for (const QByteArray& l : t.lines)
        said = said || (l.startsWith("! ") && l.contains("10.9.8.7") && l.contains("127.0.0.1"));
    QVERIFY(said);
}

void TestFtpFaults::greetingNeverComes()
{
    ScriptedFtpServer s;
    s.setGreeting(QByteArray());
    Client t(s, 1);
    QVERIFY(!t.c.connectToServer());
    QCOMPARE(t.lastError(), 426);
    QCOMPARE(t.c.errorMessage(), QStringLiteral("426 Timeout"));
    QVERIFY(!t.c.connected());
    QVERIFY(!t.c.running());
    // Even a connection that never became a session completes its request exactly once.
    QCOMPARE(t.done.count(), 1);
}

void TestFtpFaults::replyNeverCompletes_data()
{
    // Shapes 0 and 1 stall the greeting, 2 and 3 the answer to PWD. The error column holds only
    // the beginning of the message.
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("error");
    QTest::newRow("greeting one byte a second, no line end") << 0 << "426 Timeout";
    QTest::newRow("multi-line greeting, a line every half second") << 1 << "426 Timeout";
    QTest::newRow("flood of preliminary replies to PWD") << 2 << "426 Timeout";
    QTest::newRow("multi-line reply to PWD without end") << 3 << "426 The server's reply is too long";
}

void TestFtpFaults::replyNeverCompletes()
{
    QFETCH(int, shape);
    QFETCH(QString, error);
    ScriptedFtpServer s;
    if (shape <= 1) {
        s.setGreeting(QByteArray());
        // Each piece arrives within the client's two-second limit: a byte every 1000 ms or a line
        // every 500 ms. If every arrival restarted the limit, the wait would never end.
        s.whenConnected([&s, shape] {
            if (shape == 0)
                s.trickleControl({"2", "2", "0", " ", "h", "i"}, 1000, true);
            else
                s.trickleControl({"220-still greeting\r\n"}, 500, true);
        });
    } else {
        s.expectLogin();
        // Shape 2 floods complete but preliminary replies, so only the clock can end it. Shape 3
        // floods one reply that never reaches its closing "257 " line, and there the size limit
        // must act first.
        s.expect("PWD", shape == 2 ? "150 wait\r\n" : "257-start\r\n",
                 [&s, shape] { s.floodControl(shape == 2 ? "150 unsolicited\r\n" : "257-more\r\n"); });
    }
    Client t(s, 2);
    if (shape <= 1) {
        QVERIFY(!guarded(t.c, [&t] { return t.c.connectToServer(); }));
    } else {
        QVERIFY2(t.c.connectToServer(), qPrintable(t.c.errorMessage()));
        QVERIFY(!guarded(t.c, [&t] { return t.c.pwd(); }));
    }
    QVERIFY2(t.c.errorMessage().startsWith(error), qPrintable(t.c.errorMessage()));
    QCOMPARE(t.lastError(), 426);
    QVERIFY(!t.c.running());
    QVERIFY(!t.c.connected());
}

void TestFtpFaults::listingNeverCompletes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::newRow("a line every two seconds") << 0 << 426 << "426 Timeout";
    QTest::newRow("endless lines") << 1 << 552 << "552 The listing was stopped: it has more than 1000 lines.";
    QTest::newRow("endless line") << 2 << 552
                                  << "552 The listing was stopped: it has more than 1048576 bytes.";
}

// Checks that a listing is bounded in time, in lines and in bytes, each bound reached by its own
// shape.
void TestFtpFaults::listingNeverCompletes()
{
    QFETCH(int, shape);
    QFETCH(int, code);
    QFETCH(QString, error);
    // This line has 37 bytes, so 1000 of them make 37000, far below the byte limit of 1048576.
    // Shape 1 thus meets the line limit first, while shape 2 sends no line end and can only meet
    // the byte limit.
    const QByteArray line = "-rw-r--r-- 1 u g 5 Jan 1 2024 a.txt\r\n";
    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("LIST", "150 Listing\r\n", [&] {
        // A line every two seconds stays inside the three-second limit, so the time-out must cover
        // the listing as a whole and not the gap between lines.
        if (shape == 0)
            s.trickleData({line}, 2000, true);
        else
            s.floodData(shape == 1 ? line : QByteArray("x"));
    });
    // A listing stopped at its bound is aborted; the session stays.
    s.expect("ABOR", "426 Aborted\r\n226 ABOR done\r\n");
    s.expect("NOOP", "200 OK\r\n");
    Client t(s, 3);
    t.c.MaxListingLines = 1000;
    t.c.MaxListingBytes = 1024 * 1024;
    QVERIFY2(t.c.connectToServer(), qPrintable(t.c.errorMessage()));
    // Starts with an entry so that the check below proves the list is emptied on failure, not
    // merely left alone.
    QList<QByteArray> lines{"stale"};
    QVERIFY(!guarded(t.c, [&] { return t.c.dirLines(lines); }));
    QCOMPARE(t.c.errorMessage(), error);
    QCOMPARE(t.lastError(), code);
    QVERIFY(lines.isEmpty());
    QVERIFY(!t.c.running());
    // Stopping at a bound keeps the session; a time-out gives it up.
    QCOMPARE(t.c.connected(), code == 552);
    if (code == 552)
        QVERIFY(s.floodedBytes() < 64 * 1024 * 1024); // stopped near the bound, not at the end of time
}

void TestFtpFaults::slowDownloadWithPromptReplyIsNotCut_data()
{
    QTest::addColumn<bool>("earlyFinalReply");
    QTest::newRow("150, the data, then 226") << false;
    QTest::newRow("226 at once, no 150, then the data") << true;
}

void TestFtpFaults::slowDownloadWithPromptReplyIsNotCut()
{
    // The data takes twice the time-out but keeps moving; the 226 follows it
    // at once, or came before it.
    QFETCH(bool, earlyFinalReply);
    const QByteArray piece = pattern(32 * 1024);
    // Ten pieces at 400 ms each take about four seconds against a limit of two, yet no single gap
    // comes near the limit.
    const QList<QByteArray> pieces(10, piece);
    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("RETR big", earlyFinalReply ? "226 Done\r\n" : "150 Sending\r\n", [&] {
        // The last callback runs after the final piece: it ends the data first and sends 226 after
        // it, unless that reply already went out with the RETR.
        s.trickleData(pieces, 400, false, [&s, earlyFinalReply] {
            s.sendOnData(QByteArray(), true);
            if (!earlyFinalReply)
                s.sendRaw("226 Done\r\n");
        });
    });
    Client t(s, 2);
    QVERIFY2(t.c.connectToServer(), qPrintable(t.c.errorMessage()));
    t.c.HostFileName = "big";
    t.c.LocalFileName = m_local.filePath("big.bin");
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(guarded(t.c, [&t] { return t.c.get(); }), qPrintable(t.c.errorMessage()));
    // Without this check the test would also pass if the data had arrived quickly and never put
    // the time-out to work.
    QVERIFY(clock.elapsed() > 2000); // it did outlast the time-out
    QFile f(t.c.LocalFileName);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.size(), qint64(pieces.size()) * piece.size());
    QVERIFY(t.c.connected());
}

void TestFtpFaults::applicationQuitEndsWaitWithoutTimeout()
{
    ScriptedFtpServer s;
    s.setGreeting(QByteArray());
    Client t(s, 0); // no time limit: only the shutdown ends the wait
    // Quit only once the wait is under way: an exit asked for before any
    // event loop runs would be lost, and the wait would never end.
    std::function<void()> quitWhenWaiting = [&quitWhenWaiting] {
        // Outside an event loop the level is 0, so the check repeats every 50 ms until the
        // client's wait has entered one. The function object refers to itself by reference and
        // stays alive because connectToServer() blocks in this same scope.
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(0);
        else
            QTimer::singleShot(50, qApp, quitWhenWaiting);
    };
    QTimer::singleShot(300, qApp, quitWhenWaiting);
    QVERIFY(!t.c.connectToServer());
    // The message is the same as for a real time-out although no limit was set, so the text alone
    // does not tell the two apart.
    QCOMPARE(t.c.errorMessage(), QStringLiteral("426 Timeout"));
    QCOMPARE(t.done.count(), 1); // delivered before the call returned
    QCOMPARE(t.lastError(), 426);
    QVERIFY(!t.c.running());
    QVERIFY(!t.c.connected());
}

QTEST_MAIN(TestFtpFaults)
#include "tst_ftpfaults.moc"
