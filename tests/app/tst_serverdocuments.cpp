// Documents of a server in the real main window offscreen, against
// pyftpdlib. Disconnect closes the documents that came from the server and
// never a local file or an untitled document, and a Cancel at its question
// keeps every tab, every text and the connection. A save made while logged
// in to another server reconnects to the document's own server first. An
// edit saved while the server was gone keeps the window's close asking, and
// kept on this computer it is offered again by the next window.

#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "documents/RecoveryFolder.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentOpener.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/LexerSet.h"
#include "ftp/FtpClient.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/MainWindowRig.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class TestServerDocuments : public QObject
{
    Q_OBJECT
private slots:
    void keepsLocalDocumentsAndCancelKeepsAll();
    void saveReconnectsToItsOwnServer();
    void unsentEditAskedAtCloseAndOfferedAtNextStart();
    void savedFileRowChangesInPlace_data();
    void savedFileRowChangesInPlace();
};

namespace {
// Follows the order of the document list and looks up each page's position, so the two orders need
// not agree. The texts are the visible captions, including the star of an edited document, as in
// mine.txt*.
QStringList captions(MainWindow& w)
{
    QStringList names;
    for (DocumentTab* tab : w.documents().documents())
        names << w.documents().pageControl().tabText(w.documents().pageControl().indexOf(tab));
    return names;
}

void typeInto(DocumentTab* tab, const char* text)
{
    tab->Editor->setFocus();
    tab->Editor->setCursorPosition(0, 0);
    QTest::keyClicks(tab->Editor, QString::fromLatin1(text));
}
} // namespace

void TestServerDocuments::keepsLocalDocumentsAndCancelKeepsAll()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("a.txt", "server a\n");
    server.writeFile("b.txt", "server b\n");
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath("mine.txt"), "my own\n"));

    MainWindowRig rig;
    rig.begin();
    MainWindow& w = rig.start();
    ScriptedDialogs& dialogs = rig.dialogs();
    QVERIFY(rig.connectTo(server));

    DocumentOpener& opener = w.controllers().opener();
    DocumentTab* untitled = w.documents().documents().value(0);
    if (!untitled)
        untitled = w.documents().newDocument();
    typeInto(untitled, "draft ");
    DocumentTab* mine = opener.openLocalDocument(local.path(), QStringLiteral("mine.txt"));
    QVERIFY(mine);
    typeInto(mine, "edited ");
    DocumentTab* a = opener.openRemoteDocument("/", "a.txt");
    QVERIFY(a);
    typeInto(a, "new ");
    QVERIFY(opener.openRemoteDocument("/", "b.txt"));
    const QStringList before = captions(w);
    QCOMPARE(before.size(), 4);
    const QByteArray untitledText = untitled->Editor->textBytes();

    // Cancel: nothing closes, nothing is lost, the session stays.
    dialogs.expectAsk(QStringLiteral("Save changes to a.txt?"), UserDialogs::Cancel);
    w.action("mDisconnect")->trigger();
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(captions(w), before);
    QCOMPARE(a->Editor->textBytes(), QByteArray("new server a\n"));
    QVERIFY(w.state().isConnected());
    QVERIFY(w.controllers().opener().isUploading(a) == false);
    QCOMPARE(server.readFile("a.txt"), QByteArray("server a\n"));

    // No: the server's documents close; the local file and the untitled
    // document stay with their edits.
    dialogs.expectAsk(QStringLiteral("Save changes to a.txt?"), UserDialogs::No);
    w.action("mDisconnect")->trigger();
    QVERIFY(dialogs.allAnswered());
    QTRY_VERIFY(!w.state().isConnected());
    QCOMPARE(captions(w), (QStringList{before.at(0), QStringLiteral("mine.txt*")}));
    QCOMPARE(untitled->Editor->textBytes(), untitledText);
    QCOMPARE(mine->Editor->textBytes(), QByteArray("edited my own\n"));
    QCOMPARE(server.readFile("a.txt"), QByteArray("server a\n"));
    // Every question Disconnect asked could be cancelled.
    for (const ScriptedDialogs::Seen& seen : dialogs.seen()) {
        if (seen.kind == ScriptedDialogs::Kind::Ask)
            QVERIFY2(seen.buttons & UserDialogs::Cancel, qPrintable(seen.text));
    }
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    rig.end();
}

void TestServerDocuments::saveReconnectsToItsOwnServer()
{
    FtpServerFixture first;
    FtpServerFixture second;
    QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
    QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
    first.writeFile("a.txt", "first\n");
    second.writeFile("a.txt", "second\n");

    MainWindowRig rig;
    rig.begin();
    MainWindow& w = rig.start();
    ScriptedDialogs& dialogs = rig.dialogs();
    QVERIFY(rig.connectTo(first));
    DocumentTab* tab = w.controllers().opener().openRemoteDocument("/", "a.txt");
    QVERIFY(tab);

    // The same host and user on another port is another server.
    w.settings().FTPPort = second.port();
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 15000);
    auto* ftp = w.findChild<FtpClient*>(QStringLiteral("FTP"));
    QVERIFY(ftp);
    QCOMPARE(ftp->Port, QString::number(second.port()));
    QList<QString> storedOnPort;
    connect(ftp, &FtpClient::command, ftp, [&](const QByteArray& c) {
        if (c.startsWith("STOR"))
            storedOnPort << ftp->Port;
    });

    w.documents().pageControl().setCurrentWidget(tab);
    typeInto(tab, "new ");
    dialogs.expectAsk(QStringLiteral("a.txt belongs to alice@127.0.0.1:%1").arg(first.port()),
                      UserDialogs::Yes);
    w.action("mSave")->trigger();
    QVERIFY(dialogs.allAnswered());
    QTRY_VERIFY_WITH_TIMEOUT(first.readFile("a.txt") == "new first\n", 15000);
    QCOMPARE(second.readFile("a.txt"), QByteArray("second\n"));
    QCOMPARE(storedOnPort, QList<QString>{QString::number(first.port())});
    QTRY_VERIFY(!w.state().busy());
    QVERIFY(w.state().isConnected());
    QCOMPARE(ftp->Port, QString::number(first.port()));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    rig.end();
}

void TestServerDocuments::unsentEditAskedAtCloseAndOfferedAtNextStart()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("page.php", "<?php echo 1; ?>\n");
    MainWindowRig rig;
    rig.begin();
    MainWindow& w = rig.start();
    QVERIFY(rig.connectTo(server));
    DocumentTab* tab = w.controllers().opener().openRemoteDocument("/", "page.php");
    QVERIFY(tab);

    // The server goes away; the save keeps the edit on this computer only.
    const quint16 port = server.port();
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!w.state().isConnected(), 15000);
    QTRY_VERIFY(!w.state().busy());
    typeInto(tab, "mine ");
    w.action("mSave")->trigger();
    QTRY_VERIFY(tab->UploadFailed);
    QVERIFY(!captions(w).contains(QStringLiteral("page.php*")));
    const QString recovered = RecoveryFolder::root() + QStringLiteral("/127.0.0.1/page.php");
    QCOMPARE(readLocal(recovered), QByteArray("mine <?php echo 1; ?>\n"));

    // Cancel keeps the window; No keeps the edit and closes.
    rig.dialogs().expectAsk(QStringLiteral("page.php is not on the server"), UserDialogs::Cancel);
    QVERIFY(!w.close());
    QVERIFY(rig.dialogs().allAnswered());
    QVERIFY(w.isVisible());
    // Upload now, with the server still gone: the window stays open.
    rig.dialogs()
        .expectAsk(QStringLiteral("page.php is not on the server"), UserDialogs::Yes)
        .expectInform(QStringLiteral("Could not connect to 127.0.0.1"))
        .expectInform(QStringLiteral("page.php was not uploaded"));
    QVERIFY(!w.close());
    QVERIFY(rig.dialogs().allAnswered());
    QVERIFY(w.isVisible());
    // Typed on after the save, and declined at the close: the saved edit is
    // what is kept.
    typeInto(tab, "more ");
    rig.dialogs()
        .expectAsk(QStringLiteral("Save changes to page.php?"), UserDialogs::No)
        .expectAsk(QStringLiteral("page.php is not on the server"), UserDialogs::No);
    QVERIFY(w.close());
    QVERIFY(rig.dialogs().allAnswered());
    rig.windowSlot().reset();

    // The next window on the same data folder offers it; a Cancel there
    // puts it off to the start after.
    const QString offer =
        QStringLiteral("The edit of page.php (alice@127.0.0.1:%1 /page.php) was kept on this computer")
            .arg(port);
    rig.dialogs().expectAsk(offer, UserDialogs::Cancel);
    rig.start();
    QTRY_VERIFY(rig.window().firstActivationDone());
    QTRY_VERIFY(rig.dialogs().allAnswered());
    QVERIFY(rig.window().documents().documents().size() <= 1); // no page.php
    rig.windowSlot().reset();

    rig.dialogs().expectAsk(offer, UserDialogs::Yes);
    MainWindow& next = rig.start();
    QTRY_VERIFY(next.firstActivationDone());
    QTRY_VERIFY(next.documents().current() &&
                next.documents().current()->FileName == QStringLiteral("page.php"));
    DocumentTab* restored = next.documents().current();
    QCOMPARE(restored->Editor->textBytes(), QByteArray("mine <?php echo 1; ?>\n"));
    QCOMPARE(restored->Editor->lexer(), next.documents().lexers().lexerFor(skPhp));
    QVERIFY(captions(next).contains(QStringLiteral("page.php*")));
    QVERIFY2(rig.dialogs().failures().isEmpty(), qPrintable(rig.dialogs().failures().join('\n')));

    // Uploaded at last, nothing is offered any more.
    QVERIFY(server.restart());
    next.settings().FTPPort = server.port();
    next.hostBox()->setEditText(server.host());
    next.userBox()->setText(QString::fromLatin1(FtpServerFixture::kUser));
    rig.dialogs().expectPrompt(QStringLiteral("Password"), QString::fromLatin1(FtpServerFixture::kPassword));
    next.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(next.state().isConnected() && !next.state().busy(), 15000);
    next.documents().pageControl().setCurrentWidget(restored);
    next.action("mSave")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(server.readFile("page.php") == "mine <?php echo 1; ?>\n", 15000);
    QTRY_VERIFY(!next.state().busy() && !next.controllers().opener().isUploading(restored));
    QVERIFY(!QFile::exists(recovered)); // the server has it now
    QVERIFY(next.close());
    rig.windowSlot().reset();
    rig.start();
    QTRY_VERIFY(rig.window().firstActivationDone());
    QTest::qWait(100);
    rig.end();
}

// After a save the saved file's row shows its new size and the save's
// time, and the folder is not listed again (LIST or MLSD alike).
void TestServerDocuments::savedFileRowChangesInPlace_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("MLSD listing") << QStringList();
    QTest::newRow("LIST listing") << QStringList{QStringLiteral("MLST"), QStringLiteral("MLSD")};
}

void TestServerDocuments::savedFileRowChangesInPlace()
{
    QFETCH(QStringList, refused);
    FtpServerFixture server(refused);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("a.txt", "first\n");
    server.writeFile("b.txt", "other\n");

    TempSettings settings;
    ScriptedDialogs dialogs;
    MainWindow w;
    w.resize(1000, 700);
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    w.settings().FTPPort = server.port();
    w.hostBox()->setEditText(server.host());
    w.userBox()->setText(QString::fromLatin1(FtpServerFixture::kUser));
    dialogs.expectPrompt(QStringLiteral("Password"), QString::fromLatin1(FtpServerFixture::kPassword));
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected(), 15000);
    QTRY_VERIFY(!w.state().busy());
    auto* model = qobject_cast<RemoteListModel*>(w.windowLayout().listView()->model());
    QVERIFY(model);
    QTRY_VERIFY(model->rowOfName("a.txt") >= 0);
    const int rows = model->rowCount();
    const RemoteEntry before = model->entry(model->rowOfName("a.txt"));
    QCOMPARE(before.RawSize, QStringLiteral("6"));

    DocumentTab* tab = w.controllers().opener().openRemoteDocument("/", "a.txt");
    QVERIFY(tab);
    auto* ftp = w.findChild<FtpClient*>(QStringLiteral("FTP"));
    QVERIFY(ftp);
    QList<QByteArray> sent;
    connect(ftp, &FtpClient::command, ftp, [&](const QByteArray& c) { sent << c; });
    typeInto(tab, "a longer line ");
    w.action("mSave")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(server.readFile("a.txt") == "a longer line first\n", 15000);
    QTRY_VERIFY(!w.state().busy() && w.state().activityState() == ActivityState::Idle);
    QTest::qWait(50); // nothing more goes out after the save
    for (const QByteArray& c : std::as_const(sent))
        QVERIFY2(!c.startsWith("LIST") && !c.startsWith("MLSD"), c.constData());
    QCOMPARE(model->rowCount(), rows);
    const int row = model->rowOfName("a.txt");
    QVERIFY(row >= 0);
    const RemoteEntry after = model->entry(row);
    QCOMPARE(after.RawSize, QStringLiteral("20"));
    QCOMPARE(after.Kind, RemoteEntry::kindFile());
    QCOMPARE(after.Attributes, before.Attributes);
    QVERIFY(!after.Modified.isEmpty());
    QCOMPARE(model->entry(model->rowOfName("b.txt")).RawSize, QStringLiteral("6"));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

QTEST_MAIN(TestServerDocuments)
#include "tst_serverdocuments.moc"
