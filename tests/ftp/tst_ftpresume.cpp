// Continuing broken transfers: a download keeps its partial file under a
// name of its own and continues it with REST, an upload continues at the
// server's size; a refused REST moves no byte; an ASCII transfer starts
// again. Broken for real against pyftpdlib (the server killed) and vsftpd
// (its session processes killed), and by a scripted server that cuts the
// data connection after a known number of bytes.

#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"
#include "support/FullDisk.h"
#include "support/LocalFiles.h"
#include "support/ScriptedFtpServer.h"
#include "support/VsftpdFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

QByteArray pattern(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 13 + i / 509) & 0xff);
    return b;
}

// The client with the commands it sent, in order.
struct Client
{
    Client()
    {
        c.Timeout = 10;
        QObject::connect(&c, &FtpClient::command, &c, [this](const QByteArray& cmd) { sent << cmd; });
        QObject::connect(&c, &FtpClient::display, &c, [this](const QByteArray& l) { log << l; });
    }
    // Logs in to the scripted server's "u"/"p" on 127.0.0.1.
    bool connectScripted(quint16 port)
    {
        c.HostName = QStringLiteral("127.0.0.1");
        c.Port = QString::number(port);
        c.UserName = "u";
        c.PassWord = "p";
        return c.connectToServer();
    }
    bool sawLog(const QByteArray& fragment) const
    {
        for (const QByteArray& l : log)
            if (l.contains(fragment))
                return true;
        return false;
    }
    // The commands sent that start with prefix.
    QList<QByteArray> sentStarting(const QByteArray& prefix) const
    {
        QList<QByteArray> out;
        for (const QByteArray& cmd : sent)
            if (cmd.startsWith(prefix))
                out << cmd;
        return out;
    }
    // SIZE in TYPE I; -1 when refused.
    qint64 serverSize(const QByteArray& name)
    {
        c.HostFileName = name;
        if (!c.typeBinary() || !c.size())
            return -1;
        bool ok = false;
        const qint64 n = c.lastReply().mid(4).trimmed().toLongLong(&ok);
        return ok ? n : -1;
    }
    // Calls breakIt once the transfer in flight has moved at least bytes.
    void breakAfter(qint64 bytes, std::function<void()> breakIt)
    {
        QObject::connect(&c, &FtpClient::progress, &c, [this, bytes, breakIt](qint64 total, bool*) {
            if (!broken && total >= bytes) {
                broken = true;
                breakIt();
            }
        });
    }
    FtpClient c;
    QList<QByteArray> sent;
    QList<QByteArray> log;
    bool broken = false;
};

} // namespace

class TestFtpResume : public QObject
{
    Q_OBJECT
private slots:
    void brokenDownloadKeepsPartialAndResumes_data();
    void brokenDownloadKeepsPartialAndResumes();
    void restRefused_data();
    void restRefused();
    void asciiTransferStartsAgain();
    void sizeCheckOfResumedDownload_data();
    void sizeCheckOfResumedDownload();
    void partialOfAnotherSizeIsNotContinued();
    void resumedDownloadOnFullDisk();
    void realServerBreaksAndResumes_data();
    void realServerBreaksAndResumes();
};

// The scripted server sends 3000 of 10000 bytes and cuts the data
// connection; the second Get continues with REST 3000.
void TestFtpResume::brokenDownloadKeepsPartialAndResumes_data()
{
    QTest::addColumn<bool>("oldTarget");
    QTest::newRow("no file before") << false;
    QTest::newRow("an older file stays untouched") << true;
}

void TestFtpResume::brokenDownloadKeepsPartialAndResumes()
{
    QFETCH(bool, oldTarget);
    const QByteArray content = pattern(10000);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("big.bin"));
    const QString partial = FtpClient::partialFileName(target);
    QCOMPARE(partial, target + QStringLiteral(".partial"));
    if (oldTarget)
        QVERIFY(writeLocal(target, "the old file"));

    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("RETR big.bin", "150 Opening BINARY connection\r\n", [&] { s.breakDataAfter(content, 3000); });
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("REST 3000", "350 Restarting at 3000.\r\n");
    s.expect("RETR big.bin", "150 Opening BINARY connection\r\n", [&] {
        s.sendOnData(content.mid(3000));
        s.sendRaw("226 Transfer complete\r\n");
    });

    Client cl;
    QVERIFY(cl.connectScripted(s.port()));
    cl.c.HostFileName = "big.bin";
    cl.c.LocalFileName = target;
    cl.c.KeepPartial = true;
    QVERIFY(!cl.c.get());
    QVERIFY2(cl.c.errorMessage().startsWith(QStringLiteral("426")), qPrintable(cl.c.errorMessage()));
    QCOMPARE(readLocalOrEmpty(partial), content.left(3000));
    if (oldTarget)
        QCOMPARE(readLocalOrEmpty(target), QByteArray("the old file"));
    else
        QVERIFY(!QFileInfo::exists(target));
    QVERIFY(cl.sawLog("can be resumed"));

    cl.c.HostFileName = "big.bin";
    cl.c.LocalFileName = target;
    cl.c.RestartAt = QFileInfo(partial).size();
    cl.c.ExpectedFileSize = content.size();
    QVERIFY2(cl.c.get(), qPrintable(cl.c.errorMessage()));
    QCOMPARE(readLocalOrEmpty(target), content);
    QVERIFY(!QFileInfo::exists(partial));
    QCOMPARE(cl.sentStarting("REST"), QList<QByteArray>{"REST 3000"});
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
}

// A server that answers REST with anything but 350: the request fails with
// a message that says so, no data command follows, nothing is appended to
// the partial file and nothing is uploaded.
void TestFtpResume::restRefused_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("download") << false;
    QTest::newRow("upload") << true;
}

void TestFtpResume::restRefused()
{
    QFETCH(bool, upload);
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("f.bin"));
    const QString partial = FtpClient::partialFileName(local);
    QVERIFY(writeLocal(upload ? local : partial, pattern(500)));

    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expectRestRefused();

    Client cl;
    QVERIFY(cl.connectScripted(s.port()));
    cl.c.HostFileName = "f.bin";
    cl.c.LocalFileName = local;
    cl.c.RestartAt = 200;
    if (!upload)
        cl.c.RestartAt = 500;
    QVERIFY(!(upload ? cl.c.put() : cl.c.get()));
    QVERIFY(cl.c.restartRefused());
    QVERIFY2(cl.c.errorMessage().startsWith(
                 QStringLiteral("502 The server refused to continue the transfer at byte %1 (REST)")
                     .arg(upload ? 200 : 500)),
             qPrintable(cl.c.errorMessage()));
    QVERIFY(cl.sentStarting("RETR").isEmpty());
    QVERIFY(cl.sentStarting("STOR").isEmpty());
    QVERIFY(s.dataReceived().isEmpty());
    if (!upload) {
        QCOMPARE(readLocalOrEmpty(partial), pattern(500));
        QVERIFY(!QFileInfo::exists(local));
    }
    QVERIFY(cl.c.connected());
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
}

// An offset means nothing once line breaks are converted: no REST, the whole
// file again, and no partial file kept when it breaks.
void TestFtpResume::asciiTransferStartsAgain()
{
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("t.txt"));
    const QString partial = FtpClient::partialFileName(local);
    QVERIFY(writeLocal(partial, "line 1\n"));

    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("RETR t.txt", "150 go\r\n", [&] { s.breakDataAfter("line 1\r\nline 2\r\n", 4); });
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("RETR t.txt", "150 go\r\n", [&] {
        s.sendOnData("line 1\r\nline 2\r\n");
        s.sendRaw("226 ok\r\n");
    });

    Client cl;
    QVERIFY(cl.connectScripted(s.port()));
    for (int round = 0; round < 2; ++round) {
        cl.c.HostFileName = "t.txt";
        cl.c.LocalFileName = local;
        cl.c.ConvertLineBreaks = true;
        cl.c.KeepPartial = true;
        cl.c.RestartAt = 7;
        QCOMPARE(cl.c.get(), round == 1);
        // The partial file of the earlier binary attempt is neither
        // continued nor touched, and the broken ASCII one left nothing.
        QCOMPARE(readLocalOrEmpty(partial), QByteArray("line 1\n"));
    }
    QCOMPARE(readLocalOrEmpty(local), QByteArray("line 1\nline 2\n"));
    QVERIFY(cl.sentStarting("REST").isEmpty());
    QVERIFY(cl.sawLog("ASCII transfer cannot continue"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
}

// The whole file must have the server's size: a short one is kept to be
// continued, a longer one (bytes of another version) is dropped.
void TestFtpResume::sizeCheckOfResumedDownload_data()
{
    QTest::addColumn<qint64>("serverSize");
    QTest::addColumn<bool>("partialKept");
    QTest::newRow("smaller than the server's") << qint64(1000) << true;
    QTest::newRow("larger than the server's") << qint64(600) << false;
}

void TestFtpResume::sizeCheckOfResumedDownload()
{
    QFETCH(qint64, serverSize);
    QFETCH(bool, partialKept);
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("f.bin"));
    const QString partial = FtpClient::partialFileName(local);
    QVERIFY(writeLocal(partial, pattern(300)));

    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("REST 300", "350 ok\r\n");
    s.expect("RETR f.bin", "150 go\r\n", [&] {
        s.sendOnData(pattern(800).mid(300));
        s.sendRaw("226 ok\r\n");
    });

    Client cl;
    QVERIFY(cl.connectScripted(s.port()));
    cl.c.HostFileName = "f.bin";
    cl.c.LocalFileName = local;
    cl.c.RestartAt = 300;
    cl.c.ExpectedFileSize = serverSize;
    QVERIFY(!cl.c.get());
    QCOMPARE(cl.c.errorMessage(), partialKept
                                      ? QStringLiteral("426 The download of f.bin is incomplete: 800 of "
                                                       "%1 bytes arrived.")
                                            .arg(serverSize)
                                      : QStringLiteral("550 The downloaded file has 800 bytes, but the "
                                                       "server reported %1.")
                                            .arg(serverSize));
    QVERIFY(!QFileInfo::exists(local));
    QCOMPARE(QFileInfo::exists(partial), partialKept);
    if (partialKept)
        QCOMPARE(readLocalOrEmpty(partial), pattern(800));
}

// A partial file that does not end where the caller says is not continued.
void TestFtpResume::partialOfAnotherSizeIsNotContinued()
{
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("f.bin"));
    QVERIFY(writeLocal(FtpClient::partialFileName(local), pattern(100)));
    ScriptedFtpServer s;
    s.expectLogin();
    Client cl;
    QVERIFY(cl.connectScripted(s.port()));
    cl.c.HostFileName = "f.bin";
    cl.c.LocalFileName = local;
    cl.c.RestartAt = 150;
    QVERIFY(!cl.c.get());
    QVERIFY2(cl.c.errorMessage().contains(QStringLiteral("has 100 bytes, not the 150")),
             qPrintable(cl.c.errorMessage()));
    QVERIFY(cl.sentStarting("PASV").isEmpty() && cl.sentStarting("RETR").isEmpty());
    QCOMPARE(readLocalOrEmpty(FtpClient::partialFileName(local)), pattern(100));
}

// A continued download that runs out of disk fails as a local write: the
// target is never made, the partial file holds a prefix of the data.
void TestFtpResume::resumedDownloadOnFullDisk()
{
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    const QString local = disk.filePath(QStringLiteral("f.bin"));
    const QByteArray content = pattern(200000);
    QVERIFY(disk.put(QStringLiteral("f.bin.partial"), content.left(1000)));
    QVERIFY(disk.fill());

    ScriptedFtpServer s;
    s.expectLogin();
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("REST 1000", "350 ok\r\n");
    s.expect("RETR f.bin", "150 go\r\n", [&] {
        s.sendOnData(content.mid(1000));
        s.sendRaw("226 ok\r\n");
    });
    Client cl;
    QVERIFY(cl.connectScripted(s.port()));
    cl.c.HostFileName = "f.bin";
    cl.c.LocalFileName = local;
    cl.c.RestartAt = 1000;
    QVERIFY(!cl.c.get());
    QVERIFY2(cl.c.errorMessage().startsWith(QStringLiteral("The local disk is full")),
             qPrintable(cl.c.errorMessage()));
    QVERIFY2(cl.c.localFileError().contains(QStringLiteral("No space")), qPrintable(cl.c.localFileError()));
    QVERIFY(!QFileInfo::exists(local));
    const QByteArray kept = readLocalOrEmpty(FtpClient::partialFileName(local));
    QVERIFY(kept.size() >= 1000 && kept.size() < content.size());
    QCOMPARE(kept, content.left(kept.size()));
}

// The transfer is broken for real in the middle, then continued on a new
// session: the bytes must be the server's, and REST must name the offset.
void TestFtpResume::realServerBreaksAndResumes_data()
{
    QTest::addColumn<bool>("vsftpd");
    QTest::addColumn<bool>("upload");
    QTest::newRow("pyftpdlib download") << false << false;
    QTest::newRow("pyftpdlib upload") << false << true;
    QTest::newRow("vsftpd download") << true << false;
    QTest::newRow("vsftpd upload") << true << true;
}

void TestFtpResume::realServerBreaksAndResumes()
{
    QFETCH(bool, vsftpd);
    QFETCH(bool, upload);
    const QByteArray content = pattern(48 * 1024 * 1024);
    std::unique_ptr<FtpServerFixture> py;
    std::unique_ptr<VsftpdFixture> vs;
    QString remoteRel = upload ? QStringLiteral("incoming/big.bin") : QStringLiteral("big.bin");
    std::function<QByteArray()> serverBytes;
    std::function<void()> breakServer;
    std::function<bool()> bringBack;
    Client cl;
    cl.c.HostName = QStringLiteral("127.0.0.1");
    if (vsftpd) {
        vs = std::make_unique<VsftpdFixture>();
        if (!vs->isRunning())
            QSKIP(qPrintable(vs->errorString()));
        if (!upload)
            vs->writeFile(remoteRel, content);
        cl.c.Port = QString::number(vs->port());
        cl.c.UserName = "anonymous";
        cl.c.PassWord = "test@example.com";
        serverBytes = [&] { return vs->readFile(remoteRel); };
        breakServer = [&] { QVERIFY(vs->killSessions() > 0); };
        bringBack = [] { return true; };
    } else {
        py = std::make_unique<FtpServerFixture>();
        QVERIFY2(py->isRunning(), qPrintable(py->errorString()));
        if (!upload)
            py->writeFile(remoteRel, content);
        QDir().mkpath(py->absolutePath(QStringLiteral("incoming")));
        cl.c.Port = QString::number(py->port());
        cl.c.UserName = FtpServerFixture::kUser;
        cl.c.PassWord = FtpServerFixture::kPassword;
        serverBytes = [&] { return py->readFile(remoteRel); };
        breakServer = [&] { py->kill(); };
        bringBack = [&] { return py->restart(); };
    }
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("big.bin"));
    const QString partial = FtpClient::partialFileName(local);
    if (upload)
        QVERIFY(writeLocal(local, content));
    const QByteArray remote = remoteRel.toUtf8();

    QVERIFY2(cl.c.connectToServer(), qPrintable(cl.c.errorMessage()));
    QVERIFY(cl.c.typeBinary());
    // Past what the kernel's socket buffers hold, so the server has bytes too.
    cl.breakAfter(16 * 1024 * 1024, breakServer);
    cl.c.HostFileName = remote;
    cl.c.LocalFileName = local;
    cl.c.KeepPartial = true;
    QVERIFY(!(upload ? cl.c.put() : cl.c.get()));
    QVERIFY(cl.broken);
    QVERIFY(!cl.c.connected());
    QVERIFY(bringBack());

    QVERIFY2(cl.c.connectToServer(), qPrintable(cl.c.errorMessage()));
    qint64 offset = 0;
    if (upload) {
        // What the server kept of the broken upload, a prefix of the file.
        offset = cl.serverSize(remote);
        QVERIFY2(offset > 0 && offset < content.size(), qPrintable(QString::number(offset)));
        QCOMPARE(serverBytes(), content.left(offset));
    } else {
        QVERIFY(!QFileInfo::exists(local));
        offset = QFileInfo(partial).size();
        QVERIFY2(offset > 0 && offset < content.size(), qPrintable(QString::number(offset)));
        QCOMPARE(readLocalOrEmpty(partial), content.left(offset));
        QCOMPARE(cl.serverSize(remote), qint64(content.size()));
        cl.c.ExpectedFileSize = content.size();
    }
    cl.c.HostFileName = remote;
    cl.c.LocalFileName = local;
    cl.c.RestartAt = offset;
    QVERIFY2(upload ? cl.c.put() : cl.c.get(), qPrintable(cl.c.errorMessage()));
    QCOMPARE(cl.sentStarting("REST"), QList<QByteArray>{"REST " + QByteArray::number(offset)});
    QVERIFY(cl.sawLog("> REST " + QByteArray::number(offset)));
    QVERIFY(cl.sawLog("< 350"));
    QVERIFY(serverBytes() == content);
    if (!upload) {
        QVERIFY(readLocalOrEmpty(local) == content);
        QVERIFY(!QFileInfo::exists(partial));
    }
}

QTEST_MAIN(TestFtpResume)
#include "tst_ftpresume.moc"
