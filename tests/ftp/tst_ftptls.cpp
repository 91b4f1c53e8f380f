// The engine over TLS against real servers: explicit and implicit TLS on
// vsftpd (which insists on TLS for the login and the data, on data
// connections that resume the control connection's session and on uploads
// that end with a close_notify), explicit TLS on pyftpdlib, both data
// connection modes; uploads over TLS 1.3 one after another; a certificate
// that does not verify, and the choice of encryption against a server
// without TLS.

#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/VsftpdFixture.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

struct Log
{
    explicit Log(FtpClient& c)
    {
        QObject::connect(&c, &FtpClient::display, &c, [this](const QByteArray& l) { lines << l; });
        QObject::connect(&c, &FtpClient::command, &c, [this](const QByteArray& l) { commands << l; });
    }
    bool saw(const QByteArray& fragment) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QByteArray& l) { return l.contains(fragment); });
    }
    bool sent(const QByteArray& prefix) const
    {
        return std::any_of(commands.begin(), commands.end(),
                           [&](const QByteArray& c) { return c.startsWith(prefix); });
    }
    QString text() const { return QString::fromUtf8(lines.join('\n')); }
    QList<QByteArray> lines;
    QList<QByteArray> commands;
};

} // namespace

class TestFtpTls : public QObject
{
    Q_OBJECT

private slots:
    void vsftpdRoad_data();
    void vsftpdRoad();
    void pyftpdlibExplicit_data();
    void pyftpdlibExplicit();
    void uploadsOverTls13_data();
    void uploadsOverTls13();
    void untrustedCertificate();
    void plainServer_data();
    void plainServer();

private:
    // Connect, list, download, upload and download again, comparing bytes.
    void road(FtpClient& ftp, const QByteArray& uploadFolder, const QByteArray& serverBytes,
              const std::function<QByteArray(const QString&)>& readServerFile);
};

void TestFtpTls::road(FtpClient& ftp, const QByteArray& uploadFolder, const QByteArray& serverBytes,
                      const std::function<QByteArray(const QString&)>& readServerFile)
{
    Log log(ftp);
    QTemporaryDir local;
    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage() + u'\n' + log.text()));
    QVERIFY(ftp.encrypted());
    QVERIFY(ftp.dataProtected());
    QVERIFY(ftp.cipherText().startsWith(QLatin1String("TLS")));
    QVERIFY(ftp.typeBinary());

    ftp.HostFileName.clear();
    ftp.LocalFileName = local.filePath(QStringLiteral("listing"));
    QVERIFY2(ftp.dir(), qPrintable(ftp.errorMessage() + u'\n' + log.text()));
    QVERIFY(readLocal(ftp.LocalFileName).contains("big.bin"));

    ftp.HostFileName = "big.bin";
    ftp.LocalFileName = local.filePath(QStringLiteral("big.bin"));
    QVERIFY2(ftp.get(), qPrintable(ftp.errorMessage() + u'\n' + log.text()));
    QCOMPARE(readLocal(ftp.LocalFileName), serverBytes);

    const QByteArray up = randomBytes(3 * 1024 * 1024 + 17);
    QVERIFY(writeLocal(local.filePath(QStringLiteral("up.bin")), up));
    ftp.HostFileName = uploadFolder + "up.bin";
    ftp.LocalFileName = local.filePath(QStringLiteral("up.bin"));
    QVERIFY2(ftp.put(), qPrintable(ftp.errorMessage() + u'\n' + log.text()));
    QTRY_COMPARE(readServerFile(QString::fromUtf8(uploadFolder + "up.bin")), up);
    // Both servers list EPSV and EPRT: the encrypted data connections ran over them.
    QVERIFY(log.sent(ftp.passive() ? "EPSV" : "EPRT |1|127.0.0.1|"));
    QVERIFY(!log.sent(ftp.passive() ? "PASV" : "PORT"));

    // The session goes on after an upload: the next data connection opens.
    ftp.HostFileName = uploadFolder;
    ftp.LocalFileName = local.filePath(QStringLiteral("listing"));
    QVERIFY2(ftp.dir(), qPrintable(ftp.errorMessage() + u'\n' + log.text()));
    QVERIFY(readLocal(ftp.LocalFileName).contains("up.bin"));

    QVERIFY(ftp.quit());
}

void TestFtpTls::vsftpdRoad_data()
{
    QTest::addColumn<bool>("implicit");
    QTest::addColumn<bool>("passive");
    QTest::newRow("explicit, passive") << false << true;
    QTest::newRow("explicit, active") << false << false;
    QTest::newRow("implicit, passive") << true << true;
    QTest::newRow("implicit, active") << true << false;
}

void TestFtpTls::vsftpdRoad()
{
    QFETCH(bool, implicit);
    QFETCH(bool, passive);
    VsftpdFixture ftpd(implicit ? VsftpdFixture::Tls::Implicit : VsftpdFixture::Tls::Explicit);
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    const QByteArray big = randomBytes(2 * 1024 * 1024 + 3);
    ftpd.writeFile(QStringLiteral("big.bin"), big);

    FtpClient ftp;
    ftp.HostName = ftpd.host();
    ftp.Port = QString::number(ftpd.port());
    ftp.UserName = "anonymous";
    ftp.PassWord = "x@example.com";
    ftp.Encryption = implicit ? FtpClient::Security::Implicit : FtpClient::Security::ExplicitRequired;
    ftp.TrustedCertificate = FtpClient::fingerprint(ftpd.certificate());
    ftp.setPassive(passive);
    road(ftp, "incoming/", big, [&](const QString& rel) { return ftpd.readFile(rel); });
}

void TestFtpTls::pyftpdlibExplicit_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("passive") << true;
    // pyftpdlib connects at PORT and closes a data connection that is
    // readable before it has a transfer command for it: a hello sent at once
    // would end the connection, and the transfer would wait for ever.
    QTest::newRow("active") << false;
}

void TestFtpTls::pyftpdlibExplicit()
{
    QFETCH(bool, passive);
    TestCertificate cert;
    QVERIFY2(cert.isValid(), qPrintable(cert.errorString()));
    FtpServerFixture server({}, &cert);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QByteArray big = randomBytes(1024 * 1024 + 5);
    server.writeFile(QStringLiteral("big.bin"), big);

    FtpClient ftp;
    ftp.HostName = server.host();
    ftp.Port = QString::number(server.port());
    ftp.UserName = FtpServerFixture::kUser;
    ftp.PassWord = FtpServerFixture::kPassword;
    ftp.Encryption = FtpClient::Security::ExplicitRequired;
    ftp.TrustedCertificate = FtpClient::fingerprint(cert.certificate());
    ftp.setPassive(passive);
    road(ftp, "", big, [&](const QString& rel) { return server.readFile(rel); });
}

void TestFtpTls::uploadsOverTls13_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("passive") << true;
    QTest::newRow("active") << false;
}

void TestFtpTls::uploadsOverTls13()
{
    // vsftpd sends a session ticket on each resumed data connection, which
    // an upload never reads; a close that answered it with a reset cost the
    // server the upload's tail in most attempts ("426 Failure reading
    // network stream"), so a run of uploads catches it.
    QFETCH(bool, passive);
    VsftpdFixture ftpd(VsftpdFixture::Tls::Explicit);
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    QTemporaryDir local;
    const QByteArray up = randomBytes(1024 * 1024 + 9);
    const QString source = local.filePath(QStringLiteral("up.bin"));
    QVERIFY(writeLocal(source, up));
    FtpClient ftp;
    Log log(ftp);
    ftp.HostName = ftpd.host();
    ftp.Port = QString::number(ftpd.port());
    ftp.UserName = "anonymous";
    ftp.PassWord = "x@example.com";
    ftp.Encryption = FtpClient::Security::ExplicitRequired;
    ftp.TrustedCertificate = FtpClient::fingerprint(ftpd.certificate());
    ftp.setPassive(passive);
    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage() + u'\n' + log.text()));
    QVERIFY2(ftp.cipherText().startsWith(QLatin1String("TLSv1.3")), qPrintable(ftp.cipherText()));
    ftp.LocalFileName = source;
    for (int i = 0; i < 25; ++i) {
        const QString name = QStringLiteral("incoming/up%1.bin").arg(i);
        ftp.HostFileName = name.toUtf8();
        QVERIFY2(ftp.put(), qPrintable(QStringLiteral("upload %1: ").arg(i) + ftp.errorMessage()));
        QCOMPARE(ftpd.readFile(name), up);
    }
    QVERIFY(ftp.quit());
}

void TestFtpTls::untrustedCertificate()
{
    VsftpdFixture ftpd(VsftpdFixture::Tls::Explicit);
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    FtpClient ftp;
    Log log(ftp);
    ftp.HostName = ftpd.host();
    ftp.Port = QString::number(ftpd.port());
    ftp.UserName = "anonymous";
    ftp.PassWord = "x@example.com";
    ftp.Encryption = FtpClient::Security::ExplicitIfAvailable;
    // Another certificate's digest is no reason to trust this one.
    TestCertificate other;
    ftp.TrustedCertificate = FtpClient::fingerprint(other.certificate());
    QVERIFY(!ftp.connectToServer());
    QVERIFY(ftp.certificateRejected());
    QVERIFY(!ftp.connected());
    QCOMPARE(ftp.peerCertificate(), ftpd.certificate());
    QVERIFY2(ftp.certificateProblem().contains(QLatin1String("self-signed"), Qt::CaseInsensitive),
             qPrintable(ftp.certificateProblem()));
    QVERIFY(ftp.errorMessage().contains(QLatin1String("not trusted")));
    // Never a plain login after a refused certificate, and no password sent.
    QVERIFY(!log.sent("USER"));
    QVERIFY(!log.sent("PASS"));

    // Trusting it connects; a later connect without trust is refused again.
    ftp.TrustedCertificate = FtpClient::fingerprint(ftpd.certificate());
    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage()));
    QVERIFY(!ftp.certificateRejected());
    QVERIFY(ftp.encrypted());
    QVERIFY(ftp.quit());
}

void TestFtpTls::plainServer_data()
{
    QTest::addColumn<FtpClient::Security>("security");
    QTest::addColumn<bool>("connects");
    QTest::newRow("if available: plain login") << FtpClient::Security::ExplicitIfAvailable << true;
    QTest::newRow("required: refused") << FtpClient::Security::ExplicitRequired << false;
}

void TestFtpTls::plainServer()
{
    QFETCH(FtpClient::Security, security);
    QFETCH(bool, connects);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    FtpClient ftp;
    Log log(ftp);
    ftp.HostName = server.host();
    ftp.Port = QString::number(server.port());
    ftp.UserName = FtpServerFixture::kUser;
    ftp.PassWord = FtpServerFixture::kPassword;
    ftp.Encryption = security;
    QCOMPARE(ftp.connectToServer(), connects);
    QVERIFY(log.sent("AUTH TLS"));
    QVERIFY(!ftp.encrypted());
    if (connects) {
        QVERIFY(log.saw("WITHOUT encryption"));
        QVERIFY(!log.sent("PBSZ"));
        QVERIFY(ftp.connected());
    } else {
        QVERIFY(!log.sent("USER"));
        QVERIFY2(ftp.errorMessage().contains(QLatin1String("requires TLS")), qPrintable(ftp.errorMessage()));
        QVERIFY(!ftp.connected());
    }
}

QTEST_GUILESS_MAIN(TestFtpTls)
#include "tst_ftptls.moc"
