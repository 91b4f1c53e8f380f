// Documents of a server in the real main window offscreen, against
// pyftpdlib. Disconnect closes the documents that came from the server and
// never a local file or an untitled document, and a Cancel at its question
// keeps every tab, every text and the connection. A save made while logged
// in to another server reconnects to the document's own server first.

#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentOpener.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Each slot builds its own servers, settings, scripted dialogs and window as locals, so nothing
// carries over between tests. They are declared in that order because C++ destroys locals in
// reverse: the window goes first, while the dialogs, settings and servers it uses still exist.
class TestServerDocuments : public QObject
{
    Q_OBJECT
private slots:
    void keepsLocalDocumentsAndCancelKeepsAll();
    void saveReconnectsToItsOwnServer();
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
    {
        // The inner scope destroys the QFile, which flushes and closes it before the document is
        // opened from disk.
        QFile f(local.filePath("mine.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("my own\n");
    }

    TempSettings settings;
    ScriptedDialogs dialogs;
    MainWindow w;
    w.resize(1000, 700);
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    w.settings().FTPPort = server.port();
    w.hostBox()->setEditText(server.host());
    w.userBox()->setText(QString::fromLatin1(FtpServerFixture::kUser));
    // The answer must be queued before the action is triggered, because the question comes up
    // while connecting.
    dialogs.expectPrompt(QStringLiteral("Password"), QString::fromLatin1(FtpServerFixture::kPassword));
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.state().IsConnected(), 15000);
    // The connected state can be reached while work is still going on, so the test also waits for
    // idle before opening documents.
    QTRY_VERIFY(!w.state().Busy());

    DocumentOpener& opener = w.controllers().opener();
    // value(0) gives a null pointer for an empty list, so a new document is made only when the
    // window started without one.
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
    // b.txt stays unedited, which is why the Disconnect below is scripted with a question for
    // a.txt alone.
    QVERIFY(opener.openRemoteDocument("/", "b.txt"));
    // Taken after the typing, so the comparison after Cancel covers the modified marks as well as
    // the names and order.
    const QStringList before = captions(w);
    QCOMPARE(before.size(), 4);
    const QByteArray untitledText = untitled->Editor->textBytes();

    // Cancel: nothing closes, nothing is lost, the session stays.
    dialogs.expectAsk(QStringLiteral("Save changes to a.txt?"), UserDialogs::Cancel);
    w.action("mDisconnect")->trigger();
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(captions(w), before);
    QCOMPARE(a->Editor->textBytes(), QByteArray("new server a\n"));
    QVERIFY(w.state().IsConnected());
    // Cancel must not have started an upload either; the server's copy is compared next.
    QVERIFY(w.controllers().opener().isUploading(a) == false);
    QCOMPARE(server.readFile("a.txt"), QByteArray("server a\n"));

    // No: the server's documents close; the local file and the untitled
    // document stay with their edits.
    dialogs.expectAsk(QStringLiteral("Save changes to a.txt?"), UserDialogs::No);
    w.action("mDisconnect")->trigger();
    QVERIFY(dialogs.allAnswered());
    QTRY_VERIFY(!w.state().IsConnected());
    // Only the first two of the four captions are left: the untitled document, then the local file
    // still marked as modified.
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
}

void TestServerDocuments::saveReconnectsToItsOwnServer()
{
    FtpServerFixture first;
    FtpServerFixture second;
    QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
    QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
    // Both servers hold the same name with different text, so a save that reaches the wrong one
    // shows in the contents.
    first.writeFile("a.txt", "first\n");
    second.writeFile("a.txt", "second\n");

    TempSettings settings;
    ScriptedDialogs dialogs;
    MainWindow w;
    w.resize(1000, 700);
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    w.settings().FTPPort = first.port();
    w.hostBox()->setEditText(first.host());
    w.userBox()->setText(QString::fromLatin1(FtpServerFixture::kUser));
    // One password answer is scripted for the whole test, covering both connects and the later
    // reconnect.
    dialogs.expectPrompt(QStringLiteral("Password"), QString::fromLatin1(FtpServerFixture::kPassword));
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.state().IsConnected(), 15000);
    QTRY_VERIFY(!w.state().Busy());
    DocumentTab* tab = w.controllers().opener().openRemoteDocument("/", "a.txt");
    QVERIFY(tab);

    // The same host and user on another port is another server.
    w.settings().FTPPort = second.port();
    w.action("mConnect")->trigger();
    // The connected flag was already true from the first session, so it cannot tell the servers
    // apart; the port compared below does that.
    QTRY_VERIFY_WITH_TIMEOUT(w.state().IsConnected() && !w.state().Busy(), 15000);
    auto* ftp = w.findChild<FtpClient*>(QStringLiteral("FTP"));
    QVERIFY(ftp);
    QCOMPARE(ftp->Port, QString::number(second.port()));
    QList<QString> storedOnPort;
    // Notes the port in use at the moment each STOR is sent. The final state alone would not show
    // an upload that went to the second server before the reconnect.
    connect(ftp, &FtpClient::command, ftp, [&](const QByteArray& c) {
        if (c.startsWith("STOR"))
            storedOnPort << ftp->Port;
    });

    w.documents().pageControl().setCurrentWidget(tab);
    typeInto(tab, "new ");
    // Host and user are equal on both servers, so the port in the question is what identifies the
    // document's server. Yes agrees to the reconnect.
    dialogs.expectAsk(QStringLiteral("a.txt belongs to alice@127.0.0.1:%1").arg(first.port()),
                      UserDialogs::Yes);
    w.action("mSave")->trigger();
    QVERIFY(dialogs.allAnswered());
    QTRY_VERIFY_WITH_TIMEOUT(first.readFile("a.txt") == "new first\n", 15000);
    QCOMPARE(second.readFile("a.txt"), QByteArray("second\n"));
    // Exactly one entry: the file was stored once, and on the first server.
    QCOMPARE(storedOnPort, QList<QString>{QString::number(first.port())});
    QTRY_VERIFY(!w.state().Busy());
    QVERIFY(w.state().IsConnected());
    // After the save the session stays on the document's server and does not switch back to the
    // second one.
    QCOMPARE(ftp->Port, QString::number(first.port()));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

QTEST_MAIN(TestServerDocuments)
#include "tst_serverdocuments.moc"
