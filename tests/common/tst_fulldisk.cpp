// Local writes on a full disk, through the real classes: the checked writer,
// the FTP engine's download, the settings store and the code templates.
// Each must fail, say which file and why, and leave the previous file whole.

#include "common/CheckedFileWriter.h"
#include "config/AppSettings.h"
#include "config/CodeTemplateStore.h"
#include "config/SettingsStore.h"
#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"
#include "support/FullDisk.h"
#include "support/LocalFiles.h"
#include "support/TempSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

// Each test first stores a good file, then fills the disk, then tries to replace the file and
// compares what is left. The order matters, as the good file would not fit afterwards. Where the
// small disk cannot be mounted, the tests skip.
class TestFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void writerKeepsPreviousFile_data();
    void writerKeepsPreviousFile();
    void downloadFailsAndKeepsPreviousFile_data();
    void downloadFailsAndKeepsPreviousFile();
    void settingsFailureIsReported();
    void templatesFailureIsReported();
};

void TestFullDisk::writerKeepsPreviousFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("streamed");
    // Small writes sit in the buffer and fail only at flush; large ones fail
    // at the write itself.
    QTest::newRow("buffered, fails at flush") << 10 << false;
    QTest::newRow("larger than the buffer") << 100000 << false;
    QTest::newRow("streamed through the device") << 1000 << true;
}

void TestFullDisk::writerKeepsPreviousFile()
{
    QFETCH(int, size);
    QFETCH(bool, streamed);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(disk.put(QStringLiteral("doc.txt"), "previous text\n"));
    QVERIFY(disk.fill());

    CheckedFileWriter writer(disk.filePath(QStringLiteral("doc.txt")));
    QVERIFY(writer.open());
    const QByteArray bytes(size, 'n');
    if (streamed)
        writer.device()->write(bytes); // a streaming caller's write may look fine
    else
        writer.write(bytes);
    QVERIFY(!writer.commit());
    QVERIFY2(writer.errorString().contains(QLatin1String("No space left on device")),
             qPrintable(writer.errorString()));
    QVERIFY(writer.errorString().contains(disk.filePath(QStringLiteral("doc.txt"))));
    QCOMPARE(readLocal(disk.filePath(QStringLiteral("doc.txt"))), QByteArray("previous text\n"));
    // Nothing half-written stays behind.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".filler"), QStringLiteral("doc.txt")}));
}

// The 12-byte rows run with and without syncing, so even a download too small to fail early must
// not be reported as complete. The 200000-byte row runs out of space while data is still arriving.
void TestFullDisk::downloadFailsAndKeepsPreviousFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sync");
    QTest::newRow("small file, synced") << 12 << true;
    QTest::newRow("small file, queue download") << 12 << false;
    QTest::newRow("larger than the disk") << 200000 << true;
}

void TestFullDisk::downloadFailsAndKeepsPreviousFile()
{
    QFETCH(int, size);
    QFETCH(bool, sync);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("page.html", QByteArray(size, 'p'));
    QVERIFY(disk.put(QStringLiteral("page.html"), "previous\n"));
    QVERIFY(disk.fill());

    FtpClient ftp;
    QStringList status;
    connect(&ftp, &FtpClient::display, this,
            [&status](const QByteArray& line) { status << QString::fromUtf8(line); });
    ftp.HostName = server.host();
    ftp.Port = QString::number(server.port());
    ftp.UserName = FtpServerFixture::kUser;
    ftp.PassWord = FtpServerFixture::kPassword;
    ftp.Timeout = 10;
    QVERIFY(ftp.connectToServer());
    QVERIFY(ftp.typeBinary());
    ftp.SyncDownload = sync;
    ftp.HostFileName = "page.html";
    ftp.LocalFileName = disk.filePath(QStringLiteral("page.html"));
    QVERIFY(!ftp.get());
    QVERIFY2(ftp.errorMessage().contains(QLatin1String("No space left on device")),
             qPrintable(ftp.errorMessage()));
    QVERIFY2(ftp.errorMessage().contains(ftp.LocalFileName), qPrintable(ftp.errorMessage()));
    QCOMPARE(ftp.localFileError(), QStringLiteral("No space left on device"));
    // A problem of this computer, said as one: no reply code of a server,
    // the full disk and the folder that has no room.
    QVERIFY2(ftp.errorMessage().startsWith(QLatin1String("The local disk is full")),
             qPrintable(ftp.errorMessage()));
    QVERIFY2(ftp.errorMessage().contains(QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(disk.path()))),
             qPrintable(ftp.errorMessage()));
    QVERIFY(!status.join(u'\n').contains(QLatin1String("received")));
    QCOMPARE(readLocal(ftp.LocalFileName), QByteArray("previous\n"));
    // The session goes on: the failure was this computer's, not the server's.
    QVERIFY(ftp.connected());
    QVERIFY(ftp.pwd());
}

void TestFullDisk::settingsFailureIsReported()
{
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    TempSettings temp;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk.path());
    AppSettings settings;
    settings.Proxy = QStringLiteral("proxy.example.com");
    QString error;
    QVERIFY2(SettingsStore::saveSettings(settings, 300, &error), qPrintable(error));
    // Room for the settings' lock file, none for their data: the write
    // fails only when its last block is flushed.
    QVERIFY(disk.fill(1));

    for (int i = 0; i < 200; ++i)
        settings.AddHost(QStringLiteral("host%1.example.com").arg(i));
    QVERIFY(!SettingsStore::saveSettings(settings, 300, &error));
    QVERIFY(error.contains(temp.userSettingsFile()));
    QVERIFY2(error.contains(QLatin1String("disk")), qPrintable(error));
    // The short file QSettings left was replaced by the previous one again.
    const QByteArray stored = readLocal(temp.userSettingsFile());
    QVERIFY2(stored.contains("Proxy=proxy.example.com\n"), stored.constData());
    QVERIFY(!stored.contains("host0"));
}

void TestFullDisk::templatesFailureIsReported()
{
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = disk.filePath(QStringLiteral("templates.inc"));
    QVERIFY(disk.put(QStringLiteral("templates.inc"), "[a | first]\r\nA\r\n"));
    CodeTemplateStore store;
    QVERIFY(store.load(path));
    QVERIFY(disk.fill());
    store.templates().append({QStringLiteral("b"), QStringLiteral("second"), QStringLiteral("B")});
    QString error;
    QVERIFY(!store.save(path, &error));
    QVERIFY(error.contains(path));
    QVERIFY(error.contains(QLatin1String("No space left on device")));
    QCOMPARE(readLocal(path), QByteArray("[a | first]\r\nA\r\n"));
}

// Creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
