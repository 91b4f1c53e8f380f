// The transfer queue continues broken transfers: a run whose connection is
// lost connects again and resumes the broken entry, then goes on; a failed
// entry offers Resume, Restart and Remove in the queue's own menu; a new
// download continues a partial file an earlier run left where the server's
// file is still the one it came from. The real
// main window offscreen against pyftpdlib, killed in the middle of a
// transfer (and started again on its port).

#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "transfers/RemoteWindowRig.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"
#include "transfers/ui/TransferQueueView.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QByteArray binaryContent(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 31 + i / 1021) & 0xff);
    return b;
}

// Text lines with LF ends, as a file on a UNIX server and on this system.
QByteArray textContent(qsizetype atLeast)
{
    QByteArray b;
    b.reserve(atLeast + 64);
    for (int line = 0; b.size() < atLeast; ++line)
        b += "line " + QByteArray::number(line) + " of a long text file\n";
    return b;
}

bool setModified(const QString& path, const QDateTime& time)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(time, QFileDevice::FileModificationTime);
}

QByteArray inverted(QByteArray bytes)
{
    for (char& c : bytes)
        c = char(~c);
    return bytes;
}

constexpr qint64 kBreakAt = 16 * 1024 * 1024; // past the kernel's socket buffers

} // namespace

class TestQueueResume : public QObject
{
    Q_OBJECT
private slots:
    void lostConnectionReconnectsAndResumes_data();
    void lostConnectionReconnectsAndResumes();
    void failedEntryFromTheQueueMenu_data();
    void failedEntryFromTheQueueMenu();
    void userDisconnectIsNotUndone();
    void newDownloadFindsPartialFile_data();
    void newDownloadFindsPartialFile();

private:
    static TransferQueueView* queueView(RemoteWindowRig& rig)
    {
        return rig.window->findChild<TransferQueueView*>(QStringLiteral("TransferQueue"));
    }
};

void TestQueueResume::lostConnectionReconnectsAndResumes_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("ascii");
    QTest::newRow("binary download") << false << false;
    QTest::newRow("binary upload") << true << false;
    QTest::newRow("ASCII download starts again") << false << true;
}

void TestQueueResume::lostConnectionReconnectsAndResumes()
{
    QFETCH(bool, upload);
    QFETCH(bool, ascii);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString name = ascii ? QStringLiteral("big.txt") : QStringLiteral("big.bin");
    const QByteArray content = ascii ? textContent(24 * 1024 * 1024) : binaryContent(40 * 1024 * 1024);
    QTemporaryDir local;
    const QString localPath = local.filePath(name);
    if (upload)
        QVERIFY(writeLocal(localPath, content));
    else
        server.writeFile(name, content);
    server.writeFile(QStringLiteral("after.bin"), "the entry behind it");

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), QString::fromLatin1(FtpServerFixture::kUser),
                          QString::fromLatin1(FtpServerFixture::kPassword)));
    rig.window->settings().BinaryExtensionList.append(QStringLiteral(".bin"));
    FtpClient& ftp = rig.ftp();
    bool broken = false;
    connect(&ftp, &FtpClient::progress, this, [&](qint64 bytes, bool*) {
        if (!broken && bytes >= kBreakAt) {
            broken = true;
            QVERIFY(server.restart()); // gone, and back on its port
        }
    });
    // Where the broken part ended when REST was sent.
    qint64 partAtRest = -1;
    connect(&ftp, &FtpClient::command, this, [&](const QByteArray& cmd) {
        if (cmd.startsWith("REST "))
            partAtRest = upload ? server.readFile(name).size()
                                : QFileInfo(FtpClient::partialFileName(localPath)).size();
    });

    TransferRunner& runner = rig.window->controllers().transfers();
    if (upload)
        runner.enqueueUpload(localPath);
    else
        runner.enqueueDownload(name.toUtf8(), localPath, QString::number(content.size()));
    runner.enqueueDownload("after.bin", local.filePath(QStringLiteral("after.bin")), QString());
    runner.runTransferQueue();

    QVERIFY(broken);
    QVERIFY(rig.window->state().isConnected());
    QCOMPARE(queueView(rig)->model()->rowCount(), 0);
    QVERIFY(readLocalOrEmpty(local.filePath(QStringLiteral("after.bin"))) == "the entry behind it");
    if (upload)
        QVERIFY(server.readFile(name) == content);
    else
        QVERIFY(readLocalOrEmpty(localPath) == content);
    QVERIFY(!QFileInfo::exists(FtpClient::partialFileName(localPath)));

    QList<QByteArray> rests;
    for (const QByteArray& cmd : std::as_const(rig.commands))
        if (cmd.startsWith("REST "))
            rests << cmd;
    if (ascii) {
        QVERIFY(rests.isEmpty());
        QVERIFY(rig.logHas(QStringLiteral("An ASCII transfer cannot continue where it broke off")));
        return;
    }
    // The log keeps what happened before the reconnect.
    QVERIFY(rig.logHas(QStringLiteral("connecting again (attempt 1 of 3)")));
    QCOMPARE(rests.size(), 1);
    QVERIFY2(partAtRest > 0 && partAtRest < content.size(), qPrintable(QString::number(partAtRest)));
    QCOMPARE(rests.first(), "REST " + QByteArray::number(partAtRest));
    QVERIFY(rig.logHas(
        QStringLiteral("Resuming the %1 of %2 at byte %3")
            .arg(upload ? QStringLiteral("upload") : QStringLiteral("download"), upload ? localPath : name)
            .arg(partAtRest)));
}

// The server goes away for good in the middle of a download: after its
// reconnects the run gives up and the entry stays, failed, with its partial
// file. The server comes back, the user connects, and picks from the
// queue's menu.
void TestQueueResume::failedEntryFromTheQueueMenu_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("serverChanged"); // another file on the server before the choice
    const QString resume = QStringLiteral("popQueueResume");
    QTest::newRow("Resume") << resume << QStringList() << false;
    QTest::newRow("Restart") << QStringLiteral("popQueueRestart") << QStringList() << false;
    QTest::newRow("Resume, REST refused") << resume << QStringList{QStringLiteral("REST")} << false;
    // The user asked: without the server's time the entry's own part is continued.
    QTest::newRow("Resume, MDTM refused") << resume << QStringList{QStringLiteral("MDTM")} << false;
    QTest::newRow("Resume, server file changed") << resume << QStringList() << true;
    QTest::newRow("Remove") << QStringLiteral("popQueueRemove") << QStringList() << false;
}

void TestQueueResume::failedEntryFromTheQueueMenu()
{
    QFETCH(QString, choice);
    QFETCH(QStringList, refused);
    QFETCH(bool, serverChanged);
    const bool restRefused = refused.contains(QStringLiteral("REST"));
    FtpServerFixture server(refused);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QByteArray content = binaryContent(40 * 1024 * 1024);
    server.writeFile(QStringLiteral("big.bin"), content);
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("big.bin"));
    const QString partial = FtpClient::partialFileName(target);

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), QString::fromLatin1(FtpServerFixture::kUser),
                          QString::fromLatin1(FtpServerFixture::kPassword)));
    rig.window->settings().BinaryExtensionList.append(QStringLiteral(".bin"));
    bool broken = false;
    connect(&rig.ftp(), &FtpClient::progress, this, [&](qint64 bytes, bool*) {
        if (!broken && bytes >= kBreakAt) {
            broken = true;
            server.kill();
        }
    });
    TransferRunner& runner = rig.window->controllers().transfers();
    runner.enqueueDownload("big.bin", target, QString::number(content.size()));
    runner.runTransferQueue();
    QVERIFY(broken);
    QVERIFY(rig.logHas(QStringLiteral("Gave up reconnecting after 3 attempts.")));

    TransferQueueView* view = queueView(rig);
    QAbstractItemModel* model = view->model();
    QCOMPARE(model->rowCount(), 1);
    QVERIFY(!view->isQueueHidden());
    QVERIFY(model->index(0, 1).data().toString().endsWith(QStringLiteral("(failed)")));
    QVERIFY(model->index(0, 0).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Failed: 426")));
    QVERIFY(!QFileInfo::exists(target));
    const QByteArray part = readLocalOrEmpty(partial);
    QVERIFY2(part.size() > 0 && part.size() < content.size(), qPrintable(QString::number(part.size())));
    QVERIFY(part == content.left(part.size()));

    QVERIFY(server.restart());
    QByteArray expected = content;
    if (serverChanged) {
        expected = inverted(content);
        const QString serverFile = server.writeFile(QStringLiteral("big.bin"), expected);
        QVERIFY(setModified(serverFile, QFileInfo(partial).lastModified().addSecs(60)));
    }
    rig.window->action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->state().isConnected() && !rig.window->state().busy(), 15000);
    rig.commands.clear();

    QAction* action = view->findChild<QAction*>(choice);
    QVERIFY(action);
    QVERIFY(view->actions().contains(action));
    view->setCurrentIndex(QModelIndex());
    QVERIFY(!action->isEnabled()); // for the failed entry under the mouse only
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(0, 0)).center());
    QVERIFY(action->isEnabled());
    action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.window->controllers().transfers().isRunning(), 30000);

    if (choice == QStringLiteral("popQueueRemove")) {
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!QFileInfo::exists(partial));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!rig.sent("RETR"));
        return;
    }
    if (restRefused) {
        // Nothing appended, the entry failed again with the reason.
        QCOMPARE(model->rowCount(), 1);
        const QString why = model->index(0, 0).data(TransferQueueModel::FailureRole).toString();
        QVERIFY2(why.contains(
                     QStringLiteral("refused to continue the transfer at byte %1 (REST)").arg(part.size())),
                 qPrintable(why));
        QVERIFY(!rig.sent("RETR"));
        QVERIFY(readLocalOrEmpty(partial) == part);
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(readLocalOrEmpty(target) == expected);
    QVERIFY(!QFileInfo::exists(partial));
    const bool resumed = choice == QStringLiteral("popQueueResume") && !serverChanged;
    QCOMPARE(rig.sent("REST " + QByteArray::number(part.size())), resumed);
    QCOMPARE(rig.sent("REST"), resumed);
    if (serverChanged)
        QVERIFY(
            rig.logHas(QStringLiteral("big.bin changed on the server since its partial file was written")));
    else if (!resumed)
        QVERIFY(rig.logHas(QStringLiteral("Removed the partial file")));
    if (refused.contains(QStringLiteral("MDTM")))
        QVERIFY(
            rig.logHas(QStringLiteral("Resuming the download of big.bin at byte %1 (the server does not tell "
                                      "its time; resumed all the same)")
                           .arg(part.size())));
}

// The user's Disconnect in the middle of a run ends the session for good:
// the run does not connect again behind the user's back.
void TestQueueResume::userDisconnectIsNotUndone()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile(QStringLiteral("big.bin"), binaryContent(40 * 1024 * 1024));
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("big.bin"));
    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), QString::fromLatin1(FtpServerFixture::kUser),
                          QString::fromLatin1(FtpServerFixture::kPassword)));
    rig.window->settings().BinaryExtensionList.append(QStringLiteral(".bin"));
    bool disconnected = false;
    connect(&rig.ftp(), &FtpClient::progress, this, [&](qint64 bytes, bool*) {
        if (!disconnected && bytes >= kBreakAt) {
            disconnected = true;
            QTimer::singleShot(0, rig.window.get(), [&] { rig.window->action("mDisconnect")->trigger(); });
        }
    });
    rig.commands.clear();
    TransferRunner& runner = rig.window->controllers().transfers();
    runner.enqueueDownload("big.bin", target, QString());
    runner.runTransferQueue();
    QVERIFY(disconnected);
    QVERIFY(!rig.window->state().isConnected());
    QVERIFY(!rig.sent("USER"));
    QVERIFY(!rig.logHas(QStringLiteral("connecting again")));
    QCOMPARE(queueView(rig)->model()->rowCount(), 1); // failed, to resume later
    QVERIFY(QFileInfo::exists(FtpClient::partialFileName(target)));
    QVERIFY(!QFileInfo::exists(target));
}

// A new download of a file whose partial file an earlier run left behind
// continues it only when the server's file is larger and older than the
// partial file. Where continuing would be wrong, the partial file holds
// other bytes, so a wrong REST shows in the result.
void TestQueueResume::newDownloadFindsPartialFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<int>("partialSize");
    QTest::addColumn<int>("partialAgeSecs"); // after the server file's time (negative: before)
    QTest::addColumn<bool>("continues");
    QTest::addColumn<QString>("logText");
    const QString bin = QStringLiteral("big.bin");
    const int mid = 1024 * 1024 + 7;
    const int whole = 3 * 1024 * 1024;
    QTest::newRow("older server file: continued") << bin << QStringList() << mid << 3600 << true
                                                  << QStringLiteral("Continuing big.bin at byte %1 from its "
                                                                    "partial file")
                                                         .arg(mid);
    QTest::newRow("server file changed since")
        << bin << QStringList() << mid << -3600 << false
        << QStringLiteral("big.bin changed on the server since its partial "
                          "file was written");
    QTest::newRow("partial larger than the server file")
        << bin << QStringList() << whole + 100 << 3600 << false
        << QStringLiteral("has %1 bytes and the file on the server %2").arg(whole + 100).arg(whole);
    QTest::newRow("MDTM refused") << bin << QStringList{QStringLiteral("MDTM")} << mid << 3600 << false
                                  << QStringLiteral("The server does not tell when big.bin was last changed");
    QTest::newRow("REST refused") << bin << QStringList{QStringLiteral("REST")} << mid << 3600 << false
                                  << QStringLiteral("The server refused to continue big.bin at byte %1: "
                                                    "downloading it again from the start.")
                                         .arg(mid);
    QTest::newRow("ASCII never continues")
        << QStringLiteral("big.txt") << QStringList() << mid << 3600 << false << QString();
}

void TestQueueResume::newDownloadFindsPartialFile()
{
    QFETCH(QString, name);
    QFETCH(QStringList, refused);
    QFETCH(int, partialSize);
    QFETCH(int, partialAgeSecs);
    QFETCH(bool, continues);
    QFETCH(QString, logText);
    const bool ascii = name.endsWith(QStringLiteral(".txt"));
    FtpServerFixture server(refused);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QByteArray content = ascii ? textContent(3 * 1024 * 1024) : binaryContent(3 * 1024 * 1024);
    const QString serverFile = server.writeFile(name, content);
    QTemporaryDir local;
    const QString target = local.filePath(name);
    const QString partial = FtpClient::partialFileName(target);
    const bool restRefused = refused.contains(QStringLiteral("REST"));
    // The start of the server's file where it may be continued (also where
    // REST is refused); other bytes where continuing would be wrong.
    QByteArray part = content.left(partialSize);
    if (!continues && !restRefused)
        part = inverted(content).left(partialSize).leftJustified(partialSize, 'x');
    QVERIFY(writeLocal(partial, part));
    const QDateTime serverTime = QDateTime::currentDateTimeUtc().addDays(-1);
    QVERIFY(setModified(serverFile, serverTime));
    QVERIFY(setModified(partial, serverTime.addSecs(partialAgeSecs)));

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), QString::fromLatin1(FtpServerFixture::kUser),
                          QString::fromLatin1(FtpServerFixture::kPassword)));
    rig.window->settings().BinaryExtensionList.append(QStringLiteral(".bin"));
    rig.commands.clear();
    TransferRunner& runner = rig.window->controllers().transfers();
    runner.enqueueDownload(name.toUtf8(), target, QString::number(content.size()));
    runner.runTransferQueue();

    QCOMPARE(queueView(rig)->model()->rowCount(), 0);
    QVERIFY(readLocalOrEmpty(target) == content);
    QCOMPARE(rig.sent("REST " + QByteArray::number(partialSize)), continues || restRefused);
    QCOMPARE(rig.sent("REST"), continues || restRefused);
    if (!logText.isEmpty())
        QVERIFY2(rig.logHas(logText), qPrintable(rig.logLines().join(u'\n')));
    if (ascii) {
        // Nothing asked about a partial file an ASCII transfer cannot use.
        QVERIFY(!rig.sent("SIZE") && !rig.sent("MDTM"));
        return;
    }
    // The partial file was used up or replaced by the complete file.
    QVERIFY(!QFileInfo::exists(partial));
}

QTEST_MAIN(TestQueueResume)
#include "tst_queueresume.moc"
