// Documents on a full disk: the working copy's folder has no room left.
// Opening shows an error and no empty document; saving sends nothing to the
// server and leaves the document modified.

#include "documents/OpenerTestRig.h"
#include "support/FtpServerFixture.h"
#include "support/FullDisk.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Runs the opener against a real FTP fixture while its temporary folder lies on a small disk that
// can be filled. The two tests differ in when the disk is filled: before the download in the
// first, after the document is open in the second. In both, the folder is set before anything is
// opened and the expected message is queued before the call that brings it up. What is checked
// afterwards is the message, the tabs, the files on both sides and that the program is no longer
// busy.
class TestDocumentsFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void openIntoFullFolderShowsError();
    void saveIntoFullFolderSendsNothing();
};

void TestDocumentsFullDisk::openIntoFullFolderShowsError()
{
    FullDisk disk;
    // QSKIP leaves the test at once, so a machine that cannot mount the disk reports a skip and
    // not a failure.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("small.txt", "hello\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    rig.state.TempFolder = disk.path();
    // Made while there is still room, so that the step that fails is writing the file and not
    // creating its folder.
    QVERIFY(QDir().mkpath(WorkingFolder::documentsFolder(disk.path())));
    QVERIFY(disk.fill());
    QVERIFY(rig.connectTo(server.port()));
    // The size given is that of "hello\n", 6 bytes.
    rig.rows = {fileRow("small.txt", 6)};

    dialogs.expectInform(QStringLiteral("No space left on device"));
    rig.opener->openRemoteSelection();

    // A tab prepared for the download must not stay behind when the file cannot be written.
    QVERIFY(rig.tabs->documents().isEmpty());
    QVERIFY(dialogs.allAnswered());
    QVERIFY(dialogs.seen().first().text.contains(QStringLiteral("small.txt")));
    QVERIFY(dialogs.seen().first().text.startsWith(QLatin1String("The local disk is full")));
    // The message shows the folder in quotes with the platform's separators, so the expected path
    // is brought to the same form.
    const QString folder =
        QDir::toNativeSeparators(QDir::cleanPath(WorkingFolder::documentsFolder(disk.path())));
    QVERIFY2(dialogs.seen().first().text.contains(QStringLiteral("\"%1\"").arg(folder)),
             qPrintable(dialogs.seen().first().text));
    QVERIFY(rig.state.panelText(MainWindowState::MessagePanel).contains(QLatin1String("No space left")));
    QVERIFY(!rig.logHas(QStringLiteral("received")));
    // The failing path has to end the busy state as well.
    QVERIFY(!rig.state.busy());
    QVERIFY(dialogs.failures().isEmpty());
}

void TestDocumentsFullDisk::saveIntoFullFolderSendsNothing()
{
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("page.html", "<p>old</p>");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    rig.state.TempFolder = disk.path();
    // The disk still has room here, since the document must first open properly and get its
    // working copy.
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow("page.html", 10)};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    // Kept so that the working copy can be read again after the failed save.
    const QString copy = tab->localPath();
    QVERIFY(disk.fill());

    replaceBytes(tab->Editor, 3, 3, "new text that does not fit");
    dialogs.expectInform(QStringLiteral("No space left on device"));
    QVERIFY(!rig.opener->saveDocument());

    // The text goes to the local copy before it goes to the server, so a failure there must stop
    // the save before any STOR.
    QCOMPARE(rig.countCommands("STOR"), 0);
    QCOMPARE(rig.caption(tab), QStringLiteral("page.html*"));
    QVERIFY(rig.tabs->isDocumentModified(tab));
    QCOMPARE(server.readFile("page.html"), QByteArray("<p>old</p>"));
    QFile previous(copy);
    // The failed write must leave the earlier working copy whole. Emptying that file before
    // knowing that the new text fits would lose it.
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("<p>old</p>"));
    QVERIFY(rig.state.panelText(MainWindowState::MessagePanel).contains(QLatin1String("Not saved")));
    QVERIFY(!rig.state.busy());
    QVERIFY(dialogs.failures().isEmpty());
    // The text is still there to save elsewhere.
    QVERIFY(tab->Editor->textBytes().contains("new text that does not fit"));
}

QTEST_MAIN(TestDocumentsFullDisk)
#include "tst_documentsfulldisk.moc"
