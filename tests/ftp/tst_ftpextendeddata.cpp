// Which command opens the data connections of an IPv4 session: EPSV and
// EPRT where the server lists them in FEAT, PASV and PORT where it does not
// or where it refused the extended command once (then for the rest of that
// session only); an IPv6 session, which has no PASV or PORT to fall back to.
// Against pyftpdlib and vsftpd, and a scripted server for the refusals; the
// 229 reply's own table at the end.

#include "ftp/FtpClient.h"
#include "ftp/FtpReplyParser.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/ScriptedFtpServer.h"
#include "support/VsftpdFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Each verb is exactly four letters, and dataCommands() depends on that: it cuts every recorded
// command to its first four bytes before looking it up here, so a verb of another length would
// never match.
const QList<QByteArray> kDataVerbs{"EPSV", "EPRT", "PASV", "PORT"};

// How many of the commands start with prefix.
qsizetype countOf(const QList<QByteArray>& commands, const QByteArray& prefix)
{
    return std::count_if(commands.begin(), commands.end(),
                         [&](const QByteArray& c) { return c.startsWith(prefix); });
}

// Reduces a command log to its data verbs, in the order sent and with repeats kept. A log of USER,
// EPSV, RETR, PASV becomes EPSV, PASV, so comparing the whole list also catches an extra attempt
// or a wrong order.
QList<QByteArray> dataCommands(const QList<QByteArray>& commands)
{
    QList<QByteArray> verbs;
    for (const QByteArray& c : commands)
        if (kDataVerbs.contains(c.left(4)))
            verbs << c.left(4);
    return verbs;
}

// Builds repeatable content in which a lost or swapped block shows. i * 31 alone would repeat
// every 256 bytes; the slowly growing i / 253 shifts each round, so byte 0 is 0 but byte 256 is 1.
QByteArray pattern(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 31 + i / 253) & 0xff);
    return b;
}

// Lists both extended verbs, so the same reply serves the passive and the active rows. The feature
// lines begin with a blank, and only the final "211 " line ends the reply.
const QByteArray kFeatBoth = "211-Features:\r\n EPRT\r\n EPSV\r\n SIZE\r\n211 End\r\n";

} // namespace

class TestFtpExtendedData : public QObject
{
    Q_OBJECT
private slots:
    void realServers_data();
    void realServers();
    void refusedOncePerSession_data();
    void refusedOncePerSession();
    void otherFailureIsNoFallback();
    void ipv6HasNoFallback_data();
    void ipv6HasNoFallback();
    void extendedPassiveReply_data();
    void extendedPassiveReply();
};

// Each row picks a server, a mode and the verbs the server is to refuse, then names the command
// that must open every data connection. An added row must keep "refused" empty for vsftpd, because
// only the pyftpdlib fixture receives that list.
void TestFtpExtendedData::realServers_data()
{
    QTest::addColumn<bool>("vsftpd");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QStringList>("refused"); // pyftpdlib leaves these out of FEAT too
    // A prefix, not a whole command: the active rows stop after the address because the client's
    // port is not known beforehand.
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("pyftpdlib passive, offered") << false << true << QStringList{} << QByteArray("EPSV");
    QTest::newRow("pyftpdlib active, offered")
        << false << false << QStringList{} << QByteArray("EPRT |1|127.0.0.1|");
    // Both verbs are left out, so the client has to settle on PASV from the FEAT reply alone; a
    // trial EPSV would show up in the recorded verbs and fail the row.
    QTest::newRow("pyftpdlib passive, not offered")
        << false << true << QStringList{"EPSV", "EPRT"} << QByteArray("PASV");
    QTest::newRow("pyftpdlib active, not offered")
        << false << false << QStringList{"EPSV", "EPRT"} << QByteArray("PORT 127,0,0,1,");
    QTest::newRow("vsftpd passive") << true << true << QStringList{} << QByteArray("EPSV");
    QTest::newRow("vsftpd active") << true << false << QStringList{} << QByteArray("EPRT |1|127.0.0.1|");
}

// Runs a listing, a download and an upload in one session, checks the bytes both ways, and only
// then looks at which commands opened the three data connections.
void TestFtpExtendedData::realServers()
{
    QFETCH(bool, vsftpd);
    QFETCH(bool, passive);
    QFETCH(QStringList, refused);
    QFETCH(QByteArray, expected);

    // Only one of the two is created per row, and the vsftpd flag decides which may be
    // dereferenced later. Both are declared before the client, so the client is destroyed first,
    // while its server still exists.
    std::unique_ptr<FtpServerFixture> py;
    std::unique_ptr<VsftpdFixture> vs;
    const QByteArray body = pattern(700 * 1024);
    FtpClient ftp;
    if (vsftpd) {
        vs = std::make_unique<VsftpdFixture>();
        // A vsftpd that does not run skips the row, whereas a pyftpdlib that does not run fails it
        // in the other branch.
        if (!vs->isRunning())
            QSKIP(qPrintable(vs->errorString()));
        vs->writeFile(QStringLiteral("a.bin"), body);
        ftp.Port = QString::number(vs->port());
        ftp.UserName = "anonymous";
        ftp.PassWord = "guest@example.com";
    } else {
        py = std::make_unique<FtpServerFixture>(refused);
        QVERIFY2(py->isRunning(), qPrintable(py->errorString()));
        py->writeFile(QStringLiteral("a.bin"), body);
        ftp.Port = QString::number(py->port());
        ftp.UserName = FtpServerFixture::kUser;
        ftp.PassWord = FtpServerFixture::kPassword;
    }
    ftp.HostName = QStringLiteral("127.0.0.1");
    ftp.setPassive(passive);
    QList<QByteArray> commands;
    // Connected before the login so that the log covers the session from its first command.
    connect(&ftp, &FtpClient::command, this, [&](const QByteArray& c) { commands << c; });

    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage()));
    // Guards the premise of the row: the feature must be known exactly when nothing was refused.
    // Without this check a wrong FEAT setup could make the later verb comparison misleading.
    QCOMPARE(ftp.hasFeature(passive ? "EPSV" : "EPRT"), refused.isEmpty());
    QVERIFY(ftp.typeBinary());
    QTemporaryDir local;
    ftp.LocalFileName = local.filePath(QStringLiteral("listing"));
    QVERIFY2(ftp.dir(), qPrintable(ftp.errorMessage()));
    QVERIFY(readLocal(ftp.LocalFileName).contains("a.bin"));
    ftp.HostFileName = "a.bin";
    ftp.LocalFileName = local.filePath(QStringLiteral("a.bin"));
    QVERIFY2(ftp.get(), qPrintable(ftp.errorMessage()));
    QCOMPARE(readLocal(ftp.LocalFileName), body);
    // LocalFileName is left as it was, so put() sends the a.bin that was just downloaded and
    // compared with body.
    ftp.HostFileName = "incoming/b.bin";
    QVERIFY2(ftp.put(), qPrintable(ftp.errorMessage()));
    // Polled, because the server's copy may be complete only some moments after put() has
    // returned.
    QTRY_COMPARE(vsftpd ? vs->readFile(QStringLiteral("incoming/b.bin"))
                        : py->readFile(QStringLiteral("incoming/b.bin")),
                 body);

    // Three data connections, each opened with the expected command alone.
    QCOMPARE(countOf(commands, expected), 3);
    // The count above checks the address arguments, this list the absence of any other data verb.
    // For "PORT 127,0,0,1," it must be exactly PORT, PORT, PORT.
    QCOMPARE(dataCommands(commands), QList<QByteArray>(3, expected.left(4)));
}

// The refusals differ in code and wording, and all of them must lead to the plain command. The
// mode column also selects which extended verb is being refused.
void TestFtpExtendedData::refusedOncePerSession_data()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QByteArray>("refusal");

    QTest::newRow("EPSV 502") << true << QByteArray("502 Command not implemented.\r\n");
    QTest::newRow("EPSV 500") << true << QByteArray("500 'EPSV': command not understood.\r\n");
    QTest::newRow("EPRT 501") << false << QByteArray("501 Syntax error in parameters.\r\n");
    QTest::newRow("EPRT 522") << false << QByteArray("522 Network protocol not supported, use (2)\r\n");
}

// Scripts one refusal followed by two transfers, then reconnects the same client object to a
// second server. The first half shows that the refusal is remembered, the second that it is
// forgotten with the session.
void TestFtpExtendedData::refusedOncePerSession()
{
    QFETCH(bool, passive);
    QFETCH(QByteArray, refusal);
    // In EPRT the 1 between the first two bars stands for IPv4, as defined in RFC 2428. Both
    // strings stop before the port, which the client chooses.
    const QByteArray extended = passive ? "EPSV" : "EPRT |1|127.0.0.1|";
    const QByteArray plain = passive ? "PASV" : "PORT 127,0,0,1,";

    ScriptedFtpServer s;
    QVERIFY(s.isListening());
    s.expectLogin();
    s.expect("FEAT", kFeatBoth);
    // Passive: two downloads that bring their bytes. Active: the scripted
    // server makes no connections, so its RETR fails; the data setup before
    // it is what counts here.
    const auto transfer = [&](const QByteArray& retr, const QByteArray& bytes) {
        if (passive) {
            // listenForData() runs while the script is being written, before the client connects,
            // so the port is already known when the reply text is built.
            s.expect(plain, ScriptedFtpServer::pasvReply(s.listenForData()));
            // The bytes are captured by value because this step runs during the transfer, long
            // after the lambda's own parameters are gone.
            s.expect(retr, "150 Opening\r\n", [&s, bytes] {
                s.sendOnData(bytes);
                s.sendRaw("226 Done\r\n");
            });
        } else {
            s.expect(plain, "200 PORT command successful.\r\n");
            s.expect(retr, "550 Not here.\r\n");
        }
    };
    // The refusal is scripted once only. A client that tried the extended verb again for the
    // second file would send it where the script expects the plain one.
    s.expect(extended, refusal);
    transfer("RETR a", "first file");
    transfer("RETR b", "second file");

    FtpClient ftp;
    ftp.HostName = QStringLiteral("127.0.0.1");
    ftp.Port = QString::number(s.port());
    ftp.UserName = "user";
    ftp.PassWord = "pw";
    ftp.Timeout = 5;
    ftp.setPassive(passive);
    QList<QByteArray> commands, lines;
    connect(&ftp, &FtpClient::command, this, [&](const QByteArray& c) { commands << c; });
    connect(&ftp, &FtpClient::display, this, [&](const QByteArray& l) { lines << l; });
    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage()));

    QTemporaryDir local;
    for (const QByteArray name : {"a", "b"}) {
        ftp.HostFileName = name;
        ftp.LocalFileName = local.filePath(QString::fromLatin1(name));
        const bool ok = ftp.get();
        if (passive) {
            QVERIFY2(ok, qPrintable(ftp.errorMessage()));
            QCOMPARE(readLocal(ftp.LocalFileName), name == "a" ? QByteArray("first file") : "second file");
        } else {
            // The 550 belongs to the RETR and not to the data setup. The session has to survive
            // it, or the second round could not show which command comes next.
            QVERIFY(!ok);
            QCOMPARE(ftp.lastReply(), QByteArray("550 Not here."));
            QVERIFY(ftp.connected());
        }
    }
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
    // For the passive rows this is EPSV, PASV, PASV: one refused attempt, its immediate
    // replacement, and the plain verb directly for the second file.
    QCOMPARE(dataCommands(commands), (QList<QByteArray>{extended.left(4), plain.left(4), plain.left(4)}));
    const QByteArray said = "using " + plain.left(4) + " for the rest of this session";
    // The switch must also be told to the user, on a display line containing, for example, "using
    // PASV for the rest of this session".
    QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.contains(said); }));

    // A new session asks again: the next server may well have it.
    ScriptedFtpServer next;
    next.expectLogin();
    next.expect("FEAT", kFeatBoth);
    next.expect(extended, passive ? ScriptedFtpServer::epsvReply(next.listenForData())
                                  : QByteArray("200 EPRT command successful.\r\n"));
    // The active rows end in 550 for the same reason as above: no data connection will come, and
    // the EPRT sent before it is all that matters.
    next.expect("LIST", passive ? QByteArray("150 Here\r\n") : QByteArray("550 Nothing.\r\n"),
                [&next, passive] {
                    if (passive) {
                        next.sendOnData("-rw-r--r-- 1 u g 3 Jan 01 2026 a\r\n");
                        next.sendRaw("226 Done\r\n");
                    }
                });
    ftp.Port = QString::number(next.port());
    // Drops the first session's commands, so the final comparison sees only what the new session
    // sent.
    commands.clear();
    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage()));
    // The name still holds "b" from the last download and must not carry over into the listing.
    ftp.HostFileName.clear();
    ftp.LocalFileName = local.filePath(QStringLiteral("listing"));
    // Success is expected in passive mode only, since the active script answers the LIST with 550.
    QCOMPARE(ftp.dir(), passive);
    QVERIFY2(next.failures().isEmpty(), qPrintable(next.failures().join('\n')));
    QCOMPARE(dataCommands(commands), QList<QByteArray>{extended.left(4)});
}

// Two get() calls on one session: the first receives 425 and must fail with that text, the second
// must ask with EPSV again. No setPassive() call is made, so this also relies on passive being the
// client's default.
void TestFtpExtendedData::otherFailureIsNoFallback()
{
    // A server that has EPSV but cannot open a port now: that is the
    // transfer's failure, not a reason to try PASV.
    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("FEAT", kFeatBoth);
    // No PASV is scripted at all, so a fallback would meet an unexpected command and be reported
    // by failures().
    s.expect("EPSV", "425 Cannot open passive connection.\r\n");
    s.expect("EPSV", ScriptedFtpServer::epsvReply(s.listenForData()));
    s.expect("RETR a", "150 Opening\r\n", [&s] {
        s.sendOnData("abc");
        s.sendRaw("226 Done\r\n");
    });
    FtpClient ftp;
    ftp.HostName = QStringLiteral("127.0.0.1");
    ftp.Port = QString::number(s.port());
    ftp.UserName = "user";
    ftp.PassWord = "pw";
    ftp.Timeout = 5;
    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage()));
    QTemporaryDir local;
    ftp.HostFileName = "a";
    ftp.LocalFileName = local.filePath(QStringLiteral("a"));
    QVERIFY(!ftp.get());
    QVERIFY(ftp.errorMessage().startsWith(QLatin1String("425 Cannot open passive")));
    // The next transfer still takes EPSV.
    QVERIFY2(ftp.get(), qPrintable(ftp.errorMessage()));
    QCOMPARE(readLocal(ftp.LocalFileName), QByteArray("abc"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
}

void TestFtpExtendedData::ipv6HasNoFallback_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("EPSV") << true;
    QTest::newRow("EPRT") << false;
}

void TestFtpExtendedData::ipv6HasNoFallback()
{
    // PASV and PORT cannot name an IPv6 address: an IPv6 session sends the
    // extended command even to a server without FEAT, and a refusal ends
    // the transfer.
    QFETCH(bool, passive);
    // Binds to ::1 and skips where that address cannot be used, as the case has no meaning over
    // IPv4.
    ScriptedFtpServer s(nullptr, QHostAddress(QHostAddress::LocalHostIPv6));
    if (!s.isListening())
        QSKIP("no IPv6 loopback here");
    s.expectLogin();
    // The only data command scripted. The 2 in the EPRT argument stands for IPv6, and 502 is a
    // code that does cause a fallback in an IPv4 session.
    s.expect(passive ? "EPSV" : "EPRT |2|::1|", "502 Command not implemented.\r\n");
    FtpClient ftp;
    ftp.HostName = QStringLiteral("::1");
    ftp.Port = QString::number(s.port());
    ftp.UserName = "user";
    ftp.PassWord = "pw";
    ftp.Timeout = 5;
    ftp.setPassive(passive);
    QList<QByteArray> commands;
    connect(&ftp, &FtpClient::command, this, [&](const QByteArray& c) { commands << c; });
    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage()));
    // The login script adds no FEAT answer here, so the extended verb that follows cannot have
    // been chosen from a feature list.
    QVERIFY(!ftp.hasFeature(passive ? "EPSV" : "EPRT"));
    QTemporaryDir local;
    ftp.HostFileName = "a";
    ftp.LocalFileName = local.filePath(QStringLiteral("a"));
    QVERIFY(!ftp.get());
    QVERIFY2(ftp.errorMessage().startsWith(QLatin1String("502")), qPrintable(ftp.errorMessage()));
    // The refusal ends the transfer but not the control session.
    QVERIFY(ftp.connected());
    QCOMPARE(dataCommands(commands), QList<QByteArray>{passive ? "EPSV" : "EPRT"});
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
}

void TestFtpExtendedData::extendedPassiveReply_data()
{
    QTest::addColumn<QByteArray>("line");
    // Zero can serve as the mark for "refused" because it is never a usable port; the "port zero"
    // row therefore belongs to the refused ones.
    QTest::addColumn<int>("port"); // 0: refused

    QTest::newRow("RFC 2428 form") << QByteArray("229 Entering Extended Passive Mode (|||6446|)") << 6446;
    QTest::newRow("trailing dot (pyftpdlib)")
        << QByteArray("229 Entering extended passive mode (|||36335|).") << 36335;
    QTest::newRow("other delimiter") << QByteArray("229 Extended (!!!21!)") << 21;
    QTest::newRow("highest port") << QByteArray("229 ok (|||65535|)") << 65535;
    QTest::newRow("port zero") << QByteArray("229 ok (|||0|)") << 0;
    // One above the 16-bit limit. Stored unchecked in a quint16, 65536 would wrap to 0.
    QTest::newRow("port too big") << QByteArray("229 ok (|||65536|)") << 0;
    // The value would be a valid 6446; the line is refused for having more than five digits.
    QTest::newRow("six digits") << QByteArray("229 ok (|||006446|)") << 0;
    QTest::newRow("sign") << QByteArray("229 ok (|||+6446|)") << 0;
    QTest::newRow("blank before port") << QByteArray("229 ok (||| 6446|)") << 0;
    QTest::newRow("no port") << QByteArray("229 ok (||||)") << 0;
    QTest::newRow("mixed delimiters") << QByteArray("229 ok (|!|6446|)") << 0;
    QTest::newRow("two delimiters") << QByteArray("229 ok (||6446|)") << 0;
    // The fields before the port must be empty, so a reply that names a host is refused and not
    // followed to that address.
    QTest::newRow("address given") << QByteArray("229 ok (|1|10.0.0.1|6446|)") << 0;
    QTest::newRow("no closing bracket") << QByteArray("229 ok (|||6446|") << 0;
    QTest::newRow("text after the port") << QByteArray("229 ok (|||6446|x)") << 0;
    // A digit used as delimiter could not be told from the digits of the port.
    QTest::newRow("digit delimiter") << QByteArray("229 ok (1116446 1)") << 0;
    QTest::newRow("blank delimiter") << QByteArray("229 ok (   6446 )") << 0;
    QTest::newRow("no brackets") << QByteArray("229 ok |||6446|") << 0;
    QTest::newRow("empty") << QByteArray("229 ()") << 0;
    // Only the first "(" counts: a later, well-formed group is no excuse.
    QTest::newRow("first group malformed") << QByteArray("229 Mode (EPSV) (|||6446|)") << 0;
}

// Checks the return value and the output together. got starts at 0, so a refused line must also
// not leave a half-parsed number behind.
void TestFtpExtendedData::extendedPassiveReply()
{
    QFETCH(QByteArray, line);
    QFETCH(int, port);
    quint16 got = 0;
    QCOMPARE(FtpReplyParser::parseExtendedPassive(line, got), port != 0);
    QCOMPARE(int(got), port);
}

QTEST_GUILESS_MAIN(TestFtpExtendedData)
#include "tst_ftpextendeddata.moc"
