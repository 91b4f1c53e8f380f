// The queue runner, the document upload and the Download/Upload commands
// against a real FTP server (pyftpdlib on 127.0.0.1) with the real client.

#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/ui/ProgressDisplay.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedFtpServer.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"
#include "transfers/ui/TransferCommands.h"
#include "transfers/ui/TransferQueueView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace {
// Runs the transfer runner end to end with the real FTP client, so that files, command order and
// panel texts are checked together. Rig works against a real server and records what the client
// sends and what hooks and panels receive; ScriptedRig follows a script, for cut connections and
// chosen replies. A test logs in, adds entries and starts a run, which on a free client has ended
// when the call returns. Document uploads end later and are awaited through a signal. Tests that
// act in the middle of a transfer do so from the command hook.
QByteArray allBytes()
{
    QByteArray b;
    // The counter has to be wider than a byte: an unsigned char would wrap from 255 to 0 and the
    // loop would not end.
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// Makes a row as the remote list hands it to the download command. The size is text, as listed,
// and finished downloads are checked against it, so the tests give the true size of each file they
// fetch.
RemoteEntry row(const QByteArray& name, const QString& size)
{
    RemoteEntry e;
    e.RawName = name;
    e.Name = QString::fromUtf8(name);
    e.Kind = RemoteEntry::kindFile();
    e.RawSize = size;
    return e;
}

// A logged-in client, the runner with its hooks recorded, and the commands.
struct Rig
{
    // The order of the members matters. The session, view, runner and commands refer to members
    // declared above them, and destruction in reverse order takes each away before what it refers
    // to.
    FtpServerFixture server;
    QTemporaryDir local;
    MainWindowState state;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    AppSettings settings;
    TransferModes modes;
    TransferQueueModel queue;
    TransferQueueView view{&queue};
    std::unique_ptr<TransferRunner> runner;
    std::unique_ptr<TransferCommands> commands;

    QList<QByteArray> sent;      // TYPE, RETR, STOR and CWD commands in order
    QStringList queuePanel;      // texts of the queue files panel in order
    QStringList messagePanel;    // texts of the message panel in order
    QList<int> listingRefreshes; // focus index of each refreshListing
    int explorerRefreshes = 0;
    QStringList log;
    QList<RemoteEntry> selection;
    // Lets a test act while a command is under way. It is called for each command, also for those
    // not kept in sent, with the line end already removed.
    std::function<void(const QByteArray&)> onCommand;

    Rig()
    {
        // With .zip alone in the list, the other names used in the tests are decided by their
        // kind. The list is filled before the runner is given it.
        settings.BinaryExtensionList = {QStringLiteral(".zip")};
        runner = std::make_unique<TransferRunner>(state, session, queue, modes, settings.BinaryExtensionList);
        runner->hooks().refreshListing = [this](int focus) { listingRefreshes.append(focus); };
        runner->hooks().refreshLocalExplorer = [this] { ++explorerRefreshes; };
        TransferCommands::Hooks hooks;
        hooks.selectedRows = [this] { return selection; };
        hooks.siteLocalDir = [this] { return local.path(); };
        hooks.writeLog = [this](const QString& line) { log.append(line); };
        hooks.uploadItems = [](const QStringList&) {}; // these tests download
        commands = std::make_unique<TransferCommands>(*runner, modes, view, settings,
                                                      TransferCommands::createActions(&view), hooks);

        QObject::connect(&ftp, &FtpClient::command, [this](const QByteArray& cmd) {
            const QByteArray c = cmd.trimmed();
            // Only commands that set the type, change the folder or move a file are kept. Others,
            // such as PASV or SIZE, would tie the expected lists to details of the connection.
            if (c.startsWith("TYPE") || c.startsWith("RETR") || c.startsWith("STOR") || c.startsWith("CWD"))
                sent.append(c);
            if (onCommand)
                onCommand(c);
        });
        QObject::connect(&state, &MainWindowState::panelChanged, [this](int panel, const QString& text) {
            if (panel == MainWindowState::QueueFilesPanel)
                queuePanel.append(text);
            else if (panel == MainWindowState::MessagePanel)
                messagePanel.append(text);
        });
    }

    // Connects and sets the state that the runner expects of a connected window: the connected
    // flag and a current folder. The recorded commands are cleared last, so a test's list begins
    // with its own. Failure is returned as a bool because QVERIFY leaves a function without a
    // value and so works only in the calling test.
    bool login()
    {
        if (!server.isRunning()) {
            qWarning() << server.errorString();
            return false;
        }
        ftp.HostName = server.host();
        ftp.Port = QString::number(server.port());
        ftp.UserName = FtpServerFixture::kUser;
        ftp.PassWord = FtpServerFixture::kPassword;
        ftp.Timeout = 15;
        ftp.setPassive(true);
        if (!ftp.connectToServer())
            return false;
        state.setConnected(true);
        state.CurrentRemoteDir = "/";
        sent.clear();
        return true;
    }

    QString localPath(const QString& name) const { return local.filePath(name); }
};

// The runner against the scripted server, for what a real server will not
// do on demand. The engine's display lines and the runner's log in one list.
struct ScriptedRig
{
    ScriptedFtpServer server;
    QTemporaryDir local;
    MainWindowState state;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    QStringList binaryList{QStringLiteral(".zip")};
    TransferModes modes;
    TransferQueueModel queue;
    // The runner is built in place from the members above it, so it has to stay below all five of
    // them.
    TransferRunner runner{state, session, queue, modes, binaryList};
    QStringList log;

    ScriptedRig()
    {
        ftp.Timeout = 10;
        runner.hooks().writeLog = [this](const QString& line) { log << line; };
        QObject::connect(&ftp, &FtpClient::display,
                         [this](const QByteArray& l) { log << QString::fromUtf8(l); });
    }
    bool login()
    {
        // The login exchange is scripted first, because connectToServer goes through all of it
        // before it returns.
        server.expectLogin();
        ftp.HostName = QStringLiteral("127.0.0.1");
        ftp.Port = QString::number(server.port());
        ftp.UserName = "u";
        ftp.PassWord = "p";
        if (!ftp.connectToServer())
            return false;
        state.setConnected(true);
        state.CurrentRemoteDir = "/";
        return true;
    }
    bool logHas(const QString& fragment) const
    {
        return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.contains(fragment); });
    }
    QString localPath(const QString& name) const { return local.filePath(name); }
};

// Builds exactly n bytes of page text: whole lines are added until n is reached, then the rest is
// cut off, perhaps within a line. The numbers make the lines differ, so a piece lost or repeated
// when a download is continued shows in a comparison. The lines end in CR LF already, the form
// that ASCII mode uses on the wire.
QByteArray pageBytes(qsizetype n)
{
    QByteArray b;
    for (int line = 0; b.size() < n; ++line)
        b += "<p>line " + QByteArray::number(line) + " of the page</p>\r\n";
    return b.left(n);
}
} // namespace

class TestTransferRunner : public QObject
{
    Q_OBJECT
private slots:
    void emptyQueueChangesNothing();
    void modeCommandsAndCounter();
    void autoModeKeepsBytes();
    void refreshAfterRun_data();
    void refreshAfterRun();
    void uploadReplacesBlanksInName();
    void entriesJoinRunningRun();
    void runWaitsForBusyClient();
    void batchDownload();
    void batchDownloadAsksBeforeReplacing_data();
    void batchDownloadAsksBeforeReplacing();
    void saveDialogPerRow();
    void documentUploadKeepsName();
    void documentUploadWaitsForQueue();
    void documentUploadFailures();
    void shortDownloadFails_data();
    void shortDownloadFails();
    void wholeDownloadPassesTheCheck_data();
    void wholeDownloadPassesTheCheck();
    void resumedProgressCountsTheWholeFile();
    void resetAfterTheLastByte();
};

void TestTransferRunner::emptyQueueChangesNothing()
{
    Rig rig;
    QVERIFY(rig.login());
    rig.state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("before"));
    // Setting the text above was recorded too, so the list is emptied before the call under test.
    rig.messagePanel.clear();
    rig.runner->runTransferQueue();
    QVERIFY(rig.sent.isEmpty());
    QVERIFY(rig.queuePanel.isEmpty());
    QVERIFY(rig.messagePanel.isEmpty());
    QVERIFY(rig.listingRefreshes.isEmpty());
    QCOMPARE(rig.explorerRefreshes, 0);
}

void TestTransferRunner::modeCommandsAndCounter()
{
    Rig rig;
    const QByteArray zip = allBytes();
    for (const char* name : {"a.txt", "b.txt", "d.txt"})
        rig.server.writeFile(QLatin1String(name), QByteArray("text of ") + name);
    rig.server.writeFile(QStringLiteral("c.zip"), zip);
    QVERIFY(rig.login());
    rig.state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("3 object(s) selected"));
    rig.messagePanel.clear();

    QList<int> activity;
    // The state is read while each file is on its way, because it is Idle again once the run has
    // returned.
    rig.onCommand = [&](const QByteArray& c) {
        if (c.startsWith("RETR"))
            activity.append(int(rig.state.activityState()));
    };
    for (const char* name : {"a.txt", "b.txt", "c.zip", "d.txt"})
        rig.runner->enqueueDownload(name, rig.localPath(QLatin1String(name)), QString());
    QCOMPARE(rig.queue.count(), 4);
    rig.runner->runTransferQueue();

    // Entries without a listed size are measured by the server's SIZE,
    // which an ASCII download asks in TYPE I and then goes back to TYPE A.
    QCOMPARE(rig.sent,
             QList<QByteArray>({"TYPE A", "RETR a.txt", "TYPE I", "TYPE A", "RETR b.txt", "TYPE I", "TYPE A",
                                "TYPE I", "RETR c.zip", "TYPE A", "RETR d.txt", "TYPE I", "TYPE A"}));
    // The text is set before each file and counts those already finished, so "4/4" does not
    // appear. The empty text at the end clears the panel.
    QCOMPARE(rig.queuePanel, QStringList({"0/4 files transfered", "1/4 files transfered",
                                          "2/4 files transfered", "3/4 files transfered", ""}));
    QCOMPARE(activity, QList<int>(4, int(ActivityState::QueueRunning)));
    QCOMPARE(rig.messagePanel.first(), QStringLiteral("Downloading a.txt to ") + rig.localPath("a.txt"));
    // The text from before the run comes back, although each file's own message replaced it
    // meanwhile.
    QCOMPARE(rig.state.panelText(MainWindowState::MessagePanel), QStringLiteral("3 object(s) selected"));
    QCOMPARE(rig.state.activityState(), ActivityState::Idle);
    QVERIFY(rig.queue.isEmpty());
    QCOMPARE(readLocalOrEmpty(rig.localPath("c.zip")), zip);
    QCOMPARE(readLocalOrEmpty(rig.localPath("d.txt")), QByteArray("text of d.txt"));
}

void TestTransferRunner::autoModeKeepsBytes()
{
    Rig rig;
    // Every byte value, line breaks in every form, and a CR LF at the
    // upload's 64 KiB piece edge.
    QByteArray blob = allBytes() + "a\nb\r\nc\rd";
    // The blob so far has 256 + 8 = 264 bytes. Then 65536 - 264 - 1 = 65271 filler bytes put the
    // CR at offset 65535, the last byte of the first piece, and the LF at 65536, the first of the
    // next.
    blob += QByteArray(64 * 1024 - blob.size() - 1, 'x') + "\r\n" + allBytes();
    QVERIFY(writeLocal(rig.localPath("firmware.bin"), blob));
    rig.server.writeFile(QStringLiteral("page.txt"), "one\ntwo\n");
    QVERIFY(rig.login());
    rig.runner->enqueueUpload(rig.localPath("firmware.bin"));
    rig.runner->runTransferQueue();
    QVERIFY(rig.server.readFile("firmware.bin") == blob);

    // The file comes back under another name. Under its old name the untouched local original
    // would match the blob even if nothing had been fetched.
    rig.runner->enqueueDownload("firmware.bin", rig.localPath("back.bin"), QString::number(blob.size()));
    // The listed 8 bytes are the size with LF ends. On the wire the two lines take 10 bytes, and
    // the size check must not take the difference for damage.
    rig.runner->enqueueDownload("page.txt", rig.localPath("page.txt"), "8");
    rig.runner->runTransferQueue();
    QVERIFY(readLocalOrEmpty(rig.localPath("back.bin")) == blob);
    // pyftpdlib sends a text file with CRLF in ASCII mode; on disk it has
    // this system's line breaks again.
    QCOMPARE(readLocalOrEmpty(rig.localPath("page.txt")), QByteArray("one\ntwo\n"));
    QCOMPARE(rig.sent, QList<QByteArray>({"TYPE I", "STOR /firmware.bin", "TYPE I", "RETR firmware.bin",
                                          "TYPE A", "RETR page.txt"}));
}

void TestTransferRunner::refreshAfterRun_data()
{
    QTest::addColumn<QStringList>("directions");
    QTest::addColumn<bool>("listing");
    // The direction of the last entry decides, not the mix: after an upload the remote listing is
    // refreshed, after a download the local explorer.
    QTest::newRow("upload last") << QStringList{"down", "up"} << true;
    QTest::newRow("download last") << QStringList{"up", "down"} << false;
}

void TestTransferRunner::refreshAfterRun()
{
    QFETCH(QStringList, directions);
    QFETCH(bool, listing);
    Rig rig;
    rig.server.writeFile(QStringLiteral("r.txt"), "remote");
    QVERIFY(writeLocal(rig.localPath("l.txt"), "local"));
    QVERIFY(rig.login());
    for (const QString& d : directions) {
        if (d == QLatin1String("up"))
            rig.runner->enqueueUpload(rig.localPath("l.txt"));
        else
            rig.runner->enqueueDownload("r.txt", rig.localPath("r.txt"), "6");
    }
    rig.runner->runTransferQueue();
    QCOMPARE(rig.server.readFile("l.txt"), QByteArray("local"));
    QCOMPARE(readLocalOrEmpty(rig.localPath("r.txt")), QByteArray("remote"));
    // Just one of the two refreshes comes, and once per run rather than once per file. The listing
    // is asked for with focus index -1.
    QCOMPARE(rig.listingRefreshes, listing ? QList<int>{-1} : QList<int>{});
    QCOMPARE(rig.explorerRefreshes, listing ? 0 : 1);
}

void TestTransferRunner::uploadReplacesBlanksInName()
{
    Rig rig;
    QVERIFY(QDir(rig.server.rootPath()).mkpath("web site"));
    QVERIFY(writeLocal(rig.localPath("my file.txt"), "content"));
    QVERIFY(rig.login());
    rig.state.CurrentRemoteDir = "/web site";
    rig.runner->enqueueUpload(rig.localPath("my file.txt"));
    // The destination is fixed when queued, whatever the list shows later.
    rig.state.CurrentRemoteDir = "/elsewhere";
    // The queue keeps the name with its blank. The underscore appears only in the name that goes
    // to the server.
    QCOMPARE(rig.queue.at(0).Destination, QStringLiteral("/web site/my file.txt"));
    rig.runner->runTransferQueue();
    // The folder part has to stay as it is: "/web_site" does not exist on the server, and a STOR
    // into it would fail.
    QVERIFY(rig.sent.contains("STOR /web site/my_file.txt"));
    QCOMPARE(rig.server.readFile("web site/my_file.txt"), QByteArray("content"));
    QVERIFY(!rig.server.exists("web site/my file.txt"));
    QVERIFY(rig.messagePanel.contains(QStringLiteral("Uploading ") + rig.localPath("my file.txt") +
                                      QStringLiteral(" to /web site/my_file.txt")));
}

void TestTransferRunner::entriesJoinRunningRun()
{
    Rig rig;
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        rig.server.writeFile(QLatin1String(name), name);
    QVERIFY(rig.login());
    QSignalSpy finished(rig.runner.get(), &TransferRunner::runFinished);
    // A command that runs while the first file is in flight queues another
    // file and asks for a run, as a drop during a run does.
    rig.onCommand = [&](const QByteArray& c) {
        if (c == "RETR 1.txt") {
            // This runs inside the transfer of 1.txt, so runTransferQueue is entered a second
            // time. The inner call has to return at once and leave the new entry to the outer run,
            // since the client is still busy with its file.
            rig.runner->enqueueDownload("3.txt", rig.localPath("3.txt"), "5");
            rig.runner->runTransferQueue();
            // A failed check here leaves only the hook. The test is marked as failed but carries
            // on.
            QVERIFY(rig.runner->isRunning());
        }
    };
    rig.runner->enqueueDownload("1.txt", rig.localPath("1.txt"), "5");
    rig.runner->enqueueDownload("2.txt", rig.localPath("2.txt"), "5");
    rig.runner->runTransferQueue();
    // One signal for two requests shows that the second joined the run and did not start its own.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(rig.sent, QList<QByteArray>({"TYPE A", "RETR 1.txt", "RETR 2.txt", "RETR 3.txt"}));
    // The total is taken afresh for each file: 0/2 before the extra entry came, then 1/3 and 2/3.
    QCOMPARE(rig.queuePanel,
             QStringList({"0/2 files transfered", "1/3 files transfered", "2/3 files transfered", ""}));
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        QCOMPARE(readLocalOrEmpty(rig.localPath(QLatin1String(name))), QByteArray(name));
}

void TestTransferRunner::runWaitsForBusyClient()
{
    Rig rig;
    rig.server.writeFile(QStringLiteral("doc.html"), "<doc>");
    rig.server.writeFile(QStringLiteral("1.txt"), "1");
    QVERIFY(rig.login());
    // A drop while a document is being opened (a waiting Get outside the
    // queue): the run starts once the client is free, and no entry is lost.
    rig.onCommand = [&](const QByteArray& c) {
        if (c == "RETR doc.html") {
            rig.runner->enqueueDownload("1.txt", rig.localPath("1.txt"), "1");
            rig.runner->runTransferQueue();
            // Here the client is busy with a Get that the runner did not start, so the request is
            // only noted and no run is under way.
            QVERIFY(!rig.runner->isRunning());
        }
    };
    // These steps do by hand what opening a document does. The Get returns when the file is
    // complete, and only after that does the state go back to Idle.
    rig.state.setActivityState(ActivityState::SingleTransfer);
    rig.ftp.HostFileName = "doc.html";
    rig.ftp.LocalFileName = rig.localPath("doc.html");
    QVERIFY(rig.ftp.get());
    rig.state.setActivityState(ActivityState::Idle);
    // No further call asks for a run, so the request made during the Get has to be served without
    // one. The macro keeps the event loop turning until then, up to a time limit.
    QTRY_VERIFY(rig.queue.isEmpty());
    // The last entry can leave the queue before the run has wound up, so the end of the run is
    // awaited as well.
    QTRY_VERIFY(!rig.runner->isRunning());
    QCOMPARE(rig.sent, QList<QByteArray>({"RETR doc.html", "TYPE A", "RETR 1.txt"}));
    QCOMPARE(readLocalOrEmpty(rig.localPath("1.txt")), QByteArray("1"));
}

void TestTransferRunner::batchDownload()
{
    Rig rig;
    ScriptedDialogs dialogs;
    const QByteArray zip = allBytes();
    rig.server.writeFile(QStringLiteral("page.html"), "<p>page</p>");
    rig.server.writeFile(QStringLiteral("pack.zip"), zip);
    QVERIFY(rig.login());
    QTemporaryDir target;
    // The second name climbs out of the chosen folder and stands between two good ones, to show
    // that refusing it does not stop the rest.
    rig.selection = {row("page.html", "11"), row("../evil.txt", "3"), row("pack.zip", "256")};

    dialogs.expectFolder(QString()); // cancelled: nothing queued, nothing run
    rig.commands->downloadSelection();
    QVERIFY(rig.queue.isEmpty());
    QVERIFY(rig.sent.isEmpty());
    QVERIFY(rig.queuePanel.isEmpty());

    // The answer has to be in place before the command, because the dialog is opened and answered
    // within that call.
    dialogs.expectFolder(target.path());
    rig.commands->downloadSelection();
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(dialogs.seen().size(), 2); // one folder question per command, no save dialog
    QCOMPARE(dialogs.seen().at(1).text, QStringLiteral("Select the download directory:"));
    QCOMPARE(readLocalOrEmpty(target.filePath("page.html")), QByteArray("<p>page</p>"));
    QCOMPARE(readLocalOrEmpty(target.filePath("pack.zip")), zip);
    // A name that would leave the chosen folder is refused with a log line.
    QCOMPARE(rig.sent, QList<QByteArray>({"TYPE A", "RETR page.html", "TYPE I", "RETR pack.zip"}));
    QCOMPARE(rig.log.size(), 1);
    QVERIFY(rig.log.first().contains("../evil.txt"));
    // Both files belong to one run, so the explorer is refreshed once.
    QCOMPARE(rig.explorerRefreshes, 1);
}

void TestTransferRunner::batchDownloadAsksBeforeReplacing_data()
{
    QTest::addColumn<QList<int>>("answers"); // to the questions about 1.txt and 3.txt, in order
    QTest::addColumn<QString>("result");     // the target's 1.txt 2.txt 3.txt afterwards
    using B = UserDialogs;
    QTest::newRow("overwrite each") << QList<int>{B::Overwrite, B::Overwrite} << "new1 new2 new3";
    QTest::newRow("skip each") << QList<int>{B::Skip, B::Skip} << "old1 new2 old3";
    QTest::newRow("overwrite then skip") << QList<int>{B::Overwrite, B::Skip} << "new1 new2 old3";
    // An answer for all given at 1.txt also settles 3.txt, so only one answer is prepared.
    QTest::newRow("overwrite all asks once") << QList<int>{B::OverwriteAll} << "new1 new2 new3";
    QTest::newRow("skip all asks once") << QList<int>{B::SkipAll} << "old1 new2 old3";
    // All questions come before the first transfer. The Cancel at 3.txt therefore also drops the
    // Overwrite given for 1.txt, and 2.txt, which needed no question, is not fetched either.
    QTest::newRow("cancel writes nothing") << QList<int>{B::Overwrite, B::Cancel} << "old1 - old3";
}

void TestTransferRunner::batchDownloadAsksBeforeReplacing()
{
    QFETCH(QList<int>, answers);
    QFETCH(QString, result);
    Rig rig;
    ScriptedDialogs dialogs;
    for (const char* n : {"1", "2", "3"})
        rig.server.writeFile(QStringLiteral("%1.txt").arg(QLatin1String(n)), QByteArray("new") + n);
    QVERIFY(rig.login());
    QTemporaryDir target;
    // Only 1.txt and 3.txt exist beforehand, so 2.txt shows what happens to a file that raises no
    // question.
    QVERIFY(writeLocal(target.filePath("1.txt"), "old1"));
    QVERIFY(writeLocal(target.filePath("3.txt"), "old3"));
    rig.selection = {row("1.txt", "4"), row("2.txt", "4"), row("3.txt", "4")};

    QList<bool> synced; // of each download, as the engine reports it
    // The flag tells only of the latest download, so it is read as each Get ends, before the next
    // file overwrites it.
    QObject::connect(&rig.ftp, &FtpClient::requestDone, &rig.ftp, [&](int kind, int error) {
        if (kind == FtpClient::KindGet && error == 0)
            synced << rig.ftp.lastDownloadSynced();
    });
    dialogs.expectFolder(target.path());
    const QStringList asked{"\"1.txt\" already exists", "\"3.txt\" already exists"};
    for (int i = 0; i < answers.size(); ++i)
        dialogs.expectAsk(asked.at(i), UserDialogs::Button(answers.at(i)));
    rig.commands->downloadSelection();
    QVERIFY(dialogs.allAnswered());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    // One folder question plus one per prepared answer: Overwrite twice makes 1 + 2 = 3 dialogs,
    // an answer for all makes 2.
    QCOMPARE(dialogs.seen().size(), 1 + answers.size());

    QStringList got;
    for (const char* n : {"1", "2", "3"}) {
        const QString path = target.filePath(QStringLiteral("%1.txt").arg(QLatin1String(n)));
        got << (QFile::exists(path) ? QString::fromLatin1(readLocalOrEmpty(path)) : QStringLiteral("-"));
    }
    QCOMPARE(got.join(u' '), result);
    // A dash stands for a missing file and occurs only after Cancel, when not even a TYPE may have
    // gone out.
    if (result.contains(u'-'))
        QVERIFY(rig.sent.isEmpty());
    // Only a download that replaced a file here waited for the disk.
    QList<bool> replaced;
    // The expected flags are worked out from the files: each new content is one download, and all
    // but new2 replaced an old file. "new1 new2 old3" gives true, false.
    for (const QString& content : got)
        if (content.startsWith(QLatin1String("new")))
            replaced << (content != QLatin1String("new2"));
    QCOMPARE(synced, replaced);
}

void TestTransferRunner::saveDialogPerRow()
{
    Rig rig;
    ScriptedDialogs dialogs;
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        rig.server.writeFile(QLatin1String(name), name);
    QVERIFY(rig.login());

    // Batch mode off: one save dialog per row; a cancel skips that row only.
    rig.settings.BatchDownload = false;
    rig.selection = {row("1.txt", "5"), row("2.txt", "5"), row("3.txt", "5")};
    // The chosen names differ from the remote ones, so the files show that the dialog's answer
    // decides where a download goes. The middle answer is the cancel, for 2.txt.
    dialogs.expectSaveFile(rig.localPath("one.txt"))
        .expectSaveFile(QString())
        .expectSaveFile(rig.localPath("three.txt"));
    rig.commands->downloadSelection();
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(rig.sent, QList<QByteArray>({"TYPE A", "RETR 1.txt", "RETR 3.txt"}));
    QCOMPARE(readLocalOrEmpty(rig.localPath("one.txt")), QByteArray("1.txt"));
    QCOMPARE(readLocalOrEmpty(rig.localPath("three.txt")), QByteArray("3.txt"));
    // A cancelled row must not fall back to a file under its own name.
    QVERIFY(!QFile::exists(rig.localPath("2.txt")));

    // Batch mode on with a single row still asks with the save dialog.
    rig.settings.BatchDownload = true;
    // A folder question makes sense only for several rows, so one row takes the same way as with
    // batch mode off.
    rig.selection = {row("2.txt", "5")};
    dialogs.expectSaveFile(rig.localPath("two.txt"));
    rig.commands->downloadSelection();
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(readLocalOrEmpty(rig.localPath("two.txt")), QByteArray("2.txt"));
}

void TestTransferRunner::documentUploadKeepsName()
{
    Rig rig;
    QVERIFY(QDir(rig.server.rootPath()).mkpath("docs"));
    QVERIFY(QDir(rig.server.rootPath()).mkpath("img"));
    QVERIFY(writeLocal(rig.localPath("new page.html"), "<html>"));
    QVERIFY(rig.login());
    QSignalSpy done(rig.runner.get(), &TransferRunner::documentUploadFinished);

    // Into the server's current directory; the working copy's name is kept.
    rig.modes.click(TransferModes::Binary); // the manual mode does not apply to documents
    // The window is busy and shows a text before the upload is handed over. The completion has to
    // end the first and bring back the second.
    rig.state.setBusy(true);
    rig.state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("/tmp/new page.html"));
    rig.runner->uploadDocumentFile(rig.localPath("new page.html"), false, "new page.html");
    // The call returns while the upload is still going on, so this state can be seen here. The end
    // is told by the signal, whose second argument says whether it succeeded.
    QCOMPARE(rig.state.activityState(), ActivityState::SingleTransfer);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(1).toBool(), true);
    // A new session is in ASCII already: no TYPE A goes out.
    QCOMPARE(rig.sent, QList<QByteArray>({"STOR new page.html"}));
    QCOMPARE(rig.server.readFile("new page.html"), QByteArray("<html>"));
    // A queued upload would turn the blank into an underscore. For a document that would make a
    // second file and leave the edited one unchanged on the server.
    QVERIFY(!rig.server.exists("new_page.html"));
    QCOMPARE(rig.state.activityState(), ActivityState::Idle);
    QVERIFY(!rig.state.busy());
    QCOMPARE(rig.state.panelText(MainWindowState::MessagePanel), QStringLiteral("/tmp/new page.html"));
    QCOMPARE(rig.listingRefreshes, QList<int>{-1});

    // A document of another folder goes there by its path, and the
    // completion returns to the folder the list shows.
    rig.sent.clear();
    rig.state.PendingRemoteDir = "/img";
    rig.runner->uploadDocumentFile(rig.localPath("new page.html"), false, "new page.html", "/docs");
    QTRY_COMPARE(done.count(), 2);
    // STOR carries the full path, so no CWD to /docs is needed. The only CWD goes to the pending
    // folder, which is then emptied so that it is not used again.
    QCOMPARE(rig.sent, QList<QByteArray>({"STOR /docs/new page.html", "CWD /img"}));
    QCOMPARE(rig.server.readFile("docs/new page.html"), QByteArray("<html>"));
    QVERIFY(rig.state.PendingRemoteDir.isEmpty());
    // There is still just the one refresh from before: a file put into /docs changes nothing in
    // the folder that the list shows.
    QCOMPARE(rig.listingRefreshes.size(), 1);
}

void TestTransferRunner::documentUploadWaitsForQueue()
{
    Rig rig;
    rig.server.writeFile(QStringLiteral("1.txt"), "1");
    rig.server.writeFile(QStringLiteral("2.txt"), "2");
    QVERIFY(writeLocal(rig.localPath("page.html"), "<saved>"));
    QVERIFY(rig.login());
    QSignalSpy done(rig.runner.get(), &TransferRunner::documentUploadFinished);
    rig.onCommand = [&](const QByteArray& c) {
        if (c == "RETR 1.txt") {
            // The client carries one transfer at a time, so an upload asked for during a run is
            // put aside. It waits for the whole run and not just for the current file: STOR comes
            // after RETR 2.txt.
            rig.runner->uploadDocumentFile(rig.localPath("page.html"), false, "page.html");
            QCOMPARE(rig.state.panelText(MainWindowState::MessagePanel),
                     QStringLiteral("Waiting to upload page.html..."));
            QCOMPARE(rig.runner->waitingDocumentUploads(), 1);
        }
    };
    rig.state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("idle text"));
    rig.runner->enqueueDownload("1.txt", rig.localPath("1.txt"), "1");
    rig.runner->enqueueDownload("2.txt", rig.localPath("2.txt"), "1");
    rig.runner->runTransferQueue();
    // The run has returned by now, but the upload that waited for it may still be going on.
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toString(), rig.localPath("page.html"));
    QCOMPARE(done.at(0).at(1).toBool(), true);
    // The queue left the session in ASCII: the upload sends no TYPE.
    QCOMPARE(rig.sent, QList<QByteArray>({"TYPE A", "RETR 1.txt", "RETR 2.txt", "STOR page.html"}));
    QCOMPARE(rig.server.readFile("page.html"), QByteArray("<saved>"));
    // What comes back is the text from before the run, not the "Waiting to upload" message that
    // was put up during it.
    QCOMPARE(rig.state.panelText(MainWindowState::MessagePanel), QStringLiteral("idle text"));
    QCOMPARE(rig.state.activityState(), ActivityState::Idle);
}

void TestTransferRunner::documentUploadFailures()
{
    Rig rig;
    ScriptedDialogs dialogs;
    QVERIFY(writeLocal(rig.localPath("page.html"), "<x>"));
    QSignalSpy done(rig.runner.get(), &TransferRunner::documentUploadFinished);

    // There is no login yet. The upload has to fail within the call and still send its signal with
    // false, so that whoever waits for the result is not left waiting.
    dialogs.expectInform(QStringLiteral("Not connected !"));
    rig.runner->uploadDocumentFile(rig.localPath("page.html"), false, "page.html");
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(1).toBool(), false);

    // The server refuses: the document layer hears it, the busy indication
    // ends, and the server goes back to the folder the list shows.
    QVERIFY(rig.login());
    rig.state.setBusy(true);
    rig.state.PendingRemoteDir = "/";
    rig.runner->uploadDocumentFile(rig.localPath("page.html"), false, "page.html", "/no such folder");
    // The spy has counted the failure without a connection already, so the refused upload is the
    // second signal.
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(done.at(1).at(1).toBool(), false);
    QVERIFY(!rig.state.busy());
    QCOMPARE(rig.state.activityState(), ActivityState::Idle);
    QVERIFY(rig.sent.contains("CWD /"));
    // Nothing was stored, so there is no reason to read the listing again.
    QVERIFY(rig.listingRefreshes.isEmpty());
    QVERIFY(!rig.runner->isDocumentUploadActive());
}

// The server sends half of a 248,000-byte file, ends the data connection
// and replies 226: the entry fails, nothing takes the target's name, and a
// binary download keeps what came for Resume.
void TestTransferRunner::shortDownloadFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reset");
    // This is the size that the remote listing gives, empty when it gives none.
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QByteArray>("sizeReply"); // empty: no SIZE is asked
    // Only this row goes on to the Resume part below. The others are in ASCII, end in a reset,
    // have no listed size or have their SIZE refused.
    QTest::newRow("binary, orderly close, resumed")
        << "page.zip" << false << "248000" << QByteArray("213 248000");
    // Nothing but the reset tells these two from a whole file.
    QTest::newRow("binary, reset, no size anywhere")
        << "page.zip" << true << "" << QByteArray("550 SIZE not allowed");
    // With the empty reply no SIZE is scripted, so the reset alone has to be enough to fail an
    // ASCII download.
    QTest::newRow("ASCII, reset") << "page.html" << true << "" << QByteArray();
    QTest::newRow("ASCII, orderly close") << "page.html" << false << "248000" << QByteArray("213 248000");
    QTest::newRow("binary, no listed size") << "page.zip" << false << "" << QByteArray("213 248000");
    QTest::newRow("binary, SIZE refused: the listing tells")
        << "page.zip" << false << "248000" << QByteArray("550 SIZE not allowed");
}

void TestTransferRunner::shortDownloadFails()
{
    QFETCH(QString, name);
    QFETCH(bool, reset);
    QFETCH(QString, listed);
    QFETCH(QByteArray, sizeReply);
    const bool binary = name.endsWith(QLatin1String(".zip"));
    const QByteArray host = name.toUtf8();
    const QByteArray content = pageBytes(248000);
    ScriptedRig rig;
    QVERIFY(rig.login());
    ScriptedFtpServer& s = rig.server;
    s.expect(binary ? "TYPE I" : "TYPE A", "200 ok\r\n");
    // The port has to be listening before the reply names it, since the client connects as soon as
    // it has read the reply.
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    // Once RETR is answered, 124,000 of the 248,000 bytes go out. The 226 that follows claims
    // success, so the reply code alone must not settle the outcome.
    s.expect("RETR " + host, "150 go\r\n", [&] {
        if (reset)
            s.resetDataAfter(content, content.size() / 2, "226 Transfer complete.\r\n");
        else
            s.breakDataAfter(content, content.size() / 2, "226 Transfer complete.\r\n");
    });
    // These commands have to be the last ones the server sees. With no SIZE expected, RETR itself
    // is the last, which shows that nothing was asked after it.
    QList<QByteArray> tail{"RETR " + host};
    if (!sizeReply.isEmpty()) {
        if (!binary)
            s.expect("TYPE I", "200 ok\r\n");
        s.expect("SIZE " + host, sizeReply + "\r\n");
        if (!binary)
            s.expect("TYPE A", "200 ok\r\n");
        tail = binary ? QList<QByteArray>{"SIZE " + host}
                      : QList<QByteArray>{"TYPE I", "SIZE " + host, "TYPE A"};
    }
    const QString target = rig.localPath(name);
    const QString partial = FtpClient::partialFileName(target);
    rig.runner.enqueueDownload(host, target, listed);
    rig.runner.runTransferQueue();

    // A failed entry stays in the queue with its reason. That is what allows it to be resumed
    // further down.
    QCOMPARE(rig.queue.count(), 1);
    QVERIFY(rig.queue.at(0).hasFailed());
    QVERIFY2(rig.queue.at(0).Failure.contains(QLatin1String("incomplete")),
             qPrintable(rig.queue.at(0).Failure));
    // The reason speaks of a reset only when there was one; an orderly close gives only the
    // missing bytes as the cause.
    QCOMPARE(rig.queue.at(0).Failure.contains(QLatin1String("reset")), reset);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!rig.logHas(QStringLiteral("bytes received in")));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
    QCOMPARE(s.commands().mid(s.commands().size() - tail.size()), tail);
    QCOMPARE(rig.state.activityState(), ActivityState::Idle);
    if (!binary) {
        // ASCII mode may change line ends on the way, so the length of the local part is no sure
        // offset in the server's file. Nothing is kept that could be continued.
        QVERIFY(!QFileInfo::exists(partial));
        return;
    }
    const QByteArray kept = readLocalOrEmpty(partial);
    // How much of the first half reaches the disk is not fixed, so the size has only bounds. The
    // bytes must be an exact beginning of the file, because Resume adds to them.
    QVERIFY(kept.size() > 0 && kept.size() <= content.size() / 2);
    QCOMPARE(kept, content.left(kept.size()));
    if (reset || listed.isEmpty() || !sizeReply.startsWith("213"))
        return;

    // Resume continues the partial file and makes the whole one.
    s.expect("TYPE I", "200 ok\r\n");
    // The file's size and time are asked again before REST, so both need a reply in the script.
    s.expect("SIZE " + host, "213 248000\r\n");
    s.expect("MDTM " + host, "213 20200101000000\r\n");
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    // The offset is the length of the partial file, and the server goes on with the byte after it.
    // With 124,000 bytes kept, REST 124000 would be followed by the other 124,000.
    s.expect("REST " + QByteArray::number(kept.size()), "350 ok\r\n");
    s.expect("RETR " + host, "150 go\r\n", [&] {
        s.sendOnData(content.mid(kept.size()));
        s.sendRaw("226 Transfer complete.\r\n");
    });
    rig.runner.resumeEntry(0);
    QVERIFY(rig.queue.isEmpty());
    QVERIFY(readLocalOrEmpty(target) == content);
    // The partial file takes the target's name when it is whole, so nothing may remain under the
    // partial name.
    QVERIFY(!QFileInfo::exists(partial));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
}

// Against pyftpdlib, whole downloads pass the check in both modes: with a
// listed size (no more commands), and without one (the server's SIZE in
// TYPE I, and back to TYPE A after an ASCII transfer).
void TestTransferRunner::wholeDownloadPassesTheCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("ASCII, listed") << "page.html" << true;
    QTest::newRow("ASCII, not listed") << "page.html" << false;
    QTest::newRow("binary, listed") << "site.zip" << true;
    QTest::newRow("binary, not listed") << "site.zip" << false;
}

void TestTransferRunner::wholeDownloadPassesTheCheck()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    const bool binary = name.endsWith(QLatin1String(".zip"));
    // LF line ends on the server: in ASCII mode the wire carries more bytes.
    QByteArray content;
    // Whole lines are added until the limit is passed, so the content is a little longer than
    // 300,000 bytes, and its real size is used below.
    for (int line = 0; content.size() < 300000; ++line)
        content += "<p>line " + QByteArray::number(line) + "</p>\n";
    Rig rig;
    rig.server.writeFile(name, content);
    QVERIFY(rig.login());
    // SIZE is not among the commands kept in sent, so it is counted on its own.
    int sizes = 0;
    rig.onCommand = [&](const QByteArray& c) { sizes += c.startsWith("SIZE ") ? 1 : 0; };
    // The listed size counts LF ends, while an ASCII download brings one more byte per line. The
    // check has to accept such a file as whole.
    rig.runner->enqueueDownload(name.toUtf8(), rig.localPath(name),
                                listed ? QString::number(content.size()) : QString());
    rig.runner->runTransferQueue();

    QVERIFY(rig.queue.isEmpty());
    QVERIFY(readLocalOrEmpty(rig.localPath(name)) == content);
    QCOMPARE(sizes, listed ? 0 : 1);
    const QByteArray mode = binary ? "TYPE I" : "TYPE A";
    const QByteArray retr = "RETR " + name.toUtf8();
    QCOMPARE(rig.sent, listed || binary ? QList<QByteArray>({mode, retr})
                                        : QList<QByteArray>({mode, retr, "TYPE I", "TYPE A"}));
    QVERIFY(rig.ftp.binary() == binary);
}

// A download continued at 60,000 of 100,000 bytes shows its progress
// against the whole file: "58/97 KB" upwards, never "0/39 KB".
void TestTransferRunner::resumedProgressCountsTheWholeFile()
{
    const QByteArray content = pageBytes(100000);
    const qint64 offset = 60000;
    ScriptedRig rig;
    // The display listens to the same client through a session of its own and writes to the rig's
    // state, where the texts are picked up.
    FtpRemoteSession session(rig.ftp);
    ProgressDisplay progress(rig.state, session);
    QStringList kilobytes, percent;
    QObject::connect(&rig.state, &MainWindowState::panelChanged, [&](int panel, const QString& text) {
        // An empty size and a percentage of 0 are not taken as progress, so they do not count
        // against the limits checked at the end.
        if (panel == MainWindowState::SizePanel && !text.isEmpty())
            kilobytes << text;
        if (panel == MainWindowState::PercentPanel && text != QLatin1String("0"))
            percent << text;
    });
    QVERIFY(rig.login());
    const QString target = rig.localPath(QStringLiteral("big.zip"));
    // A partial file with the first 60,000 bytes makes the ordinary queue entry continue the
    // download. It is closed before the run, so that its full length is on disk when the offset is
    // taken.
    QFile part(FtpClient::partialFileName(target));
    QVERIFY(part.open(QIODevice::WriteOnly));
    QCOMPARE(part.write(content.left(offset)), offset);
    part.close();

    ScriptedFtpServer& s = rig.server;
    s.expect("TYPE I", "200 ok\r\n");
    s.expect("SIZE big.zip", "213 100000\r\n");
    s.expect("MDTM big.zip", "213 20200101000000\r\n");
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("REST 60000", "350 ok\r\n");
    // The rest comes slowly, so that the display shows it on its way.
    QList<QByteArray> pieces;
    // The remaining 40,000 bytes make ten pieces of 4,000.
    for (qint64 at = offset; at < content.size(); at += 4000)
        pieces << content.mid(at, 4000);
    s.expect("RETR big.zip", "150 go\r\n", [&] {
        // The closing of the data connection and the 226 wait in the callback, so that neither
        // overtakes the slow pieces.
        s.trickleData(pieces, 100, false, [&] {
            s.sendOnData(QByteArray()); // closes once the last piece is out
            s.sendRaw("226 Transfer complete.\r\n");
        });
    });
    rig.runner.enqueueDownload("big.zip", target, QStringLiteral("100000"));
    rig.runner.runTransferQueue();

    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.log.join(u'\n')));
    QVERIFY(readLocalOrEmpty(target) == content);
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
    // Without this check the loops below would pass even if the display had shown nothing.
    QVERIFY(!kilobytes.isEmpty());
    for (const QString& text : std::as_const(kilobytes)) {
        // The total is the whole file in full kilobytes: 100000 / 1024 = 97.
        QVERIFY2(text.endsWith(QLatin1String("/97 KB ")), qPrintable(text));
        // The offset is 58 in whole kilobytes, 60000 / 1024. A display that counted only the new
        // bytes would start near 0 and fail here.
        QVERIFY2(text.section(u'/', 0, 0).toInt() >= offset / 1024, qPrintable(text));
    }
    // The offset is 60 percent of the file, so no text may show less.
    for (const QString& text : std::as_const(percent))
        QVERIFY2(text.toInt() >= 60, qPrintable(text));
}

// A server that resets the connection after the last byte: the server's
// SIZE shows the file whole, and it is taken.
void TestTransferRunner::resetAfterTheLastByte()
{
    const QByteArray content = pageBytes(248000);
    ScriptedRig rig;
    QVERIFY(rig.login());
    ScriptedFtpServer& s = rig.server;
    s.expect("TYPE I", "200 ok\r\n");
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    // All 248,000 bytes go out before the reset, unlike in the short downloads, where the reset
    // comes halfway.
    s.expect("RETR page.zip", "150 go\r\n",
             [&] { s.resetDataAfter(content, content.size(), "226 Transfer complete.\r\n"); });
    // The listing has given the size already, but after a reset the server is asked as well. Its
    // 248,000 equals what arrived, so the entry succeeds.
    s.expect("SIZE page.zip", "213 248000\r\n");
    const QString target = rig.localPath(QStringLiteral("page.zip"));
    rig.runner.enqueueDownload("page.zip", target, QStringLiteral("248000"));
    rig.runner.runTransferQueue();

    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.log.join(u'\n')));
    QVERIFY(readLocalOrEmpty(target) == content);
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
    // With SIZE as the last command, the file was accepted as it was and not fetched a second
    // time.
    QCOMPARE(s.commands().last(), QByteArray("SIZE page.zip"));
}

QTEST_MAIN(TestTransferRunner)
#include "tst_transferrunner.moc"
