// Machine listings against real servers: pyftpdlib offers MLSD and MLST and
// follows links in them (a link to a folder shows as type=dir); vsftpd
// offers neither. The remote list shows MLSD's exact sizes and local times
// where offered and LIST otherwise, also after a refused MLSD; folder walks
// never go through a link, although MLSD showed it as a folder.
#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "ftp/ListingFetch.h"
#include "ftp/MachineListingParser.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedFtpServer.h"
#include "support/VsftpdFixture.h"
#include "transfers/FolderTransfers.h"
#include "transfers/RecursiveDelete.h"
#include "transfers/RemoteFolderLister.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

// The listing controller with a log, wired as the window wires it.
struct ListingRig
{
    ScriptedDialogs dialogs;
    MainWindowState state;
    AppSettings settings;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    DisplayLineProcessor display{state};
    RemoteListModel model;
    RemoteListView view;
    RemoteListing listing{state, session, settings, model, view, nullptr, &display};
    QStringList log;
    QList<QByteArray> commands;

    ListingRig()
    {
        QObject::connect(&session, &RemoteSession::logLine, &display,
                         &DisplayLineProcessor::processDisplayLine);
        QObject::connect(&display, &DisplayLineProcessor::lineRendered, &display,
                         [this](const QString& t) { log << t; });
        QObject::connect(&ftp, &FtpClient::command, &ftp, [this](const QByteArray& c) { commands << c; });
    }

    bool connect(const QString& host, quint16 port, const QByteArray& user, const QByteArray& password)
    {
        ftp.HostName = host;
        ftp.Port = QString::number(port);
        ftp.UserName = user;
        ftp.PassWord = password;
        if (!ftp.connectToServer())
            return false;
        state.setConnected(true);
        return ftp.pwd();
    }

    const RemoteEntry* row(const QByteArray& name) const
    {
        const int r = model.rowOfName(name);
        return r < 0 ? nullptr : &model.entry(r);
    }

    int sent(const QByteArray& verb) const
    {
        int n = 0;
        for (const QByteArray& c : commands)
            n += c == verb || c.startsWith(verb + ' ');
        return n;
    }
};

// Every path below root, relative, folders with a trailing "/"; links are not followed.
QStringList treeOf(const QString& root)
{
    QStringList out;
    const QFileInfoList items = QDir(root).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo& item : items) {
        if (item.isDir() && !item.isSymLink()) {
            out << item.fileName() + '/';
            for (const QString& inner : treeOf(item.filePath()))
                out << item.fileName() + '/' + inner;
        } else {
            out << item.fileName();
        }
    }
    return out;
}

} // namespace

class TestMlsd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void remoteListUsesMlsd();
    void mlstOfOneFile();
    void refusedMlsdFallsBackToList();
    void vsftpdListsWithList();
    void walksDoNotGoThroughLinks();
    void serverThatMarksLinksIsWalkedWithMlsd();
};

void TestMlsd::initTestCase()
{
    // A zone east of UTC: a time shown unconverted would be caught.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
}

void TestMlsd::remoteListUsesMlsd()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString file = server.writeFile("site/exact.bin", QByteArray(123457, 'x'));
    QVERIFY(QFile::setPermissions(file,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2024, 7, 1), QTime(10, 20, 30), Qt::UTC),
                          QFileDevice::FileModificationTime));
    f.close();
    QVERIFY(QDir(server.rootPath()).mkpath("site/sub"));

    ListingRig rig;
    QVERIFY(rig.connect(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.ftp.hasFeature("MLST"));
    rig.commands.clear();
    QVERIFY(rig.listing.changeRemoteDir("site"));

    QCOMPARE(rig.sent("MLSD"), 1);
    QCOMPARE(rig.sent("LIST"), 0);
    // pyftpdlib has unix.mode and the owner's number off until asked.
    QCOMPARE(rig.sent("OPTS"), 1);
    QVERIFY2(rig.log.contains("MLSD"), qPrintable(rig.log.join('\n')));
    const RemoteEntry* exact = rig.row("exact.bin");
    QVERIFY(exact);
    QCOMPARE(exact->Kind, QString("file"));
    QCOMPARE(exact->RawSize, QString("123457"));
    QCOMPARE(exact->displaySize(), QString("121 KB"));
    QCOMPARE(exact->Modified, QString("01.07.2024 12:20")); // 10:20 UTC in summer time
    QCOMPARE(exact->Attributes, QString("-rw-r-----"));
    QCOMPARE(exact->Owner, QString::number(getuid()));
    QVERIFY(rig.row("sub") && rig.row("sub")->isFolder());
    QVERIFY(rig.row("..")); // the program's parent row
    QVERIFY(!rig.state.ServerIsWindows);

    // The facts are chosen once per session.
    rig.commands.clear();
    rig.listing.refreshListing();
    QCOMPARE(rig.sent("MLSD"), 1);
    QCOMPARE(rig.sent("OPTS"), 0);
    QCOMPARE(rig.model.rowCount(), 3);
}

void TestMlsd::mlstOfOneFile()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("one; name.txt", QByteArray(4242, 'a'));
    ListingRig rig;
    QVERIFY(rig.connect(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.ftp.mlstOffered());
    rig.ftp.HostFileName = "one; name.txt";
    QVERIFY2(rig.ftp.mlst(), qPrintable(rig.ftp.errorMessage()));
    RemoteEntry e;
    QVERIFY2(MachineListingParser::parseEntry(rig.ftp.mlstEntry(), {}, e), rig.ftp.mlstEntry().constData());
    QCOMPARE(e.RawName, QByteArray("/one; name.txt")); // MLST names the path
    QCOMPARE(e.RawSize, QString("4242"));
    QCOMPARE(e.Kind, QString("file"));

    rig.ftp.HostFileName = "missing.txt";
    QVERIFY(!rig.ftp.mlst());
    QVERIFY(rig.ftp.mlstEntry().isEmpty());
    QVERIFY(rig.ftp.mlstOffered()); // 550 is about the file, not the command
}

void TestMlsd::refusedMlsdFallsBackToList()
{
    FtpServerFixture server({"MLSD"});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("a.txt", "12345");
    ListingRig rig;
    QVERIFY(rig.connect(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.ftp.hasFeature("MLST"));
    rig.commands.clear();
    rig.listing.refreshListing();
    QCOMPARE(rig.sent("MLSD"), 1);
    QCOMPARE(rig.sent("LIST"), 1);
    QVERIFY(rig.row("a.txt"));
    QCOMPARE(rig.row("a.txt")->RawSize, QString("5"));
    QVERIFY(rig.state.panelText(MainWindowState::MessagePanel).isEmpty());

    rig.commands.clear();
    rig.listing.refreshListing();
    QCOMPARE(rig.sent("MLSD"), 0);
    QCOMPARE(rig.sent("LIST"), 1);

    // A new login tries again.
    rig.ftp.quit();
    QVERIFY(rig.connect(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.ftp.mlsdOffered());
}

void TestMlsd::vsftpdListsWithList()
{
    VsftpdFixture ftpd;
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    ftpd.writeFile("pub/a.txt", "hello");
    ListingRig rig;
    QVERIFY(rig.connect(ftpd.host(), ftpd.port(), "anonymous", "guest@example.com"));
    QVERIFY(!rig.ftp.hasFeature("MLST"));
    rig.commands.clear();
    QVERIFY(rig.listing.changeRemoteDir("pub"));
    QCOMPARE(rig.sent("MLSD"), 0);
    QCOMPARE(rig.sent("LIST"), 1);
    QVERIFY(rig.row("a.txt"));
    QCOMPARE(rig.row("a.txt")->RawSize, QString("5"));
}

// pyftpdlib's MLSD shows a link to a folder as type=dir: neither the walk
// below a folder nor the folder the user chose may go through it.
void TestMlsd::walksDoNotGoThroughLinks()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("precious/keep.txt", "keep");
    server.writeFile("precious/deeper/too.txt", "too");
    server.writeFile("tree/a.txt", "a");
    server.writeFile("tree/inner/b.txt", "b");
    QVERIFY(QFile::link("../precious", server.absolutePath("tree/link")));
    QVERIFY(QFile::link("precious", server.absolutePath("toplink")));
    const QStringList preciousBefore = treeOf(server.absolutePath("precious"));
    QCOMPARE(preciousBefore.size(), 3);

    ListingRig rig;
    QVERIFY(rig.connect(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    rig.listing.refreshListing();
    QVERIFY(rig.sent("MLSD") > 0);
    // The hazard: the shown list calls the link a folder.
    QVERIFY(rig.row("toplink") && rig.row("toplink")->isFolder());
    QVERIFY(ListingFetch::browsingMayHideLinks(rig.ftp));
    QVERIFY(!ListingFetch::walksUseMlsd(rig.ftp));

    FtpRemoteSession session(rig.ftp);
    RemoteFolderLister lister(session);
    QStringList walkLog;
    const auto logLine = [&walkLog](const QString& t) { walkLog << t; };

    // A download of the tree queues its own files only.
    FolderTransfers download(session, rig.state, lister, {logLine, {}});
    QTemporaryDir local;
    rig.commands.clear();
    download.downloadFolder("/tree", local.filePath("tree"));
    QCOMPARE(rig.sent("MLSD"), 0); // walks list with LIST here
    QStringList queued;
    for (const TransferQueueEntry& e : download.entries())
        queued << e.Source;
    queued.sort();
    QCOMPARE(queued, (QStringList{"/tree/a.txt", "/tree/inner/b.txt", "/tree/link"}));

    // The chosen "folder" that is a link is not walked.
    RecursiveDelete remover(session, rig.state, lister, {logLine, {}});
    QVERIFY(!remover.deleteFolder("/", "toplink"));
    QVERIFY2(walkLog.contains("Not walked: \"/toplink\" is a link."), qPrintable(walkLog.join('\n')));
    QCOMPARE(remover.counts().filesDeleted, 0);

    // The tree goes, the link in it as a link, and the folder it points to stays whole.
    QVERIFY(remover.deleteFolder("/", "tree"));
    QVERIFY(!server.exists("tree"));
    QCOMPARE(treeOf(server.absolutePath("precious")), preciousBefore);
    QVERIFY(QFileInfo(server.absolutePath("toplink")).isSymLink());
}

// A server whose machine listings mark links: once it has shown one, walks
// use MLSD too. Unreadable lines are counted in the log as LIST's are.
void TestMlsd::serverThatMarksLinksIsWalkedWithMlsd()
{
    ScriptedFtpServer s;
    QVERIFY(s.isListening());
    s.setGreeting("220 hi\r\n");
    s.expectLogin();
    s.expect("FEAT", "211-Features\r\n MLST type*;size*;modify*;unix.mode;\r\n211 End\r\n");
    s.expect("PWD", "257 \"/\"\r\n");
    s.expect("OPTS MLST type;size;modify;unix.mode;", "200 OK\r\n");
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("MLSD", "150 Here it comes\r\n", [&s] {
        s.sendOnData("type=cdir; /\r\ntype=dir;unix.mode=0755; d\r\ntype=OS.unix=slink:/etc; l\r\n"
                     "garbage\r\ntype=file;size=3; f\r\n");
        s.sendRaw("226 Done\r\n");
        s.expect("CWD /d", "250 OK\r\n");
        s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
        s.expect("MLSD", "150 Here it comes\r\n", [&s] {
            s.sendOnData("type=cdir; /d\r\ntype=file;size=12345; x.txt\r\n");
            s.sendRaw("226 Done\r\n");
        });
    });

    ListingRig rig;
    rig.ftp.Timeout = 5;
    QVERIFY(rig.connect("127.0.0.1", s.port(), "u", "p"));
    rig.listing.refreshListing();
    QStringList names;
    for (const RemoteEntry& e : rig.model.entries())
        names << e.Name;
    QCOMPARE(names, (QStringList{"d", "l", "f"}));
    QCOMPARE(rig.row("l")->LinkTarget, QString("/etc"));
    QCOMPARE(rig.row("d")->Attributes, QString("drwxr-xr-x"));
    QVERIFY2(rig.log.contains("1 line(s) of the listing could not be read and were skipped."),
             qPrintable(rig.log.join('\n')));
    QVERIFY(ListingFetch::walksUseMlsd(rig.ftp));
    QVERIFY(!ListingFetch::browsingMayHideLinks(rig.ftp));

    FtpRemoteSession session(rig.ftp);
    RemoteFolderLister lister(session);
    const auto rows = lister.list("/d", [](const QString&) {});
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    QCOMPARE(rows->first().RawSize, QString("12345"));
    QCOMPARE(rig.sent("LIST"), 0);
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
}

QTEST_MAIN(TestMlsd)
#include "tst_mlsd.moc"
