// The engine on IPv6: EPSV and EPRT instead of PASV and PORT against
// pyftpdlib on ::1, listing, download and upload in both modes.

#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// Runs one session over the IPv6 loopback per mode: login, listing, download, then upload of the
// downloaded file, all through a single FtpClient. Contents are compared at both ends, and the
// recorded commands then show which data connection command was used. setPassive() must come
// before the transfers, since it decides between the two.
class TestFtpIpv6 : public QObject
{
    Q_OBJECT
private slots:
    void road_data();
    void road();
};

void TestFtpIpv6::road_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("EPSV") << true;
    QTest::newRow("EPRT") << false;
}

void TestFtpIpv6::road()
{
    QFETCH(bool, passive);
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback here");
    probe.close();
    FtpServerFixture server({}, nullptr, QStringLiteral("::1"));
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // 15 bytes repeated to 300000. CRLF and bare LF are mixed, so a conversion of line breaks in
    // either direction would alter the content.
    const QByteArray body = QByteArray("line one\r\nzwei\n").repeated(20000);
    server.writeFile(QStringLiteral("a.bin"), body);

    FtpClient ftp;
    QList<QByteArray> commands;
    connect(&ftp, &FtpClient::command, this, [&](const QByteArray& c) { commands << c; });
    ftp.HostName = server.host();
    ftp.Port = QString::number(server.port());
    ftp.UserName = FtpServerFixture::kUser;
    ftp.PassWord = FtpServerFixture::kPassword;
    ftp.setPassive(passive);
    QTemporaryDir local;
    QVERIFY2(ftp.connectToServer(), qPrintable(ftp.errorMessage()));
    QVERIFY(ftp.typeBinary());
    ftp.LocalFileName = local.filePath(QStringLiteral("listing"));
    QVERIFY2(ftp.dir(), qPrintable(ftp.errorMessage()));
    ftp.HostFileName = "a.bin";
    ftp.LocalFileName = local.filePath(QStringLiteral("a.bin"));
    QVERIFY2(ftp.get(), qPrintable(ftp.errorMessage()));
    QFile got(ftp.LocalFileName);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), body);
    ftp.HostFileName = "incoming/b.bin";
    QVERIFY2(ftp.put(), qPrintable(ftp.errorMessage()));
    // Retried, because the server may still be finishing the file when the client has its reply.
    QTRY_COMPARE(server.readFile(QStringLiteral("incoming/b.bin")), body);

    // In EPRT the 2 stands for IPv6 and the address follows; the port after it varies, so only the
    // prefix is compared. Three are due: listing, download, upload.
    const QByteArray verb = passive ? "EPSV" : "EPRT |2|::1|";
    QCOMPARE(std::count_if(commands.begin(), commands.end(),
                           [&](const QByteArray& c) { return c.startsWith(verb); }),
             3);
    QVERIFY(std::none_of(commands.begin(), commands.end(),
                         [](const QByteArray& c) { return c.startsWith("PASV") || c.startsWith("PORT"); }));
}

QTEST_GUILESS_MAIN(TestFtpIpv6)
#include "tst_ftpipv6.moc"
