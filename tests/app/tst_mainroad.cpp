// The main road as a user walks it, in the real main window offscreen with a
// real pyftpdlib server: connect, double-click a file in the remote list,
// type, Ctrl+S; the server's file has changed, the "*" is gone, and the list
// is back in the folder the user had browsed to meanwhile.

#include "app/ui/MainWindow.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "support/FtpServerFixture.h"
#include "support/MainWindowRig.h"
#include "support/RemoteListClicks.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

class TestMainRoad : public QObject
{
    Q_OBJECT

private slots:
    void editRemoteFile();
    void addressOnTheCommandLine();
};

void TestMainRoad::addressOnTheCommandLine()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/page.html", "<p>x</p>\n");

    MainWindowRig rig;
    rig.begin();
    const QString address = QStringLiteral("ftp://alice:secret@127.0.0.1:%1/www/").arg(server.port());
    MainWindow& w = rig.start({address});
    QTRY_VERIFY(w.firstActivationDone());
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected(), 10000);
    QTRY_COMPARE(w.state().CurrentRemoteDir, QByteArray("/www"));
    RemoteListView* list = rig.remoteList();
    QTRY_VERIFY(rowOf(list, QStringLiteral("page.html")) >= 0);
    // An address is an argument: no untitled document beside it.
    QVERIFY(w.documents().documents().isEmpty());
    // The password in the address is never shown.
    const QString log = w.findChild<QWidget*>(QStringLiteral("log"))->property("plainText").toString();
    QVERIFY(!log.isEmpty());
    QVERIFY(!log.contains(QLatin1String("secret")));
    QVERIFY(!w.hostBox()->currentText().contains(QLatin1String("secret")));
    rig.end();
}

void TestMainRoad::editRemoteFile()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/index.html", "<html>\n<p>old</p>\n</html>\n");
    server.writeFile("www/img/logo.txt", "l\n");

    MainWindowRig rig;
    rig.begin();
    MainWindow& w = rig.start();
    ScriptedDialogs& dialogs = rig.dialogs();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.firstActivationDone());

    QAction* connectAction = w.action("mConnect");
    QVERIFY(connectAction);
    QVERIFY(connectAction->isEnabled());
    QVERIFY(rig.connectTo(server));

    RemoteListView* list = rig.remoteList();
    QVERIFY(list);
    QTRY_VERIFY(rowOf(list, "www") >= 0);
    QVERIFY(doubleClickRow(list, "www"));
    QTRY_COMPARE(w.state().CurrentRemoteDir, QByteArray("/www"));
    QTRY_VERIFY(rowOf(list, "index.html") >= 0);

    // Open: a tab with the server's text and no "*".
    QVERIFY(doubleClickRow(list, "index.html"));
    QTRY_VERIFY(w.documents().current() != nullptr);
    DocumentTab* tab = w.documents().current();
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    QVERIFY(pages);
    QCOMPARE(pages->tabText(pages->indexOf(tab)), QStringLiteral("index.html"));
    QVERIFY(tab->Editor);
    QVERIFY(tab->Editor->textBytes().contains("<p>old</p>"));

    // Browse elsewhere before saving.
    QTRY_VERIFY(rowOf(list, "img") >= 0);
    QVERIFY(doubleClickRow(list, "img"));
    QTRY_COMPARE(w.state().CurrentRemoteDir, QByteArray("/www/img"));
    QTRY_VERIFY(rowOf(list, "logo.txt") >= 0);

    // Type at the start of the second line, then Ctrl+S.
    pages->setCurrentWidget(tab);
    tab->Editor->setFocus();
    tab->Editor->setCursorPosition(1, 0);
    QTest::keyClicks(tab->Editor, "new ");
    QCOMPARE(pages->tabText(pages->indexOf(tab)), QStringLiteral("index.html*"));
    QTest::keyClick(tab->Editor, Qt::Key_S, Qt::ControlModifier);

    QTRY_VERIFY_WITH_TIMEOUT(server.readFile("www/index.html") == "<html>\nnew <p>old</p>\n</html>\n", 15000);
    QTRY_COMPARE(pages->tabText(pages->indexOf(tab)), QStringLiteral("index.html"));
    QTRY_VERIFY(!w.state().busy());
    QCOMPARE(w.state().CurrentRemoteDir, QByteArray("/www/img"));
    QTRY_VERIFY(rowOf(list, "logo.txt") >= 0);
    QCOMPARE(rowOf(list, "index.html"), -1);
    QVERIFY(!tab->UploadFailed);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));

    // Closing asks nothing: the document is saved.
    rig.end();
}

QTEST_MAIN(TestMainRoad)
#include "tst_mainroad.moc"
