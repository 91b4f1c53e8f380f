// Saves of documents through a temporary file and a rename, against real
// servers (pyftpdlib, vsftpd) and the scripted server, with the real client
// and transfer runner: which way each save goes, what it asks, what it
// remembers, and the temporary files a broken save leaves behind.

#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedFtpServer.h"
#include "support/TempSettings.h"
#include "support/VsftpdFixture.h"
#include "transfers/AtomicUpload.h"
#include "transfers/StrayUploads.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

namespace {

QFile::Permissions permissionsOf(int mode)
{
    QFile::Permissions p;
    // Qt numbers its permission flags differently from Unix, so each octal bit is translated on
    // its own. For 0755 the owner gets read, write and execute, and group and others get read and
    // execute. Bits above 0777 are ignored.
    const std::pair<int, QFile::Permission> bits[] = {
        {0400, QFile::ReadOwner}, {0200, QFile::WriteOwner}, {0100, QFile::ExeOwner},
        {040, QFile::ReadGroup},  {020, QFile::WriteGroup},  {010, QFile::ExeGroup},
        {04, QFile::ReadOther},   {02, QFile::WriteOther},   {01, QFile::ExeOther}};
    for (const auto& [bit, perm] : bits)
        if (mode & bit)
            p |= perm;
    return p;
}

QFile::Permissions modeOf(const QString& path)
{
    // Qt also reports what the current user may do, in the 0x0700 flags. The mask keeps owner
    // (0x7000), group (0x0070) and others (0x0007), the only flags permissionsOf sets; otherwise
    // equal modes would compare as different.
    return QFile::permissions(path) & QFile::Permissions(0x7077);
}

// The temporary files of saves in a folder of a server's root.
QStringList temporaryFiles(const QString& folder)
{
    // The names start with a dot, so without QDir::Hidden the list would come back empty and the
    // checks for leftovers would pass without looking.
    return QDir(folder).entryList({QStringLiteral(".*.quillmark-upload")}, QDir::Files | QDir::Hidden);
}

// The runner on a logged-in client, with its log, the commands sent and an
// answer remembered the way a site keeps it.
struct Rig
{
    QTemporaryDir local;
    MainWindowState state;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    AppSettings settings;
    TransferModes modes;
    TransferQueueModel queue;
    // Built from the members above, so it must stay declared after them: members are constructed
    // in the order of declaration and destroyed in reverse.
    TransferRunner runner{state, session, queue, modes, settings.BinaryExtensionList};
    QStringList log;
    QList<QByteArray> sent;
    // The hooks read this and remembered at each call, so a test may change them after the Rig is
    // made.
    bool atomicOption = true;
    SaveWay remembered = SaveWay::Ask;

    // The lambdas capture this, so a Rig has to stay at its address. The test that replaces its
    // Rig keeps it on the heap.
    Rig()
    {
        runner.hooks().writeLog = [this](const QString& line) { log.append(line); };
        runner.hooks().atomicUploads = [this] { return atomicOption; };
        runner.hooks().rememberedSaveWay = [this] { return remembered; };
        runner.hooks().rememberSaveWay = [this](SaveWay way) { remembered = way; };
        // Trimming drops the line ending, so that probesOf can compare the end of a command with a
        // path.
        QObject::connect(&ftp, &FtpClient::command,
                         [this](const QByteArray& c) { sent.append(c.trimmed()); });
    }

    bool login(const QString& host, quint16 port, const QByteArray& user, const QByteArray& password)
    {
        ftp.HostName = host;
        ftp.Port = QString::number(port);
        ftp.UserName = user;
        ftp.PassWord = password;
        ftp.Timeout = 15;
        ftp.setPassive(true);
        if (!ftp.connectToServer())
            return false;
        // Set by hand once the client has connected. A test that logs the same Rig in again sets
        // it to false first, so that this is a change once more.
        state.setConnected(true);
        return true;
    }

    // Saves data as remote (an absolute path); true when it reported success.
    bool save(const QByteArray& remote, const QByteArray& data)
    {
        // Each save overwrites the same local copy; the name on the server comes from remote
        // alone.
        const QString path = local.filePath(QStringLiteral("copy"));
        // qFail only records the failure and does not leave the function, hence the explicit
        // return.
        if (!writeLocal(path, data)) {
            QTest::qFail("the local copy could not be written", __FILE__, __LINE__);
            return false;
        }
        // The spy must exist before the upload starts, or a signal emitted during the call itself
        // would be missed.
        QSignalSpy done(&runner, &TransferRunner::documentUploadFinished);
        // The slash stays with the folder: "/www/index.html" splits into "/www/" and "index.html",
        // and "/page.html" into "/" and "page.html".
        const qsizetype folder = remote.lastIndexOf('/');
        runner.uploadDocumentFile(path, true, remote.mid(folder + 1), remote.left(folder + 1));
        // wait() reports only signals that arrive while it runs. It also returns false when the
        // signal came earlier, so the spy's contents decide whether the 20 seconds really passed
        // without an end.
        if (!done.wait(20000) && done.isEmpty())
            return false;
        // The signal's second argument tells whether the save succeeded.
        return done.first().at(1).toBool();
    }

    bool sentStarting(const QByteArray& prefix) const
    {
        // A prefix is enough to find a temporary file without its tag: "STOR /www/.page.cgi."
        // matches whatever follows the last dot.
        return std::any_of(sent.cbegin(), sent.cend(),
                           [&](const QByteArray& c) { return c.startsWith(prefix); });
    }
    // Commands that named the live file itself, other than its listing
    // (LIST, or STAT on the control connection), the rename onto it and
    // (written in place) its STOR.
    QList<QByteArray> probesOf(const QByteArray& remote) const
    {
        QList<QByteArray> found;
        for (const QByteArray& c : sent) {
            // The blank before the path makes it a whole argument. "SIZE /www/page.cgi" and "SITE
            // CHMOD 755 /www/page.cgi" are found, while a command on /www/.page.cgi with its tag
            // and suffix is not.
            if (c.endsWith(' ' + remote) && !c.startsWith("LIST ") && !c.startsWith("STAT ") &&
                !c.startsWith("RNTO ") && !c.startsWith("STOR "))
                found.append(c);
        }
        return found;
    }
    bool logged(const QString& part) const
    {
        return std::any_of(log.cbegin(), log.cend(), [&](const QString& l) { return l.contains(part); });
    }
};

// The outcome a row expects, kept apart from SaveWay, the answer remembered for later saves: a
// save that succeeds without a question leaves SaveWay::Ask behind, and so does a cancelled one.
enum class Way { Temporary, InPlace, NotSaved };

} // namespace

// Needed to use Way as a test column. It specializes a Qt template, so it has to stand outside the
// unnamed namespace and before the first use of the column.
Q_DECLARE_METATYPE(Way)

class TestAtomicUpload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void names();
    void saveWays_data();
    void saveWays();
    void siteOptionOff();
    void pageWithoutMode_data();
    void pageWithoutMode();
    void folderRefusesTemporaryFile_data();
    void folderRefusesTemporaryFile();
    void droppedUploadLeavesLiveFile_data();
    void droppedUploadLeavesLiveFile();
    void strayRecordsOnlyMatchingFilesGo_data();
    void strayRecordsOnlyMatchingFilesGo();
    void vsftpdKeepsMode();
    void questionsFromTheAsynchronousForm_data();
    void questionsFromTheAsynchronousForm();
};

// Qt Test runs this slot before the others. The mask belongs to the process and is inherited by
// server processes started later, so it has to be set before a fixture starts one. A file created
// with 0666 then ends up as 0644.
void TestAtomicUpload::initTestCase()
{
    // New files on the test servers get 0644, as on most web hosts.
    ::umask(022);
}

void TestAtomicUpload::names()
{
    const QByteArray tag = TemporaryUploadName::instanceTag();
    QCOMPARE(tag.size(), 8);
    // The tag must not change within a run, or the program could not recognize its own temporary
    // files.
    QCOMPARE(TemporaryUploadName::instanceTag(), tag);
    // The temporary file lies in the page's own folder, so the final rename stays within one
    // directory.
    QCOMPARE(AtomicUpload::temporaryPath("/www/index.html"), "/www/.index.html." + tag + ".quillmark-upload");
    QCOMPARE(AtomicUpload::temporaryPath("index.html", "0badf00d"),
             QByteArray(".index.html.0badf00d.quillmark-upload"));
    // Another instance's name for the same page is another file.
    QVERIFY(AtomicUpload::temporaryPath("/www/index.html", "0badf00d") !=
            AtomicUpload::temporaryPath("/www/index.html"));
    QVERIFY(TemporaryUploadName::matches(AtomicUpload::temporaryPath("/www/index.html")));
    // A name without a tag counts as a temporary file as well.
    QVERIFY(TemporaryUploadName::matches("/www/.index.html.quillmark-upload"));
    // The leading dot is required, and in the next check so is a page name between the dot and the
    // suffix.
    QVERIFY(!TemporaryUploadName::matches("index.html.quillmark-upload"));
    QVERIFY(!TemporaryUploadName::matches(".quillmark-upload"));
}

// Against pyftpdlib: alice may SITE CHMOD, carol may not. answer is the
// button given to the question (Ok: no question expected); the second save
// of each row shows what was remembered.
void TestAtomicUpload::saveWays_data()
{
    QTest::addColumn<QByteArray>("user");
    // Commands the fixture's server is told to refuse, whoever is logged in.
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("link");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<Way>("way");
    QTest::addColumn<int>("modeAfter");

    const QByteArray alice = FtpServerFixture::kUser;
    const QByteArray carol = FtpServerFixture::kNoChmodUser;
    const int none = UserDialogs::Ok;
    // A new file gets 0644 under the mask set in initTestCase, so ending at 0755 shows that the
    // page's mode was carried over to the temporary file.
    QTest::newRow("script 0755") << alice << QStringList() << false << 0755 << none << QString()
                                 << Way::Temporary << 0755;
    // Here a lost mode would open a private file to everyone: 0644 instead of 0600.
    QTest::newRow("private 0600") << alice << QStringList() << false << 0600 << none << QString()
                                  << Way::Temporary << 0600;
    // The common case: the temporary file gets 0644 by itself.
    QTest::newRow("no chmod right, 0644")
        << carol << QStringList() << false << 0644 << none << QString() << Way::Temporary << 0644;
    const QString modeQuestion =
        QStringLiteral("its permissions become rw-r--r-- (644) instead of rwxr-xr-x (755)");
    // Yes accepts the new file with its own mode, so the page ends at 0644. In the next row No
    // writes into the existing file, which keeps 0755.
    QTest::newRow("no chmod right, 0755, temporary file")
        << carol << QStringList() << false << 0755 << int(UserDialogs::Yes) << modeQuestion << Way::Temporary
        << 0644;
    QTest::newRow("no chmod right, 0755, in place")
        << carol << QStringList() << false << 0755 << int(UserDialogs::No) << modeQuestion << Way::InPlace
        << 0755;
    QTest::newRow("no chmod right, 0755, cancel")
        << carol << QStringList() << false << 0755 << int(UserDialogs::Cancel) << modeQuestion
        << Way::NotSaved << 0755;
    // alice has the right, but the server refuses the command itself; the question has to be the
    // same as for carol.
    QTest::newRow("no SITE command, 0755, in place")
        << alice << QStringList{QStringLiteral("SITE CHMOD")} << false << 0755 << int(UserDialogs::No)
        << modeQuestion << Way::InPlace << 0755;
    // A rename onto page.cgi would replace the link with a plain file. The mode is 0644, so the
    // link alone is the reason for the question.
    QTest::newRow("link, in place") << alice << QStringList() << true << 0644 << int(UserDialogs::No)
                                    << QStringLiteral("page.cgi on the server is a link to real.cgi")
                                    << Way::InPlace << 0644;
    // Without SIZE the temporary file's listed size vouches for it.
    QTest::newRow("no SIZE") << alice << QStringList{QStringLiteral("SIZE")} << false << 0755 << none
                             << QString() << Way::Temporary << 0755;
    // The buttons mean something else in this question: Yes stands for writing in place, whereas
    // in the mode question Yes takes the temporary file. The computation of kept at the end of
    // saveWays depends on this.
    QTest::newRow("rename refused, in place")
        << alice << QStringList{QStringLiteral("RNFR"), QStringLiteral("RNTO")} << false << 0755
        << int(UserDialogs::Yes) << QStringLiteral("refused to rename the temporary file over page.cgi")
        << Way::InPlace << 0755;
}

void TestAtomicUpload::saveWays()
{
    QFETCH(QByteArray, user);
    QFETCH(QStringList, refused);
    QFETCH(bool, link);
    QFETCH(int, mode);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(Way, way);
    QFETCH(int, modeAfter);

    TempSettings data;
    FtpServerFixture server(refused);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // The file is created and given its mode as real.cgi first; then page.cgi either becomes a
    // link to it or takes its place, so both kinds of row start from the same content and mode.
    const QString real = server.writeFile(QStringLiteral("www/real.cgi"), "old");
    QVERIFY(QFile::setPermissions(real, permissionsOf(mode)));
    const QString page = server.absolutePath(QStringLiteral("www/page.cgi"));
    if (link)
        QVERIFY(QFile::link(QStringLiteral("real.cgi"), page));
    else
        QVERIFY(QFile::rename(real, page));
    // The file that holds the content, and so the one whose mode is checked.
    const QString target = link ? real : page;

    ScriptedDialogs dialogs;
    Rig rig;
    QVERIFY(rig.login(server.host(), server.port(), user, FtpServerFixture::kPassword));
    // A Cancel is not remembered: the next save asks again.
    const bool asks = answer != UserDialogs::Ok;
    // The texts differ in length (9 and 19 bytes), so the second save replaces the page with a
    // longer one.
    for (const QByteArray& text : {QByteArray("new text\n"), QByteArray("newer text, longer\n")}) {
        // The blank matters: "newer text" does not start with "new ", so first is true in the
        // first round only.
        const bool first = text.startsWith("new ");
        // A remembered answer must make the second save silent, so no question is queued for it.
        // After a Cancel the question is queued again.
        if (asks && (first || answer == UserDialogs::Cancel))
            dialogs.expectAsk(question, UserDialogs::Button(answer));
        // Emptied so that the checks below see this save's commands and log lines, not those of
        // the login or of the save before.
        rig.sent.clear();
        rig.log.clear();
        QCOMPARE(rig.save("/www/page.cgi", text), way != Way::NotSaved);
        QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
        // Tells that a queued question was really asked; the failures checked above do not have to
        // cover one that never came.
        QVERIFY(dialogs.allAnswered());
        QCOMPARE(server.readFile(QStringLiteral("www/page.cgi")),
                 way == Way::NotSaved ? QByteArray("old") : text);
        // A link survives only when the content is written through it.
        QCOMPARE(QFileInfo(page).isSymLink(), link && way != Way::Temporary);
        QCOMPARE(modeOf(target), permissionsOf(modeAfter));
        QCOMPARE(rig.sentStarting("RNTO /www/page.cgi"), way == Way::Temporary);
        QCOMPARE(rig.sentStarting("STOR /www/page.cgi"), way == Way::InPlace);
        // Once "in place" is the answer, no temporary file is sent to be
        // thrown away.
        QCOMPARE(rig.sentStarting("STOR /www/.page.cgi."), way != Way::InPlace || first);
        // The live file's state has to come from its listing alone, without a SIZE, CHMOD or DELE
        // on the page itself.
        QCOMPARE(rig.probesOf("/www/page.cgi"), QList<QByteArray>());
        // Holds for each outcome: the temporary file was renamed away, deleted after the answer,
        // or never sent.
        QCOMPARE(temporaryFiles(server.absolutePath(QStringLiteral("www"))), QStringList());
        if (way == Way::Temporary)
            QVERIFY2(rig.logged(QStringLiteral("Saved page.cgi through a temporary file")),
                     qPrintable(rig.log.join(u'\n')));
        if (way == Way::InPlace)
            QVERIFY2(rig.logged(QStringLiteral("Saved page.cgi in place (")),
                     qPrintable(rig.log.join(u'\n')));
    }
    // No means in place in the questions of this table. Yes means in place only for the refused
    // rename and the temporary file otherwise. Cancel, and a save without a question, leave Ask.
    const SaveWay kept = answer == UserDialogs::No || (answer == UserDialogs::Yes && way == Way::InPlace)
                             ? SaveWay::InPlace
                         : answer == UserDialogs::Yes ? SaveWay::TemporaryFile
                                                      : SaveWay::Ask;
    QCOMPARE(rig.remembered, kept);
}

void TestAtomicUpload::siteOptionOff()
{
    TempSettings data;
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile(QStringLiteral("page.html"), "old");
    Rig rig;
    // The runner asks for the option through its hook, so setting it here, before the save, is
    // early enough.
    rig.atomicOption = false;
    QVERIFY(rig.login(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.save("/page.html", "new"));
    QCOMPARE(server.readFile(QStringLiteral("page.html")), QByteArray("new"));
    QVERIFY(rig.sentStarting("STOR /page.html"));
    // RNFR opens a rename, so its absence shows that no temporary file was moved over the page.
    QVERIFY(!rig.sentStarting("RNFR"));
    QCOMPARE(rig.log,
             QStringList{"Saved page.html in place (the site does not save through a temporary file)"});
}

namespace {

// Login and the listing of the page as a DOS-style server gives it: no
// mode. It has no STAT of a path, so the listings go over LIST.
void scriptPageWithoutMode(ScriptedFtpServer& s, const QByteArray& temporary)
{
    s.setGreeting("220 hi\r\n");
    s.expectLogin();
    s.expect("TYPE I", "200 ok\r\n");
    // The 502 makes the client fall back to LIST, which needs a data connection; that is why a
    // PASV step comes before each listing.
    s.expect("STAT /www/page.html", "502 Command not implemented.\r\n");
    // listenForData runs while the script is being written, not when PASV arrives, so the reply
    // already names an open port.
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("LIST /www/page.html", "150 here\r\n", [&s] {
        // This row has date, time, size and name but no column for permissions, which is what
        // leads to the question.
        s.sendOnData("12-21-26  04:00AM                    3 page.html\r\n");
        s.sendRaw("226 done\r\n");
    });
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    s.expect("STOR " + temporary, "150 go\r\n");
    // The test saves "new", 3 bytes. Once they are in, the server closes the data connection and
    // only then confirms the upload.
    s.whenDataReceived(3, [&s] {
        s.closeData();
        s.sendRaw("226 stored\r\n");
    });
    // The size has to agree with the 3 bytes sent, or the temporary file would not count as
    // complete.
    s.expect("SIZE " + temporary, "213 3\r\n");
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    // temporary is captured by value because the step runs from the event loop, after this
    // function has returned; s belongs to the test and outlives the script.
    s.expect("LIST " + temporary, "150 here\r\n", [&s, temporary] {
        // mid(5) drops "/www/", as the listing shows the bare file name.
        s.sendOnData("12-21-26  04:01AM                    3 " + temporary.mid(5) + "\r\n");
        s.sendRaw("226 done\r\n");
    });
}

} // namespace

// A server whose listing shows no permissions: the page's mode cannot be
// kept, so the save asks before the temporary file replaces it.
void TestAtomicUpload::pageWithoutMode_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<Way>("way");
    QTest::newRow("temporary file") << int(UserDialogs::Yes) << Way::Temporary;
    QTest::newRow("in place") << int(UserDialogs::No) << Way::InPlace;
    QTest::newRow("cancel") << int(UserDialogs::Cancel) << Way::NotSaved;
}

void TestAtomicUpload::pageWithoutMode()
{
    QFETCH(int, answer);
    QFETCH(Way, way);
    TempSettings data;
    const QByteArray temporary = AtomicUpload::temporaryPath("/www/page.html");
    ScriptedFtpServer s;
    QVERIFY(s.isListening());
    scriptPageWithoutMode(s, temporary);
    // The shared script ends with the temporary file complete on the server, which is when the
    // question comes. Only Yes leads to the rename; No and Cancel both have the temporary file
    // deleted.
    if (way == Way::Temporary) {
        s.expect("RNFR " + temporary, "350 ok\r\n");
        s.expect("RNTO /www/page.html", "250 renamed\r\n");
    } else {
        s.expect("DELE " + temporary, "250 deleted\r\n");
    }
    // In place the page is sent a second time, now under its own name, after the temporary file
    // has gone.
    if (way == Way::InPlace) {
        s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
        // The received bytes count both uploads.
        s.expect("STOR /www/page.html", "150 go\r\n", [&s] {
            // 3 bytes of the temporary upload and 3 of this one make 6. The step is set up only
            // when this STOR arrives, after the one waiting for the first 3 bytes has run.
            s.whenDataReceived(6, [&s] {
                s.closeData();
                s.sendRaw("226 stored\r\n");
            });
        });
    }

    ScriptedDialogs dialogs;
    dialogs.expectAsk(QStringLiteral("does not show the permissions of page.html"),
                      UserDialogs::Button(answer));
    Rig rig;
    QVERIFY(rig.login(QStringLiteral("127.0.0.1"), s.port(), "u", "p"));
    const bool saved = rig.save("/www/page.html", "new");
    // Checked before the outcome, so that a command out of order is reported as such and not just
    // as a failed save.
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QCOMPARE(saved, way != Way::NotSaved);
    QCOMPARE(rig.remembered, way == Way::Temporary ? SaveWay::TemporaryFile
                             : way == Way::InPlace ? SaveWay::InPlace
                                                   : SaveWay::Ask);
    if (saved)
        QVERIFY2(rig.logged(way == Way::Temporary ? QStringLiteral("Saved page.html through a temporary file")
                                                  : QStringLiteral("Saved page.html in place")),
                 qPrintable(rig.log.join(u'\n')));
}

// A user who may write the file but not create files in its folder: the
// temporary STOR is refused, and the save writes in place only when asked.
// A refusal for now (the server's disk is full) asks nothing: writing in
// place then would cut the page short.
void TestAtomicUpload::folderRefusesTemporaryFile_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<int>("answer"); // Ok: no question expected
    // In FTP a 5xx reply is a permanent refusal and a 4xx reply a transient one; this separates
    // the first two rows from the last.
    const QByteArray lasting = "553 Could not create file.\r\n";
    QTest::newRow("in place") << lasting << int(UserDialogs::Yes);
    QTest::newRow("cancel") << lasting << int(UserDialogs::Cancel);
    QTest::newRow("refused for now") << QByteArray("452 Insufficient storage space.\r\n")
                                     << int(UserDialogs::Ok);
}

void TestAtomicUpload::folderRefusesTemporaryFile()
{
    QFETCH(QByteArray, refusal);
    QFETCH(int, answer);
    const bool asks = answer != UserDialogs::Ok;
    TempSettings data;
    const QByteArray temporary = AtomicUpload::temporaryPath("/www/page.html");
    ScriptedFtpServer s;
    QVERIFY(s.isListening());
    s.setGreeting("220 hi\r\n");
    s.expectLogin();
    s.expect("TYPE I", "200 ok\r\n");
    // The page's row on the control connection.
    s.expect("STAT /www/page.html",
             "213-Status of /www/page.html:\r\n-rwxr-x--- 1 u g 3 Dec 21 04:00 page.html\r\n213 End.\r\n");
    s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
    // The client opened a data connection for this STOR, and the refusal ends it without a
    // transfer, so the server closes its side.
    s.expect("STOR " + temporary, refusal, [&] { s.closeData(); });
    // No DELE is expected, as no temporary file was created. The refused upload delivered nothing,
    // so the count of 3 bytes belongs to the page alone.
    if (answer == UserDialogs::Yes) {
        s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
        s.expect("STOR /www/page.html", "150 go\r\n");
        s.whenDataReceived(3, [&] {
            s.closeData();
            s.sendRaw("226 stored\r\n");
        });
    }

    ScriptedDialogs dialogs;
    if (asks)
        dialogs.expectAsk(QStringLiteral("did not accept the temporary file"), UserDialogs::Button(answer));
    Rig rig;
    QVERIFY(rig.login(QStringLiteral("127.0.0.1"), s.port(), "u", "p"));
    const bool saved = rig.save("/www/page.html", "new");
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join(u'\n')));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    // Checks both directions: a lasting refusal must ask, and a refusal for now must not show any
    // question.
    QCOMPARE(dialogs.seen().isEmpty(), !asks);
    if (asks)
        QVERIFY(!(dialogs.seen().first().buttons & UserDialogs::No)); // no temporary file to offer
    QCOMPARE(saved, answer == UserDialogs::Yes);
    if (saved) {
        QCOMPARE(s.dataReceived(), QByteArray("new"));
        QCOMPARE(rig.log,
                 QStringList{"Saved page.html in place (the folder does not take the temporary file)"});
        QCOMPARE(rig.remembered, SaveWay::InPlace);
    } else {
        // After a cancel, and after a refusal for now, the page must not have been opened for
        // writing. The runner has to report the server's copy as unchanged, and nothing is
        // remembered, so the next save may try again.
        QVERIFY(!rig.sentStarting("STOR /www/page.html"));
        QCOMPARE(rig.runner.lastFailedServerCopy(), TransferRunner::ServerCopy::Unchanged);
        QCOMPARE(rig.remembered, SaveWay::Ask);
    }
}

// The connection goes once part of the temporary file is on the server: the
// page stays whole, and the partial file goes when the session is next
// idle on that server, in the same run or after a restart.
void TestAtomicUpload::droppedUploadLeavesLiveFile_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("same run") << false;
    QTest::newRow("after a restart") << true;
}

void TestAtomicUpload::droppedUploadLeavesLiveFile()
{
    QFETCH(bool, restart);
    TempSettings data;
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QByteArray live = "<p>the live page</p>\n";
    server.writeFile(QStringLiteral("www/index.html"), live);
    const QString www = server.absolutePath(QStringLiteral("www"));
    auto rig = std::make_unique<Rig>();
    QVERIFY(rig->login(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    bool dropped = false;
    QObject::connect(&rig->ftp, &FtpClient::progress, &rig->ftp, [&](qint64 bytes, bool*) {
        // The abort comes after more than 256 KiB of the 8 MiB, so a part is on its way but the
        // upload is far from done. The flag keeps later progress signals from aborting again.
        if (bytes > 256 * 1024 && !dropped) {
            dropped = true;
            rig->ftp.abort();
        }
    });
    QVERIFY(!rig->save("/www/index.html", QByteArray(8 * 1024 * 1024, 'x')));
    // Makes sure the save failed because of the abort and not for a reason before it, such as a
    // refused command.
    QVERIFY(dropped);
    QCOMPARE(server.readFile(QStringLiteral("www/index.html")), live);
    // Given a bare name, temporaryPath returns a bare name, which is how temporaryFiles lists it.
    const QString temporary = QString::fromLatin1(AtomicUpload::temporaryPath("index.html"));
    // The server notices the lost connection in its own time, so the file is polled for instead of
    // checked once.
    QTRY_COMPARE(temporaryFiles(www), QStringList{temporary});

    // The new Rig is complete before the assignment destroys the old one. The login follows after
    // that, so the interrupted save can be known to the new Rig only through what was recorded.
    if (restart)
        rig = std::make_unique<Rig>();
    else
        rig->state.setConnected(false);
    // Nothing after this login asks for a removal: the login and the event loop that QTRY_COMPARE
    // runs have to bring it about.
    QVERIFY(rig->login(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QTRY_COMPARE(temporaryFiles(www), QStringList());
    QCOMPARE(server.readFile(QStringLiteral("www/index.html")), live);
    // The log must hold this line alone. In the same run it still covers the failed save, which
    // therefore must not have written a line of its own.
    QCOMPARE(rig->log, QStringList{"Removed the temporary file of an interrupted save: /www/" + temporary});
}

// Records left by instances that ended (the program was killed during a
// save): only a file that can be the one recorded goes, never one of a
// living instance.
void TestAtomicUpload::strayRecordsOnlyMatchingFilesGo_data()
{
    QTest::addColumn<qint64>("recordedSize");
    QTest::addColumn<int>("daysBefore"); // the file's time before the record's
    QTest::addColumn<bool>("ownerAlive");
    QTest::addColumn<bool>("removed");
    // The file on the server has 2000 bytes. A save that meant to send 5000 can have left it; in
    // the next row one of 100 bytes cannot.
    QTest::newRow("part of what was sent") << qint64(5000) << 0 << false << true;
    QTest::newRow("larger than what was sent") << qint64(100) << 0 << false << false;
    // The file is dated three days back while the record began a minute ago, so that save cannot
    // have written it.
    QTest::newRow("older than the save") << qint64(5000) << 3 << false << false;
    QTest::newRow("its instance still runs") << qint64(5000) << 0 << true << false;
}

void TestAtomicUpload::strayRecordsOnlyMatchingFilesGo()
{
    QFETCH(qint64, recordedSize);
    QFETCH(int, daysBefore);
    QFETCH(bool, ownerAlive);
    QFETCH(bool, removed);
    TempSettings data;
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // Differs from this process's own tag, so the file and its record belong to another instance.
    const QByteArray tag = "0dead000";
    const QByteArray path = AtomicUpload::temporaryPath("/www/index.html", tag);
    // mid(5) takes "/www/" off the server path to give the name for the fixture's folder.
    const QString file =
        server.writeFile(QStringLiteral("www/") + QString::fromLatin1(path.mid(5)), QByteArray(2000, 'x'));
    {
        // The file time can be set only on an open file; the block closes it again before the
        // login looks at the server.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-daysBefore),
                              QFileDevice::FileModificationTime));
    }
    // Plays the other instance: the tag is passed in instead of the running program's own.
    auto other = std::make_unique<StrayUploads>(QString(), tag);
    StrayUploads::Entry e;
    e.host = server.host();
    e.port = server.port();
    e.user = FtpServerFixture::kUser;
    e.path = path;
    e.size = recordedSize;
    // One minute ago, so a file dated now is younger than the start of the save and a file dated
    // three days back is older.
    e.began = QDateTime::currentDateTimeUtc().addSecs(-60);
    QVERIFY(other->add(e));
    // As long as the object exists, its instance counts as running and its records must be left
    // alone.
    if (!ownerAlive)
        other.reset(); // its records stay for the next start to take

    // Made only now because it plays the program's next start, which finds the records already
    // there.
    Rig rig;
    QVERIFY(rig.login(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    if (removed) {
        QTRY_VERIFY(!QFileInfo::exists(file));
    } else {
        // A removal that must not happen cannot be waited for, so it gets 300 ms to show itself.
        QTest::qWait(300);
        QVERIFY(QFileInfo::exists(file));
    }
    // A record of a living instance is passed over in silence. Otherwise one line tells whether
    // the file was removed or left.
    QCOMPARE(rig.log.size(), ownerAlive ? 0 : 1);
    if (!ownerAlive)
        QVERIFY2(rig.log.first().startsWith(removed ? "Removed the temporary file" : "Left /www/"),
                 qPrintable(rig.log.first()));
}

void TestAtomicUpload::vsftpdKeepsMode()
{
    // vsftpd never gives anonymous users SITE CHMOD, and gives their new
    // files another mode than the page's: the save asks once, then keeps
    // the answer.
    TempSettings data;
    VsftpdFixture ftpd;
    // Without a usable vsftpd the test is skipped, not failed.
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    const QString page = ftpd.writeFile(QStringLiteral("incoming/page.html"), "old");
    // 0666 differs from what the server gives new files, so a temporary file could not keep the
    // page's mode.
    QVERIFY(QFile::setPermissions(page, permissionsOf(0666)));
    ScriptedDialogs dialogs;
    // One question for two saves: the second has to go by the remembered No.
    dialogs.expectAsk(QStringLiteral("instead of rw-rw-rw- (666)"), UserDialogs::No);
    Rig rig;
    QVERIFY(rig.login(ftpd.host(), ftpd.port(), "anonymous", "test@example.org"));
    QVERIFY(rig.save("/incoming/page.html", "new"));
    QVERIFY(rig.save("/incoming/page.html", "newer"));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QCOMPARE(ftpd.readFile(QStringLiteral("incoming/page.html")), QByteArray("newer"));
    // Writing in place keeps the file itself, and with it the mode set above.
    QCOMPARE(modeOf(page), permissionsOf(0666));
    QCOMPARE(rig.probesOf("/incoming/page.html"), QList<QByteArray>());
    QVERIFY(!rig.sentStarting("RNFR"));
    QCOMPARE(temporaryFiles(ftpd.rootPath() + QStringLiteral("/incoming")), QStringList());
    QCOMPARE(rig.remembered, SaveWay::InPlace);
}

// The whole upload as a task on the session's asynchronous forms (as the
// queue's sessions run it): it returns at once, and asks the save's
// questions on the way, remembering the answer as a save does.
void TestAtomicUpload::questionsFromTheAsynchronousForm_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<Way>("way");
    const QByteArray alice = FtpServerFixture::kUser;
    const QByteArray carol = FtpServerFixture::kNoChmodUser;
    const QString modeQuestion =
        QStringLiteral("its permissions become rw-r--r-- (644) instead of rwxr-xr-x (755)");
    QTest::newRow("refused SITE CHMOD, in place")
        << carol << QStringList() << int(UserDialogs::No) << modeQuestion << Way::InPlace;
    QTest::newRow("refused SITE CHMOD, temporary file")
        << carol << QStringList() << int(UserDialogs::Yes) << modeQuestion << Way::Temporary;
    QTest::newRow("refused SITE CHMOD, cancel")
        << carol << QStringList() << int(UserDialogs::Cancel) << modeQuestion << Way::NotSaved;
    // As in saveWays, Yes to this question means writing in place.
    QTest::newRow("refused rename, in place")
        << alice << QStringList{QStringLiteral("RNFR"), QStringLiteral("RNTO")} << int(UserDialogs::Yes)
        << QStringLiteral("refused to rename the temporary file over page.cgi") << Way::InPlace;
}

void TestAtomicUpload::questionsFromTheAsynchronousForm()
{
    QFETCH(QByteArray, user);
    QFETCH(QStringList, refused);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(Way, way);
    TempSettings data;
    FtpServerFixture server(refused);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString page = server.writeFile(QStringLiteral("www/page.cgi"), "old");
    QVERIFY(QFile::setPermissions(page, permissionsOf(0755)));
    QTemporaryDir local;
    const QString copy = local.filePath(QStringLiteral("page.cgi"));
    QVERIFY(writeLocal(copy, "new text\n"));

    ScriptedDialogs dialogs;
    dialogs.expectAsk(question, UserDialogs::Button(answer));
    // The upload runs here without a TransferRunner, so the test sets up the client, the session
    // and the hooks itself.
    FtpClient ftp;
    ftp.Timeout = 15;
    ftp.setPassive(true);
    FtpRemoteSession session(ftp);
    QVERIFY(session.connectTo({server.host(), server.port(), user, FtpServerFixture::kPassword}).ok());
    QStringList log;
    AtomicUpload atomic(session, [&log](const QString& line) { log << line; });
    SaveWay remembered = SaveWay::Ask;
    // The first hook reads the remembered way, the second stores a new one. Both refer to the
    // local variable, which therefore has to be declared before the task and outlive it.
    atomic.setHooks({[&] { return remembered; }, [&](SaveWay w) { remembered = w; }});

    SessionTask<RemoteResult> task = atomic.send(copy, "/www/page.cgi", {}, {});
    bool ended = false;
    task.start([&] { ended = true; });
    // start() must come back before the upload is over, since a caller that drives several
    // sessions cannot wait for one of them.
    QVERIFY(!ended); // it goes on from the event loop
    // Polling runs the event loop, which is what carries the task forward and delivers the
    // question.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(task.result().ok(), way != Way::NotSaved);
    QCOMPARE(server.readFile(QStringLiteral("www/page.cgi")),
             way == Way::NotSaved ? QByteArray("old") : QByteArray("new text\n"));
    // Only the renamed temporary file brings its own 0644. Written in place or not saved, the page
    // keeps 0755.
    QCOMPARE(modeOf(page), permissionsOf(way == Way::Temporary ? 0644 : 0755));
    QCOMPARE(temporaryFiles(server.absolutePath(QStringLiteral("www"))), QStringList());
    QCOMPARE(remembered, way == Way::NotSaved    ? SaveWay::Ask
                         : way == Way::Temporary ? SaveWay::TemporaryFile
                                                 : SaveWay::InPlace);
    // AtomicUpload's own line names the full path and says "Uploading"; the runner's log in the
    // tests above says "Saved" and names only the file.
    if (way == Way::InPlace)
        QVERIFY2(log.join(u'\n').contains(QStringLiteral("Uploading /www/page.cgi in place (")),
                 qPrintable(log.join(u'\n')));
}

// Creates an application object without a GUI: sockets and signals need its event loop, and the
// questions are answered by ScriptedDialogs, so no display is needed.
QTEST_GUILESS_MAIN(TestAtomicUpload)
#include "tst_atomicupload.moc"
