// What a Download or a drop of remote rows, and an upload, put into the
// transfer queue, without a window: against pyftpdlib with the real session
// and runner, the questions answered by the scripted dialogs.

#include "common/MainWindowState.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"
#include "transfers/FolderQueueFiller.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

RemoteEntry row(const QByteArray& name, const QString& kind = RemoteEntry::kindFile())
{
    RemoteEntry e;
    e.RawName = name;
    e.Name = QString::fromUtf8(name);
    e.Kind = kind;
    return e;
}

// A session logged in to the fixture in /www, the runner whose queue the
// filler fills, and the log and commands on the way.
struct Rig
{
    explicit Rig(FtpServerFixture& server)
        : runner(state, session, queue, modes, binary),
          filler(session, state, runner, [this](const QString& line) { log << line; })
    {
        QObject::connect(&ftp, &FtpClient::command, &ftp, [this](const QByteArray& c) { sent << c; });
        RemoteLogin login;
        login.host = server.host();
        login.port = server.port();
        login.user = FtpServerFixture::kUser;
        login.password = FtpServerFixture::kPassword;
        ftp.setPassive(true);
        loggedIn = session.connectTo(login).ok();
        state.setConnected(loggedIn);
        state.CurrentRemoteDir = "/www";
        sent.clear();
    }
    // The local targets of the queued entries, relative to folder.
    QStringList queued(const QString& folder) const
    {
        QStringList out;
        for (int i = 0; i < queue.count(); ++i)
            out << QDir(folder).relativeFilePath(queue.at(i).localPath());
        return out;
    }

    TempSettings data; // the runner's records of temporary uploads land here
    MainWindowState state;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    QStringList binary;
    TransferModes modes;
    TransferQueueModel queue;
    TransferRunner runner;
    FolderQueueFiller filler;
    QStringList log;
    QList<QByteArray> sent;
    bool loggedIn = false;
};

} // namespace

class TestFolderQueueFiller : public QObject
{
    Q_OBJECT

private slots:
    void rowsIntoLocalFolder_data();
    void rowsIntoLocalFolder();
    void refusedWhileBusy();
};

// The rows of a drop share one question with the files below its folder
// rows; a row whose name cannot be a local name is left out, a Cancel
// queues nothing of the drop.
void TestFolderQueueFiller::rowsIntoLocalFolder_data()
{
    QTest::addColumn<int>("answer"); // to the question about f.txt
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<bool>("skipLogged");
    QTest::newRow("skip") << int(UserDialogs::Skip) << QStringList{"dir/g.txt", "new.txt"} << true;
    QTest::newRow("overwrite") << int(UserDialogs::Overwrite) << QStringList{"f.txt", "dir/g.txt", "new.txt"}
                               << false;
    QTest::newRow("cancel") << int(UserDialogs::Cancel) << QStringList() << false;
}

void TestFolderQueueFiller::rowsIntoLocalFolder()
{
    QFETCH(int, answer);
    QFETCH(QStringList, queued);
    QFETCH(bool, skipLogged);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    for (const char* name : {"www/f.txt", "www/new.txt", "www/dir/g.txt"})
        server.writeFile(QString::fromLatin1(name), "server");
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath("f.txt"), "mine"));
    ScriptedDialogs dialogs;
    dialogs.expectAsk(QStringLiteral("\"f.txt\" already exists in"), UserDialogs::Button(answer));
    Rig rig(server);
    QVERIFY(rig.loggedIn);

    rig.filler.downloadRows({RemoteEntry::parentRow(), row("back\\slash.txt"), row("f.txt"),
                             row("dir", RemoteEntry::kindFolder()), row("new.txt")},
                            local.path());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(rig.queued(local.path()), queued);
    QVERIFY(rig.log.contains(
        QStringLiteral("Not downloaded: \"back\\slash.txt\" cannot be used as a local file name")));
    QCOMPARE(rig.log.contains(QStringLiteral("Skipped: %1 (already there)")
                                  .arg(QDir::toNativeSeparators(local.filePath("f.txt")))),
             skipLogged);
    // The folder row was walked only when the question about the row before
    // it did not end the drop.
    QCOMPARE(rig.sent.contains("CWD /www/dir"), answer != UserDialogs::Cancel);
    QCOMPARE(readLocal(local.filePath("f.txt")), QByteArray("mine"));
}

// A walk sends requests of its own: not while the window or the session is
// busy, and then nothing at all goes to the server.
void TestFolderQueueFiller::refusedWhileBusy()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/dir/g.txt", "server");
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath("up/a.txt"), "a"));
    ScriptedDialogs dialogs;
    Rig rig(server);
    QVERIFY(rig.loggedIn);
    rig.state.setBusy(true);

    rig.filler.downloadRows({row("dir", RemoteEntry::kindFolder())}, local.path());
    rig.filler.uploadItems({local.filePath("up")}, "/www");
    rig.state.setBusy(false);
    QCOMPARE(rig.queue.count(), 0);
    QCOMPARE(rig.sent, QList<QByteArray>());
    const QString refused =
        QStringLiteral("Folders are not transferred while another command or transfer runs.");
    QCOMPARE(rig.log, QStringList({refused, refused}));
    QVERIFY(dialogs.failures().isEmpty());

    // Free again, the same upload walks and queues the folder's file.
    rig.filler.uploadItems({local.filePath("up")}, "/www");
    QCOMPARE(rig.queue.count(), 1);
    QCOMPARE(rig.queue.at(0).Source, local.filePath("up/a.txt"));
}

QTEST_GUILESS_MAIN(TestFolderQueueFiller)
#include "tst_folderqueuefiller.moc"
