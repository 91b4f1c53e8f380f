// Delete, rename, move, make and change directory and properties in the real
// window against pyftpdlib (and vsftpd, which really refuses a CWD into a
// folder its session user may not enter), checked on the server's disk.

#include "RemoteWindowRig.h"

#include "support/FtpServerFixture.h"
#include "support/VsftpdFixture.h"
#include "transfers/ui/PropertiesDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <sys/stat.h>

namespace {

// The target goes into the link as written, so a relative one is resolved from the folder that
// holds the link: "../keep.txt" in www/site/link leads to www/keep.txt, wherever the test itself
// runs.
bool makeLink(const QString& target, const QString& link)
{
    return QFile::link(target, link);
}

// Reads the mode from the disk, not from a listing. The mask drops the file type and keeps the
// permissions with the set-user, set-group and sticky bits, so a folder's 042757 comes back as
// 02757. A failed stat gives -1, which no masked mode can equal.
int diskMode(const QString& path)
{
    // The word struct is required here, because the function stat hides the type of the same name.
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Runs work on the properties dialog once it is shown, then closes it
// with OK (accept true) or Cancel.
void whenPropertiesShown(std::function<void(PropertiesDialog&)> work, bool accept)
{
    // Held by a shared pointer because the polling goes on after this function has returned, and
    // each try needs the function again to schedule the next.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [work, accept, poll] {
        // With no modal widget, or with one of another class, the cast gives null and the poll
        // tries again 10 ms later. There is no limit on the tries.
        auto* dialog = qobject_cast<PropertiesDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(10, *poll);
            return;
        }
        // The work runs while the dialog is still open, so it can read labels and click boxes
        // before the dialog is closed with the chosen result.
        work(*dialog);
        accept ? dialog->accept() : dialog->reject();
    };
    // The first look waits for the event loop, since callers arm this before they open the dialog.
    // The work usually fills local variables of the test by reference, so the dialog has to be
    // finished before that test returns.
    QTimer::singleShot(0, *poll);
}

// Finds the label by its object name, not by its text. A QLabel of that name must exist in the
// dialog, because the result of the search is used directly.
QString label(PropertiesDialog& d, const char* name)
{
    return d.findChild<QLabel*>(QLatin1String(name))->text();
}

} // namespace

// Each test builds its own server and then its own window, so nothing carries over and a test can
// be run alone. The order of the two matters at the end as well: the window is destroyed first,
// while its server is still there.
class TestRemoteOperations : public QObject
{
    Q_OBJECT

private slots:
    void deleteTreeWithLinksAndNestedFolders();
    void deleteQuestions();
    void deleteSkipsFolderWhoseCwdIsRefused();
    void abortStopsDeleteBetweenCommands();
    void renameInPlace();
    void moveAsksAndRefusesFolderIntoItself();
    void makeAndChangeDirectory();
    // Qt Test pairs this with makeNestedDirectory by the "_data" suffix and runs that test once
    // for each row; renaming one means renaming both.
    void makeNestedDirectory_data();
    void makeNestedDirectory();
    void propertiesKeepSpecialBitsForEveryRow();
    void propertiesOfOneLinkAndCancel();
    void propertiesOfOneFileExact();
};

// Deletes a mixed selection of a folder, a file and a link, and checks the outcome in four places:
// the questions asked, the server's disk, the log and the refreshed list.
void TestRemoteOperations::deleteTreeWithLinksAndNestedFolders()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/site/index.html", "i");
    server.writeFile("www/site/img/logo.gif", "g");
    server.writeFile("www/site/img/deep/x.txt", "x");
    // A folder without any file, so that the walk also meets one with nothing to delete before the
    // folder itself goes.
    QDir().mkpath(server.absolutePath("www/site/empty"));
    server.writeFile("www/keep.txt", "kept");
    server.writeFile("www/keepdir/k.txt", "kept too");
    server.writeFile("www/other.txt", "o");
    // Links inside the tree point out of it: deleting them must not reach
    // their targets, and the link to a folder must not be walked.
    QVERIFY(makeLink(QStringLiteral("../keep.txt"), server.absolutePath("www/site/link")));
    QVERIFY(makeLink(QStringLiteral("../keepdir"), server.absolutePath("www/site/dirlink")));
    // Unlike the two links inside the tree, this one is selected itself, and that case is treated
    // differently: links within a deleted folder go with it, a selected link stays.
    QVERIFY(makeLink(QStringLiteral("keep.txt"), server.absolutePath("www/toplink")));

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));
    QVERIFY(rig.select({"site", "other.txt", "toplink"}));
    // Remembered now, because the rows are gone and renumbered after the deletion, when the focus
    // mark is compared with this one.
    const int firstSelected = rig.list()->selectedRows().first();
    // The question says what goes; the selected link is left alone and not counted.
    rig.dialogs.expectAsk(QStringLiteral("Delete 1 file and 1 folder (site, other.txt)?"), UserDialogs::Yes);
    // The folder gets a second question of its own; the file other.txt is covered by the first.
    rig.dialogs.expectAsk(QStringLiteral("All nested files and folders will be deleted"), UserDialogs::Yes);
    QTest::keyClick(rig.list(), Qt::Key_Delete);
    // The commands and their answers pass through the event loop, so the disk may be checked only
    // after the window is no longer busy.
    QTRY_VERIFY(!rig.window->state().busy());
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    QVERIFY(rig.dialogs.allAnswered());

    QVERIFY(!server.exists("www/site"));
    QVERIFY(!server.exists("www/other.txt"));
    // A selected link is left alone; link targets survive.
    QVERIFY(QFileInfo(server.absolutePath("www/toplink")).isSymLink());
    // The content is compared, not just the presence, so a target that was emptied or replaced
    // through its link would be noticed too.
    QCOMPARE(server.readFile("www/keep.txt"), QByteArray("kept"));
    QCOMPARE(server.readFile("www/keepdir/k.txt"), QByteArray("kept too"));
    // Six files are index.html, logo.gif, x.txt, the links link and dirlink inside the tree, and
    // other.txt. Four folders are site, img, deep and empty. A link to a folder counts as a file,
    // and toplink is not in either number.
    QVERIFY(rig.logHas(QStringLiteral("Delete: 6 file(s) and 4 folder(s) deleted")));
    QVERIFY(rig.logHas(QStringLiteral("\"toplink\" is a link")));
    // The list shows the folder the command started in, refreshed.
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));
    QVERIFY(!rig.listed("site"));
    QVERIFY(rig.listed("keep.txt"));
    // The focus mark goes to the row before the first one deleted.
    QCOMPARE(rig.list()->currentIndex().row(), firstSelected - 1);
}

// Goes through the questions for three selections in one session: one that includes "..", a single
// file, and two folders answered differently.
void TestRemoteOperations::deleteQuestions()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/index.html", "i");
    server.writeFile("www/a/1.txt", "1");
    server.writeFile("www/b/2.txt", "2");

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));

    // ".." first in the selection: nothing is asked, nothing deleted.
    QVERIFY(rig.select({"..", "index.html"}));
    // No dialog is expected in this step, so the number seen so far is kept and must be the same
    // after the command.
    const int asked = rig.dialogs.seen().size();
    rig.window->action("mFTPDelete")->trigger();
    QCOMPARE(rig.dialogs.seen().size(), asked);

    // One row: its name in quotes; No keeps it.
    QVERIFY(rig.select({"index.html"}));
    rig.dialogs.expectAsk(QStringLiteral("Delete \"index.html\" ?"), UserDialogs::No);
    rig.window->action("mFTPDelete")->trigger();
    QVERIFY(server.exists("www/index.html"));
    // This check has to come before the folders are deleted, since emptying b sends a DELE of its
    // own.
    QVERIFY(!rig.sent("DELE"));

    // Two folders: No for the first asks again for the second.
    QVERIFY(rig.select({"a", "b"}));
    // Yes to the joint question does not yet settle the folders. Each is confirmed in turn: the No
    // belongs to a, which stays whole, and the Yes to b, which goes.
    rig.dialogs.expectAsk(QStringLiteral("Delete 2 folders (a, b)?"), UserDialogs::Yes);
    rig.dialogs.expectAsk(QStringLiteral("Are you sure"), UserDialogs::No);
    rig.dialogs.expectAsk(QStringLiteral("Are you sure"), UserDialogs::Yes);
    rig.window->action("mFTPDelete")->trigger();
    QTRY_VERIFY(!rig.window->state().busy());
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    QVERIFY(rig.dialogs.allAnswered());
    QVERIFY(server.exists("www/a/1.txt"));
    QVERIFY(!server.exists("www/b"));
}

// Deletes a tree with one folder that cannot be entered. The deletion has to go on with the
// siblings, leave that folder and its parent, and report both.
void TestRemoteOperations::deleteSkipsFolderWhoseCwdIsRefused()
{
    VsftpdFixture ftpd;
    // A vsftpd that does not run skips the test, whereas the tests on the other fixture fail when
    // their server is missing.
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    ftpd.writeFile("incoming/keep.txt", "k");
    ftpd.writeFile("incoming/tree/a.txt", "a");
    ftpd.writeFile("incoming/tree/locked/secret.txt", "s");
    ftpd.writeFile("incoming/tree/sub/c.txt", "c");
    ftpd.writeFile("incoming/tree/z.txt", "z");
    // vsftpd's session user may change the folders (they are world
    // writable) but cannot enter "locked".
    const QString root = ftpd.rootPath() + QStringLiteral("/incoming/tree");
    for (const QString& dir : {root, root + QStringLiteral("/sub")})
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
    // Mode 0 is set only after secret.txt has been written into the folder. The test gives the
    // folder a usable mode again in its last line.
    QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0) == 0);

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(ftpd.port()));
    QVERIFY(rig.goTo("/incoming"));
    QVERIFY(rig.select({"tree"}));
    rig.dialogs.expectAsk(QStringLiteral("Delete \"tree\" ?"), UserDialogs::Yes);
    rig.dialogs.expectAsk(QStringLiteral("Are you sure"), UserDialogs::Yes);
    // The message names what is still there.
    rig.dialogs.expectInform(QStringLiteral("Still on the server:\n/incoming/tree/locked\n/incoming/tree\n"));
    rig.window->action("mFTPDelete")->trigger();
    QTRY_VERIFY(!rig.window->state().busy());
    // Waited for separately, so the test does not depend on the message being answered before the
    // busy state ends.
    QTRY_VERIFY(rig.dialogs.allAnswered());
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));

    // The folder that could not be entered is left whole; its siblings go,
    // and nothing of the folder the server stayed in is taken for its content.
    QVERIFY(ftpd.exists("incoming/tree/locked/secret.txt"));
    QVERIFY(!ftpd.exists("incoming/tree/a.txt"));
    QVERIFY(!ftpd.exists("incoming/tree/z.txt"));
    QVERIFY(!ftpd.exists("incoming/tree/sub"));
    QVERIFY(ftpd.exists("incoming/keep.txt"));
    QVERIFY(rig.logHas(QStringLiteral("Skipped the folder \"/incoming/tree/locked\"")));
    // Deleted are a.txt, z.txt and sub/c.txt, then the folder sub. Not deleted are locked, which
    // was refused, and tree, which cannot be removed while locked is in it. secret.txt appears in
    // neither file count, because its folder was never listed.
    QVERIFY(rig.logHas(
        QStringLiteral("Delete: 3 file(s) and 1 folder(s) deleted, not deleted: 0 file(s), 2 folder(s)")));
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/incoming"));
    QVERIFY(rig.listed("tree"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
}

// Stops a running deletion after its second file and checks that no further command of it is sent,
// while the connection stays usable.
void TestRemoteOperations::abortStopsDeleteBetweenCommands()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // Six files leave enough work after the second DELE to show whether the deletion really stops
    // there.
    for (int i = 0; i < 6; ++i)
        server.writeFile(QStringLiteral("www/tree/f%1.txt").arg(i), "x");

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));
    QVERIFY(rig.select({"tree"}));
    // Abort pressed while the second DELE waits for its answer.
    int deletes = 0;
    // The count rises only for DELE commands, because the second half of the condition is not
    // evaluated for others. The zero timer lets the client finish sending before the abort is
    // triggered, so the command is already on its way when the abort comes.
    QObject::connect(&rig.ftp(), &FtpClient::command, rig.window.get(), [&](const QByteArray& cmd) {
        if (cmd.startsWith("DELE") && ++deletes == 2)
            QTimer::singleShot(0, rig.window->action("dxAbort"), &QAction::trigger);
    });
    rig.dialogs.expectAsk(QStringLiteral("Delete \"tree\" ?"), UserDialogs::Yes);
    rig.dialogs.expectAsk(QStringLiteral("Are you sure"), UserDialogs::Yes);
    rig.window->action("mFTPDelete")->trigger();
    QTRY_VERIFY(!rig.window->state().busy());

    QCOMPARE(deletes, 2);
    // Six less two: the DELE that was under way when the abort came is still carried out by the
    // server, and the log below counts it as deleted.
    QCOMPARE(QDir(server.absolutePath("www/tree")).entryList(QDir::Files).size(), 4);
    // A folder can be removed only once it is empty, so a stopped deletion must not get as far as
    // RMD.
    QVERIFY(!rig.sent("RMD"));
    QVERIFY(rig.logHas(QStringLiteral("Delete: 2 file(s) and 0 folder(s) deleted, stopped")));
    // Stopped, not cut off: the session goes on.
    QVERIFY(rig.window->state().isConnected());
    QVERIFY(rig.listed("tree"));
}

// Renames through the editor in the list, first to a free name, then onto a taken one with No and
// with Yes, and last opens the editor by mouse.
void TestRemoteOperations::renameInPlace()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/old.txt", "old");
    server.writeFile("www/taken.txt", "taken");

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));

    // ".." cannot be renamed.
    QVERIFY(rig.select({".."}));
    QTest::keyClick(rig.list(), Qt::Key_F2);
    // The in-place editor is a QLineEdit below the list, so finding none means that no renaming
    // was started.
    QVERIFY(!rig.list()->findChild<QLineEdit*>());

    // Types a new name into the row's editor as a user would. False means that the row, the editor
    // or its initial text was not as expected, or that the window did not come to rest in time.
    // True says only that the steps were done, not that the file was renamed, so callers check the
    // disk themselves.
    const auto renameTo = [&](const QString& from, const QString& to) {
        if (!rig.select({from}))
            return false;
        QTest::keyClick(rig.list(), Qt::Key_F2);
        auto* editor = rig.list()->findChild<QLineEdit*>();
        if (!editor || editor->text() != from)
            return false;
        // The old name is selected so that the typed text replaces it instead of being added to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, to);
        QTest::keyClick(editor, Qt::Key_Return);
        // Both conditions are needed: the window can be idle while the client still runs a
        // command, and the other way round.
        return QTest::qWaitFor([&] { return !rig.window->state().busy() && !rig.ftp().running(); });
    };

    QVERIFY(renameTo(QStringLiteral("old.txt"), QStringLiteral("new.txt")));
    QTRY_VERIFY(server.exists("www/new.txt"));
    QVERIFY(!server.exists("www/old.txt"));
    QTRY_VERIFY(rig.listed("new.txt"));
    // Only the edited row was editable, and only while it was edited.
    QVERIFY(!(rig.model()->flags(rig.model()->index(rig.rowOf("taken.txt"), 0)) & Qt::ItemIsEditable));
    QVERIFY(!(rig.model()->flags(rig.model()->index(rig.rowOf("new.txt"), 0)) & Qt::ItemIsEditable));

    // Onto a listed name: asked first; No sends nothing.
    rig.dialogs.expectAsk(QStringLiteral("\"taken.txt\" already exists"), UserDialogs::No);
    // The helper returns true here although the answer is No, since the editing itself went
    // through; the content below shows that nothing was replaced.
    QVERIFY(renameTo(QStringLiteral("new.txt"), QStringLiteral("taken.txt")));
    QTRY_VERIFY(rig.dialogs.allAnswered());
    QCOMPARE(server.readFile("www/taken.txt"), QByteArray("taken"));
    QVERIFY(server.exists("www/new.txt"));

    // Yes replaces it.
    rig.dialogs.expectAsk(QStringLiteral("\"taken.txt\" already exists"), UserDialogs::Yes);
    QVERIFY(renameTo(QStringLiteral("new.txt"), QStringLiteral("taken.txt")));
    // "old" was first written to old.txt and came here by way of new.txt, so this content proves
    // that the file was moved over the taken one.
    QTRY_COMPARE(server.readFile("www/taken.txt"), QByteArray("old"));

    // A slow second click on the selected name starts its renaming too.
    QTRY_VERIFY(rig.listed("taken.txt"));
    QVERIFY(rig.select({"taken.txt"}));
    const QModelIndex taken = rig.model()->index(rig.rowOf("taken.txt"), 0);
    const QPoint onName = rig.list()->visualRect(taken).center();
    // The row is selected already: this click is the second one.
    QTest::mouseClick(rig.list()->viewport(), Qt::LeftButton, {}, onName);
    // Polled, because the editor need not be open yet when the click returns. Escape then closes
    // it without a renaming.
    QTRY_VERIFY(rig.list()->findChild<QLineEdit*>() && rig.list()->findChild<QLineEdit*>()->isVisible());
    QCOMPARE(rig.list()->findChild<QLineEdit*>()->text(), QStringLiteral("taken.txt"));
    QTest::keyClick(rig.list()->findChild<QLineEdit*>(), Qt::Key_Escape);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
}

// Moves two files into a folder that already has one of the names, then tries to move a folder
// below itself.
void TestRemoteOperations::moveAsksAndRefusesFolderIntoItself()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // This text differs from that of archive/a.txt, so the content tells afterwards which of the
    // two files is there.
    server.writeFile("www/a.txt", "new a");
    server.writeFile("www/b.txt", "b");
    server.writeFile("www/archive/a.txt", "old a");
    server.writeFile("www/box/inner/i.txt", "i");

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));

    // Typed without a slash: relative to the server's folder. a.txt is
    // there already (asked, Overwrite); b.txt is not (not asked).
    QVERIFY(rig.select({"a.txt", "b.txt"}));
    // The typed name is used in two forms: the question shows the full /www/archive, while RNTO is
    // sent with the path relative to the current folder, as in archive/b.txt.
    rig.dialogs.expectPrompt(QStringLiteral("New location"), QStringLiteral("archive"));
    rig.dialogs.expectAsk(QStringLiteral("\"a.txt\" already exists in /www/archive"), UserDialogs::Overwrite);
    rig.window->action("mMove")->trigger();
    QTRY_VERIFY(!rig.window->state().busy());
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    QVERIFY(rig.sent("RNTO archive/b.txt"));
    QCOMPARE(server.readFile("www/archive/a.txt"), QByteArray("new a"));
    QCOMPARE(server.readFile("www/archive/b.txt"), QByteArray("b"));
    QVERIFY(!rig.listed("a.txt"));
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));

    // A folder into its own subfolder: refused, nothing sent.
    rig.commands.clear();
    QVERIFY(rig.select({"box"}));
    // The target lies below /www/box, the folder being moved. It also ends in a slash, so the
    // comparison of the paths has to cope with that.
    rig.dialogs.expectPrompt(QStringLiteral("New location"), QStringLiteral("/www/box/inner/"));
    rig.dialogs.expectInform(QStringLiteral("cannot be moved into itself"));
    rig.window->action("mMove")->trigger();
    QTRY_VERIFY(!rig.window->state().busy());
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    // The first move sent RNFR as well. Only because the record was cleared after it does this
    // check speak for the refused move alone.
    QVERIFY(!rig.sent("RNFR"));
    QVERIFY(server.exists("www/box/inner/i.txt"));
}

// Makes a folder, enters it by a typed path and leaves it by key, checking each time which folder
// the window believes it is in.
void TestRemoteOperations::makeAndChangeDirectory()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/index.html", "i");

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));
    rig.dialogs.expectPrompt(QStringLiteral("New directory"), QStringLiteral("fresh"));
    rig.window->action("mMakeDir")->trigger();
    // The new name shows up only when the list has been refreshed after the command, so this also
    // waits for the command to finish.
    QTRY_VERIFY(rig.listed("fresh"));
    QVERIFY(QFileInfo(server.absolutePath("www/fresh")).isDir());
    // MKD's "257" names the new folder; the list still shows the old one.
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));

    // Cancel does nothing; OK goes there.
    rig.dialogs.expectPrompt(QStringLiteral("New directory"), QString(), false);
    // The prompt is cancelled, so nothing goes to the server and the folder can be compared at
    // once. The change below needs a wait.
    rig.window->action("mChangeDir")->trigger();
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));
    rig.dialogs.expectPrompt(QStringLiteral("New directory"), QStringLiteral("/www/fresh"));
    rig.window->action("mChangeDir")->trigger();
    QTRY_COMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www/fresh"));

    // Backspace in the list goes to the parent folder.
    rig.list()->setFocus();
    QTest::keyClick(rig.list(), Qt::Key_Backspace);
    QTRY_COMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
}

// A typed path makes the folders it is missing, or a message says which
// part could not be made and why.
void TestRemoteOperations::makeNestedDirectory_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("made");    // below the server's root; empty: nothing made
    QTest::addColumn<QString>("message"); // a fragment of the message; empty: none
    // A typed path without a leading slash starts at /www, where the test goes first, so both
    // newdir and newdir/sub have to be made there.
    QTest::newRow("both new") << "newdir/sub"
                              << "www/newdir/sub"
                              << "";
    // The test itself creates old by writing old/keep.txt, which leaves only sub to be made.
    QTest::newRow("parent there") << "old/sub"
                                  << "www/old/sub"
                                  << "";
    // www exists, so three folders are made in turn: a, a/b and a/b/c.
    QTest::newRow("absolute, deeper") << "/www/a/b/c"
                                      << "www/a/b/c"
                                      << "";
    // The message holds both the path as typed and the full path of the part that is in the way.
    // With made left empty, the test looks for no new folder.
    QTest::newRow("a file in the way")
        << "index.html/sub"
        << ""
        << "The folder \"index.html/sub\" was not made: \"/www/index.html\" is a file";
}

void TestRemoteOperations::makeNestedDirectory()
{
    QFETCH(QString, typed);
    QFETCH(QString, made);
    QFETCH(QString, message);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/index.html", "i");
    server.writeFile("www/old/keep.txt", "k");

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));
    rig.dialogs.expectPrompt(QStringLiteral("New directory"), typed);
    // A message is expected only where the row has one; for the other rows the folder must be made
    // without it.
    if (!message.isEmpty())
        rig.dialogs.expectInform(message);
    rig.window->action("mMakeDir")->trigger();
    // Waits for window and client rather than for a new row in the list, because the failing case
    // never adds one.
    QTRY_VERIFY(!rig.window->state().busy() && !rig.ftp().running());
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    QVERIFY(rig.dialogs.allAnswered());
    if (!made.isEmpty())
        QVERIFY(QFileInfo(server.absolutePath(made)).isDir());
    QCOMPARE(server.readFile("www/old/keep.txt"), QByteArray("k"));
    QCOMPARE(server.readFile("www/index.html"), QByteArray("i"));
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));
}

// Changes one permission for two folders at once and checks that the set-group bit, which was
// there before, survives in the command and on the disk.
void TestRemoteOperations::propertiesKeepSpecialBitsForEveryRow()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/pub/p.txt", "p");
    server.writeFile("www/shared/s.txt", "s");
    // Octal 02755 is the set-group bit plus rwxr-xr-x. It is set after the files are written, and
    // both folders get the same mode so the dialog has one value to show.
    for (const char* dir : {"www/pub", "www/shared"})
        QVERIFY(::chmod(QFile::encodeName(server.absolutePath(QLatin1String(dir))).constData(), 02755) == 0);

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));
    QVERIFY(rig.select({"pub", "shared"}));
    QString shownBefore, shownAfter, name, date;
    whenPropertiesShown(
        [&](PropertiesDialog& d) {
            name = label(d, "Name");
            date = label(d, "Date");
            shownBefore = label(d, "AttribNr");
            // drwxr-sr-x: group execute is on (an "s" is execute too).
            QVERIFY(d.findChild<QCheckBox*>(QStringLiteral("Execute2"))->isChecked());
            // A QVERIFY that fails in here leaves only the lambda. The dialog is still accepted,
            // and shownAfter stays empty.
            QVERIFY(d.findChild<QCheckBox*>(QStringLiteral("SetGroupId"))->isChecked());
            // Others have 5, which is read and execute, so the click switches write on and adds 2:
            // 2755 becomes 2757.
            d.findChild<QCheckBox*>(QStringLiteral("Write3"))->click();
            shownAfter = label(d, "AttribNr");
        },
        true);
    QTest::keyClick(rig.list(), Qt::Key_Return, Qt::AltModifier);
    QTRY_VERIFY(!rig.window->state().busy());
    QCOMPARE(name, QStringLiteral("Multi-Selection"));
    QCOMPARE(date, QStringLiteral("-"));
    QCOMPARE(shownBefore, QStringLiteral("2755"));
    QCOMPARE(shownAfter, QStringLiteral("2757"));
    // One command for each selected row, with all four digits, so the set-group bit is sent along
    // and not left to the server.
    QVERIFY(rig.sent("site chmod 2757 pub"));
    QVERIFY(rig.sent("site chmod 2757 shared"));
    QCOMPARE(diskMode(server.absolutePath("www/pub")), 02757);
    QCOMPARE(diskMode(server.absolutePath("www/shared")), 02757);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
}

// Opens the properties of a link, changes a box and cancels, which must send nothing.
void TestRemoteOperations::propertiesOfOneLinkAndCancel()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/a.txt", "a");
    QVERIFY(makeLink(QStringLiteral("a.txt"), server.absolutePath("www/alias")));

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));
    QVERIFY(rig.select({"alias"}));
    QString name, type;
    whenPropertiesShown(
        [&](PropertiesDialog& d) {
            name = label(d, "Name");
            type = label(d, "Typ");
            // The click leaves a real change pending. Without it, the missing command at the end
            // would prove nothing about Cancel.
            d.findChild<QCheckBox*>(QStringLiteral("Read3"))->click();
        },
        false);
    rig.window->action("mProperties")->trigger();
    QCOMPARE(name, QStringLiteral("alias -> a.txt"));
    QCOMPARE(type, QStringLiteral("Remote symbolic link"));
    QVERIFY(!rig.sent("site"));
}

// Checks that size and date in the dialog are exact to the byte and the second, and that they were
// asked for in the right transfer type.
void TestRemoteOperations::propertiesOfOneFileExact()
{
    // vsftpd lists a file of an earlier year without its time; the
    // properties ask SIZE (in TYPE I) and MDTM and show both exactly.
    VsftpdFixture ftpd;
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    QFile file(ftpd.writeFile("old.html", QByteArray(40000, 'x')));
    const QDateTime when(QDate(2020, 6, 1), QTime(12, 34, 56), Qt::UTC);
    // The time can be set only on an open file. ReadWrite keeps the 40000 bytes, where opening it
    // for writing alone would empty it.
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(ftpd.port()));
    // The file is in the server's root, where the session starts, so no change of folder comes
    // first.
    QVERIFY(rig.select({"old.html"}));
    QString size, date;
    whenPropertiesShown(
        [&](PropertiesDialog& d) {
            size = label(d, "Size");
            date = label(d, "Date");
        },
        false);
    rig.window->action("mProperties")->trigger();
    // 40000 / 1024 is 39.06, shown as whole KB; the bytes in brackets are the exact value.
    QCOMPARE(size, QStringLiteral("39 KB (40000 bytes)"));
    // The file time was set in UTC, but the dialog shows local time, so the expected text is
    // converted and holds in any time zone.
    QCOMPARE(date, when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    QVERIFY(rig.sent("SIZE old.html") && rig.sent("MDTM old.html"));
    const qsizetype sizeAt = rig.commands.indexOf("SIZE old.html");
    QVERIFY(rig.commands.lastIndexOf("TYPE I", sizeAt) > rig.commands.lastIndexOf("TYPE A", sizeAt));
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
}

QTEST_MAIN(TestRemoteOperations)
#include "tst_remoteoperations.moc"
