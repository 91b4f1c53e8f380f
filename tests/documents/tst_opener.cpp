// Opening remote files into document tabs and saving them back, against a
// real pyftpdlib server: the open action's decisions (already open, binary,
// picture, folders), Save and Save As with their uploads, and the failures
// that must not cost the user an edit or show a stale copy as the server's.

#include "documents/OpenerTestRig.h"
#include "documents/RecoveryFolder.h"
#include "documents/WorkingFolder.h"
#include "documents/ui/ImageZoomView.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedFtpServer.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A test against a server mostly runs in the same steps: put files there, script the dialogs,
// connect the rig, set rig.rows as the selection and call the opener as the Open and Save commands
// would. It then compares the tab, the files on both sides and the commands that were sent.
class TestOpener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void workingFolder_data();
    void workingFolder();
    void openRemoteFile();
    void alreadyOpenIsNotFetchedAgain();
    void sameNameOnAnotherServerIsAnotherDocument();
    void binaryFileIsOffered();
    void pictureOpensInBinaryMode_data();
    void pictureOpensInBinaryMode();
    void folderRowChangesDirectory();
    void imageRowOnHtmlDocumentInsertsTag();
    void openCommandChoosesRemoteOrLocal();
    void unsafeNameIsNotOpened();
    void mirrorFolderReceivesWorkingCopy();
    void saveUploads();
    void saveFromAnotherFolderReturns();
    void saveWhileDisconnectedKeepsEdit();
    void laterUploadRemovesRecoveryCopy();
    void saveNewDocumentPromptsForName();
    void localSaveAs();
    void localDocumentSavedToServer();
    void failedRetrievalAbandonsOpen();
    void failedUploadMarksTabAndKeepsCopy();
    void saveWhileTransferRunsIsQueued();
    void saveGoesOnlyToItsOwnServer_data();
    void saveGoesOnlyToItsOwnServer();
    void shortDownloadIsNotOpened_data();
    void shortDownloadIsNotOpened();

private:
    // One server for the tests that need a single one; cleanup() empties it
    // again, so no test sees what another left there.
    std::unique_ptr<FtpServerFixture> m_server;
};

// Started once, because a server is slow to come up compared with a test. If the check fails here,
// Qt Test runs none of the test functions.
void TestOpener::initTestCase()
{
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

void TestOpener::cleanup()
{
    // Back to the root the server started with: only the "incoming" folder.
    QDir root(m_server->rootPath());
    // Hidden takes in names such as .keep, and System takes in links whose target is gone; without
    // them such entries would stay for the next test.
    const QFileInfoList left =
        root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : left) {
        // isDir() is also true for a link to a folder. Such a link is removed as a file, so that
        // the folder it points to is not emptied.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        QVERIFY2(removed, qPrintable(entry.filePath()));
    }
    // The loop has removed "incoming" along with the rest, so it is made anew. The comparison
    // after it proves that the next test starts with nothing else.
    QVERIFY(root.mkdir(QStringLiteral("incoming")));
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("incoming")});
}

void TestOpener::workingFolder_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("localDir");
    QTest::addColumn<QString>("remoteDir");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QString>("expected"); // "<temp>" = the temporary folder
    QTest::addColumn<bool>("refused");

    // Without a backup the temporary folder is the normal choice and no refusal, although the
    // folder is the same as in the refused rows.
    QTest::newRow("no backup: temp") << false << "/l"
                                     << "" << QByteArray("/www") << "<temp>" << false;
    QTest::newRow("mirror whole path") << true << "/l"
                                       << "" << QByteArray("/www/img") << "/l/www/img/" << false;
    QTest::newRow("root folder") << true << "/l/"
                                 << "" << QByteArray("/") << "/l/" << false;
    // The part before the $ is cut from the current folder: "/home/user/www/img" without
    // "/home/user/" leaves "www/img", which is added to "/l".
    QTest::newRow("$ prefix cut") << true << "/l"
                                  << "/home/user/$www" << QByteArray("/home/user/www/img") << "/l/www/img/"
                                  << false;
    // "/srv/" is not how "/home/www" begins, so nothing is cut and the whole path is mirrored
    // below "/l".
    QTest::newRow("$ prefix absent: path stays whole")
        << true << "/l"
        << "/srv/$www" << QByteArray("/home/www") << "/l/home/www/" << false;
    QTest::newRow("$ first: no prefix") << true << "/l"
                                        << "$www" << QByteArray("/www/a") << "/l/www/a/" << false;
    // "C:" is left out because it is not a folder that could be made below "/l".
    QTest::newRow("drive part dropped") << true << "/l"
                                        << "" << QByteArray("C:/www") << "/l/www/" << false;
    // Empty parts between doubled separators are skipped, in the local folder as well as in the
    // remote one.
    QTest::newRow("doubled separators") << true << "/l//"
                                        << "" << QByteArray("//www//img/") << "/l/www/img/" << false;
    // The path is refused as a whole and not resolved: two steps up from "/www" would lead out of
    // "/l". The temporary folder takes the document instead.
    QTest::newRow("dot-dot component refused") << true << "/l"
                                               << "" << QByteArray("/www/../../etc") << "<temp>" << true;
    QTest::newRow("dot component refused") << true << "/l"
                                           << "" << QByteArray("/www/./x") << "<temp>" << true;
    // If the backslash did not split, "www\..\.." would pass as one harmless name here and climb
    // on a system that does split there.
    QTest::newRow("backslash splits, dot-dot refused")
        << true << "/l"
        << "" << QByteArray("/www\\..\\..") << "<temp>" << true;
    QTest::newRow("no local folder refused") << true << ""
                                             << "" << QByteArray("/www") << "<temp>" << true;
    // The single byte E9 is not valid UTF-8, so the name is read as Latin-1, where it is an e with
    // an acute accent.
    QTest::newRow("Latin-1 name mirrored") << true << "/l"
                                           << "" << QByteArray("/caf\xe9") << "/l/caf\u00e9/" << false;
}

// Hands compute() plain values, without a server or a rig, and creates none of the folders named
// in the rows.
void TestOpener::workingFolder()
{
    QFETCH(bool, backup);
    QFETCH(QString, localDir);
    QFETCH(QString, remoteDir);
    QFETCH(QByteArray, current);
    QFETCH(QString, expected);
    QFETCH(bool, refused);

    WorkingFolder::Inputs in;
    in.TempFolder = QStringLiteral("/tmp/qm");
    in.LocalBackup = backup;
    in.LocalDir = localDir;
    in.RemoteDir = remoteDir;
    in.CurrentRemoteDir = current;
    const WorkingFolder::Result r = WorkingFolder::compute(in);
    QCOMPARE(r.folder, expected == QLatin1String("<temp>") ? QStringLiteral("/tmp/qm/documents/") : expected);
    // Refusal and mirroring are checked apart, because "not mirrored" has two causes: no backup
    // wanted, which gives no refusal text, and a path that was refused, which gives one.
    QCOMPARE(!r.refusal.isEmpty(), refused);
    QCOMPARE(r.mirrored, expected != QLatin1String("<temp>"));
}

void TestOpener::openRemoteFile()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("docs/a.html", "<p>x</p>\n<b>y</b>\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    QVERIFY(rig.cd("/docs"));
    // The row carries the size a listing would show: two lines of 9 bytes each, 18 in all.
    rig.rows = {fileRow("a.html", 18)};

    // Returns when the transfer is over and the tab is there, so the checks follow without a wait.
    rig.opener->openRemoteSelection();

    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    QCOMPARE(rig.caption(tab), QStringLiteral("a.html"));
    QVERIFY(tab->IsRemote);
    QCOMPARE(tab->RemoteFolder, QByteArray("/docs"));
    QCOMPARE(tab->SyntaxKind, skHtml);
    QVERIFY(tab->Editor);
    // Fetched in TYPE I: the editor holds the server's own bytes.
    QCOMPARE(tab->Editor->textBytes(), QByteArray("<p>x</p>\n<b>y</b>\n"));
    QCOMPARE(readLocal(tab->localPath()), tab->Editor->textBytes());
    // A transfer in TYPE A may change line ends on the way, and a later save would then write back
    // a file that differs from the one opened.
    QCOMPARE(rig.countCommands("TYPE A"), 0);
    QCOMPARE(rig.countCommands("TYPE I"), 1);
    QCOMPARE(rig.countCommands("RETR a.html"), 1);
    QCOMPARE(rig.state.activityState(), ActivityState::Idle);
    QVERIFY(!rig.state.busy());
    // Nothing but the working copy is left in the working folder.
    QCOMPARE(QDir(tab->LocalFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"a.html"});
    QVERIFY(dialogs.failures().isEmpty());
}

void TestOpener::alreadyOpenIsNotFetchedAgain()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("a.txt", "one\n");
    server.writeFile("b.txt", "two\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow("a.txt")};
    rig.opener->openRemoteSelection();
    DocumentTab* a = rig.tabs->current();
    rig.rows = {fileRow("b.txt")};
    rig.opener->openRemoteSelection();
    QVERIFY(rig.tabs->current() != a);

    // The server's text changes after the first open, so a second retrieval would show up in the
    // editor as well as in the command count.
    server.writeFile("a.txt", "changed on the server\n");
    rig.rows = {fileRow("a.txt")};
    rig.opener->openRemoteSelection();
    QCOMPARE(rig.tabs->current(), a);
    QCOMPARE(rig.tabs->documents().size(), 2);
    QCOMPARE(rig.countCommands("RETR a.txt"), 1);
    // The open tab wins over the newer text on the server: opening it again only brings it to the
    // front, and an edit in it could not be lost this way.
    QCOMPARE(a->Editor->textBytes(), QByteArray("one\n"));
}

void TestOpener::sameNameOnAnotherServerIsAnotherDocument()
{
    // Two servers of its own instead of the shared one. Both run on the same host, so host, folder
    // and file name are equal and only the port tells the documents apart.
    FtpServerFixture first;
    FtpServerFixture second;
    QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
    QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
    first.writeFile("page.html", "<p>first</p>\n");
    second.writeFile("page.html", "<p>second</p>\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(first.port()));
    rig.rows = {fileRow("page.html")};
    rig.opener->openRemoteSelection();
    DocumentTab* one = rig.tabs->current();
    QVERIFY(one);
    // Replaces the five bytes of "first", which start behind the "<p>". The edit is not saved, so
    // further down the working copy still holds the old text while the editor holds the new one.
    replaceBytes(one->Editor, 3, 5, "edited");

    QVERIFY(rig.connectTo(second.port()));
    // rig.rows still names page.html; only the server behind it has changed.
    rig.opener->openRemoteSelection();
    DocumentTab* two = rig.tabs->current();
    QVERIFY(two && two != one);
    QCOMPARE(rig.tabs->documents().size(), 2);
    QCOMPARE(two->Editor->textBytes(), QByteArray("<p>second</p>\n"));
    QCOMPARE(one->Editor->textBytes(), QByteArray("<p>edited</p>\n"));
    QCOMPARE(two->Server.port, second.port());
    // Each has a working copy of its own: saving one never writes the other's.
    QVERIFY(one->localPath() != two->localPath());
    QCOMPARE(readLocal(two->localPath()), QByteArray("<p>second</p>\n"));
    QCOMPARE(readLocal(one->localPath()), QByteArray("<p>first</p>\n"));

    // The same server, folder and name again: the tab that is open.
    rig.opener->openRemoteSelection();
    QCOMPARE(rig.tabs->current(), two);
    // One retrieval for each server. The third open found the tab and sent none.
    QCOMPARE(rig.countCommands("RETR page.html"), 2);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

void TestOpener::binaryFileIsOffered()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("a.exe", "MZ");
    server.writeFile("b.zip", "PK");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow("a.exe"), fileRow("b.zip")};

    // No refers to one file only and the loop goes on, so two binary rows lead to two questions.
    dialogs.expectAsk(QStringLiteral("Binary files can't be edited with Quillmark."), UserDialogs::No)
        .expectAsk(QStringLiteral("download the selected file(s) instead ?"), UserDialogs::No);
    rig.opener->openRemoteSelection();
    QVERIFY(dialogs.failures().isEmpty());
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(rig.downloads, 0);
    // A real line break between the two sentences, not a CR drawn as nothing.
    QCOMPARE(
        dialogs.seen().first().text,
        QStringLiteral("Binary files can't be edited with Quillmark.\nDo you want to download the selected "
                       "file(s) instead ?"));

    // Yes downloads the whole selection once; the next binary row is part of it.
    dialogs.expectAsk(QStringLiteral("Binary files"), UserDialogs::Yes);
    // One question is scripted for two rows: after Yes the opener stops, or b.zip would be asked
    // about and downloaded a second time.
    rig.opener->openRemoteSelection();
    QVERIFY(dialogs.failures().isEmpty());
    QCOMPARE(rig.downloads, 1);

    QVERIFY(rig.tabs->documents().isEmpty());
    // The opener itself fetched nothing. The rig only counts that a download was asked for.
    QCOMPARE(rig.countCommands("RETR"), 0);
}

void TestOpener::pictureOpensInBinaryMode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("bmp") << "picture.bmp" << QByteArray("BMP");
    QTest::newRow("jpeg, not on the lists") << "photo.jpeg" << QByteArray("JPEG");
    // On the default binary list: still a picture, never the binary question.
    QTest::newRow("jpg on the binary list") << "photo.jpg" << QByteArray("JPEG");
    QTest::newRow("png on the binary list") << "pic.png" << QByteArray("PNG");
}

// The picture is encoded in memory, so the exact bytes on the server are known. The working copy
// can then be compared byte for byte, which also holds for JPEG, where single colours may change
// in the encoding.
void TestOpener::pictureOpensInBinaryMode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, format.constData()));
    server.writeFile(name, bytes);
    ScriptedDialogs dialogs;
    OpenerRig rig;
    // Guards the rows about the binary list: if .jpg were not on it, they would pass without
    // testing anything.
    QVERIFY(rig.settings.BinaryExtensionList.contains(QStringLiteral(".jpg")));
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow(name.toUtf8(), bytes.size())};

    rig.opener->openRemoteSelection();

    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    QVERIFY(tab->IsPicture);
    QVERIFY(tab->ImageView);
    QCOMPARE(tab->ImageView->picture().size(), QSize(7, 5));
    QCOMPARE(rig.countCommands("TYPE I"), 1);
    QCOMPARE(rig.countCommands("TYPE A"), 0);
    QCOMPARE(readLocal(tab->localPath()), bytes);

    // A picture has no text: Save and Save As leave it, its working copy and
    // the server's file alone, and ask nothing.
    QVERIFY(!rig.opener->saveDocument());
    QVERIFY(!rig.opener->saveDocumentAs());
    QVERIFY(rig.waitUploads());
    QCOMPARE(rig.countCommands("STOR"), 0);
    QCOMPARE(server.readFile(name), bytes);
    QCOMPARE(readLocal(tab->localPath()), bytes);
    QVERIFY(!rig.state.busy());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

void TestOpener::folderRowChangesDirectory()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("a.txt", "a\n");
    server.writeFile("sub/b.txt", "b\n");
    server.writeFile("c.txt", "c\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    // A link with a target folder counts as a folder row. The change is asked for by the link's
    // own name, "lnk", not by its target "/sub".
    RemoteEntry link = fileRow("lnk", 0, RemoteEntry::kindLink());
    link.LinkTarget = QStringLiteral("/sub");
    // Files before the folder open; the folder is entered; rows after it are left.
    rig.rows = {fileRow("a.txt"), link, fileRow("c.txt")};

    // The rows are taken in order and the loop ends at the folder. c.txt belongs to the folder
    // being left, so it must not be fetched once the directory changes.
    rig.opener->openRemoteSelection();
    QCOMPARE(rig.tabs->documents().size(), 1);
    QCOMPARE(rig.tabs->documents().first()->FileName, QStringLiteral("a.txt"));
    QCOMPARE(rig.changedTo, QList<QByteArray>{"lnk"});
    QCOMPARE(rig.countCommands("RETR c.txt"), 0);
}

void TestOpener::imageRowOnHtmlDocumentInsertsTag()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("page.html", "<p></p>\n");
    server.writeFile("notes.txt", "n\n");
    // The smallest GIF there is: one transparent pixel.
    server.writeFile("logo.gif",
                     QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04"
                                "\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                                "D\x01\x00;",
                                43));
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QList<QByteArray> tagged;
    // Stands in for the editor's command. Returning true says that the tag was inserted, so the
    // opener does not fetch the picture.
    rig.opener->hooks().insertImageTag = [&](const RemoteEntry& row) {
        tagged << row.RawName;
        return true;
    };
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow("page.html")};
    rig.opener->openRemoteSelection();
    // The tag is offered for HTML documents only, so the kind is checked before the picture row is
    // opened.
    QCOMPARE(rig.tabs->current()->SyntaxKind, skHtml);

    rig.rows = {fileRow("logo.gif")};
    rig.opener->openRemoteSelection();
    QCOMPARE(tagged, QList<QByteArray>{"logo.gif"});
    QCOMPARE(rig.tabs->documents().size(), 1);

    // With a plain-text document current the picture opens in its own tab.
    rig.rows = {fileRow("notes.txt")};
    rig.opener->openRemoteSelection();
    rig.rows = {fileRow("logo.gif")};
    rig.opener->openRemoteSelection();
    // Still the one call from before: with notes.txt current the hook was not asked, and the
    // picture was retrieved.
    QCOMPARE(tagged.size(), 1);
    QCOMPARE(rig.countCommands("RETR logo.gif"), 1);
    QVERIFY(rig.tabs->current() && rig.tabs->current()->IsPicture);
    QVERIFY(dialogs.failures().isEmpty());
    QVERIFY(dialogs.allAnswered());
}

void TestOpener::openCommandChoosesRemoteOrLocal()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("r.txt", "remote\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QTemporaryDir dir;
    QVERIFY(writeLocal(dir.path() + "/l.txt", "local\n"));
    QVERIFY(writeLocal(dir.path() + "/tool.exe", "MZ"));
    rig.site.LocalDir = dir.path();
    QVERIFY(rig.connectTo(server.port()));

    // Connected but nothing selected: the local open dialog.
    dialogs.expectOpenFile(dir.path() + "/l.txt");
    // The rig has no rows yet, so being connected is not enough for a remote open and the local
    // dialog comes.
    rig.opener->openFileOrSelection();
    QCOMPARE(rig.tabs->current()->FileName, QStringLiteral("l.txt"));
    QVERIFY(!rig.tabs->current()->IsRemote);
    // A binary file chosen there is skipped without a word.
    dialogs.expectOpenFile(dir.path() + "/tool.exe");
    rig.opener->openFileOrSelection();
    QCOMPARE(rig.tabs->documents().size(), 1);

    // A selected remote row is opened instead.
    rig.rows = {fileRow("r.txt")};
    // No file dialog is scripted for this call; one that appeared would be reported in the
    // failures below.
    rig.opener->openFileOrSelection();
    QCOMPARE(rig.tabs->current()->FileName, QStringLiteral("r.txt"));
    QVERIFY(rig.tabs->current()->IsRemote);
    QVERIFY(dialogs.failures().isEmpty());
    QVERIFY(dialogs.allAnswered());
}

void TestOpener::unsafeNameIsNotOpened()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("secret.txt", "s\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    // Documents live one level below the rig's own temporary folder, so a
    // name that climbs out of their folder would show up in that one.
    const auto everything = [&rig] {
        QStringList all;
        QDirIterator it(rig.temp.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        // QDirIterator gives no fixed order, so the list is sorted to make the two snapshots
        // comparable.
        all.sort();
        return all;
    };
    const QStringList before = everything();
    // Three ways to name something outside the folder: a slash, a backslash and the bare parent
    // folder. The first names a path with separators a file name must not contain.
    rig.rows = {fileRow("../secret.txt"), fileRow("x\\..\\y.txt"), fileRow("..")};
    rig.rows.last().Kind = RemoteEntry::kindFile(); // a server may list anything as a file

    rig.opener->openRemoteSelection();
    QVERIFY(rig.tabs->documents().isEmpty());
    QCOMPARE(rig.countCommands("RETR"), 0);
    QVERIFY(rig.logHas(QStringLiteral("Not opened: \"../secret.txt\"")));
    QVERIFY(rig.logHas(QStringLiteral("Not opened: \"x\\..\\y.txt\"")));
    // Comparing the whole tree, folders included, also catches a folder that was created before
    // the name was refused.
    QCOMPARE(everything(), before);
}

void TestOpener::mirrorFolderReceivesWorkingCopy()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("home/user/www/img/a.txt", "mirrored\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QTemporaryDir local;
    // The backup is on and the part before the $ is cut: "/home/user/www/img" becomes "www/img"
    // below the local folder, as in the workingFolder() rows.
    rig.site = {local.path(), QStringLiteral("/home/user/$www"), true, false, {}};
    QVERIFY(rig.connectTo(server.port()));
    QVERIFY(rig.cd("/home/user/www/img"));
    rig.rows = {fileRow("a.txt")};

    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    QCOMPARE(tab->localPath(), local.path() + "/www/img/a.txt");
    QCOMPARE(readLocal(tab->localPath()), QByteArray("mirrored\n"));
    // Mirrored copies stay when their document closes.
    QVERIFY(rig.tabs->closeDocument());
    QVERIFY(QFile::exists(local.path() + "/www/img/a.txt"));
}

void TestOpener::saveUploads()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("docs/my page.html", "<p>old</p>\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    QVERIFY(rig.cd("/docs"));
    rig.rows = {fileRow("my page.html")};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);

    // Puts "new" in place of the three bytes "old" behind the "<p>"; the star in the caption marks
    // the unsaved change.
    replaceBytes(tab->Editor, 3, 3, "new");
    QCOMPARE(rig.caption(tab), QStringLiteral("my page.html*"));
    // saveDocument() can return while the upload is still to be done, so waitUploads() comes
    // before any look at the server.
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());

    // Uploaded under its own name, not "my_page.html".
    QCOMPARE(server.readFile("docs/my page.html"), QByteArray("<p>new</p>\n"));
    QVERIFY(!server.exists("docs/my_page.html"));
    QCOMPARE(rig.caption(tab), QStringLiteral("my page.html"));
    QVERIFY(!tab->UploadFailed);
    QVERIFY(!rig.state.busy());
    QVERIFY(rig.logHas(QStringLiteral("Saving: ")));
    QVERIFY(dialogs.failures().isEmpty());
}

void TestOpener::laterUploadRemovesRecoveryCopy()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("later.txt", "old\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow("later.txt")};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);

    // The client and the window's state are separate, so both are told that the connection has
    // ended; saving goes by that state.
    rig.ftp.quit();
    rig.state.setConnected(false);
    replaceBytes(tab->Editor, 0, 3, "new");
    QVERIFY(rig.opener->saveDocument());
    // Recovery copies are kept in a folder named after the host, under the file's own name.
    const QString kept = RecoveryFolder::root() + QStringLiteral("/127.0.0.1/later.txt");
    QCOMPARE(readLocal(kept), QByteArray("new\n"));

    // Back on the document's own server and login, the upload succeeds and
    // the recovery copy has done its work.
    QVERIFY(rig.connectTo(server.port()));
    // The text has not changed since the last save. Save must upload nevertheless, because the
    // server still has the old version.
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QTRY_VERIFY(!tab->UploadFailed);
    QCOMPARE(server.readFile("later.txt"), QByteArray("new\n"));
    // Removed only after the new text has reached the server; until then it may be the only
    // lasting copy of the edit.
    QVERIFY(!QFile::exists(kept));
    QVERIFY(dialogs.failures().isEmpty());
}

void TestOpener::saveWhileDisconnectedKeepsEdit()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("page.txt", "old\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow("page.txt")};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    // Remembered now, since the tab is used for closing later.
    const QString copy = tab->localPath();

    // The connection is gone; Save can only write the working copy.
    rig.ftp.quit();
    rig.state.setConnected(false);
    replaceBytes(tab->Editor, 0, 3, "new");
    QVERIFY(rig.opener->saveDocument());
    // The star goes away because the text is saved on the disk. That it is missing on the server
    // is held apart, in UploadFailed.
    QCOMPARE(rig.caption(tab), QStringLiteral("page.txt"));
    QCOMPARE(readLocal(copy), QByteArray("new\n"));
    QVERIFY(tab->UploadFailed);
    QVERIFY(rig.logHas(QStringLiteral("Not uploaded: page.txt")));
    QCOMPARE(server.readFile("page.txt"), QByteArray("old\n"));

    // Closing asks nothing (the text is saved) and keeps the only copy of
    // the edit in the recovery folder; opening the file again shows the
    // server's text and leaves that copy alone.
    const QString kept = RecoveryFolder::root() + QStringLiteral("/127.0.0.1/page.txt");
    QVERIFY(rig.tabs->closeDocument());
    QCOMPARE(readLocal(kept), QByteArray("new\n"));
    QVERIFY(rig.logHas(QStringLiteral("kept in ") + QDir::toNativeSeparators(kept)));
    QVERIFY(rig.connectTo(server.port()));
    // The old pointer is of no use after closeDocument(), so the tab of the new document replaces
    // it.
    tab = rig.opener->openRemoteDocument("/", "page.txt");
    QVERIFY(tab);
    // The server's text is shown and not the kept edit. Mixing the two would present a local copy
    // as what the server has.
    QCOMPARE(tab->Editor->textBytes(), QByteArray("old\n"));
    QCOMPARE(readLocal(kept), QByteArray("new\n"));
    QVERIFY(dialogs.failures().isEmpty());
}

void TestOpener::saveFromAnotherFolderReturns()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/a.txt", "a\n");
    server.writeFile("www/img/keep.txt", "k\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    QVERIFY(rig.cd("/www"));
    rig.rows = {fileRow("a.txt")};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    QVERIFY(rig.cd("/www/img"));

    replaceBytes(tab->Editor, 0, 1, "b");
    // Forgets the commands from connecting and opening, so the positions and counts below concern
    // the save alone.
    rig.commands.clear();
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());

    QCOMPARE(server.readFile("www/a.txt"), QByteArray("b\n"));
    QVERIFY(!server.exists("www/img/a.txt"));
    // The check for changes on the server names the file by its path; the
    // upload goes into the document's folder and comes back.
    const qsizetype into = rig.commands.indexOf(QByteArray("CWD /www"));
    // Replaced through a temporary file in that folder (renamed over it).
    const qsizetype stor = rig.commands.indexOf(QByteArray("RNTO a.txt"));
    const qsizetype back = rig.commands.indexOf(QByteArray("CWD /www/img"));
    // indexOf() compares whole commands, so "CWD /www" does not match "CWD /www/img". A missing
    // command gives -1, and the chain fails for each of the three: the first is checked directly
    // and the others must be larger than it.
    QVERIFY2(into >= 0 && into < stor && stor < back, rig.commands.join(", ").constData());
    QCOMPARE(rig.countCommands("CWD "), 2);
    QCOMPARE(rig.serverFolder(), QByteArray("/www/img"));
    // No folder change may stay pending after the return, or the session and the remote list could
    // end up in different folders.
    QVERIFY(rig.state.PendingRemoteDir.isEmpty());
}

void TestOpener::saveNewDocumentPromptsForName()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // The server keeps folders only as real directories, so a small file is written to make "docs"
    // exist.
    server.writeFile("docs/.keep", "");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    QVERIFY(rig.cd("/docs"));
    DocumentTab* tab = rig.tabs->newDocument();
    replaceBytes(tab->Editor, 0, 0, "hello\n");

    // The document has no name yet, so Save behaves like Save As. The name typed also decides the
    // syntax, PHP here, and the folder is the one the session is in.
    dialogs.expectPrompt(QStringLiteral("File name"), QStringLiteral("new.php"));
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QVERIFY(dialogs.failures().isEmpty());
    QCOMPARE(dialogs.seen().first().title, QStringLiteral("Save as..."));
    QCOMPARE(server.readFile("docs/new.php"), QByteArray("hello\n"));
    QCOMPARE(rig.caption(tab), QStringLiteral("new.php"));
    QCOMPARE(tab->RemoteFolder, QByteArray("/docs"));
    QCOMPARE(tab->SyntaxKind, skPhp);
    QVERIFY(tab->HasFile);

    // Cancel leaves a second new document as it was.
    DocumentTab* other = rig.tabs->newDocument();
    replaceBytes(other->Editor, 0, 0, "x");
    dialogs.expectPrompt(QStringLiteral("File name"), QString(), false);
    // Cancel makes the save return false, and the document keeps its star, so its text still
    // counts as unsaved.
    QVERIFY(!rig.opener->saveDocument());
    QVERIFY(!other->HasFile);
    QVERIFY(rig.caption(other).endsWith(u'*'));
}

void TestOpener::localSaveAs()
{
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QTemporaryDir dir;
    QVERIFY(writeLocal(dir.path() + "/a.txt", "line\r\n"));
    // A missing argument is reported and leaves no page; the next one opens.
    dialogs.expectInform(QStringLiteral("Cannot open file"));
    rig.opener->openCommandLineFiles({dir.path() + "/missing.txt", dir.path() + "/a.txt"});
    QVERIFY(dialogs.failures().isEmpty());
    QCOMPARE(rig.tabs->documents().size(), 1);
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    QCOMPARE(tab->FileName, QStringLiteral("a.txt"));
    QVERIFY(!tab->IsRemote);
    QCOMPARE(tab->Editor->textBytes(), QByteArray("line\r\n"));

    replaceBytes(tab->Editor, 0, 0, "first ");
    // The target lies in a folder that is made on the next line. This is early enough, since the
    // dialog is only answered during saveDocumentAs().
    dialogs.expectSaveFile(dir.path() + "/sub/b.html");
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QVERIFY(rig.opener->saveDocumentAs());
    QVERIFY(dialogs.failures().isEmpty());
    // The CR LF of the original comes through both saves: the inserted text goes in front and the
    // line end is left as it was.
    QCOMPARE(readLocal(dir.path() + "/sub/b.html"), QByteArray("first line\r\n"));
    QCOMPARE(readLocal(dir.path() + "/a.txt"), QByteArray("line\r\n"));
    QCOMPARE(rig.caption(tab), QStringLiteral("b.html"));
    QCOMPARE(tab->LocalFolder, dir.path() + "/sub/");
    QVERIFY(!tab->IsRemote);

    // Plain Save of a local document while disconnected writes the file only.
    replaceBytes(tab->Editor, 0, 5, "FIRST");
    // After Save As the document belongs to b.html, so a plain Save writes there without a
    // question, and a.txt keeps its first text.
    QVERIFY(rig.opener->saveDocument());
    QCOMPARE(readLocal(dir.path() + "/sub/b.html"), QByteArray("FIRST line\r\n"));
    QCOMPARE(rig.countCommands(""), 0);
}

void TestOpener::localDocumentSavedToServer()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("up/.keep", "");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QTemporaryDir dir;
    QVERIFY(writeLocal(dir.path() + "/a.txt", "local\n"));
    rig.opener->openLocalDocument(dir.path(), "a.txt");
    QVERIFY(rig.connectTo(server.port()));
    QVERIFY(rig.cd("/up"));

    // The document is local but a connection is open, so Save As first asks where to save. Yes
    // leads to the name, and the file goes to the current server folder, "/up".
    dialogs.expectAsk(QStringLiteral("save this file on the FTP server"), UserDialogs::Yes)
        .expectPrompt(QStringLiteral("File name"), QStringLiteral("b.html"));
    QVERIFY(rig.opener->saveDocumentAs());
    QVERIFY(rig.waitUploads());
    QVERIFY(dialogs.failures().isEmpty());
    QCOMPARE(dialogs.seen().first().title, QStringLiteral("Confirm"));
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab->IsRemote);
    // The renamed document is also written beside the original on the disk, so that the local
    // folder holds the same text as the server.
    QCOMPARE(readLocal(dir.path() + "/b.html"), QByteArray("local\n"));
    QCOMPARE(server.readFile("up/b.html"), QByteArray("local\n"));
    // The user's own files are never treated as disposable working copies.
    QVERIFY(rig.tabs->closeDocument());
    // The tab is remote by now, but its local file lies in a folder of the user's, and closing
    // must not delete it as it does a temporary copy.
    QVERIFY(QFile::exists(dir.path() + "/b.html"));
}

void TestOpener::failedRetrievalAbandonsOpen()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    // A working copy left from an earlier open of the same file.
    const QString old = rig.documents() + "gone.txt";
    QVERIFY(QDir().mkpath(rig.documents()));
    QVERIFY(writeLocal(old, "earlier copy\n"));
    rig.rows = {fileRow("gone.txt")};

    dialogs.expectInform("Could not open \"gone.txt\"");
    rig.opener->openRemoteSelection();

    // Refused by the server: said in the status bar and once in a message.
    QCOMPARE(dialogs.seen().size(), 1);
    QVERIFY(dialogs.seen().first().text.contains("550"));
    QVERIFY(rig.state.panelText(MainWindowState::MessagePanel).contains("Could not open gone.txt"));
    QVERIFY(rig.tabs->documents().isEmpty());
    QCOMPARE(readLocal(old), QByteArray("earlier copy\n"));
    // Only the old copy is left, so the failed retrieval has not left a temporary or empty file
    // behind.
    QCOMPARE(QDir(rig.documents()).entryList(QDir::Files | QDir::Hidden), QStringList{"gone.txt"});
    QVERIFY(rig.logHas(QStringLiteral("550")));
    QVERIFY(rig.logHas(QStringLiteral("Could not open gone.txt")));
    // The window must be usable again after a failure; a state still busy would block the next
    // command.
    QCOMPARE(rig.state.activityState(), ActivityState::Idle);
    QVERIFY(!rig.state.busy());
    QVERIFY(dialogs.failures().isEmpty());
}

void TestOpener::failedUploadMarksTabAndKeepsCopy()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("readonly.txt", "ro\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    // Anonymous may read the root but not write there.
    QVERIFY(rig.connectTo(server.port(), "anonymous", "guest@example.com"));
    rig.rows = {fileRow("readonly.txt")};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    const QString copy = tab->localPath();

    replaceBytes(tab->Editor, 0, 2, "rw");
    // The folder takes no temporary file; writing in place is not wanted.
    dialogs.expectAsk(QStringLiteral("did not accept the temporary file"), UserDialogs::Cancel);
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QTRY_VERIFY(tab->UploadFailed);
    QCOMPARE(server.readFile("readonly.txt"), QByteArray("ro\n"));
    QVERIFY(rig.pages.tabToolTip(rig.pages.indexOf(tab)).contains(QLatin1String("not on server")));
    QVERIFY(!rig.pages.tabIcon(rig.pages.indexOf(tab)).isNull());
    QVERIFY(rig.state.panelText(MainWindowState::MessagePanel).contains(QLatin1String("readonly.txt")));
    // Two messages for two cases: here the old file is still on the server, so saying that it is
    // not there would be wrong.
    QVERIFY(rig.logHas(QStringLiteral("Not uploaded: readonly.txt on the server was left as it was")));
    QVERIFY(!rig.logHas(QStringLiteral("Not uploaded: readonly.txt is not on the server")));

    // The only copy of the edit goes to the recovery folder, private to
    // the user, and the tab and the log say where.
    const QString kept = RecoveryFolder::root() + QStringLiteral("/127.0.0.1/readonly.txt");
    QCOMPARE(readLocal(kept), QByteArray("rw\n"));
    QVERIFY(rig.pages.tabToolTip(rig.pages.indexOf(tab)).contains(QDir::toNativeSeparators(kept)));
    QVERIFY(rig.logHas(QStringLiteral("kept in ") + QDir::toNativeSeparators(kept)));
#ifdef Q_OS_UNIX
    // Walks from the copy's folder up to and including the recovery root. The hex digits of
    // QFile::Permissions stand for owner, user, group and other; the mask drops the user digit, so
    // 0x7000 means full rights for the owner and none for group and others.
    for (QString level = QFileInfo(kept).absolutePath();
         level != QFileInfo(RecoveryFolder::root()).absolutePath(); level = QFileInfo(level).absolutePath())
        QCOMPARE(int(QFile::permissions(level) & 0x7077), 0x7000);
#endif
    // Closing leaves the edit there; the temporary copy, which goes at
    // exit anyway, is not needed.
    QVERIFY(rig.tabs->closeDocument());
    QVERIFY(!QFile::exists(copy));
    QCOMPARE(readLocal(kept), QByteArray("rw\n"));

    // Opening the file again shows the server's text and leaves that edit alone.
    rig.opener->openRemoteDocument("/", "readonly.txt");
    tab = rig.tabs->current();
    QVERIFY(tab);
    QCOMPARE(tab->Editor->textBytes(), QByteArray("ro\n"));
    QCOMPARE(readLocal(kept), QByteArray("rw\n"));

    // A second edit of the same file while the first one is still kept, to see that the two copies
    // do not overwrite each other.
    replaceBytes(tab->Editor, 0, 2, "ok");
    dialogs.expectAsk(QStringLiteral("did not accept the temporary file"), UserDialogs::Cancel);
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QTRY_VERIFY(tab->UploadFailed);
    // Logged in as a user who could write it, the save still goes to the
    // document's own login only, and fails there again.
    QVERIFY(rig.connectTo(server.port()));
    // Counted before the save, as the earlier attempts have sent STOR too. The one more expected
    // below is the temporary file that is refused; Cancel prevents a second one.
    const int stores = rig.countCommands("STOR");
    // Yes logs in again as the document's own user, so the better rights of the current login are
    // not used for it.
    dialogs.expectAsk(QStringLiteral("belongs to anonymous@127.0.0.1"), UserDialogs::Yes);
    dialogs.expectAsk(QStringLiteral("did not accept the temporary file"), UserDialogs::Cancel);
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QCOMPARE(rig.ftp.UserName, QByteArray("anonymous"));
    QCOMPARE(rig.countCommands("STOR"), stores + 1);
    QTRY_VERIFY(tab->UploadFailed);
    QCOMPARE(server.readFile("readonly.txt"), QByteArray("ro\n"));
    // The failed edit has a copy of its own; the first edit stays as it was.
    QCOMPARE(readLocal(RecoveryFolder::root() + QStringLiteral("/127.0.0.1/readonly (2).txt")),
             QByteArray("ok\n"));
    QCOMPARE(readLocal(kept), QByteArray("rw\n"));
    QVERIFY(rig.tabs->closeDocument());
    QVERIFY(!QFile::exists(copy));
    QVERIFY(dialogs.failures().isEmpty());
}

// Shows the order of work: the running download finishes, its end sets the state to Idle, and the
// waiting upload is sent then.
void TestOpener::saveWhileTransferRunsIsQueued()
{
    FtpServerFixture& server = *m_server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("docs/a.txt", "a\n");
    // Large enough for the download to be still under way when Save is called a few lines later.
    server.writeFile("big.bin", QByteArray(8 * 1024 * 1024, 'z'));
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    QVERIFY(rig.cd("/docs"));
    rig.rows = {fileRow("a.txt")};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    QVERIFY(rig.cd("/"));

    // A download runs; the save must neither be dropped nor disturb it.
    rig.ftp.typeBinary();
    rig.ftp.HostFileName = "big.bin";
    rig.ftp.LocalFileName = rig.temp.path() + "/big.bin";
    rig.state.setActivityState(ActivityState::SingleTransfer);
    bool downloadOk = false;
    // The result is noted before the state goes to Idle. The upload is a request of its own, so
    // only the end of a Get may touch either of them.
    QObject::connect(&rig.ftp, &FtpClient::requestDone, &rig.ftp, [&](int kind, int error) {
        if (kind == FtpClient::KindGet) {
            downloadOk = error == 0;
            rig.state.setActivityState(ActivityState::Idle);
        }
    });
    rig.ftp.getAsync();
    replaceBytes(tab->Editor, 0, 1, "q");
    QVERIFY(rig.opener->saveDocument());
    // The upload is waiting, yet the star is gone: the working copy is written at once and only
    // the sending is put off.
    QVERIFY(rig.opener->isUploading(tab));
    QVERIFY(rig.state.panelText(MainWindowState::MessagePanel).contains(QLatin1String("a.txt")));
    QCOMPARE(rig.caption(tab), QStringLiteral("a.txt"));
    // Closed while its upload waits: the working copy stays until it is sent.
    const QString copy = tab->localPath();
    QVERIFY(rig.tabs->closeDocument());
    QVERIFY(QFile::exists(copy));

    // Asks the server for the result, since the tab is closed and can no longer tell. The time
    // covers the rest of the download as well.
    QVERIFY(QTest::qWaitFor([&] { return server.readFile("docs/a.txt") == "q\n"; }, 20000));
    QVERIFY(rig.waitUploads());
    QVERIFY(downloadOk);
    QCOMPARE(QFileInfo(rig.temp.path() + "/big.bin").size(), qint64(8 * 1024 * 1024));
    // The working copy goes only after it has been sent; deleted at closing, it would have left
    // the upload with nothing to send.
    QTRY_VERIFY(!QFile::exists(copy));
    QVERIFY(!rig.logHas(QStringLiteral("Not uploaded")));
    // The upload named its folder itself: the server stays where the user was.
    QCOMPARE(rig.serverFolder(), QByteArray("/"));
}

void TestOpener::saveGoesOnlyToItsOwnServer_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("onFirst"); // the first server's a.txt afterwards
    QTest::addColumn<bool>("savedLocally");
    // Only Yes changes the file on the first server. No turns the document into a local one, and
    // Cancel leaves the edit unsaved in the tab.
    QTest::newRow("cancel keeps everything") << int(UserDialogs::Cancel) << QByteArray("first\n") << false;
    QTest::newRow("no saves a local file") << int(UserDialogs::No) << QByteArray("first\n") << true;
    QTest::newRow("yes reconnects and saves there")
        << int(UserDialogs::Yes) << QByteArray("again\n") << false;
}

void TestOpener::saveGoesOnlyToItsOwnServer()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, onFirst);
    QFETCH(bool, savedLocally);
    FtpServerFixture first;
    FtpServerFixture second;
    QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
    QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
    first.writeFile("site/a.txt", "first\n");
    second.writeFile("site/a.txt", "second\n");
    second.writeFile("elsewhere/.keep", "");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QList<QString> storedOnPort;
    // Notes the port the client is connected to at the moment of each STOR, which shows where an
    // upload went even if the file was gone again afterwards.
    connect(&rig.ftp, &FtpClient::command, &rig.ftp, [&](const QByteArray& c) {
        if (c.startsWith("STOR"))
            storedOnPort << rig.ftp.Port;
    });
    QVERIFY(rig.connectTo(first.port()));
    QVERIFY(rig.cd("/site"));
    rig.rows = {fileRow("a.txt")};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);

    QVERIFY(rig.connectTo(second.port()));
    // The session stands in a folder that exists only on the second server, so a file dropped into
    // the current folder by mistake would be found there.
    QVERIFY(rig.cd("/elsewhere"));
    replaceBytes(tab->Editor, 0, 5, "again");
    QTemporaryDir local;
    // The question names user, host and port; with both servers on one host, the port is the part
    // that tells the user which one is meant.
    dialogs.expectAsk(QStringLiteral("a.txt belongs to alice@127.0.0.1:%1").arg(first.port()),
                      UserDialogs::Button(answer));
    if (savedLocally)
        dialogs.expectSaveFile(local.filePath("a.txt"));
    // Saving to a local file counts as saved too; only Cancel gives false.
    QCOMPARE(rig.opener->saveDocument(), answer != UserDialogs::Cancel);
    QVERIFY(rig.waitUploads());
    QVERIFY(dialogs.allAnswered());

    QVERIFY(!storedOnPort.contains(QString::number(second.port())));
    QCOMPARE(second.readFile("site/a.txt"), QByteArray("second\n"));
    QVERIFY(!second.exists("elsewhere/a.txt"));
    QCOMPARE(first.readFile("site/a.txt"), onFirst);
    QCOMPARE(rig.caption(tab).endsWith(u'*'), answer == UserDialogs::Cancel);
    QCOMPARE(tab->IsRemote, !savedLocally);
    if (savedLocally)
        QCOMPARE(readLocal(local.filePath("a.txt")), QByteArray("again\n"));
    // Yes needs one new login at the first server. The other answers leave the connection alone.
    QCOMPARE(rig.reconnects.size(), answer == UserDialogs::Yes ? 1 : 0);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

// The server sends half of the page, ends the data connection (closed in
// order, or reset) and says 226 all the same: nothing is opened, and the
// user is told why.
void TestOpener::shortDownloadIsNotOpened_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QByteArray>("sizeReply");
    // With SIZE the 248000 bytes can be compared with the 124000 that came. In the second row the
    // server gives no size, but the reset itself shows that the transfer broke off.
    QTest::newRow("orderly close, the server's SIZE tells") << false << QByteArray("213 248000");
    QTest::newRow("reset, the server tells no size") << true << QByteArray("550 SIZE not allowed");
}

void TestOpener::shortDownloadIsNotOpened()
{
    QFETCH(bool, reset);
    QFETCH(QByteArray, sizeReply);
    // The line has 22 bytes, so 248000 / 22 + 1 = 11273 repeats give 248006 bytes, and the last
    // six are cut off to reach the size exactly.
    const QByteArray page = QByteArray("<p>half of a page</p>\n").repeated(248000 / 22 + 1).left(248000);
    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("CWD /", "250 ok\r\n");
    s.expect("TYPE I", "200 ok\r\n");
    // listenForData() runs while the script is being written, so the data port is already open
    // when the client reads the reply and connects.
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    // The 226 is sent although only half of the data went out, so the success reply alone must not
    // decide whether the file is whole.
    s.expect("RETR page.html", "150 Opening BINARY connection\r\n", [&] {
        if (reset)
            s.resetDataAfter(page, page.size() / 2, "226 Transfer complete.\r\n");
        else
            s.breakDataAfter(page, page.size() / 2, "226 Transfer complete.\r\n");
    });
    // Expected after the transfer and, as the last check of the test says, asked once.
    s.expect("SIZE page.html", sizeReply + "\r\n");

    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(s.port(), "u", "p"));
    rig.rows = {fileRow("page.html", 248000)};
    dialogs.expectInform(QStringLiteral("Could not open \"page.html\""));
    rig.opener->openRemoteSelection();

    QVERIFY(rig.tabs->documents().isEmpty());
    QCOMPARE(dialogs.seen().size(), 1);
    QVERIFY2(dialogs.seen().first().text.contains(QLatin1String("incomplete")),
             qPrintable(dialogs.seen().first().text));
    // The message tells the two causes apart: it speaks of a reset only if the connection really
    // was reset.
    QCOMPARE(dialogs.seen().first().text.contains(QLatin1String("reset")), reset);
    // No working copy either, so nothing of it can be saved back later.
    QCOMPARE(QDir(rig.documents()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A short download must not be logged as received, or the log would contradict the message.
    QVERIFY(!rig.logHas(QStringLiteral("received")));
    QCOMPARE(rig.state.activityState(), ActivityState::Idle);
    QVERIFY(!rig.state.busy());
    QVERIFY(dialogs.failures().isEmpty());
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
    QCOMPARE(rig.countCommands("SIZE"), 1);
}

QTEST_MAIN(TestOpener)
#include "tst_opener.moc"
