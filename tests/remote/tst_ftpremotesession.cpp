// The FTP engine behind the remote-session interface, against a real server
// (pyftpdlib on 127.0.0.1): the requests with their arguments, the faults
// callers decide on, and the round trips a request costs.

#include "common/StreamDigest.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/RemoteEntry.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs the FTP session against a live fixture server and checks both what a request returns and
// which commands it put on the wire. Two table tests call static parsing functions and need no
// server. The others start a server, wrap an engine and a session in a Rig, log in, and then run
// requests in their waiting or asynchronous form. Commands pile up in the Rig from the login on,
// so a test that counts them empties the list with takeVerbs() just before the request it
// measures. Results come back as return values, through finished(), or as files in the server's
// folder.
Q_DECLARE_METATYPE(RemoteSession::Request)
Q_DECLARE_METATYPE(RemoteFault)

namespace {

// An engine and its session logged in to a fixture server, recording the
// commands sent.
struct Rig
{
    // Building a Rig does not connect; it fills in the login and hooks up the recorder. The test
    // calls connectTo() itself, so it can attach listeners first or try altered credentials. The
    // fixture must already be running, because its host and port are read here.
    explicit Rig(FtpServerFixture& server) : session(engine)
    {
        // The recorder is attached before any login, so the login's own commands land in the list
        // too. The lambda keeps a pointer to this Rig, which therefore has to stay where it was
        // built.
        QObject::connect(&engine, &FtpClient::command, &engine,
                         [this](const QByteArray& c) { commands << c; });
        login.host = server.host();
        login.port = server.port();
        login.user = FtpServerFixture::kUser;
        login.password = FtpServerFixture::kPassword;
    }
    // The commands sent since the last call, verbs only.
    QList<QByteArray> takeVerbs()
    {
        // Each recorded line is cut at its first blank, so "site chmod 044 a.txt" becomes "SITE".
        // The upper-casing matters because that command goes out in lower case. A test that needs
        // the arguments reads the commands list directly.
        QList<QByteArray> verbs;
        for (const QByteArray& c : std::as_const(commands))
            verbs << c.split(' ').first().toUpper();
        // Clearing here is what makes two calls in a row report separate requests. A test that
        // calls this twice without a request in between gets an empty list the second time.
        commands.clear();
        return verbs;
    }
    // The engine has to be declared before the session: members are built in declaration order,
    // and the session's constructor is handed a reference to the engine.
    FtpClient engine;
    FtpRemoteSession session;
    RemoteLogin login;
    QList<QByteArray> commands;
};

} // namespace

// QTest runs the private slots in the order declared and feeds each one from the slot of the same
// name ending in _data, where there is one. The tests share no state: each that needs a server
// starts its own, so one can be added or moved freely.
class TestFtpRemoteSession : public QObject
{
    Q_OBJECT

private slots:
    void faultOfReplies_data();
    void faultOfReplies();
    void folderOf257_data();
    void folderOf257();
    void loginRefusedThenMainRoad();
    void statSendsOnlyWhatItNeeds();
    void folderOperationsAndMode();
    void missingFilesAndBusy();
    void walkRequestsCostOneCommandEach();
    void listedRowOfOnePath_data();
    void listedRowOfOnePath();
    void transferEndsAfterTheEnginesListeners();
    void everyEndReportedOnce();
    void digestFedWhileDownloading_data();
    void digestFedWhileDownloading();
    void asynchronousSmallRequests_data();
    void asynchronousSmallRequests();
    void asynchronousBusyAndTwoSessions();
};

void TestFtpRemoteSession::faultOfReplies_data()
{
    QTest::addColumn<RemoteSession::Request>("request");
    QTest::addColumn<int>("code");
    // QTest stores a plain string literal in a row as a QString, which is why the rows can give
    // the message without a wrapper. The column types must match those named in QFETCH exactly.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("certificate");
    QTest::addColumn<bool>("local");
    QTest::addColumn<RemoteFault>("fault");
    using R = RemoteSession::Request;
    QTest::newRow("success") << R::Get << 0 << QString() << false << false << RemoteFault::None;
    // The same code means different things by request: 530 to Connect is a refused login, while
    // 530 to a later Put is a missing right, since the login itself stood.
    QTest::newRow("530 at login") << R::Connect << 530 << "530 Login incorrect." << false << false
                                  << RemoteFault::LoginRefused;
    QTest::newRow("530 later") << R::Put << 530 << "530 Not allowed." << false << false
                               << RemoteFault::PermissionDenied;
    // 550 covers several failures. The row whose text speaks of permission becomes
    // PermissionDenied; the missing file becomes NotFound. Tests further down show other 550
    // replies, such as one for a folder that already exists, also ending as NotFound.
    QTest::newRow("550 missing") << R::Get << 550 << "550 No such file or directory." << false << false
                                 << RemoteFault::NotFound;
    QTest::newRow("550 denied") << R::Remove << 550 << "550 Permission denied." << false << false
                                << RemoteFault::PermissionDenied;
    QTest::newRow("553 name") << R::Put << 553 << "553 Could not create file." << false << false
                              << RemoteFault::PermissionDenied;
    QTest::newRow("502 unknown") << R::Stat << 502 << "502 Command not implemented." << false << false
                                 << RemoteFault::Unsupported;
    // 552 depends on the request: for a listing it means the result is too large, for an upload it
    // is a plain refusal.
    QTest::newRow("552 listing") << R::List << 552 << "552 Listing too large" << false << false
                                 << RemoteFault::TooLarge;
    QTest::newRow("552 upload") << R::Put << 552 << "552 Quota exceeded" << false << false
                                << RemoteFault::Refused;
    // These three rows share request, code and flags and differ in the message alone, so the text
    // after 426 decides between timeout, abort and lost connection. Rewording such a message in
    // the engine would change the fault callers see.
    QTest::newRow("engine timeout") << R::Get << 426 << "426 Timeout" << false << false
                                    << RemoteFault::TimedOut;
    QTest::newRow("engine abort") << R::Get << 426 << "426 Operation aborted." << false << false
                                  << RemoteFault::Aborted;
    QTest::newRow("engine lost") << R::Get << 426 << "426 Connection closed" << false << false
                                 << RemoteFault::ConnectionLost;
    QTest::newRow("421") << R::List << 421 << "421 Bye" << false << false << RemoteFault::ConnectionLost;
    // The local flag marks a failure on this machine's disk. With it set, a 550 to a Get is a
    // LocalFileError and not a statement about the server's file.
    QTest::newRow("local disk") << R::Get << 550 << "550 Cannot write" << false << true
                                << RemoteFault::LocalFileError;
    // With the certificate flag set the expected fault is IdentityRejected, although 426 is also
    // the code of the timeout, abort and lost connection rows above.
    QTest::newRow("certificate") << R::Connect << 426 << "426 certificate" << true << false
                                 << RemoteFault::IdentityRejected;
    QTest::newRow("other refusal") << R::Rename << 503 << "503 Bad sequence" << false << false
                                   << RemoteFault::Refused;
}

void TestFtpRemoteSession::faultOfReplies()
{
    QFETCH(RemoteSession::Request, request);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, certificate);
    QFETCH(bool, local);
    QFETCH(RemoteFault, fault);
    // faultOf() is called on the class, so the whole mapping can be tested without a server or an
    // open session.
    QCOMPARE(FtpRemoteSession::faultOf(request, code, message, certificate, local), fault);
}

void TestFtpRemoteSession::folderOf257_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("folder");
    // The QByteArray wrapper is needed: a bare literal would be stored as a QString and not fit
    // the column's type.
    QTest::newRow("plain") << QByteArray("257 \"/www\" is the current directory.") << QByteArray("/www");
    // Inside the quoted path a quote is written twice. The reply reads "/a ""b""" : the first pair
    // gives one quote, b follows, the second pair gives another, and the last single quote closes
    // the path, leaving /a "b".
    QTest::newRow("doubled quotes") << QByteArray("257 \"/a \"\"b\"\"\" is current")
                                    << QByteArray("/a \"b\"");
    QTest::newRow("blank in name") << QByteArray("257 \"/my site/\"") << QByteArray("/my site/");
    // A reply without a complete quoted path yields an empty folder. The unclosed row makes sure
    // that the part read so far, /www, is not returned as if it were whole.
    QTest::newRow("no quotes") << QByteArray("257 /www") << QByteArray();
    QTest::newRow("unclosed") << QByteArray("257 \"/www") << QByteArray();
}

void TestFtpRemoteSession::folderOf257()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, folder);
    QCOMPARE(FtpRemoteSession::folderOf257(reply), folder);
}

void TestFtpRemoteSession::loginRefusedThenMainRoad()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // The page mixes a two-byte character, a CRLF and a bare LF, 25 bytes in all. Any conversion
    // of line breaks or characters on the way would change it and fail the comparison.
    const QByteArray page = "<p>caf\xc3\xa9</p>\r\n<p>two</p>\n";
    server.writeFile("www/index.html", page);
    Rig rig(server);

    // A copy takes the wrong password so that rig.login stays usable. The good login then goes
    // through the same session, which shows that a refusal does not leave it unable to connect.
    RemoteLogin wrong = rig.login;
    wrong.password = "not-it";
    const RemoteResult refused = rig.session.connectTo(wrong);
    QCOMPARE(refused.fault, RemoteFault::LoginRefused);
    QCOMPARE(refused.serverCode, 530);

    QVERIFY(rig.session.connectTo(rig.login).ok());
    QVERIFY(rig.session.isConnected());
    QVERIFY(rig.session.changeFolder("www").ok());
    // The folder was given as a relative name, yet the session reports the absolute path.
    QCOMPARE(rig.session.currentFolder(), QByteArray("/www"));

    // An empty path lists the session's current folder. For browsing, the parent entry ".." is
    // part of the rows and comes first here.
    QVector<RemoteEntry> rows;
    QVERIFY(rig.session.list({}, ListingUse::Browse, rows).ok());
    QStringList names;
    for (const RemoteEntry& e : std::as_const(rows))
        names << e.Name;
    QCOMPARE(names, QStringList({"..", "index.html"}));

    QTemporaryDir local;
    const QString copy = local.filePath("index.html");
    TransferOptions binary;
    binary.expectedSize = page.size();
    QVERIFY(rig.session.get("index.html", copy, binary).ok());
    QCOMPARE(readLocal(copy), page);

    QVERIFY(writeLocal(copy, page + "<p>three</p>\n"));
    // Drops the download's commands, among them any TYPE it sent. Otherwise the check after the
    // upload would find that one and fail.
    rig.takeVerbs();
    QVERIFY(rig.session.put(copy, "index.html", {}).ok());
    QCOMPARE(server.readFile("www/index.html"), page + "<p>three</p>\n");
    // The session is in TYPE I since the download: no TYPE before the upload.
    QVERIFY2(!rig.takeVerbs().contains("TYPE"), "TYPE sent although the type did not change");

    QVERIFY(rig.session.quit().ok());
    QVERIFY(!rig.session.isConnected());
}

void TestFtpRemoteSession::statSendsOnlyWhatItNeeds()
{
    // With MLST one command gives every fact; without it, only the commands
    // of the fields asked for go out.
    for (const QStringList& refused : {QStringList(), QStringList({"MLST", "MLSD"})}) {
        // The fixture takes the commands it is to refuse. The loop therefore runs the same
        // requests once against a full server and once against one without MLST and MLSD.
        FtpServerFixture server(refused);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        server.writeFile("www/a.html", QByteArray(1234, 'a'));
        // Sets the mode to 0644 explicitly, since the mode of a newly written file depends on the
        // umask of whoever runs the test, and the value is compared below.
        QFile::setPermissions(server.absolutePath("www/a.html"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        Rig rig(server);
        QVERIFY(rig.session.connectTo(rig.login).ok());
        rig.takeVerbs();
        QCOMPARE(rig.session.capabilities().statInOneRequest, refused.isEmpty());

        RemoteFileInfo info;
        QVERIFY(rig.session.stat("/www/a.html", RemoteFileInfo::Size, info).ok());
        QVERIFY(info.exists);
        QCOMPARE(info.size, qint64(1234));
        // The verbs are taken once and kept, because a second call would return nothing. This also
        // leaves the list empty for the wider stat that follows.
        const QList<QByteArray> verbs = rig.takeVerbs();
        if (refused.isEmpty())
            QCOMPARE(verbs.last(), QByteArray("MLST")); // after the session's one OPTS MLST
        else
            QCOMPARE(verbs, QList<QByteArray>({"TYPE", "SIZE"}));

        // Asking for three facts costs the MLST server one command still. The other server needs
        // SIZE, MDTM and then a listing over a data connection, hence EPSV and LIST, because the
        // mode is read from a listing row.
        QVERIFY(
            rig.session
                .stat("/www/a.html", RemoteFileInfo::Size | RemoteFileInfo::Time | RemoteFileInfo::Mode, info)
                .ok());
        QCOMPARE(info.size, qint64(1234));
        QVERIFY(info.modified.isValid());
        if (refused.isEmpty())
            QCOMPARE(rig.takeVerbs(), QList<QByteArray>({"MLST"}));
        QCOMPARE(info.mode, 0644);
        QVERIFY(info.known.testFlag(RemoteFileInfo::Mode));
        if (!refused.isEmpty()) {
            // TYPE I is kept from the first stat.
            QCOMPARE(rig.takeVerbs(), QList<QByteArray>({"SIZE", "MDTM", "EPSV", "LIST"}));
        }
    }
}

void TestFtpRemoteSession::folderOperationsAndMode()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/old.html", "old");
    server.writeFile("www/target.html", "target");
    Rig rig(server);
    QVERIFY(rig.session.connectTo(rig.login).ok());

    QVERIFY(rig.session.makeFolder("/www/new").ok());
    QVERIFY(QFileInfo(server.absolutePath("www/new")).isDir());
    // Making the same folder twice shows what a caller gets for one that exists: NotFound, the
    // same fault as for a missing path. The fault alone does not tell the two apart.
    QCOMPARE(rig.session.makeFolder("/www/new").fault, RemoteFault::NotFound); // pyftpdlib: 550 File exists

    // The target exists beforehand with other content, so finding "old" under its name proves that
    // it was replaced and not merely left in place.
    QVERIFY(rig.session.rename("/www/old.html", "/www/target.html", true).ok());
    QCOMPARE(server.readFile("www/target.html"), QByteArray("old"));
    QVERIFY(!server.exists("www/old.html"));

    QVERIFY(rig.session.setMode("/www/target.html", 0640).ok());
    // Qt reports the owner's rights and the current user's rights as separate bits. The test's own
    // user owns the file, so 0640 shows up as read and write in both sets, plus read for the
    // group.
    QCOMPARE(QFileInfo(server.absolutePath("www/target.html")).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);

    QVERIFY(rig.session.remove("/www/target.html").ok());
    QVERIFY(!server.exists("www/target.html"));
    QVERIFY(rig.session.removeFolder("/www/new").ok());
    QVERIFY(!server.exists("www/new"));
    QVERIFY(rig.session.keepAlive().ok());
    QVERIFY(rig.session.printFolder().ok());
    // The requests above used absolute paths and did not move the session, so the folder is still
    // the root it logged in to.
    QCOMPARE(rig.session.currentFolder(), QByteArray("/"));
}

void TestFtpRemoteSession::missingFilesAndBusy()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // Eight MiB keep the download going long enough for another request to be made while it runs.
    server.writeFile("big.bin", QByteArray(8 * 1024 * 1024, 'x'));
    Rig rig(server);
    QVERIFY(rig.session.connectTo(rig.login).ok());

    QTemporaryDir local;
    const RemoteResult missing = rig.session.get("nothing.html", local.filePath("nothing.html"), {});
    QCOMPARE(missing.fault, RemoteFault::NotFound);
    QVERIFY(!QFile::exists(local.filePath("nothing.html")));
    RemoteFileInfo info;
    QCOMPARE(rig.session.stat("/nothing.html", RemoteFileInfo::Size, info).fault, RemoteFault::NotFound);
    QVERIFY(!info.exists);
    QCOMPARE(rig.session.changeFolder("/nowhere").fault, RemoteFault::NotFound);
    // Sent as it stands, this path would put a second command, DELE big.bin, on the control
    // connection. It ends as NotFound instead, and the download of big.bin below shows that the
    // file is still there.
    QCOMPARE(rig.session.stat("/a\r\nDELE big.bin", RemoteFileInfo::Size, info).fault, RemoteFault::NotFound);

    // A request while a transfer runs is refused at once; the transfer goes on.
    RemoteResult getResult;
    bool getDone = false;
    // The handler filters for Get because finished() is the signal for other requests' ends too,
    // and the refused stat below must not be taken for the end of the download.
    QObject::connect(&rig.session, &RemoteSession::finished, &rig.session,
                     [&](RemoteSession::Request request, const RemoteResult& r) {
                         if (request == RemoteSession::Request::Get) {
                             getResult = r;
                             getDone = true;
                         }
                     });
    rig.session.getAsync("big.bin", local.filePath("big.bin"), {});
    QVERIFY(rig.session.isBusy());
    QCOMPARE(rig.session.stat("/big.bin", RemoteFileInfo::Size, info).fault, RemoteFault::Busy);
    // The waiting macro turns the event loop, which the transfer needs to make progress. A plain
    // sleep here would stall it.
    QTRY_VERIFY_WITH_TIMEOUT(getDone, 20000);
    QVERIFY2(getResult.ok(), qPrintable(getResult.message()));
    QCOMPARE(QFileInfo(local.filePath("big.bin")).size(), qint64(8 * 1024 * 1024));

    // A download whose expected size the server's file does not have fails
    // and leaves no file under the name.
    TransferOptions wrongSize;
    // The real size is 8388608 bytes, so an expectation of 100 cannot be met and the finished
    // transfer has to count as failed.
    wrongSize.expectedSize = 100;
    QVERIFY(!rig.session.get("big.bin", local.filePath("second.bin"), wrongSize).ok());
    QVERIFY(!QFile::exists(local.filePath("second.bin")));
}

void TestFtpRemoteSession::walkRequestsCostOneCommandEach()
{
    // MDTM refused: a server that tells sizes on their own but not times,
    // while its MLST would carry both.
    FtpServerFixture server({"MDTM"});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/sub/a.txt", "abc");
    Rig rig(server);
    QVERIFY(rig.session.connectTo(rig.login).ok());
    rig.takeVerbs();

    // Entering a folder is one CWD; the session takes the path as its folder.
    QVERIFY(rig.session.enterFolder("/www/sub").ok());
    // Compare changeFolder(), which follows its CWD with a PWD to learn the path. Here the session
    // trusts the path it was given, which saves a round trip for each folder of a walk; the caller
    // should therefore pass an absolute one.
    QCOMPARE(rig.takeVerbs(), QList<QByteArray>({"CWD"}));
    QCOMPARE(rig.session.currentFolder(), QByteArray("/www/sub"));
    QVector<RemoteEntry> rows;
    QVERIFY(rig.session.list({}, ListingUse::Walk, rows).ok());
    QStringList names;
    for (const RemoteEntry& e : std::as_const(rows))
        names << e.Name;
    QVERIFY2(names.contains("a.txt"), qPrintable(names.join(u',')));
    QCOMPARE(rig.session.enterFolder("/www/none").fault, RemoteFault::NotFound);
    // A refused CWD must not change the remembered folder. If it did, the relative names used
    // below would be looked up in a folder the server never entered.
    QCOMPARE(rig.session.currentFolder(), QByteArray("/www/sub"));

    // Each field by its own command: the size comes, the refused time stays unknown.
    rig.takeVerbs();
    RemoteFileInfo info;
    QVERIFY(rig.session.statEachField("a.txt", RemoteFileInfo::Size, info).ok());
    QCOMPARE(info.size, qint64(3));
    QVERIFY(!info.known.testFlag(RemoteFileInfo::Time));
    const RemoteResult time = rig.session.statEachField("a.txt", RemoteFileInfo::Time, info);
    QCOMPARE(time.fault, RemoteFault::Unsupported);
    QVERIFY(!info.modified.isValid());
    QList<QByteArray> verbs = rig.takeVerbs();
    // TYPE is left out of the comparison because it depends on the transfer type already in force,
    // not on the fields asked for.
    verbs.removeAll("TYPE");
    QCOMPARE(verbs, QList<QByteArray>({"SIZE", "MDTM"}));

    // The mode goes with three digits at least.
    QVERIFY(rig.session.setMode("a.txt", 0044).ok());
    QCOMPARE(rig.commands.last(), QByteArray("site chmod 044 a.txt"));
    // Not the user bits: they follow who runs the test.
    QCOMPARE(QFileInfo(server.absolutePath("www/sub/a.txt")).permissions() & 0x7077,
             QFile::ReadGroup | QFile::ReadOther);
}

// The row a listing shows of one path, on the control connection (STAT),
// a missing one without a LIST after it. (A server without STAT of a path
// is the atomic upload's test.)
void TestFtpRemoteSession::listedRowOfOnePath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<RemoteFault>("fault");
    QTest::addColumn<int>("kind"); // RemoteFileInfo::Kind
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("target");
    using K = RemoteFileInfo::Kind;
    QTest::newRow("file") << QByteArray("/www/run.cgi") << RemoteFault::None << int(K::File) << 0755
                          << QByteArray();
    // A link is reported as itself and not as the file it leads to: the target is the stored text
    // run.cgi, and no mode is given, which shows as -1.
    QTest::newRow("link") << QByteArray("/www/alias.html") << RemoteFault::None << int(K::Link) << -1
                          << QByteArray("run.cgi");
    QTest::newRow("missing") << QByteArray("/www/gone.html") << RemoteFault::NotFound << int(K::Unknown) << -1
                             << QByteArray();
}

void TestFtpRemoteSession::listedRowOfOnePath()
{
    QFETCH(QByteArray, path);
    QFETCH(RemoteFault, fault);
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(QByteArray, target);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString script = server.writeFile("www/run.cgi", "#!/bin/sh\n");
    // 0x7755 is Qt's form of 0755: 7 for the owner, 7 again for the current user, then 5 for the
    // group and 5 for others.
    QVERIFY(QFile::setPermissions(script, QFileDevice::Permissions(0x7755)));
    QVERIFY(QFile::link(QStringLiteral("run.cgi"), server.absolutePath("www/alias.html")));
    Rig rig(server);
    QVERIFY(rig.session.connectTo(rig.login).ok());
    rig.takeVerbs();

    RemoteFileInfo info;
    const RemoteResult r = rig.session.statListed(path, info);
    QCOMPARE(r.fault, fault);
    QCOMPARE(info.exists, fault == RemoteFault::None);
    QCOMPARE(int(info.kind), kind);
    QCOMPARE(info.mode, mode);
    QCOMPARE(info.linkTarget, target);
    // The script is "#!", "/bin/sh" and a line feed, 2 + 7 + 1 = 10 bytes. The size is compared
    // for the plain file alone.
    if (kind == int(RemoteFileInfo::Kind::File))
        QCOMPARE(info.size, qint64(10));
    // One command serves all three rows. A TYPE, EPSV or LIST here would mean that the session had
    // fallen back to a listing over a data connection.
    QCOMPARE(rig.takeVerbs(), QList<QByteArray>{"STAT"});
}

// The window handles the engine's end of a request (its state, its log)
// through the engine itself; a caller of the session learns of the end
// after that, also when the window's listener came later than the session.
void TestFtpRemoteSession::transferEndsAfterTheEnginesListeners()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    Rig rig(server);
    QVERIFY(rig.session.connectTo(rig.login).ok());
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath("a.txt"), "a"));
    QStringList order;
    // This listener is connected after the session was built on the engine. Qt calls direct
    // listeners in the order they were connected, so the session cannot report straight from its
    // own listener and still come second.
    QObject::connect(&rig.engine, &FtpClient::requestDone, &rig.engine, [&order](int kind, int) {
        if (kind == FtpClient::KindPut || kind == FtpClient::KindGet)
            order << QStringLiteral("engine %1").arg(kind);
    });
    QObject::connect(&rig.session, &RemoteSession::finished, &rig.session,
                     [&order](RemoteSession::Request request, const RemoteResult&) {
                         if (request == RemoteSession::Request::Put || request == RemoteSession::Request::Get)
                             order << QStringLiteral("session");
                     });
    // One transfer succeeds and one fails, so the order is checked for both outcomes. The waiting
    // calls return after their end has been reported, which is why the list can be compared right
    // away.
    QVERIFY(rig.session.put(local.filePath("a.txt"), "/a.txt", {}).ok());
    QVERIFY(!rig.session.get("/missing.txt", local.filePath("b.txt"), {}).ok());
    QCOMPARE(order, QStringList({QStringLiteral("engine %1").arg(FtpClient::KindPut), "session",
                                 QStringLiteral("engine %1").arg(FtpClient::KindGet), "session"}));
}

// The window's controller learns of every request's end from finished():
// a request of the session is reported once however many engine requests it
// took, one that other code ran on the engine directly is reported too, and
// the folder a 257 names is reported whoever asked.
void TestFtpRemoteSession::everyEndReportedOnce()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/index.html", "<p>x</p>");
    Rig rig(server);
    QList<RemoteSession::Request> ends;
    QList<RemoteFault> faults;
    QList<QByteArray> folders;
    // Connected before the login, because the login's own end is the first one expected in the
    // list.
    connect(&rig.session, &RemoteSession::finished, this,
            [&](RemoteSession::Request r, const RemoteResult& res) {
                ends << r;
                faults << res.fault;
            });
    connect(&rig.session, &RemoteSession::currentFolderReported, this,
            [&](const QByteArray& f) { folders << f; });

    QVERIFY(rig.session.connectTo(rig.login).ok());
    QVERIFY(rig.session.changeFolder("www").ok()); // CWD and PWD: one end
    QTemporaryDir local;
    // TYPE, EPSV, RETR: one end.
    QVERIFY(rig.session.get("index.html", local.filePath("i.html"), {}).ok());
    QCOMPARE(ends, QList<RemoteSession::Request>({RemoteSession::Request::Connect,
                                                  RemoteSession::Request::ChangeFolder,
                                                  RemoteSession::Request::Get}));
    QCOMPARE(folders, QList<QByteArray>({"/www"}));

    // The ends and faults start afresh, but the folders are kept. That is why the last comparison
    // expects "/www" twice: once from changeFolder() and once from the direct pwd().
    ends.clear();
    faults.clear();
    // The engine is driven without the session here: the name goes into a member and dele() reads
    // it. The session still has to translate the outcome into its own request and fault, Remove
    // with NotFound.
    rig.engine.HostFileName = "missing.html";
    QVERIFY(!rig.engine.dele());
    QVERIFY(rig.engine.pwd());
    QCOMPARE(ends, QList<RemoteSession::Request>(
                       {RemoteSession::Request::Remove, RemoteSession::Request::CurrentFolder}));
    QCOMPARE(faults, QList<RemoteFault>({RemoteFault::NotFound, RemoteFault::None}));
    QCOMPARE(folders, QList<QByteArray>({"/www", "/www"}));
}

void TestFtpRemoteSession::digestFedWhileDownloading_data()
{
    QTest::addColumn<bool>("text");
    QTest::addColumn<qint64>("alreadyThere"); // bytes of a partial file continued
    QTest::newRow("binary") << false << qint64(0);
    // The local file's bytes differ from the wire's: CRLF comes in, the
    // local line break goes to disk.
    QTest::newRow("ascii") << true << qint64(0);
    // The page is 446035 bytes long, so continuing at 70000 leaves 376035 to fetch, and both parts
    // have to enter the digest.
    QTest::newRow("binary, continued") << false << qint64(70000);
}

void TestFtpRemoteSession::digestFedWhileDownloading()
{
    QFETCH(bool, text);
    QFETCH(qint64, alreadyThere);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // Several data chunks, with line breaks and bytes of every value.
    QByteArray page;
    for (int i = 0; i < 40000; ++i)
        page += "line " + QByteArray::number(i) + (i % 7 ? "\n" : "\t\xff\x01\n");
    server.writeFile("page.txt", page);
    Rig rig(server);
    QVERIFY(rig.session.connectTo(rig.login).ok());

    QTemporaryDir local;
    const QString copy = local.filePath("page.txt");
    // A continued download picks up the file under its partial name, not its final one, so the
    // first bytes are placed there.
    if (alreadyThere > 0)
        QVERIFY(writeLocal(FtpClient::partialFileName(copy), page.first(alreadyThere)));
    StreamDigest digest;
    TransferOptions options;
    options.text = text;
    options.restartAt = alreadyThere;
    // In text mode line feeds arrive as CRLF, so the count on the wire is not the page's size; -1
    // is passed instead of a number that would not match.
    options.expectedSize = text ? -1 : page.size();
    // The session gets a pointer, so the digest must outlive the transfer. That holds here because
    // get() returns after the end.
    options.digest = &digest;
    QVERIFY(rig.session.get("page.txt", copy, options).ok());
    QCOMPARE(rig.takeVerbs().contains("REST"), alreadyThere > 0);
    QVERIFY(digest.isReady());
    const QByteArray written = readLocal(copy);
    if (!text)
        QCOMPARE(written, page);
    // The digest is held against the file as written, not the page sent. For text it must thus
    // follow the converted bytes, and for the continued file it must include the 70000 bytes that
    // were never sent in this transfer.
    QCOMPARE(digest.result().toHex(), QCryptographicHash::hash(written, QCryptographicHash::Sha256).toHex());
}

// The generated main() needs just the class declaration, so test functions may still be defined
// below. It creates a QCoreApplication, whose event loop the asynchronous requests depend on,
// without needing a display.
QTEST_GUILESS_MAIN(TestFtpRemoteSession)
void TestFtpRemoteSession::asynchronousSmallRequests_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<RemoteFault>("fault");
    QTest::addColumn<QList<QByteArray>>("verbs"); // the commands sent; "*": not checked
    using F = RemoteFault;
    const QStringList none;
    const QStringList noMlst{"MLST", "MLSD"};
    const QList<QByteArray> any{"*"};
    QTest::newRow("make") << "makeFolder" << QByteArray("/www/new") << 0 << none << F::None
                          << QList<QByteArray>{"MKD"};
    QTest::newRow("make existing") << "makeFolder" << QByteArray("/www/empty") << 0 << none << F::NotFound
                                   << any;
    QTest::newRow("remove folder") << "removeFolder" << QByteArray("/www/empty") << 0 << none << F::None
                                   << QList<QByteArray>{"RMD"};
    QTest::newRow("remove full folder")
        << "removeFolder" << QByteArray("/www/full") << 0 << none << F::NotFound << any;
    QTest::newRow("remove") << "remove" << QByteArray("/www/a.html") << 0 << none << F::None
                            << QList<QByteArray>{"DELE"};
    QTest::newRow("remove missing") << "remove" << QByteArray("/www/none.html") << 0 << none << F::NotFound
                                    << any;
    // The path holds a line break and is turned down before anything is sent, hence the empty list
    // of verbs. The check at the end also makes sure that /www/a.html, named after the break,
    // still exists.
    QTest::newRow("unsendable") << "remove" << QByteArray("/www/x\r\nDELE /www/a.html") << 0 << none
                                << F::NotFound << QList<QByteArray>{};
    QTest::newRow("rename") << "rename" << QByteArray("/www/a.html") << 0 << none << F::None
                            << QList<QByteArray>{"RNFR", "RNTO"};
    QTest::newRow("mode") << "setMode" << QByteArray("/www/a.html") << 0640 << none << F::None
                          << QList<QByteArray>{"SITE"};
    // 010000 is octal and one above 07777, the highest mode. The session refuses it by itself, so
    // no SITE goes out and the file keeps 0644.
    QTest::newRow("mode out of range")
        << "setMode" << QByteArray("/www/a.html") << 010000 << none << F::Refused << QList<QByteArray>{};
    QTest::newRow("stat by MLST") << "stat" << QByteArray("/www/a.html") << 0 << none << F::None
                                  << QList<QByteArray>{"MLST"};
    QTest::newRow("stat by commands") << "stat" << QByteArray("/www/a.html") << 0 << noMlst << F::None
                                      << QList<QByteArray>{"TYPE", "SIZE", "MDTM", "EPSV", "LIST"};
    // The failed SIZE ends the stat: neither MDTM nor the listing follows, which the row with the
    // same refusals and an existing file does show.
    QTest::newRow("stat missing") << "stat" << QByteArray("/www/none.html") << 0 << noMlst << F::NotFound
                                  << QList<QByteArray>{"TYPE", "SIZE"};
    QTest::newRow("listed row") << "statListed" << QByteArray("/www/a.html") << 0 << none << F::None
                                << QList<QByteArray>{"STAT"};
}

// Each small request's asynchronous form returns before anything is
// reported, reports its end once with the request and the fault of the
// waiting form, and leaves the server's files as the request says.
void TestFtpRemoteSession::asynchronousSmallRequests()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, path);
    QFETCH(int, mode);
    QFETCH(QStringList, refused);
    QFETCH(RemoteFault, fault);
    QFETCH(QList<QByteArray>, verbs);
    FtpServerFixture server(refused);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/a.html", QByteArray(1234, 'a'));
    QFile::setPermissions(server.absolutePath("www/a.html"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    server.writeFile("www/full/x.html", "x");
    QVERIFY(QDir().mkpath(server.absolutePath("www/empty")));
    Rig rig(server);
    QVERIFY(rig.session.connectTo(rig.login).ok());
    rig.takeVerbs();

    using R = RemoteSession::Request;
    // Created after the login so that the end of Connect is not counted.
    QSignalSpy ends(&rig.session, &RemoteSession::finished);
    // Stat is the preset because both stat and statListed are reported as this request; their
    // branches leave it alone.
    R request = R::Stat;
    const RemoteFileInfo::Fields all = RemoteFileInfo::Size | RemoteFileInfo::Time | RemoteFileInfo::Mode;
    if (op == "makeFolder") {
        request = R::MakeFolder;
        rig.session.makeFolderAsync(path);
    } else if (op == "removeFolder") {
        request = R::RemoveFolder;
        rig.session.removeFolderAsync(path);
    } else if (op == "remove") {
        request = R::Remove;
        rig.session.removeAsync(path);
    } else if (op == "rename") {
        request = R::Rename;
        rig.session.renameAsync(path, "/www/b.html", false);
    } else if (op == "setMode") {
        request = R::SetMode;
        rig.session.setModeAsync(path, mode);
    } else if (op == "stat") {
        rig.session.statAsync(path, all);
    } else {
        rig.session.statListedAsync(path);
    }
    // No event loop has run since the call, so zero holds even for requests refused without asking
    // the server. Callers can rely on their code after the call running before the end is
    // reported.
    QCOMPARE(ends.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    QCOMPARE(ends.at(0).at(0).value<R>(), request);
    const auto result = ends.at(0).at(1).value<RemoteResult>();
    QCOMPARE(result.fault, fault);
    // A second report would arrive through the event loop, so it gets 50 ms to show up before the
    // count is checked again.
    QTest::qWait(50);
    QCOMPARE(ends.count(), 1); // reported once
    QVERIFY(!rig.session.isBusy());
    const QList<QByteArray> sent = rig.takeVerbs();
    // With MLST a stat's one command may follow the session's one OPTS MLST.
    if (verbs != QList<QByteArray>{"*"})
        QCOMPARE(op == "stat" && refused.isEmpty() ? sent.mid(sent.size() - 1) : sent, verbs);

    const bool ok = fault == RemoteFault::None;
    // The asynchronous stat has no output argument; its facts are read from the session after the
    // end.
    const RemoteFileInfo info = rig.session.lastInfo();
    if (op == "makeFolder") {
        QVERIFY(QFileInfo(server.absolutePath(QString::fromUtf8(path.mid(1)))).isDir());
    } else if (op == "removeFolder") {
        // The leading slash is cut because the fixture's paths are relative to its root. A
        // successful removal means the folder is gone, a refused one that it is still there with
        // its file.
        QCOMPARE(server.exists(QString::fromUtf8(path.mid(1))), !ok);
        if (!ok)
            QVERIFY(server.exists("www/full/x.html"));
    } else if (op == "remove") {
        // The file must be gone in the one row that names exactly this path. For the missing name
        // and the unsendable path it has to remain.
        QCOMPARE(server.exists("www/a.html"), path != "/www/a.html");
    } else if (op == "rename") {
        QVERIFY(!server.exists("www/a.html"));
        QCOMPARE(server.readFile("www/b.html"), QByteArray(1234, 'a'));
    } else if (op == "setMode") {
        const QFile::Permissions expected =
            ok ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
               : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                     QFile::ReadGroup | QFile::ReadOther;
        QCOMPARE(QFileInfo(server.absolutePath("www/a.html")).permissions(), expected);
    } else {
        QCOMPARE(info.exists, ok);
        if (ok) {
            QCOMPARE(info.size, qint64(1234));
            QCOMPARE(info.mode, 0644);
            if (op == "stat")
                QVERIFY(info.modified.isValid());
            else
                QCOMPARE(info.kind, RemoteFileInfo::Kind::File);
        }
    }
    // The waiting form is the same request: it tells the same facts.
    if (op == "stat") {
        RemoteFileInfo again;
        QCOMPARE(rig.session.stat(path, all, again).fault, fault);
        QCOMPARE(again.size, info.size);
        QCOMPARE(again.modified, info.modified);
    }
}

// A second request while one runs ends with Busy after the call returned
// and leaves the running one alone; two sessions' requests run at once.
void TestFtpRemoteSession::asynchronousBusyAndTwoSessions()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/a.html", "a");
    server.writeFile("www/b.html", "b");
    // Two Rigs on one server, each with its own engine and control connection, so being busy is a
    // matter of one session and does not hold up the other.
    Rig first(server);
    Rig second(server);
    QVERIFY(first.session.connectTo(first.login).ok());
    QVERIFY(second.session.connectTo(second.login).ok());

    using R = RemoteSession::Request;
    QSignalSpy firstEnds(&first.session, &RemoteSession::finished);
    QSignalSpy secondEnds(&second.session, &RemoteSession::finished);
    first.session.removeAsync("/www/a.html");
    first.session.makeFolderAsync("/www/new");
    // The refusal of makeFolderAsync() is already certain here, but it is delivered later, like
    // any other end.
    QCOMPARE(firstEnds.count(), 0);
    second.session.statAsync("/www/b.html", RemoteFileInfo::Size);
    // Both are on their way before either has ended.
    QVERIFY(first.session.isBusy());
    QVERIFY(second.session.isBusy());
    QCOMPARE(firstEnds.count() + secondEnds.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(firstEnds.count(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(secondEnds.count(), 1, 10000);
    // The refused request ends first although it was made second: it waits for no reply, while the
    // removal needs the server's answer. Listeners must therefore go by the request in the signal,
    // not by the order of their calls.
    QCOMPARE(firstEnds.at(0).at(0).value<R>(), R::MakeFolder);
    QCOMPARE(firstEnds.at(0).at(1).value<RemoteResult>().fault, RemoteFault::Busy);
    QCOMPARE(firstEnds.at(1).at(0).value<R>(), R::Remove);
    QVERIFY(firstEnds.at(1).at(1).value<RemoteResult>().ok());
    QVERIFY(!server.exists("www/a.html"));
    QVERIFY(!server.exists("www/new"));
    QCOMPARE(secondEnds.at(0).at(0).value<R>(), R::Stat);
    QVERIFY(secondEnds.at(0).at(1).value<RemoteResult>().ok());
    QCOMPARE(second.session.lastInfo().size, qint64(1));
    // The list still holds everything sent since the login, so a count of zero proves that the
    // refused request was dropped and not queued behind the removal.
    QCOMPARE(first.takeVerbs().count("MKD"), 0);
}

#include "tst_ftpremotesession.moc"
