// One program per user: a later start hands its arguments to the running
// instance (two managers, the later one on a thread of its own so the
// first keeps its event loop), the running window opens them and comes to
// the front, also when they arrive while it is busy, and two real processes
// hand over through the user's runtime folder, also where its path is too
// long for a socket address.

#include "app/InstanceManager.h"
#include "app/ui/MainWindow.h"
#include "common/MainWindowState.h"
#include "config/SettingsStore.h"
#include "config/SiteProfile.h"
#include "config/SiteStore.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QDirIterator>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

class TestInstanceManager : public QObject
{
    Q_OBJECT

private slots:
    void absoluteArguments_data();
    void absoluteArguments();
    void laterStart_data();
    void laterStart();
    void windowOpensHandedOverArguments();
    void socketNameFits_data();
    void socketNameFits();
    void twoProcesses_data();
    void twoProcesses();

private:
    QString m_received;
};

void TestInstanceManager::absoluteArguments_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << "a.html"
                              << "/work/site/a.html";
    QTest::newRow("relative upwards") << "../b/c.php"
                                      << "/work/b/c.php";
    QTest::newRow("absolute") << "/etc/x.txt"
                              << "/etc/x.txt";
    QTest::newRow("file address") << "file:///tmp/with%20blank.txt"
                                  << "/tmp/with blank.txt";
    QTest::newRow("ftp address kept") << "ftp://u:p@host:2121/www/"
                                      << "ftp://u:p@host:2121/www/";
    QTest::newRow("sftp address kept") << "sftp://u:p@127.0.0.1:2222/home/u/page.html"
                                       << "sftp://u:p@127.0.0.1:2222/home/u/page.html";
    QTest::newRow("http address kept") << "http://example.com/a.html"
                                       << "http://example.com/a.html";
}

void TestInstanceManager::absoluteArguments()
{
    QFETCH(QString, arg);
    QFETCH(QString, expected);
    QCOMPARE(InstanceManager::absoluteArguments({arg}, QStringLiteral("/work/site")), QStringList{expected});
}

void TestInstanceManager::laterStart_data()
{
    QTest::addColumn<QString>("first"); // "manager", "silent" (accepts, never answers), "none"
    // The enum travels as an int, which QTest can store and print without a metatype declaration.
    QTest::addColumn<int>("expected");
    QTest::newRow("first instance answers") << "manager" << int(InstanceManager::Start::HandedOver);
    QTest::newRow("first instance silent") << "silent" << int(InstanceManager::Start::Alone);
    QTest::newRow("no first instance") << "none" << int(InstanceManager::Start::First);
}

void TestInstanceManager::laterStart()
{
    QFETCH(QString, first);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("instance"));
    const QStringList args{"/a/one.html", "/a/two.txt", "ftp://h/x/"};

    // Built in every row but started in the "manager" row alone; in the others it does not listen,
    // and its signal must stay quiet.
    InstanceManager manager(name);
    // Listens under the same name without any code that reads or replies, so a later start can
    // connect but gets no answer.
    QLocalServer silent;
    QList<QStringList> received;
    connect(&manager, &InstanceManager::argumentsReceived, this,
            [&](const QStringList& a) { received.append(a); });
    if (first == QLatin1String("manager"))
        QCOMPARE(manager.start({}), InstanceManager::Start::First);
    else if (first == QLatin1String("silent"))
        QVERIFY(silent.listen(name));

    // The later start blocks while it waits, as a starting program does.
    std::atomic<int> result{-1};
    // The second manager is created inside the thread because a QObject belongs to the thread that
    // makes it, and its socket work has to happen there.
    std::thread later([&] {
        InstanceManager second(name);
        result = int(second.start(args, 1500));
    });
    // Polling keeps this thread's event loop running, which the first manager needs to take the
    // connection and answer. Joining straight away would block that loop, and the handover could
    // not complete.
    QTRY_VERIFY_WITH_TIMEOUT(result != -1, 10000);
    later.join();
    QCOMPARE(result.load(), expected);
    // A single entry equal to args shows that the arguments arrived in one signal, in order and
    // once.
    if (expected == int(InstanceManager::Start::HandedOver))
        QCOMPARE(received, QList<QStringList>{args});
    else
        QVERIFY(received.isEmpty());
}

void TestInstanceManager::windowOpensHandedOverArguments()
{
    TempSettings settings;
    ScriptedDialogs dialogs;
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("docs/remote.html", "<p>r</p>\n");
    QTemporaryDir local;
    for (const char* name : {"one.html", "two.txt"}) {
        QFile f(local.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("text\n"), qint64(5));
        f.close();
    }
    MainWindow w;
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    w.showMinimized();

    // busy (as a transfer makes it): the files wait until the window is idle.
    w.state().setBusy(true);
    const QString address = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/docs/remote.html")
                                .arg(FtpServerFixture::kUser, FtpServerFixture::kPassword)
                                .arg(server.port());
    w.openArguments({local.filePath("one.html"), local.filePath("two.txt"), address});
    QVERIFY(!w.isMinimized());
    QTest::qWait(50);
    const auto names = [&w] {
        QStringList n;
        for (DocumentTab* tab : w.documents().documents())
            n << tab->FileName;
        return n;
    };
    QVERIFY(!names().contains("one.html"));
    // The busy flag goes before the queue run has ended: still waiting.
    w.state().setActivityState(ActivityState::QueueRunning);
    w.state().setBusy(false);
    QTest::qWait(50);
    QVERIFY(!names().contains("one.html"));
    w.state().setActivityState(ActivityState::Idle);
    QTRY_VERIFY2(names().contains("two.txt") && names().contains("one.html"), qPrintable(names().join(',')));
    QTRY_VERIFY_WITH_TIMEOUT(names().contains("remote.html"), 10000);
    QTRY_VERIFY(w.state().isConnected());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    w.close();
}

void TestInstanceManager::socketNameFits_data()
{
    QTest::addColumn<int>("depth"); // characters of folder names below a temporary folder
    // > 0: the runtime folder is made so long that a socket in it would have
    // a path of exactly this many bytes.
    QTest::addColumn<int>("socketInFolder");
    QTest::newRow("short runtime folder") << 0 << 0;
    QTest::newRow("deep runtime folder") << 150 << 0;
    // A sockaddr_un holds 108 bytes, yet Qt refuses a path of 107.
    QTest::newRow("socket path of 107 bytes") << 0 << 107;
    QTest::newRow("socket path of 106 bytes") << 0 << 106;
}

void TestInstanceManager::socketNameFits()
{
    // Wherever the runtime folder lies, the socket's path fits a Unix
    // socket address and its folder is the user's alone.
    QFETCH(int, depth);
    QFETCH(int, socketInFolder);
    QTemporaryDir dir;
    QString runtime = dir.path();
    for (int made = 0; made < depth; made += 30)
        runtime += QStringLiteral("/") + QString(29, u'r');
    if (socketInFolder > 0) {
        const QString probe = InstanceManager::serverNameFor(runtime);
        const qsizetype suffix = probe.size() - runtime.size(); // "/quillmark-<digest>"
        const qsizetype pad = socketInFolder - runtime.size() - suffix - 1;
        QVERIFY2(pad > 0, "the temporary folder is too deep for this row");
        runtime += QStringLiteral("/") + QString(pad, u'r');
        QCOMPARE(runtime.size() + InstanceManager::serverNameFor(QStringLiteral("/x")).size() - 2,
                 qsizetype(socketInFolder));
    }
    QVERIFY(QDir().mkpath(runtime));
    const QString name = InstanceManager::serverNameFor(runtime);
    QVERIFY2(QFile::encodeName(name).size() <= InstanceManager::kMaxSocketPath, qPrintable(name));
    if (socketInFolder == 0)
        QCOMPARE(name.startsWith(runtime), depth == 0);
    else
        QCOMPARE(name.startsWith(runtime), socketInFolder <= InstanceManager::kMaxSocketPath);
    QVERIFY(name != InstanceManager::serverNameFor(runtime + QStringLiteral("/other")));

    InstanceManager manager(name);
    QCOMPARE(manager.start({}), InstanceManager::Start::First);
    QVERIFY2(manager.isListening(), qPrintable(manager.errorString()));
    QVERIFY(manager.errorString().isEmpty());
    const QFileInfo folder(QFileInfo(name).path());
    QCOMPARE(folder.ownerId(), uint(::getuid()));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(int(folder.permissions() & others), 0);
}

void TestInstanceManager::twoProcesses_data()
{
    QTest::addColumn<int>("depth"); // characters of folder names below the temporary home
    QTest::newRow("short home") << 0;
    // A clone in a deep folder: its runtime folder's path alone is too long
    // for a socket address.
    QTest::newRow("deep home") << 120;
}

void TestInstanceManager::twoProcesses()
{
    QFETCH(int, depth);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/quillmark");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("docs/handed.html", "<p>h</p>\n");

    QTemporaryDir base;
    QString homePath = base.path();
    for (int made = 0; made < depth; made += 30)
        homePath += QStringLiteral("/") + QString(29, u'h');
    QVERIFY(QDir().mkpath(homePath));
    const QDir home(homePath);
    const QString runtime = home.filePath("runtime");
    const QString temp = home.filePath("tmp");
    const QString work = home.filePath("work");
    for (const QString& d : {runtime, temp, work})
        QVERIFY(QDir().mkpath(d));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile f(work + "/local.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write("x\n"), qint64(2));
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TMPDIR", temp);

    // A saved site for a later start's --site.
    QTcpServer siteServer;
    QVERIFY(siteServer.listen(QHostAddress::LocalHost));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
    SiteProfile site;
    site.Name = QStringLiteral("handed site");
    site.Host = QStringLiteral("127.0.0.1");
    site.Port = siteServer.serverPort();
    site.User = QStringLiteral("anonymous");
    QVERIFY(SiteStore::saveSite(site));
    // The handed-over address logs in to a server without TLS, as agreed before.
    QVERIFY(SettingsStore::addPlainLoginServer(QStringLiteral("127.0.0.1:%1").arg(server.port())));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    // Listening once its socket is there.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(InstanceManager::serverNameFor(runtime)), 10000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(work);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString address = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/docs/handed.html")
                                .arg(FtpServerFixture::kUser, FtpServerFixture::kPassword)
                                .arg(server.port());
    second.start(program, {"local.txt", address});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The first instance fetched the handed-over document into its own
    // working folder below TMPDIR.
    const auto fetched = [&temp] {
        QDirIterator it(temp, {"handed.html"}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    };
    QTRY_VERIFY_WITH_TIMEOUT(fetched(), 10000);
    QCOMPARE(first.state(), QProcess::Running);

    // A later start with --site: the running window connects to that saved
    // site (a port that accepts and never greets; the connect is seen).
    QProcess third;
    third.setProcessEnvironment(env);
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.start(program, {"--site", site.Name});
    QVERIFY(third.waitForFinished(10000));
    QCOMPARE(third.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(siteServer.hasPendingConnections(), 10000);
    first.kill();
    first.waitForFinished(5000);
}

QTEST_MAIN(TestInstanceManager)
#include "tst_instancemanager.moc"
