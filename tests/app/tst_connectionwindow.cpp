// The connection as a user meets it in the real main window (offscreen) with
// real pyftpdlib servers: how a failed download, a lost server, a refused
// connect and a saved site given on the command line leave the window.

#include "app/InstanceManager.h"
#include "app/ui/Application.h"
#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "common/MainWindowState.h"
#include "config/SettingsStore.h"
#include "config/SiteStore.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentOpener.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "ftp/FtpClient.h"
#include "remote/RemoteSession.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"
#include "support/FtpServerFixture.h"
#include "support/MainWindowRig.h"
#include "support/RemoteListClicks.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
QString hostAndPort(const FtpServerFixture& server)
{
    return server.host() + u':' + QString::number(server.port());
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one; the probe's destructor
    // closes it again on return.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
} // namespace

class TestConnectionWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void idleSessionLostIsShown();
    void failedDownloadLeavesWindowReady_data();
    void failedDownloadLeavesWindowReady();
    void refusedConnectIsShown();
    void refusedSaveIsShown();
    void siteOption_data();
    void siteOption();
    void documentPanelsStayAfterConnecting();
    void typedHostIsKept_data();
    void typedHostIsKept();
    void typedRemotePath_data();
    void typedRemotePath();
    void errorReplyLoggedOnce_data();
    void errorReplyLoggedOnce();
    void lostSessionAndFailedConnect();
    void addressOfOtherScheme_data();
    void addressOfOtherScheme();
    void protocolOnlyCommandsFollowCapabilities();

private:
    QStringList logLines() const
    {
        return m_rig.window().findChild<LogView*>(QStringLiteral("log"))->lines();
    }
    MainWindow& start(const QStringList& arguments = {}) { return m_rig.startWith(arguments); }
    // Types the address into the host box, as anonymous, and connects.
    bool connectTo(const QString& address) { return m_rig.connectTo(address, {}, {}, 10000); }

    MainWindowRig m_rig;
};

void TestConnectionWindow::init()
{
    m_rig.begin();
}

void TestConnectionWindow::cleanup()
{
    m_rig.end();
}

void TestConnectionWindow::idleSessionLostIsShown()
{
    // The server goes away while nothing runs: the window must not go on
    // showing "Connected", and Connect must work again.
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    MainWindow& w = start();
    QVERIFY(connectTo(hostAndPort(server)));
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!w.state().isConnected(), 10000);
    QCOMPARE(w.state().panelText(MainWindowState::ConnectionPanel), QStringLiteral("Connection lost"));
    QVERIFY(!w.action("mDisconnect")->isEnabled());
    QVERIFY(!w.state().busy());

    FtpServerFixture again;
    QVERIFY2(again.isRunning(), qPrintable(again.errorString()));
    QVERIFY(connectTo(hostAndPort(again)));
}

void TestConnectionWindow::failedDownloadLeavesWindowReady_data()
{
    // Both rows fail the same download command, once with the session still alive and once with
    // the session lost, and so share most of the checks.
    QTest::addColumn<bool>("killServer");
    QTest::newRow("RETR answered 550") << false;
    QTest::newRow("server killed during the download") << true;
}

void TestConnectionWindow::failedDownloadLeavesWindowReady()
{
    QFETCH(bool, killServer);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("big.bin", QByteArray(64 * 1024 * 1024, 'b'));
    server.writeFile("gone.txt", "soon gone\n");
    MainWindow& w = start();
    w.settings().SimultaneousTransfers = 1;  // the download on the window's session
    QVERIFY(connectTo(hostAndPort(server))); // host:port in the host box

    RemoteListView* list = w.windowLayout().listView();
    const QString name = killServer ? QStringLiteral("big.bin") : QStringLiteral("gone.txt");
    QTRY_VERIFY(rowOf(list, name) >= 0);
    if (!killServer)
        QVERIFY(QFile::remove(server.absolutePath(name))); // RETR will be refused
    list->selectionModel()->select(list->model()->index(rowOf(list, name), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTemporaryDir local;
    m_rig.dialogs().expectSaveFile(local.filePath(name));
    bool killed = false;
    connect(&w.controllers().session(), &RemoteSession::progress, this, [&](qint64 bytes, bool*) {
        if (killServer && !killed && bytes > 0) {
            killed = true;
            server.kill();
        }
    });
    w.action("mDownload")->trigger();

    MainWindowState& state = w.state();
    QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && state.activityState() == ActivityState::Idle, 30000);
    QCOMPARE(killed, killServer);
    QVERIFY(!state.ProgressActive);
    QCOMPARE(state.panelText(MainWindowState::PercentPanel), QStringLiteral("0"));
    // No transfer figure stays: the size panel is the current document's encoding again.
    w.refreshWindowState();
    QCOMPARE(state.panelText(MainWindowState::SizePanel), QStringLiteral("UTF-8"));
    QVERIFY(!QFile::exists(local.filePath(name)));
    QVERIFY(w.action("dxAbort") && !w.action("dxAbort")->isEnabled());
    if (killServer) {
        QVERIFY(!state.isConnected());
        QVERIFY(state.panelText(MainWindowState::ConnectionPanel) != QStringLiteral("Connected"));
        // The queue run tried to connect again, to a server that is gone.
        QCOMPARE(state.panelText(MainWindowState::ConnectionPanel), QStringLiteral("Connection failed"));
        QVERIFY(!w.action("dxDisconnect")->isEnabled());
        FtpServerFixture second;
        QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
        QVERIFY(connectTo(hostAndPort(second))); // Connect works again
    } else {
        QVERIFY(state.isConnected());
        QCOMPARE(state.panelText(MainWindowState::ConnectionPanel), QStringLiteral("Connected"));
        QVERIFY(connectTo(hostAndPort(server))); // a new connect replaces the session
    }
    QCOMPARE(state.panelText(MainWindowState::ConnectionPanel), QStringLiteral("Connected"));
}

void TestConnectionWindow::refusedConnectIsShown()
{
    MainWindow& w = start();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    m_rig.dialogs().expectInform(QStringLiteral("Could not connect to 127.0.0.1"));
    w.hostBox()->setEditText(address);
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered(), 10000);
    QVERIFY(!w.state().isConnected());
    QVERIFY(!w.state().busy());
    QCOMPARE(w.state().activityState(), ActivityState::Idle);
    QCOMPARE(w.state().panelText(MainWindowState::ConnectionPanel), QStringLiteral("Connection failed"));
    QCOMPARE(m_rig.dialogs().seen().size(), 1);
}

void TestConnectionWindow::refusedSaveIsShown()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("incoming/site/page.html", "<p>old</p>\n");
    MainWindow& w = start();
    QVERIFY(connectTo(hostAndPort(server)));
    DocumentTab* tab = w.controllers().opener().openRemoteFile("/incoming/site", "page.html");
    QVERIFY(tab && tab->Editor);
    QTRY_VERIFY(!w.state().busy() && w.state().activityState() == ActivityState::Idle);
    // The folder goes away on the server: the upload is refused.
    QVERIFY(QDir(server.absolutePath("incoming/site")).removeRecursively());
    tab->Editor->setCursorPosition(0, 0);
    QTest::keyClicks(tab->Editor, "new ");
    // The save first finds the file gone and asks; overwriting, the upload
    // is refused.
    m_rig.dialogs().expectAsk(QStringLiteral("was deleted on the server"), UserDialogs::Overwrite);
    m_rig.dialogs().expectInform(QStringLiteral("page.html could not be uploaded"));
    w.action("mSave")->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(m_rig.dialogs().allAnswered(),
                              qPrintable(w.findChild<LogView*>(QStringLiteral("log"))->lines().join(u'\n')),
                              15000);
    QVERIFY(m_rig.dialogs().seen().at(1).text.contains(QStringLiteral("55"))); // the server's reply
    QTRY_VERIFY(!w.state().busy() && w.state().activityState() == ActivityState::Idle);
    QVERIFY(tab->UploadFailed);
    QCOMPARE(w.state().panelText(MainWindowState::MessagePanel),
             QStringLiteral("/incoming/site/page.html - not uploaded"));
    QTest::qWait(50);
    QCOMPARE(m_rig.dialogs().seen().size(), 2);
}

void TestConnectionWindow::siteOption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("connects");
    QTest::newRow("saved site") << "my site" << true;
    QTest::newRow("no such site") << "other" << false;
}

void TestConnectionWindow::siteOption()
{
    QFETCH(QString, name);
    QFETCH(bool, connects);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    SiteProfile site;
    site.Name = QStringLiteral("my site");
    site.Host = server.host();
    site.Port = server.port(); // not the FTPPort setting (21)
    site.User = QString::fromLatin1(FtpServerFixture::kUser);
    site.Password = QString::fromLatin1(FtpServerFixture::kPassword);
    site.SavePw = true;
    QVERIFY(SiteStore::saveSite(site));
    if (!connects)
        m_rig.dialogs().expectInform(QStringLiteral("There is no saved site named \"other\""));

    MainWindow& w = start({QStringLiteral("--site"), name});
    QTRY_VERIFY(w.firstActivationDone());
    if (!connects) {
        QTRY_VERIFY(m_rig.dialogs().allAnswered());
        QVERIFY(!w.state().isConnected());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected(), 10000);
    QCOMPARE(w.hostBox()->currentText(), hostAndPort(server));
    QCOMPARE(w.userBox()->text(), QStringLiteral("alice"));
    QCOMPARE(w.state().CurrentRemoteDir, QByteArray("/"));
    // A start that connects, as one with an ftp:// address, opens no
    // untitled document beside the server's files.
    QVERIFY(w.documents().documents().isEmpty());
}

void TestConnectionWindow::documentPanelsStayAfterConnecting()
{
    // A local page is open when the user connects: the listing takes the
    // focus and clears the transfer's panels, and the document's encoding
    // and line breaks must come back, also when its tab is clicked.
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("a\r\nb\r\n"), 6);
    }
    MainWindow& w = start({path});
    QTRY_VERIFY(w.documents().current() && w.documents().current()->Editor);
    QTRY_COMPARE(w.state().panelText(MainWindowState::SizePanel), QStringLiteral("UTF-8"));
    QCOMPARE(w.state().panelText(MainWindowState::RatePanel), QStringLiteral("CRLF"));

    QVERIFY(connectTo(hostAndPort(server)));
    QTRY_COMPARE(w.state().panelText(MainWindowState::SizePanel), QStringLiteral("UTF-8"));
    QCOMPARE(w.state().panelText(MainWindowState::RatePanel), QStringLiteral("CRLF"));

    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    QVERIFY(pages);
    QTabBar* bar = pages->tabBar();
    const int tab = pages->indexOf(w.documents().current());
    QVERIFY(tab > 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QTRY_COMPARE(pages->currentIndex(), tab);
    QTRY_COMPARE(w.state().panelText(MainWindowState::SizePanel), QStringLiteral("UTF-8"));
    QCOMPARE(w.state().panelText(MainWindowState::RatePanel), QStringLiteral("CRLF"));
}

void TestConnectionWindow::typedHostIsKept_data()
{
    // How typed characters reach the box: key presses, or (as from X11's
    // input context in the real window) input-method commits.
    QTest::addColumn<bool>("inputMethod");
    QTest::newRow("key presses") << false;
    QTest::newRow("input-method commits") << true;
}

void TestConnectionWindow::typedHostIsKept()
{
    QFETCH(bool, inputMethod);
    // A host in the history and a saved site with a stored password for
    // the same host: typing another port key by key leaves the box as typed
    // (the completion stays selected, typing replaces it), and Enter in the
    // user box goes to the typed server only, never with the site's password.
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    SiteProfile site;
    site.Name = QStringLiteral("saved");
    site.Host = server.host();
    site.Port = server.port();
    site.User = QString::fromLatin1(FtpServerFixture::kUser);
    site.Password = QString::fromLatin1(FtpServerFixture::kPassword);
    site.SavePw = true;
    QVERIFY(SiteStore::saveSite(site));
    QVERIFY(SettingsStore::saveHostHistory({QStringLiteral("127.0.0.1:28150"), hostAndPort(server)}));

    MainWindow& w = start();
    QTRY_VERIFY(w.firstActivationDone());
    QCOMPARE(w.hostBox()->count(), 2);
    QLineEdit* host = w.hostBox()->lineEdit();
    QSignalSpy connected(&w.state(), &MainWindowState::connectedChanged);
    const auto type = [inputMethod](QLineEdit* edit, const QString& text) {
        if (!inputMethod) {
            QTest::keyClicks(edit, text);
            return;
        }
        for (QChar c : text) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(edit, &commit);
        }
    };
    // The host alone: a known one is completed, its completion selected.
    // Leaving the box for the user box is no pick of the saved site.
    w.hostBox()->setFocus();
    type(host, QStringLiteral("127.0.0.1"));
    QVERIFY(host->text().startsWith(QLatin1String("127.0.0.1")));
    QCOMPARE(host->selectionStart() < 0 ? host->text().size() : host->selectionStart(), 9);
    w.userBox()->setFocus();
    QTest::qWait(50);
    QVERIFY(!w.state().busy());
    QCOMPARE(connected.count(), 0);
    QVERIFY(w.userBox()->text().isEmpty());
    QVERIFY(w.state().SessionPassword.isEmpty());

    const quint16 closed = closedPort();
    const QString typed = QStringLiteral("127.0.0.1:%1").arg(closed);
    w.hostBox()->setFocus();
    host->selectAll();
    type(host, typed);
    QCOMPARE(host->text().left(host->selectionStart() < 0 ? host->text().size() : host->selectionStart()),
             typed);
    host->deselect();
    host->end(false);
    QCOMPARE(w.hostBox()->currentText(), typed);

    w.userBox()->setFocus();
    QTest::keyClicks(w.userBox(), QStringLiteral("bob"));
    m_rig.dialogs().expectPrompt(QStringLiteral("bob"), QStringLiteral("typed"));
    m_rig.dialogs().expectInform(QStringLiteral("Could not connect to 127.0.0.1"));
    QTest::keyClick(w.userBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered() && !w.state().busy(), 10000);
    QCOMPARE(connected.count(), 0);
    // What the FTP engine was given to connect with.
    const FtpClient* engine = w.findChild<FtpClient*>(QStringLiteral("FTP"));
    QCOMPARE(engine->Port, QString::number(closed));
    QCOMPARE(engine->PassWord, QByteArray("typed"));
    // The prompt names the user and the server.
    QVERIFY2(m_rig.dialogs().seen().first().text.contains(typed),
             qPrintable(m_rig.dialogs().seen().first().text));
    QCOMPARE(w.hostBox()->currentText(), typed);
}

void TestConnectionWindow::typedRemotePath_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedDir");
    QTest::newRow("existing folder") << "/incoming/site"
                                     << "/incoming/site";
    QTest::newRow("refused folder") << "/no/such"
                                    << "/";
}

void TestConnectionWindow::typedRemotePath()
{
    QFETCH(QString, typed);
    QFETCH(QString, expectedDir);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("incoming/site/page.html", "<p>x</p>\n");
    MainWindow& w = start();
    QVERIFY(connectTo(hostAndPort(server)));
    QComboBox* history = w.findChild<QComboBox*>(QStringLiteral("History"));
    QVERIFY(history && history->lineEdit());
    // The keys go to the box, as the window delivers them (the box passes
    // them on to its line edit).
    history->setFocus();
    history->lineEdit()->selectAll();
    QTest::keyClicks(history, typed);
    QTest::keyClick(history, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!w.state().busy() && w.state().activityState() == ActivityState::Idle, 10000);
    QTest::qWait(50);
    QCOMPARE(w.state().CurrentRemoteDir, expectedDir.toUtf8());
    QVERIFY(history->isEnabled() && history->isEditable());
    if (typed == expectedDir) {
        QCOMPARE(history->currentText(), typed);
        return;
    }
    // Refused: the log and the status bar say why, the typed path stays to be corrected.
    const QStringList lines = logLines();
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [&](const QString& l) {
                             return l.contains(QLatin1String("Cannot change to the folder")) &&
                                    l.contains(typed) && l.contains(QLatin1String("550"));
                         }),
             qPrintable(lines.join(u'\n')));
    QVERIFY2(w.state().panelText(MainWindowState::MessagePanel).contains(typed),
             qPrintable(w.state().panelText(MainWindowState::MessagePanel)));
    QCOMPARE(history->currentText(), typed);
}

void TestConnectionWindow::errorReplyLoggedOnce_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reply");
    QTest::newRow("refused login") << "login"
                                   << "530 ";
    QTest::newRow("refused download") << "download"
                                      << "550 ";
    QTest::newRow("refused CWD") << "cwd"
                                 << "550 ";
}

void TestConnectionWindow::errorReplyLoggedOnce()
{
    QFETCH(QString, what);
    QFETCH(QString, reply);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    MainWindow& w = start();
    if (what == QLatin1String("login")) {
        w.hostBox()->setEditText(hostAndPort(server));
        w.userBox()->setText(QStringLiteral("alice"));
        m_rig.dialogs().expectPrompt(QStringLiteral("Password"), QStringLiteral("wrong"));
        m_rig.dialogs().expectPrompt(QStringLiteral("refused the login"), QString(), false);
        w.action("mConnect")->trigger();
    } else {
        QVERIFY(connectTo(hostAndPort(server)));
        if (what == QLatin1String("download")) {
            m_rig.dialogs().expectInform(QStringLiteral("Could not open"));
            w.controllers().opener().openRemoteFile("/", "missing.html");
        } else {
            w.controllers().listing().changeRemoteDir("/no/such");
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered() && !w.state().busy(), 10000);
    QTest::qWait(50);
    const QStringList lines = logLines();
    const auto count =
        std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(reply); });
    QVERIFY2(count == 1, qPrintable(lines.join(u'\n')));
}

void TestConnectionWindow::lostSessionAndFailedConnect()
{
    // The server goes away in a folder: Connect to it again returns there.
    // A failed connect then leaves none of that server's rows or folders.
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("incoming/site/page.html", "<p>x</p>\n");
    MainWindow& w = start();
    QVERIFY(connectTo(hostAndPort(server)));
    QVERIFY(w.controllers().listing().changeRemoteDir("/incoming/site"));
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!w.state().isConnected(), 10000);
    QVERIFY(server.restart());
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 10000);
    QCOMPARE(w.state().CurrentRemoteDir, QByteArray("/incoming/site"));
    RemoteListView* list = w.windowLayout().listView();
    QVERIFY(list->model()->rowCount() > 0);

    m_rig.dialogs().expectInform(QStringLiteral("Could not connect to 127.0.0.1"));
    w.hostBox()->setEditText(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered() && !w.state().busy(), 10000);
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(w.findChild<QComboBox*>(QStringLiteral("History"))->count(), 0);
}

void TestConnectionWindow::addressOfOtherScheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handedOver"); // by a later start, else on the window's own command line
    QTest::newRow("https at start") << "https://u:pw9secret@127.0.0.1:2222/home/u/site/page.html" << false;
    QTest::newRow("http handed over") << "http://u:pw9secret@127.0.0.1/page.html" << true;
}

void TestConnectionWindow::addressOfOtherScheme()
{
    QFETCH(QString, address);
    QFETCH(bool, handedOver);
    const QString scheme = address.left(address.indexOf(u':'));
    m_rig.dialogs().expectInform(scheme + QStringLiteral("://"));
    MainWindow& w = handedOver ? start() : start({address});
    QTRY_VERIFY(w.firstActivationDone());
    const qsizetype before = w.documents().documents().size();
    if (handedOver)
        w.openArguments(InstanceManager::absoluteArguments({address}, QDir::currentPath()));
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered(), 5000);
    QTest::qWait(50);
    const QString told = m_rig.dialogs().seen().first().text;
    QVERIFY2(!told.contains(QLatin1String("pw9secret")), qPrintable(told));
    QCOMPARE(w.documents().documents().size(), handedOver ? before : 0);
    QCOMPARE(m_rig.dialogs().seen().size(), 1);
}

// The text-mode and server-type commands are FTP's: the window offers them
// by what the session says it can do, not by which protocol it holds. A
// session without them is stood in for by the capabilities the window asks.
void TestConnectionWindow::protocolOnlyCommandsFollowCapabilities()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    MainWindow& w = start();
    QVERIFY(connectTo(hostAndPort(server)));
    const QStringList textMode = {"mTransferAuto", "mTransferASCII", "mTransferBinary"};
    const QStringList serverType = {"mSysAuto", "mSysUNIX", "mSysWindows"};
    for (const QString& name : textMode + serverType)
        QVERIFY2(w.action(name.toLatin1().constData())->isEnabled(), qPrintable(name));

    const RemoteCapabilities ftp = w.controllers().session().capabilities();
    QVERIFY(ftp.textMode && ftp.serverType && ftp.rawCommands);
    RemoteCapabilities other = ftp;
    other.textMode = false;
    other.serverType = false;
    other.rawCommands = false;
    w.hooks().sessionCapabilities = [other] { return other; };
    w.refreshWindowState();
    for (const QString& name : textMode + serverType)
        QVERIFY2(!w.action(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(w.action("mDisconnect")->isEnabled());
}

QTEST_MAIN(TestConnectionWindow)
#include "tst_connectionwindow.moc"
