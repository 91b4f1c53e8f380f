// The window's session in front of the session of one protocol: requests
// reach the backend set last, and only that backend's signals come out.
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/WindowSession.h"
#include "support/FtpServerFixture.h"

#include <QSignalSpy>
#include <QTest>

class TestWindowSession : public QObject
{
    Q_OBJECT
private slots:
    void requestsAndSignalsFollowTheBackend();
};

void TestWindowSession::requestsAndSignalsFollowTheBackend()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    FtpClient engineA, engineB;
    FtpRemoteSession a(engineA), b(engineB);
    WindowSession window;
    window.setBackend(a);
    QSignalSpy lines(&window, &RemoteSession::logLine);
    QSignalSpy ends(&window, &RemoteSession::finished);
    QSignalSpy folders(&window, &RemoteSession::currentFolderReported);

    RemoteLogin login;
    login.host = server.host();
    login.port = server.port();
    login.user = FtpServerFixture::kUser;
    login.password = FtpServerFixture::kPassword;
    QVERIFY(window.connectTo(login).ok());
    QVERIFY(a.isConnected() && window.isConnected());
    QVERIFY(window.printFolder().ok());
    QCOMPARE(folders.size(), 1);
    QCOMPARE(window.currentFolder(), QByteArray("/"));
    QCOMPARE(ends.size(), 2);
    QVERIFY(!lines.isEmpty());

    window.setBackend(b);
    lines.clear();
    ends.clear();
    QVERIFY(!window.isConnected());
    // The former backend's dialogue no longer reaches the window.
    QVERIFY(a.printFolder().ok());
    QVERIFY(lines.isEmpty() && ends.isEmpty());
    QCOMPARE(folders.size(), 1);
    QCOMPARE(window.printFolder().fault, RemoteFault::ConnectionLost);
    QCOMPARE(ends.size(), 1);
    QVERIFY(a.quit().ok());
}

QTEST_GUILESS_MAIN(TestWindowSession)
#include "tst_windowsession.moc"
