// A server tree listed over the queue's further sessions, against
// pyftpdlib, vsftpd and sshd: every folder is listed once, several at once
// on connections of their own, a link to a folder is never entered, and a
// server that takes fewer connections lowers the number or leaves the walk
// to the window's session.

#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "hostkeys/SshHostKey.h"
#include "sftp/SftpRemoteSession.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/SshdFixture.h"
#include "support/VsftpdFixture.h"
#include "transfers/OwnSessions.h"
#include "transfers/ParallelFolderWalk.h"
#include "transfers/TransferSessionPool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The pool of further sessions to one server, counting the listings that
// are on their way at once over all of them.
struct Rig
{
    bool sftp = false;
    RemoteLogin login;
    QByteArray hostKey;
    std::unique_ptr<TransferSessionPool> pool;
    QStringList log;
    int made = 0;
    int listing = 0;
    int mostListing = 0;

    void makePool()
    {
        pool = std::make_unique<TransferSessionPool>(
            ownPoolHooks([this] { return newSession(); }, &login, &hostKey, &log));
    }

    OwnedRemoteSession newSession()
    {
        OwnedRemoteSession owned = makeOwnSession(sftp, hostKey);
        ++made;
        RemoteSession* session = owned.session;
        QObject::connect(session, &RemoteSession::logLine, session, [this](const QByteArray& line) {
            if (line.startsWith("> LIST") || line.startsWith("> MLSD") || line.startsWith("> OPENDIR"))
                mostListing = qMax(mostListing, ++listing);
        });
        QObject::connect(session, &RemoteSession::finished, session,
                         [this](RemoteSession::Request request, const RemoteResult&) {
                             if (request == RemoteSession::Request::List && listing > 0)
                                 --listing;
                         });
        return owned;
    }
    QString logText() const { return log.join(u'\n'); }
};

// Folders a, a/b, a/b/c, d, e, f below base with a file in each, and
// a/out -> a link to the folder "outside" beside base.
void writeTree(const QString& base)
{
    for (const QString& folder : {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c"),
                                  QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")})
        QVERIFY(writeLocal(base + u'/' + folder + QStringLiteral("/x.html"), "x"));
    QVERIFY(writeLocal(base + QStringLiteral("/../outside/secret.html"), "s"));
    QVERIFY(QFile::link(QStringLiteral("../../outside"), base + QStringLiteral("/a/out")));
}

const QStringList kFolders{"", "/a", "/a/b", "/a/b/c", "/d", "/e", "/f"};

struct Walked
{
    QStringList folders;    // listed, below the tree
    QStringList links;      // rows that are links
    QStringList unreadable; // folders that could not be listed
};

ParallelFolderWalk::Hooks watching(Walked& walked, const QByteArray& tree, Rig& rig)
{
    ParallelFolderWalk::Hooks hooks;
    hooks.writeLog = [&rig](const QString& line) { rig.log << line; };
    hooks.listed = [&walked, tree](const QByteArray& folder, const QVector<RemoteEntry>& rows) {
        walked.folders << QString::fromUtf8(folder.mid(tree.size()));
        for (const RemoteEntry& row : rows)
            if (row.isLink())
                walked.links << QString::fromUtf8(folder.mid(tree.size())) + u'/' + row.Name;
    };
    hooks.unreadable = [&walked](const QByteArray& folder, const RemoteResult&) {
        walked.unreadable << QString::fromUtf8(folder);
    };
    return hooks;
}

} // namespace

class TestParallelFolderWalk : public QObject
{
    Q_OBJECT
private slots:
    void treeOverThreeSessions_data();
    void treeOverThreeSessions();
    void serverTakingFewConnections_data();
    void serverTakingFewConnections();
};

void TestParallelFolderWalk::treeOverThreeSessions_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("pyftpdlib") << "pyftpdlib";
    QTest::newRow("vsftpd") << "vsftpd";
    QTest::newRow("sshd") << "sshd";
}

void TestParallelFolderWalk::treeOverThreeSessions()
{
    QFETCH(QString, server);
    Rig rig;
    std::unique_ptr<FtpServerFixture> pyftpd;
    std::unique_ptr<VsftpdFixture> vsftpd;
    std::unique_ptr<SshdFixture> sshd;
    QByteArray tree;
    QString disk;
    if (server == "pyftpdlib") {
        pyftpd = std::make_unique<FtpServerFixture>();
        QVERIFY2(pyftpd->isRunning(), qPrintable(pyftpd->errorString()));
        rig.login = {pyftpd->host(), pyftpd->port(), FtpServerFixture::kUser, FtpServerFixture::kPassword};
        tree = "/www/tree";
        disk = pyftpd->rootPath() + QStringLiteral("/www/tree");
    } else if (server == "vsftpd") {
        vsftpd = std::make_unique<VsftpdFixture>();
        if (!vsftpd->isRunning())
            QSKIP(qPrintable(vsftpd->errorString()));
        rig.login = {vsftpd->host(), vsftpd->port(), {}, {}};
        tree = "/incoming/tree";
        disk = vsftpd->rootPath() + QStringLiteral("/incoming/tree");
    } else {
        sshd = std::make_unique<SshdFixture>();
        QVERIFY2(sshd->isRunning(), qPrintable(sshd->errorString()));
        rig.sftp = true;
        rig.login = {sshd->host(), sshd->port(), sshd->user(), {}};
        rig.login.keyFile = sshd->clientKeyPath();
        rig.hostKey = sshd->hostKeyBlob();
        tree = QFile::encodeName(sshd->dataPath()) + "/tree";
        disk = sshd->dataPath() + QStringLiteral("/tree");
    }
    writeTree(disk);
    rig.makePool();

    // The window's session: never used while further sessions can be had.
    FtpClient windowEngine;
    FtpRemoteSession window(windowEngine);
    QSignalSpy windowRequests(&window, &RemoteSession::finished);
    Walked walked;
    ParallelFolderWalk walk(rig.pool.get(), 3, &window, watching(walked, tree, rig));
    walk.addFolder(tree);
    walk.run();

    QVERIFY(walk.isFinished());
    walked.folders.sort();
    QCOMPARE(walked.folders, kFolders);
    QCOMPARE(walked.links, QStringList{"/a/out"}); // listed as the link it is, never entered
    QVERIFY(walked.unreadable.isEmpty());
    QCOMPARE(walk.foldersListed(), kFolders.size());
    QCOMPARE(rig.made, 3);
    QCOMPARE(walk.sessionsUsed(), 3);
    QVERIFY(!walk.usedFallback());
    QCOMPARE(windowRequests.count(), 0);
    QCOMPARE(rig.pool->size(), 3); // kept for the next run

    // The next walk takes them as they are: its listings overlap, each on
    // a connection of its own.
    rig.mostListing = 0;
    Walked again;
    ParallelFolderWalk next(rig.pool.get(), 3, &window, watching(again, tree, rig));
    next.addFolder(tree);
    next.run();
    again.folders.sort();
    QCOMPARE(again.folders, kFolders);
    QCOMPARE(rig.made, 3);
    QVERIFY2(next.mostAtOnce() >= 2, qPrintable(QString::number(next.mostAtOnce())));
    QVERIFY2(rig.mostListing >= 2, qPrintable(QString::number(rig.mostListing)));
    QCOMPARE(windowRequests.count(), 0);
}

void TestParallelFolderWalk::serverTakingFewConnections_data()
{
    QTest::addColumn<int>("perAddress");
    QTest::newRow("two: one further") << 2;
    QTest::newRow("one: none further") << 1;
}

void TestParallelFolderWalk::serverTakingFewConnections()
{
    QFETCH(int, perAddress);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.restartWithConnectionLimit(perAddress));
    writeTree(server.absolutePath("www/tree"));
    Rig rig;
    rig.login = {server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword};
    FtpClient windowEngine;
    FtpRemoteSession window(windowEngine);
    QVERIFY(window.connectTo(rig.login).ok()); // holds one of the server's places
    QSignalSpy windowRequests(&window, &RemoteSession::finished);
    rig.makePool();

    Walked walked;
    ParallelFolderWalk walk(rig.pool.get(), 3, &window, watching(walked, "/www/tree", rig));
    walk.addFolder("/www/tree");
    walk.run();

    walked.folders.sort();
    QCOMPARE(walked.folders, kFolders); // the same tree whatever the number of connections
    QCOMPARE(walked.links, QStringList{"/a/out"});
    QVERIFY(!walk.needsWindowSession());
    QCOMPARE(rig.log.filter(QStringLiteral("takes no further connection")).size(), 1);
    if (perAddress == 2) {
        QVERIFY2(rig.logText().contains(QStringLiteral("the folders are listed on 1 connection(s)")),
                 qPrintable(rig.logText()));
        QVERIFY(!walk.usedFallback());
        QCOMPARE(windowRequests.count(), 0);
    } else {
        QVERIFY2(rig.logText().contains(QStringLiteral("listed on the window's connection")),
                 qPrintable(rig.logText()));
        QVERIFY(walk.usedFallback());
        QCOMPARE(windowRequests.count(), kFolders.size());
    }
}

QTEST_GUILESS_MAIN(TestParallelFolderWalk)
#include "tst_parallelfolderwalk.moc"
