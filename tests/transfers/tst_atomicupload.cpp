// Saves of documents through a temporary file and a rename, against real
// servers (pyftpdlib, vsftpd) with the real client and transfer runner.

#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedFtpServer.h"
#include "support/VsftpdFixture.h"
#include "transfers/AtomicUpload.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// A failed check here marks the test as failed but returns only from this helper, so the caller
// still runs on.
void writeLocal(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// Turns an octal Unix mode into Qt's flags bit by bit: 0750 gives read, write and execute for the
// owner, read and execute for the group, and nothing for others.
QFile::Permissions permissionsOf(int mode)
{
    QFile::Permissions p;
    const std::pair<int, QFile::Permission> bits[] = {
        {0400, QFile::ReadOwner}, {0200, QFile::WriteOwner}, {0100, QFile::ExeOwner},
        {040, QFile::ReadGroup},  {020, QFile::WriteGroup},  {010, QFile::ExeGroup},
        {04, QFile::ReadOther},   {02, QFile::WriteOther},   {01, QFile::ExeOther}};
    for (const auto& [bit, perm] : bits)
        if (mode & bit)
            p |= perm;
    return p;
}

// The runner on a logged-in client, with its log and the commands sent.
struct Rig
{
    // Holds the local copy that save() uploads; it is removed with the rig.
    QTemporaryDir local;
    MainWindowState state;
    FtpClient ftp;
    AppSettings settings;
    TransferModes modes;
    TransferQueueModel queue;
    // Takes references to members declared above it, so it has to stay below them: members are
    // built in this order and destroyed in reverse.
    TransferRunner runner{state, ftp, queue, modes, settings.BinaryExtensionList};
    QStringList log;
    QList<QByteArray> sent;
    // Read through the hook each time the runner asks, so a test can change it after the rig is
    // built.
    bool atomicOption = true;

    Rig()
    {
        runner.hooks().writeLog = [this](const QString& line) { log.append(line); };
        runner.hooks().atomicUploads = [this] { return atomicOption; };
        // Trimmed, so that comparisons need not care about a line end.
        QObject::connect(&ftp, &FtpClient::command,
                         [this](const QByteArray& c) { sent.append(c.trimmed()); });
    }

    // Returns false when the connection or login fails, and then leaves the state untouched. It
    // can be called again on the same rig to log in anew.
    bool login(const QString& host, quint16 port, const QByteArray& user, const QByteArray& password)
    {
        ftp.HostName = host;
        ftp.Port = QString::number(port);
        ftp.UserName = user;
        ftp.PassWord = password;
        ftp.Timeout = 15;
        ftp.SetPassive(true);
        if (!ftp.Connect())
            return false;
        state.setConnected(true);
        return true;
    }

    // Saves data as remote (an absolute path); true when it reported success.
    bool save(const QByteArray& remote, const QByteArray& data)
    {
        // Each save overwrites the same local file, so the local name says nothing about the
        // remote one.
        const QString path = local.filePath(QStringLiteral("copy"));
        writeLocal(path, data);
        // The spy is set up before the upload starts, so a finish reported during the call itself
        // is caught as well.
        QSignalSpy done(&runner, &TransferRunner::documentUploadFinished);
        // Splits after the last slash: "/www/page.cgi" has it at 4, which gives the name
        // "page.cgi" and the folder "/www/". For "/page.html" the folder is "/".
        const qsizetype folder = remote.lastIndexOf('/');
        runner.UploadDocumentFile(path, true, remote.mid(folder + 1), remote.left(folder + 1));
        // wait() looks only for a further signal and runs out if the finish came before it, so the
        // recorded list has the last word.
        if (!done.wait(20000) && done.isEmpty())
            return false;
        // The second argument of the signal is the success flag.
        return done.first().at(1).toBool();
    }

    // Matching at the start keeps the two uploads apart: "STOR /www/page.cgi" does not match "STOR
    // /www/.page.cgi.quillmark-upload".
    bool sentStarting(const QByteArray& prefix) const
    {
        return std::any_of(sent.cbegin(), sent.cend(),
                           [&](const QByteArray& c) { return c.startsWith(prefix); });
    }
};

} // namespace

// Each slot that needs a server builds its own, together with a fresh Rig, so no test depends on
// files, commands or log lines left by another. The slot ending in _data supplies the rows for the
// one it is named after.
class TestAtomicUpload : public QObject
{
    Q_OBJECT
private slots:
    void names();
    void saveKeepsModeOrFallsBack_data();
    void saveKeepsModeOrFallsBack();
    void siteOptionOff();
    void droppedUploadLeavesLiveFile();
    void folderRefusesTemporaryFile();
    void vsftpdKeepsMode();
};

// The temporary name stays in the target's folder and adds a leading dot and a suffix. Both marks
// are needed for a match, and so is a name between them, which is why the bare suffix is refused.
void TestAtomicUpload::names()
{
    QCOMPARE(AtomicUpload::temporaryPath("/www/index.html"), QByteArray("/www/.index.html.quillmark-upload"));
    QCOMPARE(AtomicUpload::temporaryPath("index.html"), QByteArray(".index.html.quillmark-upload"));
    QVERIFY(TemporaryUploadName::matches("/www/.index.html.quillmark-upload"));
    QVERIFY(!TemporaryUploadName::matches("index.html.quillmark-upload"));
    QVERIFY(!TemporaryUploadName::matches(".quillmark-upload"));
}

// Columns: the commands the server refuses, whether the page is a symbolic link, the mode before
// the save, and whether the save should go through a rename.
void TestAtomicUpload::saveKeepsModeOrFallsBack_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("link");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("atomic");

    QTest::newRow("script 0755") << QStringList() << false << 0755 << true;
    QTest::newRow("private 0600") << QStringList() << false << 0600 << true;
    // Renaming onto a link would replace the link with a plain file, so this save has to write
    // through it.
    QTest::newRow("link") << QStringList() << true << 0644 << false;
    QTest::newRow("no rename") << QStringList{QStringLiteral("RNFR"), QStringLiteral("RNTO")} << false << 0755
                               << false;
    QTest::newRow("no SIZE") << QStringList{QStringLiteral("SIZE")} << false << 0755 << false;
    // Without this command the old mode could not be put on the temporary file, and the page would
    // lose its execute bits.
    QTest::newRow("no SITE CHMOD") << QStringList{QStringLiteral("SITE CHMOD")} << false << 0755 << false;
}

// Whichever way a save goes, the content must be new, the mode and any link unchanged, and no
// temporary file left over. The atomic column only decides which commands must have been sent.
void TestAtomicUpload::saveKeepsModeOrFallsBack()
{
    QFETCH(QStringList, refused);
    QFETCH(bool, link);
    QFETCH(int, mode);
    QFETCH(bool, atomic);

    FtpServerFixture server(refused);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString real = server.writeFile(QStringLiteral("www/real.cgi"), "old");
    QVERIFY(QFile::setPermissions(real, permissionsOf(mode)));
    const QString page = server.absolutePath(QStringLiteral("www/page.cgi"));
    // The link target is relative, so it is looked up in www beside the page. In the other rows
    // the file itself is moved to the page's name.
    if (link)
        QVERIFY(QFile::link(QStringLiteral("real.cgi"), page));
    else
        QVERIFY(QFile::rename(real, page));
    const QString target = link ? real : page;

    Rig rig;
    QVERIFY(rig.login(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    // Twice: the second save must not log its fall-back again.
    for (const QByteArray& text : {QByteArray("new text\n"), QByteArray("newer text, longer\n")}) {
        // Cleared for each round, so the command checks below see only this save.
        rig.sent.clear();
        QVERIFY(rig.save("/www/page.cgi", text));
        QCOMPARE(server.readFile(QStringLiteral("www/page.cgi")), text);
        QCOMPARE(QFileInfo(page).isSymLink(), link);
        // The mask keeps the owner, group and other bits and drops Qt's separate flags for the
        // current user, which permissionsOf() does not set. For 0755 both sides are 0x7055.
        QCOMPARE(QFile::permissions(target) & QFile::Permissions(0x7077), permissionsOf(mode));
        QCOMPARE(rig.sentStarting("RNTO /www/page.cgi"), atomic);
        QCOMPARE(rig.sentStarting("STOR /www/page.cgi"), !atomic);
        QVERIFY(!server.exists(QStringLiteral("www/.page.cgi.quillmark-upload")));
    }
    // Counted over both saves: a single line shows that the second fall-back was silent.
    QCOMPARE(rig.log.size(), atomic ? 0 : 1);
}

// With the option off the direct upload is the chosen way and not a fall-back, so nothing may be
// logged.
void TestAtomicUpload::siteOptionOff()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile(QStringLiteral("page.html"), "old");
    Rig rig;
    rig.atomicOption = false;
    QVERIFY(rig.login(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.save("/page.html", "new"));
    QCOMPARE(server.readFile(QStringLiteral("page.html")), QByteArray("new"));
    QVERIFY(rig.sentStarting("STOR /page.html"));
    QVERIFY(!rig.sentStarting("RNFR"));
    QVERIFY(rig.log.isEmpty());
}

// Breaks a save halfway, checks that the live page is untouched, then logs in again and expects
// the leftover temporary file to be removed.
void TestAtomicUpload::droppedUploadLeavesLiveFile()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QByteArray live = "<p>the live page</p>\n";
    server.writeFile(QStringLiteral("www/index.html"), live);
    Rig rig;
    QVERIFY(rig.login(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    // The connection goes once part of the temporary file is on the server.
    bool dropped = false;
    QObject::connect(&rig.ftp, &FtpClient::progress, &rig.ftp, [&](qint64 bytes, bool*) {
        // The flag lets Abort() run once only, even if more progress is reported afterwards.
        if (bytes > 256 * 1024 && !dropped) {
            dropped = true;
            rig.ftp.Abort();
        }
    });
    // 8 MiB is 32 times the 256 KiB limit above, which leaves plenty still to send when the
    // connection is cut.
    QVERIFY(!rig.save("/www/index.html", QByteArray(8 * 1024 * 1024, 'x')));
    QVERIFY(dropped);
    QCOMPARE(server.readFile(QStringLiteral("www/index.html")), live);
    QTRY_VERIFY(server.exists(QStringLiteral("www/.index.html.quillmark-upload")));

    // Makes the next login a change from disconnected to connected, since login() itself only ever
    // sets the state to true.
    rig.state.setConnected(false);
    QVERIFY(rig.login(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    // Polled, because the removal may still be under way when login() returns.
    QTRY_VERIFY(!server.exists(QStringLiteral("www/.index.html.quillmark-upload")));
    QCOMPARE(server.readFile(QStringLiteral("www/index.html")), live);
    // The broken save and the clean-up together leave one line, which names the removed file.
    QCOMPARE(rig.log.size(), 1);
    QVERIFY(rig.log.first().contains(QStringLiteral("/www/.index.html.quillmark-upload")));
}

// A user who may write the file but not create files in its folder: the
// temporary STOR is refused and the save goes straight to the file.
void TestAtomicUpload::folderRefusesTemporaryFile()
{
    ScriptedFtpServer s;
    QVERIFY(s.isListening());
    s.setGreeting("220 hi\r\n");
    s.expectLogin();
    s.expect("TYPE I", "200 ok\r\n");
    // listenForData() runs while the script is being built, so every PASV reply names a data port
    // that is already listening.
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    // The listing gives the mode: rwx, r-x and --- read as 7, 5 and 0, hence the 750 expected in
    // SITE CHMOD below.
    s.expect("LIST /www/page.html", "150 here\r\n", [&] {
        s.sendOnData("-rwxr-x--- 1 u g 3 Dec 21 04:00 page.html\r\n");
        s.sendRaw("226 done\r\n");
    });
    s.expect("SITE CHMOD 750 /www/page.html", "200 ok\r\n");
    // The size agrees with the 3 bytes shown in the listing.
    s.expect("SIZE /www/page.html", "213 3\r\n");
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("STOR /www/.page.html.quillmark-upload", "553 Could not create file.\r\n",
             [&] { s.closeData(); });
    // The refused STOR used up its data connection, so the direct upload needs a new one.
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("STOR /www/page.html", "150 go\r\n");
    // The server reports success only after 3 bytes, the length of "new", have arrived.
    s.whenDataReceived(3, [&] {
        s.closeData();
        s.sendRaw("226 stored\r\n");
    });

    Rig rig;
    QVERIFY(rig.login(QStringLiteral("127.0.0.1"), s.port(), "u", "p"));
    const bool saved = rig.save("/www/page.html", "new");
    // Checked before the result, because a departure from the script explains more than a failed
    // save.
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
    QVERIFY2(saved, qPrintable(QString::fromLatin1(rig.sent.join(" | ")) + rig.log.join(u';')));
    QCOMPARE(s.dataReceived(), QByteArray("new"));
    QCOMPARE(rig.log.size(), 1);
    QVERIFY(rig.log.first().contains(QStringLiteral("does not take the temporary file")));
}

void TestAtomicUpload::vsftpdKeepsMode()
{
    // vsftpd never gives anonymous users SITE CHMOD: the save cannot
    // restore the mode on a temporary file and goes straight to the file.
    VsftpdFixture ftpd;
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    const QString page = ftpd.writeFile(QStringLiteral("incoming/page.html"), "old");
    // The file belongs to root, so the ftp user can overwrite it only through the write bit for
    // others.
    QVERIFY(QFile::setPermissions(page, permissionsOf(0666)));
    Rig rig;
    QVERIFY(rig.login(ftpd.host(), ftpd.port(), "anonymous", "test@example.org"));
    QVERIFY(rig.save("/incoming/page.html", "new"));
    // The second save takes the same way again and must not add a second log line.
    QVERIFY(rig.save("/incoming/page.html", "newer"));
    QCOMPARE(ftpd.readFile(QStringLiteral("incoming/page.html")), QByteArray("newer"));
    // The mode is tried on the live file itself, so a refusal shows before any temporary file
    // exists.
    QVERIFY(rig.sentStarting("SITE CHMOD 666 /incoming/page.html"));
    QVERIFY(!rig.sentStarting("RNFR"));
    QVERIFY(!ftpd.exists(QStringLiteral("incoming/.page.html.quillmark-upload")));
    QCOMPARE(rig.log.size(), 1);
}

// No test here needs a window, so a core application is enough; it still provides the event loop
// that the waits run on.
QTEST_GUILESS_MAIN(TestAtomicUpload)
#include "tst_atomicupload.moc"
