// The FTP engine against a real server (pyftpdlib on 127.0.0.1): the main
// road in both data-connection modes and for both accounts, byte-exact
// transfers, refused logins and names, abort and cancel, re-entrancy.

#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray allByteValues(int repeat)
{
    QByteArray b;
    for (int r = 0; r < repeat; ++r)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b;
}

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

// Records what a user of the engine sees.
struct Observer
{
    explicit Observer(FtpClient& c) : done(&c, &FtpClient::requestDone)
    {
        QObject::connect(&c, &FtpClient::display, &c, [this](const QByteArray& l) { lines << l; });
        QObject::connect(&c, &FtpClient::command, &c, [this](const QByteArray& l) { commands << l; });
    }
    bool sawLine(const QByteArray& fragment) const
    {
        for (const QByteArray& l : lines)
            if (l.contains(fragment))
                return true;
        return false;
    }
    QList<int> lastDone() const
    {
        return done.isEmpty() ? QList<int>()
                              : QList<int>{done.last().at(0).toInt(), done.last().at(1).toInt()};
    }
    QSignalSpy done;
    QList<QByteArray> lines;
    QList<QByteArray> commands;
};

// Whether this process has loaded a TLS library (Linux only: false where
// that cannot be told).
bool tlsLibraryLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = maps.readAll();
    return all.contains("libssl.so") || all.contains("opensslbackend");
}

} // namespace

class TestFtpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainRoad_data();
    void mainRoad();
    void byteExact_data();
    void byteExact();
    void wrongPassword();
    void refusedNames_data();
    void refusedNames();
    void notConnected();
    void abortDuringLargeGet();
    void progressFlagCancelsButKeepsConnection_data();
    void progressFlagCancelsButKeepsConnection();
    void waitingCallWhileBusyIsRefused();
    void missingRemoteFileKeepsLocalFile();
    void downloadDigestAndSync_data();
    void downloadDigestAndSync();

private:
    bool login(FtpClient& c, bool alice, bool passive = true);

    std::unique_ptr<FtpServerFixture> m_server;
    QTemporaryDir m_local;
};

void TestFtpClient::initTestCase()
{
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QVERIFY(m_local.isValid());
}

bool TestFtpClient::login(FtpClient& c, bool alice, bool passive)
{
    c.HostName = m_server->host();
    c.Port = QString::number(m_server->port());
    c.UserName = alice ? FtpServerFixture::kUser : "anonymous";
    c.PassWord = alice ? FtpServerFixture::kPassword : "guest@example.com";
    c.Timeout = 10;
    c.setPassive(passive);
    return c.connectToServer();
}

void TestFtpClient::mainRoad_data()
{
    QTest::addColumn<bool>("alice");
    QTest::addColumn<bool>("passive");
    QTest::newRow("anonymous passive") << false << true;
    QTest::newRow("anonymous active") << false << false;
    QTest::newRow("alice passive") << true << true;
    QTest::newRow("alice active") << true << false;
}

void TestFtpClient::mainRoad()
{
    QFETCH(bool, alice);
    QFETCH(bool, passive);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const QByteArray base = alice ? QByteArray("/") : QByteArray("/incoming/");
    const QString serverBase = alice ? QString() : QStringLiteral("incoming/");
    const QByteArray folder = tag.toLatin1();

    FtpClient c;
    Observer seen(c);
    QVERIFY2(login(c, alice, passive), qPrintable(c.errorMessage()));
    // The completion is delivered before the waiting call returns.
    QCOMPARE(seen.done.count(), 1);
    QCOMPARE(seen.lastDone(), (QList<int>{FtpClient::KindConnect, 0}));
    QVERIFY(c.connected());
    QVERIFY(!c.running());
    QVERIFY(seen.sawLine("> USER "));
    QVERIFY(seen.sawLine("< 230"));

    QVERIFY(c.pwd());
    QVERIFY(seen.sawLine("< 257 \"/\""));
    QVERIFY(c.typeBinary());
    QVERIFY(seen.commands.contains("TYPE I"));
    if (!alice) {
        c.HostFileName = "not-allowed";
        QVERIFY(!c.mkd());
        QVERIFY2(c.errorMessage().startsWith("550"), qPrintable(c.errorMessage()));
        QCOMPARE(seen.lastDone(), (QList<int>{FtpClient::KindMkd, 550}));
        c.HostDirName = "incoming";
        QVERIFY(c.cwd());
    }

    c.HostFileName = folder;
    QVERIFY(c.mkd());
    QVERIFY(m_server->exists(serverBase + tag));
    c.HostDirName = folder;
    QVERIFY(c.cwd());
    QVERIFY(c.pwd());
    QVERIFY(seen.sawLine("< 257 \"" + base + folder + "\""));

    const QString upLocal = m_local.filePath(tag + "-up.txt");
    QVERIFY(writeLocal(upLocal, "uploaded by " + folder + "\n"));
    QSignalSpy ready(&c, &FtpClient::readyToTransmit);
    c.HostFileName = "up.txt";
    c.LocalFileName = upLocal;
    QVERIFY2(c.put(), qPrintable(c.errorMessage()));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(seen.lastDone(), (QList<int>{FtpClient::KindPut, 0}));
    QCOMPARE(m_server->readFile(serverBase + tag + "/up.txt"), "uploaded by " + folder + "\n");

    QVERIFY(c.cdUp());
    c.HostFileName = folder;
    c.LocalFileName = m_local.filePath(tag + ".lst");
    QVERIFY2(c.dir(), qPrintable(c.errorMessage()));
    QVERIFY(readLocal(c.LocalFileName).contains("up.txt"));
    c.HostFileName.clear();
    QVERIFY(c.dir());
    QVERIFY(readLocal(c.LocalFileName).contains(folder));
    QVERIFY(seen.commands.contains("LIST"));

    c.HostFileName = folder + "/up.txt";
    c.LocalFileName = m_local.filePath(tag + "-down.txt");
    QVERIFY2(c.get(), qPrintable(c.errorMessage()));
    QCOMPARE(readLocal(c.LocalFileName), "uploaded by " + folder + "\n");
    QVERIFY(seen.commands.contains("RETR " + folder + "/up.txt"));
    QVERIFY(seen.sawLine("! "));

    c.HostFileName = folder + "/up.txt";
    c.RenameTarget = folder + "/renamed.txt";
    QVERIFY(c.ren());
    QVERIFY(m_server->exists(serverBase + tag + "/renamed.txt"));
    c.HostFileName = folder + "/renamed.txt";
    QVERIFY(c.dele());
    QVERIFY(!m_server->exists(serverBase + tag + "/renamed.txt"));
    c.HostFileName = folder;
    QVERIFY(c.rmd());
    QVERIFY(!m_server->exists(serverBase + tag));

    c.QuoteLine = "SYST";
    QVERIFY(c.quote());
    QVERIFY(seen.sawLine("< 215 "));
    c.QuoteLine = "XYZZY";
    QVERIFY(!c.quote());
    QVERIFY2(c.errorMessage().startsWith("500"), qPrintable(c.errorMessage()));
    QVERIFY(c.connected()); // a refused command does not end the session

    const int before = seen.done.count();
    QVERIFY(c.quit());
    QCOMPARE(seen.done.count(), before + 1);
    QCOMPARE(seen.lastDone(), (QList<int>{FtpClient::KindQuit, 0}));
    QVERIFY(!c.connected());
    // Nothing of a plain session needs TLS: loading its library and the
    // system's trust settings would only delay the connect.
    QVERIFY(!c.encrypted());
    QVERIFY(!tlsLibraryLoaded());
}

void TestFtpClient::byteExact_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expectGet");    // what the server sends
    QTest::addColumn<QByteArray>("expectStored"); // what the server keeps of an upload
    const QByteArray all = allByteValues(4);
    const QByteArray big = randomBytes(3 * 1024 * 1024 + 17); // crosses chunk boundaries
    QTest::newRow("binary, every byte value, passive") << true << true << all << all << all;
    QTest::newRow("binary, every byte value, active") << true << false << all << all << all;
    QTest::newRow("binary, 3 MiB, active") << true << false << big << big << big;
    QTest::newRow("binary, empty file") << true << true << QByteArray() << QByteArray() << QByteArray();
    // In TYPE A this server itself writes LF as CRLF on the wire and stores
    // CRLF as LF; the client must pass both directions through untouched.
    QTest::newRow("ascii, LF text") << false << true << QByteArray("a\nb\n\nc")
                                    << QByteArray("a\r\nb\r\n\r\nc") << QByteArray("a\nb\n\nc");
    QTest::newRow("ascii, CRLF text")
        << false << false << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n");
}

void TestFtpClient::byteExact()
{
    QFETCH(bool, binary);
    QFETCH(bool, passive);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expectGet);
    QFETCH(QByteArray, expectStored);
    const QString name =
        QStringLiteral("exact-%1.bin").arg(QTest::currentDataTag()).replace(' ', '_').remove(',');

    FtpClient c;
    QVERIFY(login(c, true, passive));
    QVERIFY(binary ? c.typeBinary() : c.typeAscii());
    QCOMPARE(c.binary(), binary);

    m_server->writeFile(name, content);
    c.HostFileName = name.toUtf8();
    c.LocalFileName = m_local.filePath(name);
    QVERIFY2(c.get(), qPrintable(c.errorMessage()));
    QCOMPARE(readLocal(c.LocalFileName), expectGet);

    QVERIFY(writeLocal(c.LocalFileName, content));
    c.HostFileName = "up-" + name.toUtf8();
    QVERIFY2(c.put(), qPrintable(c.errorMessage()));
    QCOMPARE(m_server->readFile("up-" + name), expectStored);
}

void TestFtpClient::wrongPassword()
{
    FtpClient c;
    Observer seen(c);
    c.HostName = m_server->host();
    c.Port = QString::number(m_server->port());
    c.UserName = FtpServerFixture::kUser;
    c.PassWord = "wrong";
    QVERIFY(!c.connectToServer());
    QCOMPARE(seen.lastDone(), (QList<int>{FtpClient::KindConnect, 530}));
    QVERIFY2(c.errorMessage().startsWith("530"), qPrintable(c.errorMessage()));
    QVERIFY(seen.sawLine("> PASS wrong"));
    QVERIFY(!c.connected());
    QVERIFY(!c.running());
    c.abort();
    // The same client logs in at once after a refusal.
    c.PassWord = FtpServerFixture::kPassword;
    QVERIFY(c.connectToServer());
}

void TestFtpClient::refusedNames_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("file name with CR LF") << "HostFileName" << QByteArray("victim.txt\r\nDELE victim.txt");
    QTest::newRow("file name with LF") << "HostFileName" << QByteArray("x\nDELE victim.txt");
    QTest::newRow("folder name with CR") << "HostDirName" << QByteArray("x\rDELE victim.txt");
    QTest::newRow("rename target with LF") << "RenameTarget" << QByteArray("y\nDELE victim.txt");
    QTest::newRow("quote line with LF") << "QuoteLine" << QByteArray("NOOP\nDELE victim.txt");
    QTest::newRow("file name with NUL") << "HostFileName" << QByteArray("victim.txt\0DELE", 15);
    QTest::newRow("user name with LF") << "UserName" << QByteArray("alice\nDELE victim.txt");
    QTest::newRow("password with CR LF") << "PassWord" << QByteArray("secret\r\nDELE victim.txt");
}

void TestFtpClient::refusedNames()
{
    QFETCH(QString, property);
    QFETCH(QByteArray, value);
    m_server->writeFile("victim.txt", "still here");

    FtpClient c;
    Observer seen(c);
    const bool loginField = property == "UserName" || property == "PassWord";
    if (!loginField)
        QVERIFY(login(c, true));
    const qsizetype commandsBefore = seen.commands.size();
    bool ok = true;
    if (property == "HostFileName") {
        c.HostFileName = value;
        c.LocalFileName = m_local.filePath("refused.txt");
        ok = c.get();
    } else if (property == "HostDirName") {
        c.HostDirName = value;
        ok = c.cwd();
    } else if (property == "RenameTarget") {
        c.HostFileName = "victim.txt";
        c.RenameTarget = value;
        ok = c.ren();
    } else if (property == "QuoteLine") {
        c.QuoteLine = value;
        ok = c.quote();
    } else {
        c.HostName = m_server->host();
        c.Port = QString::number(m_server->port());
        c.UserName = property == "UserName" ? value : QByteArray(FtpServerFixture::kUser);
        c.PassWord = property == "PassWord" ? value : QByteArray(FtpServerFixture::kPassword);
        ok = c.connectToServer();
    }
    QVERIFY(!ok);
    QCOMPARE(seen.done.last().at(1).toInt(), 501);
    QVERIFY2(c.errorMessage().startsWith("501"), qPrintable(c.errorMessage()));
    QVERIFY(seen.lines.last().startsWith("! "));
    QCOMPARE(seen.commands.size(), commandsBefore); // nothing at all was sent
    QCOMPARE(m_server->readFile("victim.txt"), "still here");
    QVERIFY(!c.running());
    if (!loginField) {
        QVERIFY(c.connected());
        QVERIFY(c.pwd()); // the session goes on
    }
}

void TestFtpClient::notConnected()
{
    FtpClient c;
    Observer seen(c);
    QVERIFY(!c.pwd());
    QCOMPARE(seen.lastDone(), (QList<int>{FtpClient::KindPwd, 426}));
    QVERIFY(seen.commands.isEmpty());
    QVERIFY(!c.running());

    // Nothing listens on this port: the connect fails with a socket error.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    c.HostName = "127.0.0.1";
    c.Port = QString::number(port);
    QVERIFY(!c.connectToServer());
    QCOMPARE(seen.lastDone(), (QList<int>{FtpClient::KindConnect, 426}));
    QVERIFY2(c.errorMessage().startsWith("426 Cannot connect"), qPrintable(c.errorMessage()));
    QVERIFY(!c.connected());
}

void TestFtpClient::abortDuringLargeGet()
{
    const QString name = QStringLiteral("large-abort.bin");
    m_server->writeFile(name, randomBytes(64 * 1024 * 1024));
    const QString local = m_local.filePath(name);
    QVERIFY(writeLocal(local, "previous contents"));

    FtpClient c;
    Observer seen(c);
    QVERIFY(login(c, true));
    QVERIFY(c.typeBinary());
    qint64 seenBytes = 0;
    connect(&c, &FtpClient::progress, &c, [&](qint64 bytes, bool*) {
        seenBytes = bytes;
        if (c.running())
            c.abort(); // from inside the engine's own signal
    });
    c.HostFileName = name.toUtf8();
    c.LocalFileName = local;
    QVERIFY(!c.get());
    QCOMPARE(seen.lastDone(), (QList<int>{FtpClient::KindGet, 426}));
    QCOMPARE(c.errorMessage(), QStringLiteral("426 Operation aborted."));
    QVERIFY(seenBytes > 0);
    QVERIFY(seenBytes < 64 * 1024 * 1024);
    QVERIFY(!c.connected());
    QVERIFY(!c.running());
    // A download that did not complete leaves the old local file alone.
    QCOMPARE(readLocal(local), "previous contents");
    QVERIFY(login(c, true)); // and the client can start over
}

void TestFtpClient::progressFlagCancelsButKeepsConnection_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("passive");
    QTest::newRow("download passive") << false << true;
    QTest::newRow("download active") << false << false;
    QTest::newRow("upload passive") << true << true;
}

void TestFtpClient::progressFlagCancelsButKeepsConnection()
{
    QFETCH(bool, upload);
    QFETCH(bool, passive);
    const QString name = QStringLiteral("cancel-%1.bin").arg(QTest::currentDataTag()).replace(' ', '_');
    const QByteArray data = randomBytes(48 * 1024 * 1024);
    const QString local = m_local.filePath(name);
    if (upload)
        QVERIFY(writeLocal(local, data));
    else
        m_server->writeFile(name, data);

    FtpClient c;
    QVERIFY(login(c, true, passive));
    QVERIFY(c.typeBinary());
    int progressCalls = 0;
    connect(&c, &FtpClient::progress, &c, [&](qint64, bool* abort) {
        if (++progressCalls == 2)
            *abort = true;
    });
    c.HostFileName = name.toUtf8();
    c.LocalFileName = local;
    QVERIFY(!(upload ? c.put() : c.get()));
    QVERIFY2(c.errorMessage().startsWith("426"), qPrintable(c.errorMessage()));
    QVERIFY(!c.running());
    // Cancelling a transfer keeps the session, and replies stay in step.
    QVERIFY(c.connected());
    QVERIFY(c.pwd());
    c.QuoteLine = "SYST";
    QVERIFY(c.quote());
    QVERIFY(c.quit());
}

void TestFtpClient::waitingCallWhileBusyIsRefused()
{
    const QString name = QStringLiteral("busy.bin");
    const QByteArray data = randomBytes(8 * 1024 * 1024);
    m_server->writeFile(name, data);
    FtpClient c;
    Observer seen(c);
    QVERIFY(login(c, true));
    QVERIFY(c.typeBinary());
    bool nestedResult = true;
    int nestedCalls = 0;
    connect(&c, &FtpClient::progress, &c, [&](qint64, bool*) {
        if (nestedCalls++ == 0)
            nestedResult = c.pwd();
    });
    c.HostFileName = name.toUtf8();
    c.LocalFileName = m_local.filePath(name);
    QVERIFY2(c.get(), qPrintable(c.errorMessage()));
    QVERIFY(!nestedResult);
    QVERIFY(seen.sawLine("! 503"));
    QCOMPARE(readLocal(c.LocalFileName), data);
    QVERIFY(!seen.commands.contains("PWD"));
    QVERIFY(c.connected());
}

void TestFtpClient::missingRemoteFileKeepsLocalFile()
{
    const QString local = m_local.filePath("keep.txt");
    QVERIFY(writeLocal(local, "mine"));
    FtpClient c;
    QVERIFY(login(c, true));
    c.HostFileName = "does-not-exist.txt";
    c.LocalFileName = local;
    QVERIFY(!c.get());
    QVERIFY2(c.errorMessage().startsWith("550"), qPrintable(c.errorMessage()));
    QCOMPARE(readLocal(local), "mine");
    QVERIFY(c.connected());
}

void TestFtpClient::downloadDigestAndSync_data()
{
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QByteArray>("content");
    QByteArray text;
    while (text.size() < 700 * 1024) // line breaks meet chunk edges on the way
        text += "<p>a line of a page</p>\r\n";
    const QByteArray big = randomBytes(3 * 1024 * 1024 + 17);
    QTest::newRow("binary, new file") << false << false << big;
    QTest::newRow("binary, replacing a file") << false << true << big;
    // Its write-back is started on the way, once per 8 MiB.
    QTest::newRow("binary, replacing a file, many megabytes")
        << false << true << randomBytes(17 * 1024 * 1024 + 5);
    QTest::newRow("binary, empty file") << false << false << QByteArray();
    QTest::newRow("line breaks converted, new file") << true << false << text;
    QTest::newRow("line breaks converted, replacing a file") << true << true << text;
}

void TestFtpClient::downloadDigestAndSync()
{
    QFETCH(bool, convert);
    QFETCH(bool, replacing);
    QFETCH(QByteArray, content);
    const QString name =
        QStringLiteral("digest-%1.bin").arg(QTest::currentDataTag()).replace(' ', '_').remove(',');
    m_server->writeFile(name, content);
    FtpClient c;
    QVERIFY(login(c, true));
    QVERIFY(convert ? c.typeAscii() : c.typeBinary());
    c.HostFileName = name.toUtf8();
    c.LocalFileName = m_local.filePath(name);
    QFile::remove(c.LocalFileName);
    if (replacing)
        QVERIFY(writeLocal(c.LocalFileName, "the old copy\n"));
    c.ConvertLineBreaks = convert;
    c.DigestDownload = true;
    QVERIFY2(c.get(), qPrintable(c.errorMessage()));
    const QByteArray onDisk = readLocal(c.LocalFileName);
    if (convert)
        QVERIFY(onDisk != content); // this system's line breaks, not the wire's
    QCOMPARE(c.lastDownloadDigest(), QCryptographicHash::hash(onDisk, QCryptographicHash::Sha256));
    QCOMPARE(c.lastDownloadSize(), onDisk.size());
    // The server still has a file that is new here; an old one on this
    // computer is only gone once the new one is on disk.
    QCOMPARE(c.lastDownloadSynced(), replacing);

    // Nothing asked, nothing taken; a copy meant to be thrown away is not
    // synced even where it replaces one.
    c.HostFileName = name.toUtf8();
    c.ConvertLineBreaks = convert;
    c.SyncDownload = false;
    QVERIFY2(c.get(), qPrintable(c.errorMessage()));
    QVERIFY(c.lastDownloadDigest().isEmpty());
    QCOMPARE(c.lastDownloadSize(), -1);
    QVERIFY(!c.lastDownloadSynced());
}

QTEST_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
