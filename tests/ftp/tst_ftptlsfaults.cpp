// The engine's TLS against a scripted server: handshakes that never end on
// the control connection (explicit and implicit) and on a data connection,
// a data connection the server closes before its handshake is done, and
// AUTH TLS refused in its different words. Each stall must end with the
// client's own time-out, the session closed, and a fresh connect working.

#include "ftp/FtpClient.h"
#include "support/ScriptedFtpServer.h"
#include "support/TestCertificate.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

constexpr int kTimeout = 2;

struct Client
{
    Client(const ScriptedFtpServer& server, const TestCertificate& cert, FtpClient::Security security)
        : done(&c, &FtpClient::requestDone)
    {
        c.HostName = QStringLiteral("127.0.0.1");
        c.Port = QString::number(server.port());
        c.UserName = "user";
        c.PassWord = "secret";
        c.Timeout = kTimeout;
        c.Encryption = security;
        c.TrustedCertificate = FtpClient::fingerprint(cert.certificate());
        QObject::connect(&c, &FtpClient::display, &c, [this](const QByteArray& l) { lines << l; });
    }
    int lastError() const { return done.isEmpty() ? -1 : done.last().at(1).toInt(); }
    qsizetype lineIndex(const QByteArray& fragment) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(fragment))
                return i;
        return -1;
    }
    QString log() const { return QString::fromUtf8(lines.join('\n')); }
    FtpClient c;
    QSignalSpy done;
    QList<QByteArray> lines;
};

// A waiting call with a guard far beyond the client's time-out: a request the
// time-out did not end is aborted by the guard and ends "426 Operation
// aborted." instead of "426 Timeout".
bool guarded(FtpClient& c, const std::function<bool()>& call)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &c, [&c] { c.abort(); });
    guard.start(kTimeout * 5000);
    return call();
}

bool sentAny(const ScriptedFtpServer& s, const QByteArray& prefix)
{
    const QList<QByteArray> commands = s.commands();
    return std::any_of(commands.begin(), commands.end(),
                       [&](const QByteArray& c) { return c.startsWith(prefix); });
}

// The rest of a login once AUTH TLS has been answered and the handshake
// is under way.
void expectSecureLogin(ScriptedFtpServer& s)
{
    s.expect("PBSZ 0", "200 PBSZ=0\r\n");
    s.expect("PROT P", "200 Protection set to Private\r\n");
    s.expectLogin();
}

// The first bytes of a TLS handshake record announcing 16 KiB that never come.
const QList<QByteArray> kEndlessRecord{QByteArray("\x16\x03\x03\x40\x00", 5), QByteArray(1, '\x02'),
                                       QByteArray(1, '\x00')};

} // namespace

class TestFtpTlsFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handshakeNeverCompletes_data();
    void handshakeNeverCompletes();
    void authRefused_data();
    void authRefused();
    void dataHandshakeStalls_data();
    void dataHandshakeStalls();
    void dataClosedDuringHandshake_data();
    void dataClosedDuringHandshake();

private:
    TestCertificate m_cert;
    QTemporaryDir m_local;
};

void TestFtpTlsFaults::initTestCase()
{
    QVERIFY2(m_cert.isValid(), qPrintable(m_cert.errorString()));
    QVERIFY(m_local.isValid());
}

void TestFtpTlsFaults::handshakeNeverCompletes_data()
{
    QTest::addColumn<bool>("implicit");
    QTest::addColumn<bool>("trickle");
    QTest::newRow("explicit: 234, then silence") << false << false;
    QTest::newRow("explicit: 234, then a record a byte at a time") << false << true;
    QTest::newRow("implicit: the hello never answered") << true << false;
    QTest::newRow("implicit: a record a byte at a time") << true << true;
}

void TestFtpTlsFaults::handshakeNeverCompletes()
{
    QFETCH(bool, implicit);
    QFETCH(bool, trickle);
    ScriptedFtpServer s;
    QVERIFY(s.setTlsIdentity(m_cert.certificatePath(), m_cert.keyPath()));
    const auto stall = [&s, trickle] {
        s.ignoreInput();
        if (trickle)
            s.trickleControl(kEndlessRecord, 300, true);
    };
    if (implicit) {
        s.setGreeting(QByteArray());
        s.whenConnected(stall);
    } else {
        s.expect("AUTH TLS", "234 Proceed\r\n", stall);
    }
    Client t(s, m_cert, implicit ? FtpClient::Security::Implicit : FtpClient::Security::ExplicitRequired);
    QVERIFY(!guarded(t.c, [&t] { return t.c.connectToServer(); }));
    QCOMPARE(t.c.errorMessage(), QStringLiteral("426 Timeout"));
    QCOMPARE(t.lastError(), 426);
    QCOMPARE(t.done.count(), 1);
    QVERIFY(!t.c.running());
    QVERIFY(!t.c.connected());
    QVERIFY(!t.c.encrypted());
    QVERIFY(!sentAny(s, "USER"));
    QCOMPARE(s.failures(), QStringList());

    // The session is gone on the server's side too, and the next connect
    // starts afresh and completes.
    QTRY_VERIFY(!s.clientConnected());
    QCOMPARE(s.connectionCount(), 1);
    s.stopSending();
    if (implicit) {
        s.whenConnected({});
        s.setImplicitTls(true);
        s.setGreeting("220 Secure server ready\r\n");
    } else {
        s.expect("AUTH TLS", "234 Proceed\r\n", [&s] { s.startTls(); });
    }
    expectSecureLogin(s);
    QVERIFY2(guarded(t.c, [&t] { return t.c.connectToServer(); }),
             qPrintable(t.c.errorMessage() + u'\n' + t.log()));
    QCOMPARE(s.connectionCount(), 2);
    QVERIFY(t.c.encrypted());
    QVERIFY(t.c.dataProtected());
    QVERIFY(s.controlEncrypted());
    QCOMPARE(s.failures(), QStringList());
}

void TestFtpTlsFaults::authRefused_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("required");
    const QList<QByteArray> replies{"500 AUTH not understood", "502 Command not implemented",
                                    "534 Request denied for policy reasons", "431 TLS unavailable for now"};
    for (const QByteArray& reply : replies) {
        QTest::addRow("%s, required", reply.left(3).constData()) << reply << true;
        QTest::addRow("%s, if available", reply.left(3).constData()) << reply << false;
    }
}

void TestFtpTlsFaults::authRefused()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, required);
    ScriptedFtpServer s;
    s.expect("AUTH TLS", reply + "\r\n");
    if (!required)
        s.expectLogin();
    Client t(s, m_cert,
             required ? FtpClient::Security::ExplicitRequired : FtpClient::Security::ExplicitIfAvailable);
    QCOMPARE(t.c.connectToServer(), !required);
    QVERIFY(!t.c.encrypted());
    QVERIFY(!t.c.dataProtected());
    QCOMPARE(s.failures(), QStringList());
    QVERIFY(!sentAny(s, "PBSZ"));
    QVERIFY(!sentAny(s, "PROT"));
    if (required) {
        // Nothing of the login travels in the clear, and the plain session
        // is not kept for anything else either.
        QCOMPARE(s.commands(), QList<QByteArray>{"AUTH TLS"});
        QCOMPARE(t.lastError(), reply.left(3).toInt());
        QVERIFY2(t.c.errorMessage().contains(QLatin1String("requires TLS")), qPrintable(t.c.errorMessage()));
        QVERIFY2(t.c.errorMessage().contains(QString::fromLatin1(reply)), qPrintable(t.c.errorMessage()));
        QVERIFY(!t.c.connected());
        QTRY_VERIFY(!s.clientConnected());
        QVERIFY(!t.c.quit());
        QCOMPARE(t.c.errorMessage(), QStringLiteral("426 Not connected."));
    } else {
        QVERIFY(t.c.connected());
        // The warning comes before the first byte of the login.
        const qsizetype warning = t.lineIndex("WITHOUT encryption");
        QVERIFY2(warning >= 0, qPrintable(t.log()));
        QVERIFY(t.lines.at(warning).contains(reply));
        QVERIFY(warning < t.lineIndex("> USER user"));
    }
}

void TestFtpTlsFaults::dataHandshakeStalls_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("download") << QByteArray("RETR f");
    QTest::newRow("upload") << QByteArray("STOR f");
    QTest::newRow("listing") << QByteArray("LIST");
}

void TestFtpTlsFaults::dataHandshakeStalls()
{
    // The data port accepts the connection and then says nothing: the
    // client's hello is never answered.
    QFETCH(QByteArray, command);
    ScriptedFtpServer s;
    QVERIFY(s.setTlsIdentity(m_cert.certificatePath(), m_cert.keyPath()));
    s.expect("AUTH TLS", "234 Proceed\r\n", [&s] { s.startTls(); });
    expectSecureLogin(s);
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect(command, "150 Opening BINARY mode data connection\r\n");
    Client t(s, m_cert, FtpClient::Security::ExplicitRequired);
    QVERIFY2(t.c.connectToServer(), qPrintable(t.c.errorMessage() + u'\n' + t.log()));
    QVERIFY(t.c.dataProtected());

    const QString local = m_local.filePath(QStringLiteral("stall.bin"));
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(100000, 'u')) == 100000);
    file.close();
    t.c.HostFileName = command.startsWith("LIST") ? QByteArray() : QByteArray("f");
    t.c.LocalFileName = local;
    bool ok = true;
    if (command.startsWith("RETR"))
        ok = guarded(t.c, [&t] { return t.c.get(); });
    else if (command.startsWith("STOR"))
        ok = guarded(t.c, [&t] { return t.c.put(); });
    else
        ok = guarded(t.c, [&t] { return t.c.dir(); });
    QVERIFY(!ok);
    QCOMPARE(t.c.errorMessage(), QStringLiteral("426 Timeout"));
    QCOMPARE(t.lastError(), 426);
    QVERIFY(!t.c.running());
    QVERIFY(!t.c.connected());
    // It was a TLS hello the data port heard, and nothing of the file.
    QVERIFY(s.dataReceived().startsWith('\x16'));
    QVERIFY(!s.dataReceived().contains(QByteArray(64, 'u')));
    QCOMPARE(s.failures(), QStringList());
    // A failed download keeps what the local file held; an upload's source stays.
    QCOMPARE(QFile(local).size(), qint64(100000));
}

void TestFtpTlsFaults::dataClosedDuringHandshake_data()
{
    dataHandshakeStalls_data();
}

void TestFtpTlsFaults::dataClosedDuringHandshake()
{
    // The server hears the hello, closes the data connection cleanly and
    // reports success: no byte was ever protected, so nothing counts as
    // transferred.
    QFETCH(QByteArray, command);
    ScriptedFtpServer s;
    QVERIFY(s.setTlsIdentity(m_cert.certificatePath(), m_cert.keyPath()));
    s.expect("AUTH TLS", "234 Proceed\r\n", [&s] { s.startTls(); });
    expectSecureLogin(s);
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect(command, "150 Opening BINARY mode data connection\r\n", [&s] {
        s.whenDataReceived(1, [&s] {
            s.sendOnData(QByteArray(), true);
            s.sendRaw("226 Transfer complete\r\n");
        });
    });
    Client t(s, m_cert, FtpClient::Security::ExplicitRequired);
    QVERIFY2(t.c.connectToServer(), qPrintable(t.c.errorMessage() + u'\n' + t.log()));

    const QString local = m_local.filePath(QStringLiteral("closed.bin"));
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("before") == 6);
    file.close();
    t.c.HostFileName = command.startsWith("LIST") ? QByteArray() : QByteArray("f");
    t.c.LocalFileName = local;
    QList<QByteArray> lines{"stale"};
    bool ok = true;
    if (command.startsWith("RETR"))
        ok = guarded(t.c, [&t] { return t.c.get(); });
    else if (command.startsWith("STOR"))
        ok = guarded(t.c, [&t] { return t.c.put(); });
    else
        ok = guarded(t.c, [&t, &lines] { return t.c.dirLines(lines); });
    QVERIFY(!ok);
    QCOMPARE(t.lastError(), 425);
    QVERIFY2(t.c.errorMessage().contains(QLatin1String("before its TLS handshake was complete")),
             qPrintable(t.c.errorMessage()));
    QVERIFY(!t.c.running());
    QVERIFY(!command.startsWith("LIST") || lines.isEmpty());
    QCOMPARE(QFile(local).size(), qint64(6)); // the earlier file is kept
    QCOMPARE(s.failures(), QStringList());
}

QTEST_GUILESS_MAIN(TestFtpTlsFaults)
#include "tst_ftptlsfaults.moc"
