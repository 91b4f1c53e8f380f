// The connection controller against a real FTP server (pyftpdlib) and, for
// faults a real server will not produce on demand, a small scripted server,
// with the real engine and real toolbar widgets (offscreen).
#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "config/ui/SiteManagerDialog.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "ftp/FtpUrl.h"
#include "remote/ui/ConnectionController.h"
#include "support/FtpServerFixture.h"
#include "support/FtpTestSessions.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {
// Answers each command line with the reply the script gives for it; a
// reply ending in "\n!" closes the connection after it is sent.
class ScriptServer : public QTcpServer
{
public:
    using Script = std::function<QByteArray(int connection, const QByteArray& line, QByteArray& cwd)>;
    explicit ScriptServer(Script script, QByteArray greeting = "220 Scripted server ready.\r\n")
        : m_script(std::move(script)), m_greeting(std::move(greeting))
    {
        connect(this, &QTcpServer::newConnection, this, &ScriptServer::accept);
        listen(QHostAddress::LocalHost);
    }
    int connections = 0;
    QList<QByteArray> lines;

private:
    void accept()
    {
        while (QTcpSocket* s = nextPendingConnection()) {
            const int index = connections++;
            auto cwd = std::make_shared<QByteArray>("/");
            connect(s, &QTcpSocket::readyRead, s, [this, s, index, cwd] {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    lines << line;
                    QByteArray reply = m_script(index, line, *cwd);
                    const bool close = reply.endsWith("\n!");
                    if (close)
                        reply.chop(1);
                    s->write(reply);
                    if (close)
                        s->disconnectFromHost();
                }
            });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            if (!m_greeting.isEmpty())
                s->write(m_greeting);
        }
    }
    Script m_script;
    QByteArray m_greeting;
};

// A login that works, PWD/CWD with a tracked folder, NOOP and TYPE.
QByteArray plainSession(const QByteArray& line, QByteArray& cwd)
{
    const QByteArray verb = line.split(' ').first().toUpper();
    if (verb == "USER")
        return "331 Password please.\r\n";
    if (verb == "PASS")
        return "230 Welcome.\r\n";
    if (verb == "PWD")
        return "257 \"" + cwd + "\" is the current folder.\r\n";
    if (verb == "CWD") {
        cwd = line.mid(4);
        return "250 OK.\r\n";
    }
    if (verb == "QUIT")
        return "221 Bye.\r\n!";
    return "200 OK.\r\n";
}

struct LogEntry
{
    QString text;
    QColor colour;
};
} // namespace

// One window's worth of parts: state, engine, log, site manager, boxes.
struct Rig
{
    MainWindowState state;
    FtpClient ftp;
    AppSettings settings;
    DisplayLineProcessor display{state};
    SiteManagerDialog sites;
    FtpTestSessions sessions{settings, sites, ftp};
    QComboBox host;
    QLineEdit user;
    QAction disconnect{nullptr};
    QWidget panel;
    QTimer timer;
    QAction sysAuto{nullptr}, sysUnix{nullptr}, sysWindows{nullptr};
    QList<LogEntry> log;       // as shown, cleared with the log
    QStringList everything;    // every line ever shown
    QList<QByteArray> folders; // changeRemoteDir calls
    QList<QByteArray> history;
    QStringList localFolders;
    int listings = 0, remoteListClears = 0;
    bool allowClose = true;
    std::unique_ptr<ConnectionController> ctl;

    explicit Rig(quint16 port)
    {
        // The scripted servers offer no TLS; logging in to them without
        // encryption is agreed (the question has tests of its own).
        TempSettings::agreePlainLogin(QStringLiteral("127.0.0.1:%1").arg(port));
        host.setEditable(true);
        ftp.Timeout = 10;
        settings.FTPPort = port;
        settings.PassiveMode = true;
        panel.hide();
        QObject::connect(&display, &DisplayLineProcessor::lineRendered, &display,
                         [this](const QString& t, const QColor& c) {
                             log.append({t, c});
                             everything << t;
                         });
        QObject::connect(&display, &DisplayLineProcessor::logCleared, &display, [this] { log.clear(); });
        ConnectionWidgets w;
        w.dxHost = &host;
        w.dxUser = &user;
        w.dxDisconnect = &disconnect;
        w.connectPanel = &panel;
        w.timer = &timer;
        w.mSysAuto = &sysAuto;
        w.mSysUNIX = &sysUnix;
        w.mSysWindows = &sysWindows;
        ConnectionHooks h;
        h.refreshListing = [this](int) { ++listings; };
        h.changeRemoteDir = [this](const QByteArray& dir) {
            folders << dir;
            ftp.HostDirName = dir;
            return ftp.cwd() && ftp.pwd();
        };
        h.historyClearAndAdd = [this](const QByteArray& dir) { history << dir; };
        h.showLocalFolder = [this](const QString& dir) { localFolders << dir; };
        h.closeAllDocuments = [this] { return allowClose; };
        h.clearRemoteList = [this] { ++remoteListClears; };
        ctl = std::make_unique<ConnectionController>(state, sessions, settings, display, sites, w, h);
    }
    bool logHas(const QString& fragment) const
    {
        for (const LogEntry& e : log)
            if (e.text.contains(fragment))
                return true;
        return false;
    }
    // The colour of the first line that begins with start (a reply code or a
    // message; "contains" would also match a port number in a status line).
    QColor colourOf(const QString& start) const
    {
        for (const LogEntry& e : log)
            if (e.text.startsWith(start))
                return e.colour;
        return {};
    }
    bool idle() const { return !state.busy() && state.activityState() == ActivityState::Idle; }
    // A saved site for alice, typed into the site manager as a user would;
    // the boxes are emptied again afterwards (New).
    void addSite(const QString& name, const QString& host, const QString& remoteDir = {},
                 const QString& localDir = {})
    {
        sites.newSite();
        sites.findChild<QLineEdit*>("Name")->setText(name);
        sites.findChild<QLineEdit*>("Host")->setText(host);
        sites.findChild<QLineEdit*>("User")->setText("alice");
        sites.findChild<QLineEdit*>("Password")->setText("secret");
        sites.findChild<QLineEdit*>("RemoteDir")->setText(remoteDir);
        sites.findChild<QLineEdit*>("LocalDir")->setText(localDir);
        sites.saveSite();
        sites.newSite();
    }
};

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void anonymousConnect();
    void passwordPrompt_data();
    void passwordPrompt();
    void emptyHost();
    void wrongPassword_data();
    void wrongPassword();
    void connectWhileConnected();
    void quitNeverAnswered();
    void proxyLogin();
    void disconnect();
    void abortDuringConnect();
    void abortDuringTransfer_data();
    void abortDuringTransfer();
    void keepAlive();
    void reconnectAfter421_data();
    void reconnectAfter421();
    void reconnectGivesUp();
    void hostBoxSiteLookup();
    void hostBoxKeys_data();
    void hostBoxKeys();
    void siteManagerCommand();
    void urlConnect_data();
    void urlConnect();
    void systemType();
    void progressPanels();

private:
    std::unique_ptr<FtpServerFixture> m_server;
    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void TestConnection::initTestCase()
{
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_server->writeFile("docs/a.html", "<p>a</p>\n");
    m_server->writeFile("sub/readme.txt", "x\n");
    m_server->writeFile("big.bin", QByteArray(8 * 1024 * 1024, 'b'));
}

void TestConnection::init()
{
    m_settings = std::make_unique<TempSettings>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestConnection::cleanup()
{
    QVERIFY2(m_dialogs->failures().isEmpty(), qPrintable(m_dialogs->failures().join('\n')));
    QVERIFY2(m_dialogs->allAnswered(), "a scripted answer was not asked for");
    m_dialogs.reset();
    m_settings.reset();
}

void TestConnection::anonymousConnect()
{
    Rig r(m_server->port());
    r.host.setEditText(m_server->host());
    r.ctl->connectToServer();
    QVERIFY(r.state.busy());
    QCOMPARE(r.state.activityState(), ActivityState::Connecting);
    QVERIFY(!r.panel.isHidden());
    QTRY_VERIFY(r.state.isConnected());
    QTRY_VERIFY(r.idle());
    QCOMPARE(r.user.text(), QStringLiteral("anonymous"));
    const QString mask = QStringLiteral("PASS ") + QLatin1String(DisplayLineProcessor::kPasswordMask);
    QVERIFY2(r.logHas(mask), qPrintable(r.everything.join('\n')));
    QVERIFY(!r.logHas(ConnectionController::kAnonymousPassword));
    QVERIFY(r.logHas("Connecting to: 127.0.0.1"));
    QCOMPARE(r.state.CurrentRemoteDir, QByteArray("/"));
    QCOMPARE(r.listings, 1);
    QCOMPARE(r.history, QList<QByteArray>{"/"});
    QVERIFY(r.panel.isHidden());
    QVERIFY(r.disconnect.isEnabled());
    QCOMPARE(r.host.findText(m_server->host()), 0); // added to the host items
    QVERIFY(r.settings.HostHistory.contains(m_server->host()));
    QCOMPARE(r.host.currentText(), m_server->host());
}

void TestConnection::passwordPrompt_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("accept");
    QTest::newRow("alice answers") << "alice" << true;
    QTest::newRow("capital Anonymous is asked too") << "Anonymous" << false;
    QTest::newRow("cancel stops") << "alice" << false;
}

void TestConnection::passwordPrompt()
{
    QFETCH(QString, user);
    QFETCH(bool, accept);
    Rig r(m_server->port());
    r.host.setEditText(m_server->host());
    r.user.setText(user);
    m_dialogs->expectPrompt("Password for ", "secret", accept);
    r.ctl->connectToServer();
    QCOMPARE(m_dialogs->seen().size(), 1);
    QCOMPARE(m_dialogs->seen().first().title, QStringLiteral("Connect to server"));
    if (!accept) {
        QVERIFY(r.idle());
        QVERIFY(r.log.isEmpty());
        QVERIFY(r.panel.isHidden());
        return;
    }
    QTRY_VERIFY(r.state.isConnected());
    QTRY_VERIFY(r.idle());
    QCOMPARE(r.state.SessionPassword, QStringLiteral("secret"));
    QVERIFY(r.logHas(QStringLiteral("PASS ") + QLatin1String(DisplayLineProcessor::kPasswordMask)));
    QVERIFY(!r.logHas("secret"));
}

void TestConnection::emptyHost()
{
    Rig r(m_server->port());
    m_dialogs->expectInform("Please enter a host name first!");
    r.ctl->connectToServer();
    QVERIFY(r.idle());
    QVERIFY(r.log.isEmpty());
}

void TestConnection::wrongPassword_data()
{
    QTest::addColumn<bool>("retype");
    QTest::newRow("a new password is typed") << true;
    QTest::newRow("the question is cancelled") << false;
}

void TestConnection::wrongPassword()
{
    QFETCH(bool, retype);
    ScriptServer server([](int, const QByteArray& line, QByteArray& cwd) -> QByteArray {
        if (line == "PASS wrong")
            return "530 Login incorrect for alice.\r\n";
        return plainSession(line, cwd);
    });
    Rig r(server.serverPort());
    r.host.setEditText("127.0.0.1");
    r.user.setText("alice");
    r.state.SessionPassword = "wrong";
    // The question comes back at once, with the server's reason.
    m_dialogs->expectPrompt("530 Login incorrect for alice.", "right", retype);
    r.ctl->connectToServer();
    QTRY_VERIFY2(m_dialogs->allAnswered(), qPrintable(r.everything.join('\n')));
    QCOMPARE(m_dialogs->seen().first().title, QStringLiteral("Connect to server"));
    const auto passwordsSent = [&] {
        QList<QByteArray> sent;
        for (const QByteArray& line : std::as_const(server.lines))
            if (line.startsWith("PASS "))
                sent << line;
        return sent;
    };
    if (retype) {
        QTRY_VERIFY(r.state.isConnected() && r.idle());
        QCOMPARE(passwordsSent(), (QList<QByteArray>{"PASS wrong", "PASS right"}));
        QCOMPARE(r.state.SessionPassword, QStringLiteral("right"));
        return;
    }
    QVERIFY(!r.state.isConnected());
    QVERIFY(r.idle());
    QVERIFY(r.panel.isHidden());
    QVERIFY(r.logHas("Please try again."));
    QCOMPARE(r.colourOf("530"), LogRenderer::red());
    QCOMPARE(r.colourOf("Please try again."), LogRenderer::grey());
    QCOMPARE(r.state.ConnectionProblem, QStringLiteral("Login refused"));
    // The refused password is never sent again: the next Connect asks.
    m_dialogs->expectPrompt("Password for ", "right");
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    QCOMPARE(passwordsSent(), (QList<QByteArray>{"PASS wrong", "PASS right"}));
}

void TestConnection::connectWhileConnected()
{
    Rig r(m_server->port());
    r.host.setEditText(m_server->host());
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    QStringList sent;
    connect(&r.ftp, &FtpClient::command, this, [&](const QByteArray& c) { sent << QString::fromUtf8(c); });
    r.everything.clear();
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    QVERIFY(sent.contains("QUIT"));
    const int waiting = int(r.everything.indexOf("Waiting..."));
    const int done = int(r.everything.indexOf("Done !"));
    const int connecting = int(r.everything.indexOf(QRegularExpression("Connecting to: .*")));
    QVERIFY2(waiting >= 0 && waiting < done && done < connecting,
             qPrintable(QStringLiteral("%1 %2 %3\n").arg(waiting).arg(done).arg(connecting) +
                        r.everything.join('\n')));
    QVERIFY(r.everything.count("Waiting...") <= 8);
    QVERIFY(!r.logHas("Done !")); // the new connection cleared the log
}

void TestConnection::quitNeverAnswered()
{
    ScriptServer server([](int, const QByteArray& line, QByteArray& cwd) -> QByteArray {
        return line == "QUIT" ? QByteArray() : plainSession(line, cwd);
    });
    Rig r(server.serverPort());
    r.ftp.Timeout = 1;
    r.host.setEditText("127.0.0.1");
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    r.everything.clear();
    r.ctl->connectToServer();
    QTRY_COMPARE(server.connections, 2);
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    const int done = int(r.everything.indexOf("Done !"));
    QVERIFY2(done > 0, qPrintable(r.everything.join('\n')));
    // Whether our wait or the engine's own time-out ends it, the old session
    // is closed before the new one starts.
    QVERIFY2(r.everything.mid(0, done).contains("Disconnected !"), qPrintable(r.everything.join('\n')));
    // About four a second for one second, not one per event-loop pass.
    const qsizetype waiting = r.everything.count("Waiting...");
    QVERIFY2(waiting >= 2 && waiting <= 8, qPrintable(QString::number(waiting)));
}

void TestConnection::proxyLogin()
{
    QByteArray userLine;
    ScriptServer proxy([&](int, const QByteArray& line, QByteArray&) -> QByteArray {
        userLine = line;
        return "530 Not today.\r\n";
    });
    Rig r(m_server->port());
    r.settings.UseProxy = true;
    r.settings.Proxy = "127.0.0.1";
    r.settings.ProxyPort = proxy.serverPort();
    TempSettings::agreePlainLogin(QStringLiteral("127.0.0.1:%1").arg(proxy.serverPort()));
    r.host.setEditText("ftp.real.example");
    r.user.setText("alice");
    r.state.SessionPassword = "secret";
    m_dialogs->expectPrompt("Not today.", QString(), false);
    r.ctl->connectToServer();
    QTRY_VERIFY(r.logHas("Please try again."));
    QTRY_VERIFY(m_dialogs->allAnswered());
    QCOMPARE(userLine, QByteArray("USER alice@ftp.real.example"));
    QVERIFY(r.everything.contains("Connecting to: 127.0.0.1"));
}

void TestConnection::disconnect()
{
    Rig r(m_server->port());
    r.host.setEditText(m_server->host());
    r.user.setText("alice");
    r.state.SessionPassword = "secret";
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());

    r.allowClose = false; // the user cancels a save question
    r.ctl->disconnectFromServer();
    QTest::qWait(100);
    QVERIFY(r.state.isConnected());
    QCOMPARE(r.remoteListClears, 0);

    r.allowClose = true;
    r.ctl->disconnectFromServer();
    QTRY_VERIFY(!r.state.isConnected());
    QVERIFY(r.logHas("Disconnected !"));
    QVERIFY(!r.disconnect.isEnabled());
    QCOMPARE(r.remoteListClears, 1);
    // Not the current site's user, so both are forgotten.
    QVERIFY(r.user.text().isEmpty());
    QVERIFY(r.state.SessionPassword.isEmpty());

    // Disconnect during a transfer drops the session first; it must still
    // end up disconnected although QUIT can no longer be sent.
    r.user.setText("alice");
    r.state.SessionPassword = "secret";
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    r.state.setActivityState(ActivityState::SingleTransfer);
    r.ctl->disconnectFromServer();
    QTRY_VERIFY(!r.state.isConnected());
    QVERIFY(r.logHas("Disconnected !"));
}

void TestConnection::abortDuringConnect()
{
    ScriptServer silent([](int, const QByteArray&, QByteArray&) { return QByteArray(); }, QByteArray());
    Rig r(silent.serverPort());
    r.host.setEditText("127.0.0.1");
    r.ctl->connectToServer();
    QTRY_COMPARE(silent.connections, 1);
    QCOMPARE(r.state.activityState(), ActivityState::Connecting);
    r.ctl->abortOperation();
    QVERIFY(!r.state.isConnected());
    QTRY_VERIFY(r.idle());
    QVERIFY(r.panel.isHidden());
    QCOMPARE(r.colourOf("426"), LogRenderer::red());
    // Abort with nothing running does not leave the state stuck.
    r.ctl->abortOperation();
    QTRY_COMPARE(r.state.activityState(), ActivityState::Idle);
}

void TestConnection::abortDuringTransfer_data()
{
    QTest::addColumn<ActivityState>("activity");
    QTest::addColumn<bool>("staysConnected");
    // A transfer is cancelled at its next progress event; anything else
    // drops the connection at once.
    QTest::newRow("queue run") << ActivityState::QueueRunning << true;
    QTest::newRow("document transfer") << ActivityState::SingleTransfer << true;
    QTest::newRow("no transfer running") << ActivityState::Idle << false;
}

void TestConnection::abortDuringTransfer()
{
    QFETCH(ActivityState, activity);
    QFETCH(bool, staysConnected);
    Rig r(m_server->port());
    r.host.setEditText(m_server->host());
    r.user.setText("alice");
    r.state.SessionPassword = "secret";
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());

    QTemporaryDir local;
    r.ftp.HostFileName = "big.bin";
    r.ftp.LocalFileName = local.filePath("big.bin");
    QVERIFY(r.ftp.typeBinary());
    r.state.setActivityState(activity);
    int progressEvents = 0;
    connect(&r.ftp, &FtpClient::progress, this, [&](qint64, bool*) {
        if (++progressEvents == 1)
            r.ctl->abortOperation(); // the user presses Abort while the data flow
    });
    QVERIFY(!r.ftp.get());
    QVERIFY(progressEvents < 8 * 1024 / 64); // ended early, not after the whole file
    QVERIFY(!QFile::exists(local.filePath("big.bin")));
    QTRY_COMPARE(r.state.activityState(), ActivityState::Idle);
    QVERIFY(!r.state.AbortRequested);
    QCOMPARE(r.state.isConnected(), staysConnected);
    QCOMPARE(r.ftp.connected(), staysConnected);
    if (staysConnected)
        QVERIFY(r.ftp.pwd()); // the session goes on
}

void TestConnection::keepAlive()
{
    Rig r(m_server->port());
    r.settings.FTPIdle = 1;
    r.settings.KeepAliveIntervalMs = 100;
    r.ctl->applySettings();
    QStringList sent;
    connect(&r.ftp, &FtpClient::command, this, [&](const QByteArray& c) { sent << QString::fromUtf8(c); });
    r.host.setEditText(m_server->host());
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    QTest::qWait(500);
    QVERIFY(!sent.contains("noop")); // not idle long enough yet
    QTRY_VERIFY_WITH_TIMEOUT(sent.contains("noop"), 5000);
    const qsizetype first = sent.count("noop");
    // While busy, nothing is sent.
    r.state.setBusy(true);
    QTest::qWait(2500);
    QCOMPARE(sent.count("noop"), first);
    r.state.setBusy(false);
}

void TestConnection::reconnectAfter421_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("idle: logs in again and returns") << false;
    // No reconnect while busy; the folder of the lost session must not
    // steer a later login.
    QTest::newRow("busy: stays out, folder dropped") << true;
}

void TestConnection::reconnectAfter421()
{
    QFETCH(bool, busy);
    ScriptServer server([](int connection, const QByteArray& line, QByteArray& cwd) -> QByteArray {
        if (connection == 0 && line.startsWith("CWD /elsewhere"))
            return "421 Timeout, closing control connection.\r\n!";
        return plainSession(line, cwd);
    });
    Rig r(server.serverPort());
    r.host.setEditText("127.0.0.1");
    r.user.setText("bob");
    r.state.SessionPassword = "pw";
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    r.folders.clear();
    r.state.CurrentRemoteDir = "/docs";
    r.state.setBusy(busy);
    r.ftp.HostDirName = "/elsewhere";
    QVERIFY(!r.ftp.cwd());
    if (busy) {
        QTRY_VERIFY(!r.state.isConnected());
        QTest::qWait(200);
        QCOMPARE(server.connections, 1);
        QVERIFY(r.state.PendingRemoteDir.isEmpty());
        r.state.setBusy(false);
        return;
    }
    QTRY_COMPARE(server.connections, 2);
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    QCOMPARE(r.folders, QList<QByteArray>{"/docs"}); // back where it was
    QVERIFY(r.state.PendingRemoteDir.isEmpty());
    QVERIFY(server.lines.contains("PASS pw"));
}

void TestConnection::reconnectGivesUp()
{
    ScriptServer server([](int, const QByteArray&, QByteArray&) -> QByteArray {
        return "421 Too many users, closing control connection.\r\n!";
    });
    Rig r(server.serverPort());
    r.host.setEditText("127.0.0.1");
    // The user's Connect cannot go on: told once, at the end.
    m_dialogs->expectInform("Could not connect to 127.0.0.1");
    r.ctl->connectToServer();
    QTRY_VERIFY2(r.logHas("Gave up reconnecting after 3 attempts."), qPrintable(r.everything.join('\n')));
    QVERIFY(m_dialogs->allAnswered());
    QTest::qWait(500);
    QCOMPARE(server.connections, 1 + ConnectionController::kMaxReconnects);
    QVERIFY(!r.state.isConnected());
    QVERIFY(r.idle());
}

void TestConnection::hostBoxSiteLookup()
{
    Rig r(m_server->port());
    r.addSite("test site", m_server->host());
    r.settings.HostHistory = QStringList{m_server->host(), "other.example"};
    r.ctl->applySettings();

    // Typing a host does not look it up.
    r.host.show();
    r.host.setEditText(QString());
    QTest::keyClicks(r.host.lineEdit(), m_server->host());
    QCOMPARE(r.host.currentText(), m_server->host());
    QVERIFY(r.idle());
    QVERIFY(!r.state.isConnected());

    // Picking it from the list does, and connects with the site's login.
    r.host.showPopup();
    QAbstractItemView* list = r.host.view();
    QTRY_VERIFY(list->isVisible());
    list->setCurrentIndex(list->model()->index(r.host.findText(m_server->host()), 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(r.user.text(), QStringLiteral("alice"));
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    QVERIFY(r.logHas(QStringLiteral("PASS ") + QLatin1String(DisplayLineProcessor::kPasswordMask)));
    QVERIFY(m_dialogs->seen().isEmpty()); // no password question
}

void TestConnection::hostBoxKeys_data()
{
    // Keys pressed in the host box before the last step; then either an item
    // is picked in the drop-down list with the keyboard, or Enter is pressed.
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("user"); // dxUser once it is idle again
    QTest::newRow("pick after select-all") << QKeySequence(Qt::CTRL | Qt::Key_A) << true << "alice";
    QTest::newRow("pick after backspace on nothing") << QKeySequence(Qt::Key_Backspace) << true << "alice";
    QTest::newRow("pick after a caret move") << QKeySequence(Qt::Key_Left) << true << "alice";
    QTest::newRow("arrow through the items is no pick")
        << QKeySequence(Qt::Key_Down, Qt::Key_Up) << false << "anonymous";
    QTest::newRow("Enter keeps the typed user") << QKeySequence() << false << "anonymous";
}

void TestConnection::hostBoxKeys()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, pick);
    QFETCH(QString, user);
    Rig r(m_server->port());
    r.addSite("test site", m_server->host());
    r.settings.HostHistory = QStringList{m_server->host(), "zz.example"};
    r.ctl->applySettings();
    r.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r.host));
    r.host.setFocus();
    QLineEdit* edit = r.host.lineEdit();

    if (pick) {
        r.host.setEditText(QString());
    } else {
        // The host typed by hand, the user as the user set it.
        r.host.setEditText(QString());
        QTest::keyClicks(edit, m_server->host());
        r.user.setText("anonymous");
    }
    QTest::keySequence(edit, keys);
    QVERIFY(!r.state.busy() && !r.state.isConnected()); // no key so far connects
    if (pick) {
        r.host.showPopup();
        QAbstractItemView* list = r.host.view();
        QTRY_VERIFY(list->isVisible());
        list->setCurrentIndex(list->model()->index(r.host.findText(m_server->host()), 0));
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        QCOMPARE(r.host.currentText(), m_server->host()); // Down and Up come back to it
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QTRY_VERIFY2(r.state.isConnected() && r.idle(), qPrintable(r.everything.join('\n')));
    QCOMPARE(r.host.currentText(), m_server->host());
    QCOMPARE(r.user.text(), user);
}

void TestConnection::siteManagerCommand()
{
    Rig r(m_server->port());
    r.addSite("docs site", m_server->host(), "/$docs", "/tmp/mirror");

    QTimer::singleShot(0, &r.sites, [&] {
        auto* list = r.sites.findChild<QListWidget*>("SiteListBox");
        list->setCurrentRow(0);
        QTest::mouseClick(r.sites.findChild<QPushButton*>("ConnectBtn"), Qt::LeftButton);
    });
    // As the window wires the command: the dialog, then the current site.
    if (r.sites.exec() == QDialog::Accepted)
        r.ctl->connectToCurrentSite();
    QCOMPARE(r.host.currentText(), m_server->host());
    QCOMPARE(r.user.text(), QStringLiteral("alice"));
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    QCOMPARE(r.folders, QList<QByteArray>{"/docs"}); // "$" removed
    QCOMPARE(r.state.CurrentRemoteDir, QByteArray("/docs"));
    QCOMPARE(r.localFolders, QStringList{"/tmp/mirror/"});
}

void TestConnection::urlConnect_data()
{
    QTest::addColumn<QString>("url");       // %1 is the port
    QTest::addColumn<QString>("prompt");    // answer of the password question, "" when none is expected
    QTest::addColumn<QByteArray>("folder"); // CurrentRemoteDir after the login
    QTest::addColumn<QByteArray>("file");   // urlFileRequested name, "" for none
    QTest::newRow("folder with slash") << "ftp://alice:secret@127.0.0.1:%1/docs/"
                                       << "" << QByteArray("/docs") << QByteArray();
    QTest::newRow("folder without slash") << "ftp://alice:secret@127.0.0.1:%1/sub"
                                          << "" << QByteArray("/sub") << QByteArray();
    QTest::newRow("file") << "ftp://alice:secret@127.0.0.1:%1/docs/a.html"
                          << "" << QByteArray("/docs") << QByteArray("a.html");
    QTest::newRow("no password asks") << "ftp://alice@127.0.0.1:%1/"
                                      << "secret" << QByteArray("/") << QByteArray();
    QTest::newRow("no user is anonymous") << "ftp://127.0.0.1:%1/docs/a.html"
                                          << "" << QByteArray("/docs") << QByteArray("a.html");
    // The same addresses typed into the host box.
    QTest::newRow("typed: folder") << "typed ftp://alice:secret@127.0.0.1:%1/docs/"
                                   << "" << QByteArray("/docs") << QByteArray();
    QTest::newRow("typed: no password asks") << "typed ftp://alice@127.0.0.1:%1/sub"
                                             << "secret" << QByteArray("/sub") << QByteArray();
}

void TestConnection::urlConnect()
{
    QFETCH(QString, url);
    QFETCH(QString, prompt);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, file);
    Rig r(1); // the address's port wins over the setting
    if (!prompt.isEmpty())
        m_dialogs->expectPrompt("Password for ", prompt);
    QSignalSpy files(r.ctl.get(), &ConnectionController::urlFileRequested);
    if (url.startsWith("typed ")) {
        r.host.setEditText(url.mid(6).arg(m_server->port()));
        r.ctl->connectToServer();
    } else {
        const auto parsed = FtpUrl::parse(url.arg(m_server->port()));
        QVERIFY(parsed.has_value());
        r.ctl->connectToUrl(*parsed);
    }
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    QCOMPARE(r.state.CurrentRemoteDir, folder);
    if (file.isEmpty()) {
        QTest::qWait(50);
        QCOMPARE(files.size(), 0);
    } else {
        QTRY_COMPARE(files.size(), 1);
        QCOMPARE(files.first().at(0).toByteArray(), folder);
        QCOMPARE(files.first().at(1).toByteArray(), file);
    }
    // The address's port stays in the box, so Connect from the box later
    // reaches the same server, not the port setting's.
    QCOMPARE(r.host.currentText(), QStringLiteral("127.0.0.1:%1").arg(m_server->port()));
    for (int i = 0; i < r.host.count(); ++i)
        QVERIFY(!r.host.itemText(i).contains("secret"));
    QVERIFY2(!r.everything.join('\n').contains("secret"), qPrintable(r.everything.join('\n')));
}

void TestConnection::systemType()
{
    Rig r(m_server->port());
    r.host.setEditText(m_server->host());
    r.ctl->connectToServer();
    QTRY_VERIFY(r.state.isConnected() && r.idle());
    const int before = r.listings;

    r.sysWindows.trigger();
    QVERIFY(r.state.ServerIsWindows);
    QVERIFY(r.sysWindows.isChecked());
    r.sysUnix.trigger();
    QVERIFY(!r.state.ServerIsWindows);
    QVERIFY(r.sysUnix.isChecked() && !r.sysWindows.isChecked());
    r.sysUnix.trigger(); // a second click leaves none checked
    QVERIFY(!r.sysUnix.isChecked() && !r.sysWindows.isChecked() && !r.sysAuto.isChecked());

    r.state.ServerIsWindows = true;
    r.sysAuto.trigger(); // pyftpdlib answers "215 UNIX Type: L8"
    QVERIFY(!r.state.ServerIsWindows);
    QVERIFY(r.logHas("215"));
    QCOMPARE(r.listings, before + 4);
}

void TestConnection::progressPanels()
{
    QCOMPARE(ProgressDisplay::percentText(512, 1024), QStringLiteral("50"));
    QCOMPARE(ProgressDisplay::percentText(3'000'000'000LL, 4'000'000'000LL), QStringLiteral("75"));
    QCOMPARE(ProgressDisplay::percentText(10, 0), QString());
    QCOMPARE(ProgressDisplay::kilobytesText(5 * 1024 + 1, 0), QStringLiteral("5/0 KB "));
    QCOMPARE(ProgressDisplay::kilobytesText(2048, -1), QStringLiteral("2/0 KB "));
    QCOMPARE(ProgressDisplay::rateText(30 * 1024, 2500), QStringLiteral("12.0 KB/s "));

    MainWindowState state;
    FtpClient ftp;
    FtpRemoteSession session(ftp);
    ProgressDisplay p(state, session);
    p.startProgressDisplay();
    QVERIFY(state.busy() && state.ProgressActive);
    QCOMPARE(state.panelText(MainWindowState::PercentPanel), QStringLiteral("0"));
    state.ExpectedTransferSize = 0;
    state.ProgressSampleTick = MainWindowState::tickNow() - 600;
    bool abort = false;
    p.ftpProgress(4096, &abort);
    QCOMPARE(state.panelText(MainWindowState::PercentPanel),
             QStringLiteral("0")); // unknown size: left as it is
    QCOMPARE(state.panelText(MainWindowState::SizePanel), QStringLiteral("4/0 KB "));
    QVERIFY(state.panelText(MainWindowState::RatePanel).isEmpty()); // no rate before two seconds
    state.ExpectedTransferSize = 8192;
    state.ProgressSampleTick = MainWindowState::tickNow() - 2100;
    p.ftpProgress(4096, &abort);
    QCOMPARE(state.panelText(MainWindowState::PercentPanel), QStringLiteral("50"));
    QVERIFY(state.panelText(MainWindowState::RatePanel).endsWith(" KB/s "));
    QVERIFY(!abort);
    state.AbortRequested = true;
    p.ftpProgress(5000, &abort);
    QVERIFY(abort);
    QVERIFY(!state.AbortRequested);
    p.endProgressDisplay();
    QVERIFY(!state.busy() && !state.ProgressActive);
    QVERIFY(state.panelText(MainWindowState::SizePanel).isEmpty());
}

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
