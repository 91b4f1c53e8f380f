// A tree's delete spread over the queue's further sessions, against
// pyftpdlib, vsftpd and sshd: the tree goes whole, its removals overlap on
// several connections, no folder is asked to go before it is empty, a
// server that takes fewer connections lowers the number or leaves the
// delete to the window's session, a refused file keeps its folders, Abort
// stops it, and the real window deletes a folder this way.

#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "hostkeys/SshHostKey.h"
#include "sftp/SftpRemoteSession.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/SshdFixture.h"
#include "support/TrustedHostKey.h"
#include "support/VsftpdFixture.h"
#include "transfers/OwnSessions.h"
#include "transfers/ParallelTreeDelete.h"
#include "transfers/RemoteWindowRig.h"
#include "transfers/TransferSessionPool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

namespace {

// The pool of further sessions to one server, watched: every removal sent
// and ended on any of them, and whether a folder was asked to go while the
// server's disk still had something in it.
struct Rig
{
    enum class Server { Pyftpdlib, Vsftpd, Sshd };

    Server server = Server::Pyftpdlib;
    RemoteLogin login;
    QByteArray hostKey;
    QString diskRoot; // the server's folder "/" maps to (FTP), or "" (SFTP: paths are the disk's)
    std::unique_ptr<TransferSessionPool> pool;
    QStringList log;
    QList<QByteArray> sent; // "> DELE /x" and the like, from every further session
    int made = 0;
    int inFlight = 0;
    int mostInFlight = 0;
    QStringList earlyFolders; // folders asked to go while not empty on disk

    void makePool()
    {
        pool = std::make_unique<TransferSessionPool>(
            ownPoolHooks([this] { return newSession(); }, &login, &hostKey, &log));
    }

    OwnedRemoteSession newSession()
    {
        OwnedRemoteSession owned = makeOwnSession(server == Server::Sshd, hostKey);
        ++made;
        watch(*owned.session);
        return owned;
    }

    void watch(RemoteSession& session)
    {
        QObject::connect(&session, &RemoteSession::logLine, &session, [this](const QByteArray& line) {
            static const QByteArray kRemovals[] = {"> DELE ", "> RMD ", "> REMOVE ", "> RMDIR "};
            for (const QByteArray& verb : kRemovals) {
                if (!line.startsWith(verb))
                    continue;
                sent << line;
                mostInFlight = qMax(mostInFlight, ++inFlight);
                const QByteArray path = line.mid(verb.size());
                if (verb.contains("RM") && !QDir(diskPath(path)).isEmpty())
                    earlyFolders << QString::fromUtf8(path);
            }
        });
        QObject::connect(&session, &RemoteSession::finished, &session,
                         [this](RemoteSession::Request request, const RemoteResult&) {
                             if (request == RemoteSession::Request::Remove ||
                                 request == RemoteSession::Request::RemoveFolder)
                                 --inFlight;
                         });
    }

    QString diskPath(const QByteArray& path) const { return diskRoot + QString::fromUtf8(path); }
    int logCount(const QString& part) const
    {
        return int(
            std::count_if(log.cbegin(), log.cend(), [&](const QString& l) { return l.contains(part); }));
    }
    QString logText() const { return log.join(u'\n'); }
};

// Runs the delete to its end (bounded).
bool runToEnd(ParallelTreeDelete& run)
{
    run.start();
    return QTest::qWaitFor([&] { return run.isFinished(); }, 60000);
}

// A tree of 5 folders and 40 files below base (a disk path).
int writeTree(const QString& base)
{
    int files = 0;
    for (const QString& folder : {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c"),
                                  QStringLiteral("d"), QString()}) {
        for (int i = 0; i < 8; ++i) {
            const QString name =
                (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("f%1.html").arg(i);
            if (!writeLocal(base + u'/' + name, "<p>" + QByteArray::number(i) + "</p>"))
                return -1;
            ++files;
        }
    }
    return files;
}

} // namespace

class TestParallelTreeDelete : public QObject
{
    Q_OBJECT
private slots:
    void treeOverThreeSessions_data();
    void treeOverThreeSessions();
    void serverTakingFewConnections_data();
    void serverTakingFewConnections();
    void refusedFileKeepsItsFolders();
    void stopEndsTheRun();
    void lostSessionsAreReplaced();
    void windowDeletesAFolderOverThreeSessions_data();
    void windowDeletesAFolderOverThreeSessions();
    void windowAbortStopsTheDelete();
};

void TestParallelTreeDelete::treeOverThreeSessions_data()
{
    QTest::addColumn<int>("server");
    QTest::newRow("pyftpdlib") << int(Rig::Server::Pyftpdlib);
    QTest::newRow("vsftpd") << int(Rig::Server::Vsftpd);
    QTest::newRow("sshd") << int(Rig::Server::Sshd);
}

void TestParallelTreeDelete::treeOverThreeSessions()
{
    QFETCH(int, server);
    Rig rig;
    rig.server = Rig::Server(server);
    std::unique_ptr<FtpServerFixture> pyftpd;
    std::unique_ptr<VsftpdFixture> vsftpd;
    std::unique_ptr<SshdFixture> sshd;
    QByteArray tree;
    QString disk;
    if (rig.server == Rig::Server::Pyftpdlib) {
        pyftpd = std::make_unique<FtpServerFixture>();
        QVERIFY2(pyftpd->isRunning(), qPrintable(pyftpd->errorString()));
        rig.login = {pyftpd->host(), pyftpd->port(), FtpServerFixture::kUser, FtpServerFixture::kPassword};
        rig.diskRoot = pyftpd->rootPath();
        tree = "/www/tree";
    } else if (rig.server == Rig::Server::Vsftpd) {
        vsftpd = std::make_unique<VsftpdFixture>();
        if (!vsftpd->isRunning())
            QSKIP(qPrintable(vsftpd->errorString()));
        rig.login = {vsftpd->host(), vsftpd->port(), {}, {}};
        rig.diskRoot = vsftpd->rootPath();
        tree = "/incoming/tree";
    } else {
        sshd = std::make_unique<SshdFixture>();
        QVERIFY2(sshd->isRunning(), qPrintable(sshd->errorString()));
        rig.login = {sshd->host(), sshd->port(), sshd->user(), {}};
        rig.login.keyFile = sshd->clientKeyPath();
        rig.hostKey = sshd->hostKeyBlob();
        tree = QFile::encodeName(sshd->dataPath()) + "/tree";
    }
    disk = rig.diskPath(tree);
    const int files = writeTree(disk);
    QVERIFY(files > 0);
    QVERIFY(writeLocal(rig.diskPath(tree + "-keep.html"), "stays"));
    QVERIFY(writeLocal(rig.diskPath(tree + "-alone.html"), "goes"));
    if (rig.server == Rig::Server::Vsftpd) {
        // vsftpd's session user changes only what it may write.
        for (const QString& dir : {QString(), QStringLiteral("/a"), QStringLiteral("/a/b"),
                                   QStringLiteral("/a/b/c"), QStringLiteral("/d")})
            QVERIFY(::chmod(QFile::encodeName(disk + dir).constData(), 0777) == 0);
    }
    rig.makePool();

    ParallelTreeDelete::Hooks hooks;
    hooks.writeLog = [&](const QString& line) { rig.log << line; };
    int progressCalls = 0;
    hooks.progressChanged = [&] { ++progressCalls; };
    ParallelTreeDelete run(*rig.pool, 3, hooks);
    run.addFolder(tree);
    run.addFile(tree + "-alone.html");
    QVERIFY(runToEnd(run));

    QVERIFY2(!QFile::exists(disk), qPrintable(rig.logText()));
    QVERIFY(!QFile::exists(rig.diskPath(tree + "-alone.html")));
    QVERIFY(QFile::exists(rig.diskPath(tree + "-keep.html")));
    QCOMPARE(run.counts().filesDeleted, files + 1);
    QCOMPARE(run.counts().foldersDeleted, 5);
    QCOMPARE(run.counts().filesRefused + run.counts().foldersRefused, 0);
    QVERIFY(run.notDeleted().isEmpty());
    QCOMPARE(run.itemsFound(), files + 1 + 5);
    QCOMPARE(run.itemsRemoved(), run.itemsFound());
    QVERIFY(progressCalls > 0);
    QVERIFY(!run.needsWindowSession());
    QCOMPARE(rig.made, 3);
    QCOMPARE(run.sessionsUsed(), 3);
    // The removals overlapped: several were on their way at once, each on
    // a connection of its own (a session takes one request at a time).
    QVERIFY2(rig.mostInFlight >= 2, qPrintable(QString::number(rig.mostInFlight)));
    QVERIFY(run.mostAtOnce() >= 2);
    QCOMPARE(rig.sent.size(), files + 1 + 5);
    // No folder was asked to go while anything was left in it.
    QVERIFY2(rig.earlyFolders.isEmpty(), qPrintable(rig.earlyFolders.join(u' ')));
    // The sessions stay for the next run.
    QCOMPARE(rig.pool->size(), 3);
}

void TestParallelTreeDelete::serverTakingFewConnections_data()
{
    QTest::addColumn<int>("perAddress");
    QTest::newRow("two: one further") << 2;
    QTest::newRow("one: none further") << 1;
}

void TestParallelTreeDelete::serverTakingFewConnections()
{
    QFETCH(int, perAddress);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.restartWithConnectionLimit(perAddress));
    const int files = writeTree(server.absolutePath("www/tree"));
    Rig rig;
    rig.login = {server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword};
    rig.diskRoot = server.rootPath();
    // The window's own connection holds one of the server's places.
    FtpClient windowEngine;
    FtpRemoteSession window(windowEngine);
    QVERIFY(window.connectTo(rig.login).ok());
    rig.makePool();

    ParallelTreeDelete::Hooks hooks;
    hooks.writeLog = [&](const QString& line) { rig.log << line; };
    ParallelTreeDelete run(*rig.pool, 3, hooks);
    run.addFolder("/www/tree");
    QVERIFY(runToEnd(run));

    // Said once, whatever the number of connections refused together.
    QCOMPARE(rig.logCount(QStringLiteral("takes no further connection")), 1);
    if (perAddress == 2) {
        QVERIFY(!run.needsWindowSession());
        QVERIFY2(!server.exists("www/tree"), qPrintable(rig.logText()));
        QCOMPARE(run.counts().filesDeleted, files);
        QVERIFY(rig.logText().contains(QStringLiteral("the delete goes on with 1 connection(s)")));
        QCOMPARE(rig.mostInFlight, 1);
    } else {
        // Nothing was done: the whole of it is left to the window's session.
        QVERIFY(run.needsWindowSession());
        QVERIFY(rig.logText().contains(QStringLiteral("the delete goes on on the window's connection")));
        QCOMPARE(run.untouched(), (QList<std::pair<QByteArray, bool>>{{"/www/tree", true}}));
        QCOMPARE(run.itemsRemoved(), 0);
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(server.exists("www/tree/a/b/c/f0.html"));
    }
}

void TestParallelTreeDelete::refusedFileKeepsItsFolders()
{
    VsftpdFixture ftpd;
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    const QString root = ftpd.rootPath() + QStringLiteral("/incoming/tree");
    ftpd.writeFile("incoming/tree/ro/x.html", "kept");
    ftpd.writeFile("incoming/tree/ok/a.html", "a");
    ftpd.writeFile("incoming/tree/ok/b.html", "b");
    ftpd.writeFile("incoming/tree/c.html", "c");
    for (const QString& dir : {root, root + QStringLiteral("/ok")})
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
    // vsftpd's session user may list "ro" but not remove what is in it.
    QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/ro")).constData(), 0555) == 0);
    Rig rig;
    rig.server = Rig::Server::Vsftpd;
    rig.login = {ftpd.host(), ftpd.port(), {}, {}};
    rig.diskRoot = ftpd.rootPath();
    rig.makePool();

    ParallelTreeDelete::Hooks hooks;
    hooks.writeLog = [&](const QString& line) { rig.log << line; };
    ParallelTreeDelete run(*rig.pool, 3, hooks);
    run.addFolder("/incoming/tree");
    QVERIFY(runToEnd(run));

    QVERIFY(ftpd.exists("incoming/tree/ro/x.html"));
    QVERIFY(!ftpd.exists("incoming/tree/ok"));
    QVERIFY(!ftpd.exists("incoming/tree/c.html"));
    QCOMPARE(run.notDeleted(),
             (QStringList{"/incoming/tree/ro/x.html", "/incoming/tree/ro", "/incoming/tree"}));
    QCOMPARE(run.counts().filesDeleted, 3);
    QCOMPARE(run.counts().foldersDeleted, 1);
    QCOMPARE(run.counts().filesRefused, 1);
    QCOMPARE(run.counts().foldersRefused, 2);
    // The file's refusal in the server's words; its folders are not asked to go.
    QVERIFY2(rig.logText().contains(QStringLiteral("Not deleted: /incoming/tree/ro/x.html (550")),
             qPrintable(rig.logText()));
    QVERIFY(rig.logText().contains(
        QStringLiteral("Not deleted: /incoming/tree/ro (the folder still holds what could not be deleted)")));
    QVERIFY(!rig.sent.contains("> RMD /incoming/tree/ro"));
    QVERIFY(!rig.sent.contains("> RMD /incoming/tree"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/ro")).constData(), 0755);
}

void TestParallelTreeDelete::stopEndsTheRun()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    for (int i = 0; i < 200; ++i)
        server.writeFile(QStringLiteral("www/tree/f%1.html").arg(i), "x");
    Rig rig;
    rig.login = {server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword};
    rig.diskRoot = server.rootPath();
    rig.makePool();

    // Stopped once the fifth removal has ended.
    int sentAtStop = -1;
    ParallelTreeDelete* watched = nullptr;
    ParallelTreeDelete::Hooks hooks;
    hooks.progressChanged = [&] {
        if (watched && sentAtStop < 0 && watched->itemsRemoved() >= 5) {
            sentAtStop = int(rig.sent.size());
            watched->stop();
        }
    };
    ParallelTreeDelete run(*rig.pool, 3, hooks);
    watched = &run;
    run.addFolder("/www/tree");
    QVERIFY(runToEnd(run));

    QVERIFY(sentAtStop >= 5);
    QVERIFY(run.counts().stopped);
    // What was on its way ended; nothing started after the stop.
    QCOMPARE(int(rig.sent.size()), sentAtStop);
    QCOMPARE(run.counts().filesDeleted, sentAtStop);
    QCOMPARE(QDir(server.absolutePath("www/tree")).entryList(QDir::Files).size(), 200 - sentAtStop);
    QVERIFY(server.exists("www/tree"));
}

void TestParallelTreeDelete::lostSessionsAreReplaced()
{
    VsftpdFixture ftpd;
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    const QString root = ftpd.rootPath() + QStringLiteral("/incoming/tree");
    const int files = writeTree(root);
    for (const QString& dir : {QString(), QStringLiteral("/a"), QStringLiteral("/a/b"),
                               QStringLiteral("/a/b/c"), QStringLiteral("/d")})
        QVERIFY(::chmod(QFile::encodeName(root + dir).constData(), 0777) == 0);
    Rig rig;
    rig.server = Rig::Server::Vsftpd;
    rig.login = {ftpd.host(), ftpd.port(), {}, {}};
    rig.diskRoot = ftpd.rootPath();
    rig.makePool();

    // Every connection is cut once ten items have gone, in the middle of
    // whatever the sessions do.
    int killed = 0;
    ParallelTreeDelete* watched = nullptr;
    ParallelTreeDelete::Hooks hooks;
    hooks.writeLog = [&](const QString& line) { rig.log << line; };
    hooks.progressChanged = [&] {
        if (watched && killed == 0 && watched->itemsRemoved() >= 10)
            killed = ftpd.killSessions();
    };
    ParallelTreeDelete run(*rig.pool, 3, hooks);
    watched = &run;
    run.addFolder("/incoming/tree");
    QVERIFY(runToEnd(run));

    QVERIFY(killed > 0);
    QVERIFY2(!QFile::exists(root), qPrintable(rig.logText()));
    QVERIFY2(run.notDeleted().isEmpty(), qPrintable(run.notDeleted().join(u' ')));
    QCOMPARE(run.counts().filesDeleted, files);
    QCOMPARE(run.counts().foldersDeleted, 5);
    QVERIFY(rig.logText().contains(QStringLiteral("A connection of the delete was lost")));
    QVERIFY(rig.made > 3); // new sessions took the place of the lost ones
}

void TestParallelTreeDelete::windowDeletesAFolderOverThreeSessions_data()
{
    QTest::addColumn<int>("perAddress"); // the server's connections from one address; 0: any number
    QTest::newRow("three sessions") << 0;
    QTest::newRow("no further connection") << 1;
}

void TestParallelTreeDelete::windowDeletesAFolderOverThreeSessions()
{
    QFETCH(int, perAddress);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    if (perAddress > 0)
        QVERIFY(server.restartWithConnectionLimit(perAddress));
    const int files = writeTree(server.absolutePath("www/tree"));
    server.writeFile("www/keep.html", "stays");
    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    rig.window->settings().SimultaneousTransfers = 3;
    QVERIFY(rig.goTo("/www"));
    QVERIFY(rig.select({"tree"}));
    QStringList shown;
    QObject::connect(&rig.window->state(), &MainWindowState::panelChanged, rig.window.get(),
                     [&](int panel, const QString& text) {
                         if (panel == MainWindowState::MessagePanel)
                             shown << text;
                     });
    rig.dialogs.expectAsk(QStringLiteral("Delete \"tree\" ?"), UserDialogs::Yes);
    rig.dialogs.expectAsk(QStringLiteral("Are you sure you want to delete the selected folders ? All nested "
                                         "files and folders will be deleted !"),
                          UserDialogs::Yes);
    rig.window->action("mFTPDelete")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.window->state().busy(), 30000);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    QVERIFY(rig.dialogs.allAnswered());

    QVERIFY(!server.exists("www/tree"));
    QVERIFY(server.exists("www/keep.html"));
    QVERIFY(rig.logHas(QStringLiteral("Delete: %1 file(s) and 5 folder(s) deleted").arg(files)));
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));
    QVERIFY(!rig.listed("tree"));
    QVERIFY(rig.listed("keep.html"));
    if (perAddress == 0) {
        // Not one removal on the window's own connection.
        QVERIFY(!rig.sent("DELE"));
        QVERIFY(!rig.sent("RMD"));
        const QString all = QString::number(files + 5);
        QVERIFY2(shown.contains(QStringLiteral("Deleting: %1 of %1 item(s) removed").arg(all)),
                 qPrintable(shown.join(u'|')));
    } else {
        // The server takes no further connection: the window's session
        // deletes it all, as with one transfer at a time.
        QVERIFY(rig.logHas(QStringLiteral("the delete goes on on the window's connection")));
        QVERIFY(rig.sent("DELE /www/tree/a/b/c/f0.html"));
        QVERIFY(rig.sent("RMD /www/tree"));
    }
}

void TestParallelTreeDelete::windowAbortStopsTheDelete()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    for (int i = 0; i < 300; ++i)
        server.writeFile(QStringLiteral("www/tree/f%1.html").arg(i), "x");
    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    rig.window->settings().SimultaneousTransfers = 3;
    QVERIFY(rig.goTo("/www"));
    QVERIFY(rig.select({"tree"}));
    // Abort pressed once ten files have gone.
    bool pressed = false;
    QObject::connect(&rig.window->state(), &MainWindowState::panelChanged, rig.window.get(),
                     [&](int panel, const QString& text) {
                         if (panel == MainWindowState::MessagePanel && !pressed &&
                             text.startsWith(QStringLiteral("Deleting: 10 of"))) {
                             pressed = true;
                             QTimer::singleShot(0, rig.window->action("dxAbort"), &QAction::trigger);
                         }
                     });
    rig.dialogs.expectAsk(QStringLiteral("Delete \"tree\" ?"), UserDialogs::Yes);
    rig.dialogs.expectAsk(QStringLiteral("Are you sure"), UserDialogs::Yes);
    rig.window->action("mFTPDelete")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.window->state().busy(), 30000);
    QVERIFY(pressed);

    const int left = int(QDir(server.absolutePath("www/tree")).entryList(QDir::Files).size());
    QVERIFY2(left > 0 && left <= 290, qPrintable(QString::number(left)));
    QVERIFY(
        rig.logHas(QStringLiteral("Delete: %1 file(s) and 0 folder(s) deleted, stopped").arg(300 - left)));
    // Stopped, not cut off: the window's session goes on, and the rest was
    // not left to it.
    QVERIFY(rig.window->state().isConnected());
    QVERIFY(!rig.sent("DELE"));
    QVERIFY(rig.listed("tree"));
}

QTEST_MAIN(TestParallelTreeDelete)
#include "tst_paralleltreedelete.moc"
