// Interoperability: the engine's main road against vsftpd, in both data
// connection modes. vsftpd does no line-break conversion in TYPE A, so
// every transfer here must arrive byte for byte.

#include "ftp/FtpClient.h"
#include "support/VsftpdFixture.h"

#include <QTemporaryDir>
#include <QTest>

// Plays one long session against a live server twice, once with passive and once with active data
// connections. The steps build on each other: fields such as HostFileName and LocalFileName are
// set first, the command that uses them follows, and what one step creates a later one renames or
// removes. Both rows share the server and the local folder, so the row's tag goes into the names
// to keep them apart.
class TestVsftpd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainRoad_data();
    void mainRoad();

private:
    std::unique_ptr<VsftpdFixture> m_server;
    QTemporaryDir m_local;
};

void TestVsftpd::initTestCase()
{
    m_server = std::make_unique<VsftpdFixture>();
    if (!m_server->isRunning()) {
        // A skip or failure here also keeps mainRoad from running. With CI set, a missing server
        // is a failure, so the test cannot drop out unnoticed there.
        const QByteArray why = "vsftpd unavailable: " + m_server->errorString().toUtf8();
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL(why.constData());
        QSKIP(why.constData());
    }
    QVERIFY(m_local.isValid());
}

void TestVsftpd::mainRoad_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("passive") << true;
    QTest::newRow("active") << false;
}

void TestVsftpd::mainRoad()
{
    QFETCH(bool, passive);
    const QByteArray tag = QTest::currentDataTag();
    // Holds a lone LF and a CRLF, so a conversion in either direction would change at least one of
    // them.
    const QByteArray text = "line one\nline two\r\nlast, no end";
    // 16384 bytes in which each byte value occurs 64 times, NUL, CR, LF and 0xff included.
    QByteArray binary;
    for (int i = 0; i < 256 * 64; ++i)
        binary.append(char(i & 0xff));
    m_server->writeFile("readme.txt", text);

    FtpClient c;
    QList<QByteArray> lines;
    connect(&c, &FtpClient::display, &c, [&](const QByteArray& l) { lines << l; });
    c.HostName = m_server->host();
    c.Port = QString::number(m_server->port());
    c.UserName = "anonymous";
    c.PassWord = "guest@example.com";
    c.Timeout = 10;
    c.setPassive(passive);
    QVERIFY2(c.connectToServer(), qPrintable(c.errorMessage()));
    QVERIFY(c.connected());
    QVERIFY(c.pwd());
    QVERIFY(lines.contains("< 257 \"/\" is the current directory"));

    c.LocalFileName = m_local.filePath(tag + ".lst");
    QVERIFY2(c.dir(), qPrintable(c.errorMessage()));
    QFile listing(c.LocalFileName);
    QVERIFY(listing.open(QIODevice::ReadOnly));
    const QByteArray list = listing.readAll();
    QVERIFY2(list.contains("readme.txt") && list.contains("incoming"), list.constData());

    QVERIFY(c.typeAscii());
    c.HostFileName = "readme.txt";
    c.LocalFileName = m_local.filePath(tag + "-readme.txt");
    QVERIFY2(c.get(), qPrintable(c.errorMessage()));
    QFile got(c.LocalFileName);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), text);

    // From here the client's names are relative to incoming, while the fixture is still asked with
    // paths from the server's root.
    c.HostDirName = "incoming";
    QVERIFY(c.cwd());
    c.HostFileName = tag;
    QVERIFY2(c.mkd(), qPrintable(c.errorMessage()));
    QVERIFY(m_server->exists("incoming/" + tag));

    QVERIFY(c.typeBinary());
    const QString upLocal = m_local.filePath(tag + "-up.bin");
    QFile up(upLocal);
    QVERIFY(up.open(QIODevice::WriteOnly));
    up.write(binary);
    // Closing flushes the buffered bytes; put() opens the file by its path and could otherwise
    // find it short.
    up.close();
    c.HostFileName = tag + "/up.bin";
    c.LocalFileName = upLocal;
    QVERIFY2(c.put(), qPrintable(c.errorMessage()));
    QCOMPARE(m_server->readFile("incoming/" + tag + "/up.bin"), binary);

    c.LocalFileName = m_local.filePath(tag + "-down.bin");
    QVERIFY2(c.get(), qPrintable(c.errorMessage()));
    QFile down(c.LocalFileName);
    QVERIFY(down.open(QIODevice::ReadOnly));
    QCOMPARE(down.readAll(), binary);

    // The old name is HostFileName, still the uploaded file's path.
    c.RenameTarget = tag + "/renamed.bin";
    QVERIFY2(c.ren(), qPrintable(c.errorMessage()));
    QVERIFY(m_server->exists("incoming/" + tag + "/renamed.bin"));
    c.HostFileName = tag + "/renamed.bin";
    QVERIFY2(c.dele(), qPrintable(c.errorMessage()));
    // The folder goes last, since the server removes only an empty one.
    c.HostFileName = tag;
    QVERIFY2(c.rmd(), qPrintable(c.errorMessage()));
    QVERIFY(!m_server->exists("incoming/" + tag));

    QVERIFY(c.cdUp());
    QVERIFY(c.pwd());
    // One match is from the start and one from here; inside incoming the reply would name another
    // path, so two proves cdUp() worked.
    QCOMPARE(lines.count("< 257 \"/\" is the current directory"), 2);

    c.HostFileName = "readme.txt";
    QVERIFY(!c.dele()); // the anonymous root is read-only
    QVERIFY2(c.errorMessage().startsWith("550"), qPrintable(c.errorMessage()));

    QVERIFY(c.quit());
    QVERIFY(!c.connected());
}

QTEST_MAIN(TestVsftpd)
#include "tst_vsftpd.moc"
