// The update check against HTTP and HTTPS servers of the test's own on
// 127.0.0.1: what the user is told for each answer of the server, and that
// Yes opens the home page, in the real window with the installation's address.

#include "app/ui/MainWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"
#include "update/UpdateCheck.h"
#include "update/UpdateCommand.h"

#include <QAction>
#include <QDesktopServices>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Serves GET requests from a table of path -> raw response, then closes.
class HttpServer : public QObject
{
public:
    // tls: serve HTTPS with this certificate and key.
    explicit HttpServer(const QSslConfiguration* tls = nullptr)
    {
        // QSslServer derives from QTcpServer, so after this branch both kinds are driven through
        // m_server and differ only in the scheme that url() writes.
        if (tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        // No port is given, so the system picks a free one. Several servers can run side by side,
        // and port() has a value only from here on.
        m_server->listen(QHostAddress::LocalHost);
        // For TLS this signal comes once the handshake is done and the socket is queued.
        // newConnection can fire before that, when nextPendingConnection() would still return
        // null.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                // Bytes may have arrived before readyRead was connected, and no signal would come
                // again for them. With an incomplete request this call returns and readyRead
                // carries on.
                serve(s);
            }
        });
        m_scheme = tls ? "https" : "http";
    }
    quint16 port() const { return m_server->serverPort(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(port()).arg(path);
    }
    // A second call for the same path replaces the first response; answers() relies on this.
    void set(const QByteArray& path, const QByteArray& raw) { m_responses[path] = raw; }
    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // Paths in order of arrival, including those answered with 404.
    QList<QByteArray> requested;

private:
    void serve(QTcpSocket* s)
    {
        // A request may arrive in pieces, so each socket collects its own bytes until the blank
        // line that ends the headers. The reference is valid only until the remove() at the end.
        QByteArray& in = m_inbox[s];
        in += s->readAll();
        if (!in.contains("\r\n\r\n"))
            return;
        // "GET /v.txt HTTP/1.1" split at spaces gives "/v.txt" at index 1; value() yields an empty
        // array instead of failing when there is no such part.
        const QByteArray path = in.split(' ').value(1);
        requested.append(path);
        // The 404 is for paths absent from the table. A path set to an empty response is present,
        // so nothing is written and the connection just closes.
        s->write(m_responses.value(
            path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        // Closes only after the pending bytes are written; the disconnected signal then deletes
        // the socket.
        s->disconnectFromHost();
        m_inbox.remove(s);
    }
    QTcpServer* m_server = nullptr;
    QString m_scheme;
    QHash<QByteArray, QByteArray> m_responses;
    QHash<QTcpSocket*, QByteArray> m_inbox;
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void https_data();
    void https();
    void windowCommandOpensTheHomePage();
    void checkEndsWithItsOwner();

public slots:
    // Called by name through the meta-object system from QDesktopServices, so it must stay a slot
    // that takes one QUrl.
    void openedUrl(const QUrl& url) { m_opened.append(url); }

private:
    // A certificate for 127.0.0.1 made by openssl; false when that failed.
    bool makeCertificate(const QString& name, QSslConfiguration& out);

    // Holds the key and certificate files, and removes them when the test object is destroyed.
    QTemporaryDir m_certs;
    QSslConfiguration m_trusted;   // its certificate is trusted by this test's process
    QSslConfiguration m_untrusted; // not trusted
    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    QList<QUrl> m_opened;
};

bool TestUpdateCheck::makeCertificate(const QString& name, QSslConfiguration& out)
{
    const QString key = m_certs.filePath(name + ".key");
    const QString cert = m_certs.filePath(name + ".pem");
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // waitForFinished() is also false when openssl could not be started or took more than 30
    // seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile k(key), c(cert);
    if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
        return false;
    out = QSslConfiguration::defaultConfiguration();
    out.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
    out.setLocalCertificate(QSslCertificate(c.readAll()));
    // Unreadable PEM data gives null objects, not an error, so both are checked here.
    return !out.localCertificate().isNull() && !out.privateKey().isNull();
}

void TestUpdateCheck::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY2(makeCertificate("trusted", m_trusted) && makeCertificate("untrusted", m_untrusted),
             "openssl could not make the test certificates");
    // The certificate is self-signed, so adding it as a CA makes it its own trust anchor. Changing
    // the default configuration reaches connections made later with the defaults, which is why
    // this happens before any check runs. The second certificate is deliberately left out.
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.addCaCertificate(m_trusted.localCertificate());
    QSslConfiguration::setDefaultConfiguration(client);
}

void TestUpdateCheck::init()
{
    // Runs before every data row, so no settings, scripted answers or opened addresses carry over
    // from one row to the next.
    m_settings = std::make_unique<TempSettings>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_opened.clear();
    // The browser of this test: it records the address it was given.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openedUrl");
}

void TestUpdateCheck::cleanup()
{
    // Done first because a failing QVERIFY below returns at once, and the handler must not outlive
    // the test in that case.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QVERIFY2(m_dialogs->failures().isEmpty(), qPrintable(m_dialogs->failures().join('\n')));
    QVERIFY2(m_dialogs->allAnswered(), "an expected message was not shown");
    m_dialogs.reset();
    m_settings.reset();
}

// Fragments of the messages, enough to tell the three outcomes apart; the whole question reads,
// for example, "Quillmark 9999.0 is available".
static const QString kNewer = QStringLiteral("is available");
static const QString kCurrent = QStringLiteral("most recent version of Quillmark.");
static const QString kUnavailable = QStringLiteral("Update server not available !");

void TestUpdateCheck::answers_data()
{
    QTest::addColumn<QByteArray>("response"); // served at /update/std_version.txt
    // "closed" and "remote" are not paths but markers, for which answers() builds a different
    // address.
    QTest::addColumn<QString>("path");        // asked path ("" = the version document)
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("message");

    const QByteArray v = "/update/std_version.txt";
    QTest::newRow("newer") << HttpServer::ok("2.6") << ""
                           << "2.5" << kNewer;
    QTest::newRow("same") << HttpServer::ok("2.5") << ""
                          << "2.5" << kCurrent;
    QTest::newRow("older") << HttpServer::ok("2.4") << ""
                           << "2.5" << kCurrent;
    // Parts compare as whole numbers: 10 is greater than 9, although "2.10" sorts before "2.9"
    // both as text and as a decimal.
    QTest::newRow("2.10 is newer than 2.9") << HttpServer::ok("2.10") << ""
                                            << "2.9" << kNewer;
    // A missing part counts as zero, so 2.5.0 and 2.5 are equal.
    QTest::newRow("2.5.0 is 2.5") << HttpServer::ok("2.5.0") << ""
                                  << "2.5" << kCurrent;
    QTest::newRow("trailing line break") << HttpServer::ok("2.5\r\n") << ""
                                         << "2.5" << kCurrent;
    QTest::newRow("letter after the number") << HttpServer::ok("2.5b") << ""
                                             << "2.5a" << kNewer;
    QTest::newRow("earlier letter") << HttpServer::ok("2.5a") << ""
                                    << "2.5b" << kCurrent;
    // The status is 200 here, so only the content can show that this is no version document.
    QTest::newRow("not a version") << HttpServer::ok("<html>moved</html>") << ""
                                   << "2.5" << kUnavailable;
    // The path is in no table entry, so the server's default 404 answers it.
    QTest::newRow("404") << QByteArray() << "/missing.txt"
                         << "2.5" << kUnavailable;
    // The Location is relative and leads to the 2.6 that answers() puts at the target, so this row
    // takes two requests.
    QTest::newRow("redirect followed")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /update/std_version.txt\r\nContent-Length: "
                      "0\r\nConnection: close\r\n\r\n")
        << "/old/version.txt"
        << "2.5" << kNewer;
    QTest::newRow("redirect off this machine refused")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://192.0.2.1/v.txt\r\nContent-Length: "
                      "0\r\nConnection: close\r\n\r\n")
        << "/old/version.txt"
        << "2.5" << kUnavailable;
    // The address redirects to itself, so only the redirect limit ends the check.
    QTest::newRow("endless redirects")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /old/version.txt\r\nContent-Length: 0\r\nConnection: "
                      "close\r\n\r\n")
        << "/old/version.txt"
        << "2.5" << kUnavailable;
    // The text begins with a newer version followed by 1 << 20 = 1048576 spaces, yet it must be
    // rejected for its size. Without a Content-Length the client learns the size only while
    // reading.
    QTest::newRow("body of 1 MB") << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n2.6" +
                                         QByteArray(1 << 20, ' ')
                                  << ""
                                  << "2.5" << kUnavailable;
    QTest::newRow("no server") << QByteArray() << "closed"
                               << "2.5" << kUnavailable;
    QTest::newRow("plain HTTP off this machine") << QByteArray() << "remote"
                                                 << "2.5" << kUnavailable;
}

void TestUpdateCheck::answers()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, path);
    QFETCH(QString, current);
    QFETCH(QString, message);

    HttpServer server;
    // The row's response goes to both paths; for the /old rows the version document is then
    // replaced by a valid 2.6, so a followed redirect can be told from a refused one.
    server.set("/update/std_version.txt", response);
    server.set("/old/version.txt", response);
    if (path.startsWith("/old"))
        server.set("/update/std_version.txt", HttpServer::ok("2.6"));
    QUrl document(server.url(path.isEmpty() ? QStringLiteral("/update/std_version.txt") : path));
    if (path == QLatin1String("closed")) {
        // Listening reserves a free port, and leaving the block closes it again, so the address
        // built from it has nobody listening.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        document = QUrl(QStringLiteral("http://127.0.0.1:%1/update/std_version.txt").arg(gone.serverPort()));
    } else if (path == QLatin1String("remote")) {
        document = QUrl(QStringLiteral("http://192.0.2.1/update/std_version.txt"));
    }

    QAction command(nullptr);
    UpdateCommand check(&command);
    check.setAddresses(document, QUrl(QStringLiteral("https://home.example/")));
    check.setCurrentVersion(current);
    // The expected dialog is scripted before the check starts. The answer is No, so no row may
    // open the home page, which m_opened confirms below.
    if (message == kNewer)
        m_dialogs->expectAsk(message, UserDialogs::No);
    else
        m_dialogs->expectInform(message);
    QSignalSpy done(&check, &UpdateCommand::done);
    check.checkForUpdates();
    // The check runs asynchronously: checkForUpdates() has returned, but the command stays
    // disabled until the result is in, so it cannot be started twice.
    QVERIFY(!command.isEnabled());
    QVERIFY(done.wait(20000));
    QVERIFY(command.isEnabled());
    QCOMPARE(m_dialogs->seen().size(), 1);
    QVERIFY(m_opened.isEmpty());
    // The first request plus one for each redirect allowed; more would mean the limit is not kept.
    QVERIFY2(server.requested.size() <= 1 + UpdateCheck::kMaxRedirects,
             QByteArray::number(server.requested.size()));
    if (path == QLatin1String("remote"))
        QVERIFY(server.requested.isEmpty());
}

void TestUpdateCheck::https_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("redirect"); // "" none, "http": to the plain server, "https": to itself
    QTest::addColumn<QString>("message");
    QTest::newRow("trusted certificate") << true << "" << kNewer;
    QTest::newRow("redirect to HTTPS") << true << "https" << kNewer;
    QTest::newRow("redirect from HTTPS to HTTP refused") << true << "http" << kUnavailable;
    QTest::newRow("certificate not trusted") << false << "" << kUnavailable;
}

void TestUpdateCheck::https()
{
    QFETCH(bool, trusted);
    QFETCH(QString, redirect);
    QFETCH(QString, message);
    HttpServer plain;
    plain.set("/v.txt", HttpServer::ok("2.6"));
    HttpServer secure(trusted ? &m_trusted : &m_untrusted);
    secure.set("/v.txt", HttpServer::ok("2.6"));
    if (!redirect.isEmpty()) {
        // Both servers offer the same 2.6 at /v.txt, so the scheme of the target is what decides
        // between the two redirect rows.
        const QString target = (redirect == QLatin1String("http") ? plain : secure).url("/v.txt");
        secure.set("/old.txt", "HTTP/1.1 301 Moved\r\nLocation: " + target.toLatin1() +
                                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    // The command also works without an action to enable and disable.
    UpdateCommand check(nullptr);
    check.setAddresses(QUrl(secure.url(redirect.isEmpty() ? "/v.txt" : "/old.txt")),
                       QUrl("https://home.example/"));
    check.setCurrentVersion("2.5");
    if (message == kNewer)
        m_dialogs->expectAsk(message, UserDialogs::No);
    else
        m_dialogs->expectInform(message);
    QSignalSpy done(&check, &UpdateCommand::done);
    check.checkForUpdates();
    QVERIFY(done.wait(20000));
    // Holds for every row: a redirect down to HTTP must be refused before anything is sent to the
    // plain server, not after its answer is read.
    QVERIFY(plain.requested.isEmpty());
}

void TestUpdateCheck::windowCommandOpensTheHomePage()
{
    HttpServer server;
    // The window brings its own current version, so the served number is far above any likely one.
    // The line break at the end must not show up in the question.
    server.set("/v.txt", HttpServer::ok("9999.0\n"));
    {
        // The block ends before the window is created, because QSettings writes its values out at
        // the latest when destroyed and the window has to find them.
        QSettings system(QSettings::NativeFormat, QSettings::SystemScope, "Quillmark", "Quillmark");
        system.setValue("Web/VersionDocument", server.url("/v.txt"));
        system.setValue("Web/HomePage", "https://home.example/quillmark/");
    }
    MainWindow w;
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    QAction* command = w.action("mCheckforupdates");
    QVERIFY(command->isEnabled());
    m_dialogs->expectAsk(kNewer, UserDialogs::Yes);
    // The server lives in this same thread and answers only when the event loop runs, so the
    // states checked next are those of a check still in progress.
    command->trigger();
    // The window is usable meanwhile; the command waits for the answer.
    QVERIFY(!command->isEnabled());
    QVERIFY(w.action("mOptions")->isEnabled());
    // Runs the event loop, which lets the server answer and the scripted Yes be given; the command
    // coming back marks the end.
    QTRY_VERIFY(command->isEnabled());
    QCOMPARE(server.requested, QList<QByteArray>{"/v.txt"});
    QCOMPARE(m_dialogs->seen().size(), 1);
    QCOMPARE(m_dialogs->seen().first().title, QStringLiteral("Quillmark"));
    // The question names the version found and what Yes does.
    const QString question = m_dialogs->seen().first().text;
    QVERIFY2(question.contains("Quillmark 9999.0 is available"), qPrintable(question));
    QVERIFY2(question.contains("Yes opens the web page https://home.example/quillmark/"),
             qPrintable(question));
    QCOMPARE(m_opened, QList<QUrl>{QUrl("https://home.example/quillmark/")});
    w.close();
}

void TestUpdateCheck::checkEndsWithItsOwner()
{
    // A server that takes the request and never answers.
    QTcpServer silent;
    // The system accepts connections for a listening socket, but nothing here reads from them, so
    // the check stays waiting.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto check = std::make_unique<UpdateCommand>(nullptr);
    check->setAddresses(QUrl(QStringLiteral("http://127.0.0.1:%1/v.txt").arg(silent.serverPort())), QUrl());
    check->checkForUpdates();
    // Makes sure the connection is really open, so the reset below destroys a check in mid-flight
    // and not one that has yet to start.
    QTRY_VERIFY(silent.hasPendingConnections());
    QVERIFY(check->isRunning());
    check.reset(); // the window closed meanwhile: no message, nothing left behind
    QVERIFY(m_dialogs->seen().isEmpty());
    // A busy cursor set for the check would otherwise remain for the whole application, since
    // override cursors are global.
    QVERIFY(!QGuiApplication::overrideCursor());
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
