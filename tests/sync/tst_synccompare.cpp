// Synchronization's comparison of a site's local folder with its server
// folder, against real servers whose listings differ: pyftpdlib with machine
// listings (UTC, seconds cut to minutes by the row), pyftpdlib with LIST
// only (minutes), and vsftpd (LIST only, no machine listings). Also a server
// whose clock is two hours ahead, learnt from the files this program uploads.
// After a run the record holds every uploaded file as the next walk lists
// it, learnt from the uploads, not from listings of the changed folders,
// also in a zone of quarter hours (UTC+5:45), where times listed in this
// computer's zone and a UTC LIST's differ.

#include "common/MainWindowState.h"
#include "config/SiteProfile.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "hostkeys/SshHostKey.h"
#include "remote/RemoteSession.h"
#include "sftp/SftpRemoteSession.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/SshdFixture.h"
#include "support/TempSettings.h"
#include "support/TrustedHostKey.h"
#include "support/VsftpdFixture.h"
#include "sync/SiteSynchronization.h"
#include "sync/SyncExcludes.h"
#include "sync/SyncRecord.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

namespace {

using State = SyncItem::State;

// ReadWrite keeps the file's bytes, where WriteOnly would truncate them. An empty path cannot be
// opened and gives false, so wrapping Server::write() in this call also catches a failed write.
bool setTime(const QString& path, const QDateTime& when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// A server of one kind with its files below serverFolder on disk.
struct Server
{
    // makeServer() sets exactly one of these three pointers, and the methods below choose their
    // branch by which one is set.
    std::unique_ptr<FtpServerFixture> pyftpd;
    std::unique_ptr<VsftpdFixture> vsftpd;
    std::unique_ptr<SshdFixture> sshd;
    QString diskFolder; // where the site's server folder is on disk
    QString remoteDir;  // the site's RemoteDir: the folder mirrored into LocalDir itself
    RemoteLogin login;

    // False when no server was made at all, whereas error() expects one of the pointers to be set.
    bool running() const
    {
        return pyftpd ? pyftpd->isRunning() : sshd ? sshd->isRunning() : vsftpd && vsftpd->isRunning();
    }
    QString error() const
    {
        return pyftpd ? pyftpd->errorString() : sshd ? sshd->errorString() : vsftpd->errorString();
    }
    // Takes a path relative to the site's folder and returns the disk path, or an empty string on
    // failure. SshdFixture has no writer of its own, so its file is written straight to the path
    // that diskPath() gives.
    QString write(const QString& rel, const QByteArray& data) const
    {
        if (sshd)
            return writeLocal(diskPath(rel), data) ? diskPath(rel) : QString();
        return pyftpd ? pyftpd->writeFile(QStringLiteral("site/") + rel, data)
                      : vsftpd->writeFile(QStringLiteral("incoming/") + rel, data);
    }
    // Where the file rel below the site's server folder is on disk.
    QString diskPath(const QString& rel) const
    {
        return pyftpd ? pyftpd->absolutePath(QStringLiteral("site/") + rel)
               : sshd ? sshd->dataPath() + QStringLiteral("/site/") + rel
                      : vsftpd->rootPath() + QStringLiteral("/incoming/") + rel;
    }
};

// Fills in the fixture, the site's folder and the login together, so a test can treat the kinds
// alike. A kind that matches no branch, such as "pyftpdlib MLSD", gets pyftpdlib with no command
// refused. The caller must still check running().
Server makeServer(const QString& kind)
{
    Server s;
    if (kind == QLatin1String("sshd")) {
        s.sshd = std::make_unique<SshdFixture>();
        s.remoteDir = s.sshd->dataPath() + QStringLiteral("/site$");
        s.login.host = s.sshd->host();
        s.login.port = s.sshd->port();
        s.login.user = s.sshd->user();
        s.login.keyFile = s.sshd->clientKeyPath();
        return s;
    }
    if (kind == QLatin1String("vsftpd")) {
        s.vsftpd = std::make_unique<VsftpdFixture>();
        s.remoteDir = QStringLiteral("/incoming$");
        s.login.host = s.vsftpd->host();
        s.login.port = s.vsftpd->port();
        s.login.user = "anonymous";
        s.login.password = "test@example.org";
        return s;
    }
    // With both machine listing commands refused, LIST is what remains to the client, and with it
    // times in whole minutes.
    const QStringList refused = kind == QLatin1String("pyftpdlib LIST")
                                    ? QStringList{QStringLiteral("MLSD"), QStringLiteral("MLST")}
                                    : QStringList();
    s.pyftpd = std::make_unique<FtpServerFixture>(refused);
    s.remoteDir = QStringLiteral("/site$");
    s.login.host = s.pyftpd->host();
    s.login.port = s.pyftpd->port();
    s.login.user = FtpServerFixture::kUser;
    s.login.password = FtpServerFixture::kPassword;
    return s;
}

// The session is built on a reference to the engine, so the engine must stay declared first: it is
// then constructed before the session and destroyed after it.
struct Session
{
    FtpClient engine;
    FtpRemoteSession session{engine};
};

// An SFTP session whose listings (OPENDIR) are counted.
struct SftpSide
{
    // The host key check is passed to the session's constructor, so keys has to stay declared
    // above session.
    explicit SftpSide(const QByteArray& hostKey) : keys(hostKey), session(keys)
    {
        session.setTimeout(10);
        session.setDefaultKeyFolder(QString());
        QObject::connect(&session, &RemoteSession::logLine, [this](const QByteArray& line) {
            listings += line.startsWith("> OPENDIR") ? 1 : 0;
        });
    }
    TrustedHostKey keys;
    SftpRemoteSession session;
    int listings = 0;
};

// Keeps an engine and its session in one heap object, so that QueueRig can hand both over through
// a single owning pointer and neither outlives the other.
struct OwnFtp : QObject
{
    FtpClient engine;
    FtpRemoteSession session{engine};
};

// The window's session with the queue and a runner whose further sessions
// are FTP sessions of their own; the commands of all of them are kept.
struct QueueRig
{
    // The order of these members matters: the runner's initializer takes the state, the window's
    // session, the queue, the modes and the binary list, so they must exist before it.
    MainWindowState state;
    Session window;
    TransferQueueModel queue;
    TransferModes modes;
    QStringList binary;
    TransferRunner runner{state, window.session, queue, modes, binary};
    RemoteLogin login;
    // The hook reads this at the moment it is asked, so a test may change it after the rig has
    // been made.
    int sessions = 1;
    QList<QByteArray> commands;

    // Logs the window's session in and then wires up the runner. When the login fails it returns
    // before a hook is set, so the runner is usable only after true. The hooks capture this, so
    // the rig must stay at its address while the runner can call them.
    bool connectTo(const RemoteLogin& to)
    {
        login = to;
        window.engine.setPassive(true);
        if (!window.session.connectTo(login))
            return false;
        state.setConnected(true);
        state.CurrentRemoteDir = "/";
        runner.hooks().refreshListing = [](int) {};
        runner.hooks().refreshLocalExplorer = [] {};
        // A lost connection is not restored behind the test's back; it shows as a failure.
        runner.hooks().reconnect = [] { return false; };
        runner.hooks().simultaneousTransfers = [this] { return sessions; };
        // Connected only after the login, so the window's login commands are not in the list. The
        // further sessions are connected before theirs.
        QObject::connect(&window.engine, &FtpClient::command, [this](const QByteArray& c) { commands << c; });
        runner.hooks().furtherSessions.newSession = [this] {
            auto own = std::make_unique<OwnFtp>();
            own->engine.setPassive(true);
            own->engine.Timeout = 15;
            QObject::connect(&own->engine, &FtpClient::command,
                             [this](const QByteArray& c) { commands << c; });
            OwnedRemoteSession owned;
            // The plain pointer is taken before own is moved from. Moving the owner does not move
            // the object, so the address stays valid for as long as the holder lives.
            owned.session = &own->session;
            owned.holder = std::move(own);
            return owned;
        };
        runner.hooks().furtherSessions.login = [this] { return login; };
        runner.hooks().furtherSessions.idleSeconds = [] { return 60; };
        return true;
    }
    // Counts the listing commands sent over the window's session and every further one, because
    // all of them append to the same list.
    int listings() const
    {
        return int(std::count_if(commands.cbegin(), commands.cend(), [](const QByteArray& c) {
            return c.startsWith("LIST") || c.startsWith("MLSD") || c.startsWith("NLST");
        }));
    }
};

// The plan keeps files in step apart from the rows that need a decision; a lookup by path has to
// cover both. Asking the result for an unknown path with value() gives a default item, so check
// contains() where a missing row matters.
QHash<QString, SyncItem> byPath(const SyncPlan& plan)
{
    QHash<QString, SyncItem> items;
    for (const SyncItem& item : plan.items)
        items.insert(item.path, item);
    for (const SyncItem& item : plan.same)
        items.insert(item.path, item);
    return items;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a test once for each
// row of its _data function. Locals are new for each row, but the environment belongs to the
// process, so a test that changes it has to put it back.
class TestSyncCompare : public QObject
{
    Q_OBJECT

private slots:
    void excludes_data();
    void excludes();
    void statesAgainstServers_data();
    void statesAgainstServers();
    void serverClockTwoHoursAhead();
    void lostConnectionStopsTheRun();
    void digestReplies_data();
    void digestReplies();
    void contentsByServerDigest_data();
    void contentsByServerDigest();
    void listingShift_data();
    void listingShift();
    // Last: it may change this process's time zone while it runs.
    void recordFromTheUploads_data();
    void recordFromTheUploads();
};

void TestSyncCompare::excludes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("pattern");
    // An empty pattern stands for "not excluded". The rows come in contrasting pairs: ".git"
    // matches as a folder but not as a file, and "*.swp" matches in lower case but not "A.SWP".
    const QString none;
    QTest::newRow("git folder") << ".git" << true << ".git/";
    QTest::newRow("a file named .git is no folder") << ".git" << false << none;
    QTest::newRow("nested node_modules") << "js/node_modules" << true << "node_modules/";
    QTest::newRow("swap file") << "css/.site.css.swp" << false << "*.swp";
    QTest::newRow("backup tilde") << "index.html~" << false << "*~";
    QTest::newRow("DS_Store") << "img/.DS_Store" << false << ".DS_Store";
    QTest::newRow("ordinary page") << "index.html" << false << none;
    QTest::newRow("case counts") << "A.SWP" << false << none;
    QTest::newRow("dot is no wildcard") << "xDS_Store" << false << none;
}

void TestSyncCompare::excludes()
{
    QFETCH(QString, path);
    QFETCH(bool, folder);
    QFETCH(QString, pattern);
    // Compares the pattern that matched, not just whether one did, so a path excluded by the wrong
    // rule fails as well.
    const SyncExcludes excludes(SiteProfile::defaultSyncExcludes());
    QCOMPARE(excludes.patternFor(path, folder), pattern);
}

void TestSyncCompare::statesAgainstServers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pyftpdlib MLSD") << "pyftpdlib MLSD";
    QTest::newRow("pyftpdlib LIST, minutes") << "pyftpdlib LIST";
    QTest::newRow("vsftpd LIST, minutes") << "vsftpd";
}

void TestSyncCompare::statesAgainstServers()
{
    QFETCH(QString, kind);
    TempSettings settings;
    Server server = makeServer(kind);
    // Only vsftpd may be absent without failing the test; the pyftpdlib rows must run.
    if (server.vsftpd && !server.running())
        QSKIP(qPrintable(server.error()));
    QVERIFY2(server.running(), qPrintable(server.error()));
    QTemporaryDir local;
    QVERIFY(local.isValid());

    // Two days ago, on a whole minute and 10 s in: a listing shows the
    // minute only, and the local file's 40 s more are still the same time.
    QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-2);
    t0.setTime(QTime(t0.time().hour(), t0.time().minute(), 10));
    struct File
    {
        const char* path;
        QByteArray localBytes; // empty: not here
        int localOffset;       // seconds after t0
        // Empty means not on the server, as localBytes does for this side, so the table cannot
        // describe a file of zero bytes.
        QByteArray serverBytes;
        int serverOffset;
        State state;
    };
    // Each row differs from its counterpart in one respect. "newer here.txt" is 3600 s later on
    // this side, while "size-only.txt" has equal times but 4 bytes against 5. The blanks, accents
    // and nested folders check that names survive the listing and still pair up.
    const QList<File> files{
        {"same.txt", "same", 40, "same", 0, State::Same},
        {"with blank.html", "<p>b</p>", 0, "<p>b</p>", 0, State::Same},
        {"caf\u00e9 \u00fcber.html", "<p>u</p>", 0, "<p>u</p>", 0, State::Same},
        {"sub/deep/page.html", "deep", 0, "deep", 0, State::Same},
        {"newer here.txt", "edited here", 3600, "old", 0, State::NewerHere},
        {"newer-server.txt", "old", 0, "edited there", 3600, State::NewerOnServer},
        {"size-only.txt", "four", 0, "fivee", 0, State::DifferentSizeOnly},
        {"only here \u00e9.txt", "new", 0, {}, 0, State::NewHere},
        {"sub/only-server.txt", {}, 0, "new", 0, State::NewOnServer},
        {".git/config", "[core]", 0, {}, 0, State::Excluded},
        {"node_modules/x.js", {}, 0, "x", 0, State::Excluded},
        {"page.html.swp", "swap", 0, {}, 0, State::Excluded},
    };
    for (const File& f : files) {
        const QString rel = QString::fromUtf8(f.path);
        if (!f.localBytes.isEmpty()) {
            const QString path = local.filePath(rel);
            QVERIFY(writeLocal(path, f.localBytes));
            // The time is set after the bytes are written, because writing stamps the file with
            // the current time.
            QVERIFY(setTime(path, t0.addSecs(f.localOffset)));
        }
        if (!f.serverBytes.isEmpty()) {
            const QString path = server.write(rel, f.serverBytes);
            QVERIFY2(!path.isEmpty(), f.path);
            QVERIFY(setTime(path, t0.addSecs(f.serverOffset)));
        }
    }

    Session s;
    QVERIFY2(s.session.connectTo(server.login), "login");
    SiteSynchronization::Site site;
    site.localDir = local.path();
    site.remoteDir = server.remoteDir;
    site.excludes = SiteProfile::defaultSyncExcludes();
    QStringList log;
    SiteSynchronization sync(s.session, site, [&](const QString& line) { log << line; });
    QVERIFY2(sync.compare(), qPrintable(sync.problem()));
    // The site knew no clock: it was learnt from a stat beside the listing.
    QVERIFY2(sync.plan().timesTrusted, qPrintable(log.join(u'\n')));
    QCOMPARE(sync.clock().source, ServerClock::Source::StatBesideListing);

    const QHash<QString, SyncItem> items = byPath(sync.plan());
    for (const File& f : files) {
        // For ".git/config" the expected row is ".git". "page.html.swp" holds no slash and keeps
        // its own name.
        const QString rel = QString::fromUtf8(f.path);
        // An excluded folder is one row; nothing below it is read.
        const QString row = f.state == State::Excluded && rel.contains(u'/') ? rel.section(u'/', 0, 0) : rel;
        // Checked before the state, since value() on a missing path would return a default item
        // whose state might match by chance.
        QVERIFY2(items.contains(row), qPrintable(rel));
        QVERIFY2(
            items.value(row).state == f.state,
            qPrintable(QStringLiteral("%1: %2 (%3)")
                           .arg(rel, SyncItem::stateText(items.value(row).state), items.value(row).reason)));
    }
    QVERIFY(!items.contains(QStringLiteral(".git/config")));
    QVERIFY(!items.contains(QStringLiteral("node_modules/x.js")));
    // Equal times give no hint which side is the newer one, so the row is shown but not proposed
    // for copying.
    QCOMPARE(items.value(QStringLiteral("size-only.txt")).proposed, false);
    QCOMPARE(items.value(QStringLiteral("newer here.txt")).action, SyncItem::Action::Upload);
    QCOMPARE(items.value(QStringLiteral("newer-server.txt")).action, SyncItem::Action::Download);
    // Missing here and never in step: copied, or deleted only when asked.
    QCOMPARE(items.value(QStringLiteral("sub/only-server.txt")).deleteAction,
             SyncItem::Action::DeleteOnServer);
    QCOMPARE(items.value(QString::fromUtf8("only here \u00e9.txt")).deleteAction, SyncItem::Action::None);
}

void TestSyncCompare::serverClockTwoHoursAhead()
{
    TempSettings settings;
    // The server process takes over the environment when it starts, so the variable is needed only
    // around makeServer(). Removing it at once keeps it from servers started by later tests.
    qputenv("QM_FTP_CLOCK_OFFSET", "7200");
    Server server = makeServer(QStringLiteral("pyftpdlib LIST"));
    qunsetenv("QM_FTP_CLOCK_OFFSET");
    QVERIFY2(server.running(), qPrintable(server.error()));
    QTemporaryDir local;
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-1);
    // A copy made by another program keeps the file's time: on this
    // server's clock it is listed two hours later.
    QVERIFY(writeLocal(local.filePath(QStringLiteral("old.html")), "old"));
    QVERIFY(setTime(local.filePath(QStringLiteral("old.html")), t0));
    // Both copies carry the same time on disk. The server lists its own 7200 s later, which makes
    // it look newer until the clock is known.
    QVERIFY(setTime(server.write(QStringLiteral("old.html"), "old"), t0));
    QVERIFY(writeLocal(local.filePath(QStringLiteral("new page.html")), "new"));

    Session s;
    QVERIFY(s.session.connectTo(server.login));
    SiteSynchronization::Site site;
    site.name = QStringLiteral("clock site");
    site.localDir = local.path();
    site.remoteDir = server.remoteDir;
    QStringList log;
    const auto logTo = [&](const QString& line) { log << line; };
    {
        SiteSynchronization sync(s.session, site, logTo);
        QVERIFY(sync.compare());
        // MDTM runs on the same wrong clock: it cannot tell.
        QCOMPARE(byPath(sync.plan()).value(QStringLiteral("old.html")).state, State::NewerOnServer);
        // Only the new page is uploaded. The old one is left alone, so that the second comparison
        // can show its verdict changing through the learnt clock and not through a copy.
        QList<SyncItem> chosen;
        for (const SyncItem& item : sync.plan().items) {
            if (item.path == QLatin1String("new page.html"))
                chosen << item;
        }
        QCOMPARE(chosen.size(), 1);
        sync.run(chosen);
        QCOMPARE(sync.failed(), 0);
        QVERIFY(sync.clockLearnt());
        QCOMPARE(sync.clock().source, ServerClock::Source::Uploads);
        // LIST shows whole minutes, so a lead learnt from it can be off by up to one: 7140 to 7260
        // is accepted.
        QVERIFY2(qAbs(sync.clock().lead - 7200) <= 60, qPrintable(QString::number(sync.clock().lead)));
        // The next SiteSynchronization starts from the Site it is given, so the learnt lead has to
        // be carried over by hand. With it, old.html's listed time of t0 + 7200 s comes back to
        // t0.
        site.clockKnown = true;
        site.clockLead = sync.clock().lead;
    }
    QCOMPARE(server.pyftpd->readFile(QStringLiteral("site/new page.html")), QByteArray("new"));
    SiteSynchronization again(s.session, site, logTo);
    QVERIFY(again.compare());
    const QHash<QString, SyncItem> items = byPath(again.plan());
    QVERIFY2(items.value(QStringLiteral("old.html")).state == State::Same,
             qPrintable(items.value(QStringLiteral("old.html")).reason));
    QCOMPARE(items.value(QStringLiteral("new page.html")).state, State::Same);
    // Files in step are kept in plan().same, so an empty items list means that nothing is left to
    // do.
    QVERIFY(again.plan().items.isEmpty());
}

void TestSyncCompare::lostConnectionStopsTheRun()
{
    // The server goes away before a run of three uploads: the first fails,
    // and the others are not tried one by one against a dead connection.
    TempSettings settings;
    Server server = makeServer(QStringLiteral("pyftpdlib MLSD"));
    QVERIFY2(server.running(), qPrintable(server.error()));
    // This test writes no file to the server, so the site's folder has to be made explicitly.
    QVERIFY(QDir().mkpath(server.pyftpd->absolutePath(QStringLiteral("site"))));
    QTemporaryDir local;
    for (const char* name : {"a.html", "b.html", "c.html"})
        QVERIFY(writeLocal(local.filePath(QString::fromLatin1(name)), name));
    Session s;
    QVERIFY(s.session.connectTo(server.login));
    SiteSynchronization::Site site;
    site.localDir = local.path();
    site.remoteDir = server.remoteDir;
    QStringList log;
    SiteSynchronization sync(s.session, site, [&](const QString& line) { log << line; });
    QVERIFY(sync.compare());
    QCOMPARE(sync.plan().items.size(), 3);
    // Killed only after the comparison, so that the plan already holds three uploads. One failure
    // and none done then shows that two were never tried.
    server.pyftpd->kill();
    sync.run(sync.plan().items);
    QCOMPARE(sync.done(), 0);
    QCOMPARE(sync.failed(), 1);
    QVERIFY2(log.filter(QStringLiteral("Synchronization stopped")).size() == 1, qPrintable(log.join(u'\n')));
}

void TestSyncCompare::digestReplies_data()
{
    // The expected digest is in lower case whatever the reply used, and empty when the reply holds
    // none.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("digest");
    QTest::addColumn<QByteArray>("algorithm"); // as it was before, unless HASH names one
    const QByteArray md5 = "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("XMD5") << "213 " + md5 << md5 << QByteArray("MD5");
    QTest::newRow("upper-case hex") << "213 " + md5.toUpper() << md5 << QByteArray("MD5");
    // The reply has a byte range before the digest and a file name with a blank after it. Only the
    // field of 40 hex digits, the length of a SHA-1 digest, may be taken.
    QTest::newRow("HASH names its algorithm") << "213 SHA-1 0-49 " + QByteArray(40, 'a') + " my file.txt"
                                              << QByteArray(40, 'a') << QByteArray("SHA-1");
    QTest::newRow("refusal") << QByteArray("504 Unknown algorithm") << QByteArray() << QByteArray("MD5");
    QTest::newRow("no digest") << QByteArray("213 ok") << QByteArray() << QByteArray("MD5");
}

void TestSyncCompare::digestReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, digest);
    QFETCH(QByteArray, algorithm);
    // Passed in as the algorithm that was asked for and overwritten only when the reply names
    // another, so the plain "213" rows must leave it at MD5.
    QByteArray named = "MD5";
    QCOMPARE(FtpRemoteSession::digestOfReply(reply, &named), digest);
    QCOMPARE(named, algorithm);
}

void TestSyncCompare::contentsByServerDigest_data()
{
    QTest::addColumn<QByteArray>("commands"); // the server's hash commands
    QTest::addColumn<bool>("decides");
    QTest::newRow("XSHA256") << QByteArray("XSHA256") << true;
    QTest::newRow("XMD5 only") << QByteArray("XMD5") << true;
    QTest::newRow("none") << QByteArray() << false;
}

void TestSyncCompare::contentsByServerDigest()
{
    QFETCH(QByteArray, commands);
    QFETCH(bool, decides);
    TempSettings settings;
    // As with the clock offset, the variable has to be set before the server starts and is removed
    // straight after.
    qputenv("QM_FTP_HASH_COMMANDS", commands);
    Server server = makeServer(QStringLiteral("pyftpdlib MLSD"));
    qunsetenv("QM_FTP_HASH_COMMANDS");
    QVERIFY2(server.running(), qPrintable(server.error()));
    QTemporaryDir local;
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-1);
    // Both touched later here, one without a change of its bytes.
    for (const auto& [name, here, there] : {std::tuple{"touched only.html", "same bytes", "same bytes"},
                                            std::tuple{"edited.html", "new  bytes", "old  bytes"}}) {
        // The two texts of edited.html are both 10 bytes long, so its size says nothing; only the
        // digest can show that the contents differ.
        QVERIFY(writeLocal(local.filePath(QString::fromUtf8(name)), here));
        QVERIFY(setTime(local.filePath(QString::fromUtf8(name)), t0.addSecs(3600)));
        QVERIFY(setTime(server.write(QString::fromUtf8(name), there), t0));
    }
    Session s;
    QVERIFY(s.session.connectTo(server.login));
    SiteSynchronization::Site site;
    site.localDir = local.path();
    site.remoteDir = server.remoteDir;
    QStringList log;
    SiteSynchronization sync(s.session, site, [&](const QString& line) { log << line; });
    QVERIFY(sync.compare());
    QCOMPARE(sync.plan().items.size(), 2);
    QCOMPARE(sync.contentCandidates(), 2);
    // False when the server has no hash command. The rows then keep the state that their times
    // gave them, as the checks below expect.
    QCOMPARE(sync.compareContents(), decides);
    const QHash<QString, SyncItem> items = byPath(sync.plan());
    QCOMPARE(items.value(QStringLiteral("touched only.html")).state,
             decides ? State::Same : State::NewerHere);
    QCOMPARE(items.value(QStringLiteral("edited.html")).state, State::NewerHere);
    QCOMPARE(items.value(QStringLiteral("edited.html")).reason.contains(QStringLiteral("contents differ")),
             decides);
    // A file whose digests agree moves out of items, which leaves edited.html alone. Without
    // digests both rows stay.
    QCOMPARE(sync.plan().items.size(), decides ? 1 : 2);
}

void TestSyncCompare::listingShift_data()
{
    QTest::addColumn<QStringList>("seen"); // exact ISO time | listed text
    // -1 can stand for "none" because a real shift is a whole number of quarter hours, a multiple
    // of 900 s.
    QTest::addColumn<int>("shift");        // -1: none
    QTest::newRow("LIST in UTC, seconds cut") << QStringList{"2027-01-01T22:47:59Z|01.01.2027 22:47"} << 0;
    QTest::newRow("on the minute") << QStringList{"2027-01-01T22:47:00Z|01.01.2027 22:47"} << 0;
    // 22:47:30 is cut to 22:47, and 5 h 45 min later it is 04:32 on the next day: 5 * 3600 + 45 *
    // 60 = 20700. The second pair gives the same shift and so confirms it.
    QTest::newRow("UTC+5:45, across midnight")
        << QStringList{"2027-01-01T22:47:30Z|02.01.2027 04:32", "2027-01-01T22:48:01Z|02.01.2027 04:33"}
        << 20700;
    QTest::newRow("a zone west") << QStringList{"2027-07-01T10:00:05Z|01.07.2027 06:00"} << -4 * 3600;
    // The first pair gives 0 and the second, 22:49 listed as 23:49, gives 3600. One contradiction
    // is enough to learn nothing.
    QTest::newRow("two shifts disagree")
        << QStringList{"2027-01-01T22:47:30Z|01.01.2027 22:47", "2027-01-01T22:49:30Z|01.01.2027 23:49"}
        << -1;
    // Such a line carries no time of day and reads as midnight. Taken literally it would be 22 h
    // 47 min early, which is no multiple of a quarter hour.
    QTest::newRow("a line with the year only") << QStringList{"2027-01-01T22:47:30Z|01.01.2027 00:00"} << -1;
    // 22:47 listed as 22:54 is 7 minutes off, a difference no time zone makes, so it must not be
    // taken for one.
    QTest::newRow("no quarter hour") << QStringList{"2027-01-01T22:47:30Z|01.01.2027 22:54"} << -1;
    QTest::newRow("not a listed time") << QStringList{"2027-01-01T22:47:30Z|Jan  1 22:47"} << -1;
    QTest::newRow("nothing seen") << QStringList{} << -1;
}

void TestSyncCompare::listingShift()
{
    QFETCH(QStringList, seen);
    QFETCH(int, shift);
    QList<QPair<QDateTime, QString>> pairs;
    for (const QString& s : seen)
        pairs.append({QDateTime::fromString(s.section(u'|', 0, 0), Qt::ISODate), s.section(u'|', 1)});
    const std::optional<int> learnt = SyncRecord::listingShift(pairs);
    // Comparing through value_or() lets one column cover both outcomes: a learnt shift, or none as
    // -1.
    QCOMPARE(learnt.value_or(-1), shift);
    // The text made from each exact time is the one listed.
    for (const auto& [exact, listed] : std::as_const(pairs))
        if (learnt)
            QCOMPARE(SyncRecord::listedText(exact, *learnt), listed);
}

void TestSyncCompare::recordFromTheUploads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<QByteArray>("zone"); // this computer's; empty: as the process has it
    QTest::addRow("sshd, one session") << QStringLiteral("sshd") << 1 << QByteArray();
    QTest::addRow("sshd, one session, UTC+5:45")
        << QStringLiteral("sshd") << 1 << QByteArray("Asia/Kathmandu");
    // The FTP kinds run with one session and with three, because the queue's further sessions are
    // FTP sessions; sshd is therefore tested on one session only. That makes 2 + 3 * 3 = 11 rows.
    for (const char* kind : {"pyftpdlib MLSD", "pyftpdlib LIST", "vsftpd"}) {
        QTest::addRow("%s, one session", kind) << QString::fromLatin1(kind) << 1 << QByteArray();
        QTest::addRow("%s, queue on three sessions", kind) << QString::fromLatin1(kind) << 3 << QByteArray();
        QTest::addRow("%s, queue, UTC+5:45", kind)
            << QString::fromLatin1(kind) << 3 << QByteArray("Asia/Kathmandu");
    }
}

void TestSyncCompare::recordFromTheUploads()
{
    QFETCH(QString, kind);
    QFETCH(int, sessions);
    QFETCH(QByteArray, zone);
    const QByteArray zoneBefore = qgetenv("TZ");
    // qgetenv() gives an empty array for an unset variable as well as for an empty one, so whether
    // TZ was set has to be remembered separately.
    const bool zoneWasSet = qEnvironmentVariableIsSet("TZ");
    // Made before the zone is changed, so the old one comes back on every way out. A failed check
    // or a skip returns from the middle of the function and would otherwise leave later rows in
    // the wrong zone.
    const auto restoreZone = qScopeGuard([&] {
        if (zoneWasSet)
            qputenv("TZ", zoneBefore);
        else
            qunsetenv("TZ");
        tzset();
    });
    if (!zone.isEmpty()) {
        qputenv("TZ", zone);
        // The C library keeps the zone it has read; tzset() makes it read TZ again.
        tzset();
    }
    TempSettings settings;
    Server server = makeServer(kind);
    if (server.vsftpd && !server.running())
        QSKIP(qPrintable(server.error()));
    QVERIFY2(server.running(), qPrintable(server.error()));
    QTemporaryDir local;
    // Pages in five folders: three replace older server copies, the rest
    // are new (one in a folder the server does not have yet).
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    const QStringList replaced{QStringLiteral("six.html"), QStringLiteral("a/one.html"),
                               QStringLiteral("b/three.html")};
    const QStringList added{QStringLiteral("a/two.html"), QString::fromUtf8("c/four \u00e9.html"),
                            QStringLiteral("d/e/five.html")};
    for (const QString& rel : replaced)
        QVERIFY(setTime(server.write(rel, "old"), old));
    // This makes folder c exist on the server. The file has the same bytes on both sides and must
    // stay out of the plan, or the count of finished items below would be too high.
    QVERIFY(!server.write(QStringLiteral("c/other.html"), "stays").isEmpty());
    // The folders a, b and c were created by the fixture as root, while the anonymous session runs
    // as "ftp"; without these permissions its uploads into them would be refused.
    if (server.vsftpd) {
        // vsftpd's session user writes only where it may.
        for (const QString& dir :
             {QString(), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")})
            QVERIFY(QFile::setPermissions(server.vsftpd->rootPath() + QStringLiteral("/incoming") + dir,
                                          QFileDevice::Permissions(0x7777)));
    }
    // The content is "new " and the file's own path, so each page has a size that can be worked
    // out later and differs from the 3 bytes of "old".
    for (const QString& rel : replaced + added)
        QVERIFY(writeLocal(local.filePath(rel), "new " + rel.toUtf8()));
    QVERIFY(writeLocal(local.filePath(QStringLiteral("c/other.html")), "stays"));

    QueueRig rig;
    rig.sessions = sessions;
    std::unique_ptr<SftpSide> sftp;
    if (server.sshd) {
        sftp = std::make_unique<SftpSide>(server.sshd->hostKeyBlob());
        QVERIFY2(sftp->session.connectTo(server.login).ok(), "login");
    } else {
        QVERIFY2(rig.connectTo(server.login), "login");
    }
    // The cast gives both branches the common base type as an lvalue, so the reference binds to
    // the existing session and nothing is copied.
    RemoteSession& session = sftp ? static_cast<RemoteSession&>(sftp->session) : rig.window.session;
    SiteSynchronization::Site site;
    site.name = QStringLiteral("record site");
    site.localDir = local.path();
    site.remoteDir = server.remoteDir;
    QStringList log;
    const auto logTo = [&](const QString& line) { log << line; };
    {
        SiteSynchronization sync(session, site, logTo);
        QVERIFY2(sync.compare(), qPrintable(sync.problem()));
        // Without a queue run the files go over the session being synchronized; with one they go
        // through the rig's runner, which may open further sessions.
        if (sessions > 1) {
            SyncRunner::QueueRun queue;
            queue.runner = &rig.runner;
            queue.queue = &rig.queue;
            sync.setQueueRun(queue);
        }
        // Both counters start again after the comparison, which had to list the folders itself.
        // What is counted below comes from the run alone.
        rig.commands.clear();
        if (sftp)
            sftp->listings = 0;
        sync.run(sync.plan().items);
        QVERIFY2(sync.failed() == 0, qPrintable(log.join(u'\n')));
        // Three replaced, three added and two new folders make 8.
        QCOMPARE(sync.done(), int(replaced.size() + added.size()) + 2); // and the folders d, d/e
        site.clockKnown = sync.clock().known();
        site.clockLead = sync.clock().lead;
    }
    // Five folders changed; one listing showed how the server writes times.
    QVERIFY2((sftp ? sftp->listings : rig.listings()) == 1,
             qPrintable(QString::fromLatin1(rig.commands.join(" | "))));
    for (const QString& rel : replaced + added)
        QCOMPARE(QFile(server.diskPath(rel)).size(), qint64(4 + rel.toUtf8().size()));

    // The next comparison: every page the same, by its record.
    SiteSynchronization again(session, site, logTo);
    QVERIFY(again.compare());
    // Collects every file still in the plan with its reason, so a failure names them all at once.
    // Rows for folders are passed over.
    QStringList notSame;
    for (const SyncItem& item : again.plan().items)
        if (!item.folder)
            notSame << item.path + QStringLiteral(": ") + item.reason;
    QVERIFY2(notSame.isEmpty(), qPrintable(notSame.join(u'\n')));
    // Opened with the folders as the synchronization itself resolved them, not with the site's raw
    // strings, so that it names the same record the run wrote.
    SyncRecord record(site.name, again.folders().localFolder(), again.folders().serverFolder());
    QVERIFY(record.load());
    const QHash<QString, SyncItem> items = byPath(again.plan());
    for (const QString& rel : replaced + added) {
        const SyncRecord::Entry* e = record.find(rel);
        // find() gives a null pointer for a path without an entry, so this check has to come
        // before the entry is used.
        QVERIFY2(e, qPrintable(rel));
        // The entry was written during the run and the item comes from the fresh listing. They
        // must agree in size and in the listed text of the time, which shows that what was learnt
        // from the uploads is what the server really lists.
        QVERIFY2(SyncRecord::serverMatches(*e, items.value(rel).server),
                 qPrintable(QStringLiteral("%1: recorded %2 %3, listed %4 %5")
                                .arg(rel, QString::number(e->serverSize), e->serverListed,
                                     QString::number(items.value(rel).server.size),
                                     items.value(rel).server.listedTime)));
        QVERIFY(SyncRecord::localMatches(*e, items.value(rel).local));
    }
}

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSyncCompare)
#include "tst_synccompare.moc"
