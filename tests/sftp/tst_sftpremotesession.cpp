// The SFTP session against OpenSSH's sshd on 127.0.0.1 (SshdFixture): the
// login by key and by password, the host-key decision before anything of
// the user's goes out, the requests of the remote-session interface, and
// the faults of a transfer: a killed server, a stalled one, an abort.

#include "common/LogRenderer.h"
#include "common/MainWindowState.h"
#include "remote/RemoteEntry.h"
#include "sftp/SftpPacket.h"
#include "sftp/SftpRemoteSession.h"
#include "support/LocalFiles.h"
#include "support/SshdFixture.h"
#include "sync/SiteSynchronization.h"
#include "transfers/FolderTransfers.h"
#include "transfers/RecursiveDelete.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/TransferQueueEntry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/stat.h>

// These tests run an SftpRemoteSession against a server started by SshdFixture, usually one per
// test row. Rig ties the session to a host-key check that trusts one key and to a log that tests
// search for what was sent and answered. The usual path is to start the server, put files in its
// data folder, connect, make requests, and then compare both the session's result and the files on
// disk. Two tests of check-file decoding need no server. The asynchronous tests also need the
// event loop, because a request's end is reported after the call has returned.
Q_DECLARE_METATYPE(RemoteFault)
Q_DECLARE_METATYPE(RemoteSession::Request)

namespace {

// Trusts the one key it was given and remembers what it was asked.
class FixedHostKeys : public HostKeyCheck
{
public:
    // The blob is the whole trusted key; any other key offered by the server is refused.
    explicit FixedHostKeys(QByteArray blob) : m_blob(std::move(blob)) {}
    // Empty unless a test fills it, so by default the session has no recorded type to prefer.
    QList<QByteArray> recordedTypes(const QString&, quint16) const override { return recorded; }
    // The key is noted before the decision, so refused keys are counted too and a test can tell
    // how often the question came up.
    HostKeyDecision decide(const SshHostKey& key) override
    {
        asked << key;
        return key.blob == m_blob ? HostKeyDecision::Trusted : HostKeyDecision::Refused;
    }
    QList<SshHostKey> asked;
    QList<QByteArray> recorded;

private:
    QByteArray m_blob;
};

// Everything one client needs for one connection. hostKeys has to be declared before session,
// because members are built in the order of declaration and the session's constructor is given
// hostKeys.
struct Rig
{
    explicit Rig(SshdFixture& sshd, const QByteArray& trustedBlob) : hostKeys(trustedBlob), session(hostKeys)
    {
        // Connected before any test calls connectTo, so the log holds the dialogue from its first
        // line.
        QObject::connect(&session, &RemoteSession::logLine, &session,
                         [this](const QByteArray& line) { log << line; });
        // Seconds. The tests that stall a server set a shorter limit before they connect.
        session.setTimeout(10);
        // The test's own keys only, never those of the account running it.
        session.setDefaultKeyFolder(QString());
        login.host = sshd.host();
        login.port = sshd.port();
        login.user = sshd.user();
    }
    QByteArray logText() const { return log.join('\n'); }

    FixedHostKeys hostKeys;
    SftpRemoteSession session;
    RemoteLogin login;
    QList<QByteArray> log;
};

// Keeps the order of the rows and includes the parent row, so callers that don't depend on the
// order sort the result.
QStringList namesOf(const QVector<RemoteEntry>& rows)
{
    QStringList names;
    for (const RemoteEntry& e : rows)
        names << e.Name;
    return names;
}

// Searches by the name as the server sent it, not by the displayed one. The pointer leads into
// rows and holds only while that vector is unchanged; a missing name gives nullptr.
const RemoteEntry* rowNamed(const QVector<RemoteEntry>& rows, const QByteArray& name)
{
    for (const RemoteEntry& e : rows)
        if (e.RawName == name)
            return &e;
    return nullptr;
}

// Used twice, to lock the copied key in login() and as the answer typed for it, so both sides have
// to take it from here.
const QByteArray kPhrase = "key-phrase-77";

// Counts this process's descriptors through /proc, so it works on Linux. Listing the folder opens
// one descriptor itself, which is in every count and cancels out when two counts are compared. The
// System filter lets in sockets and pipes, which a connection is most likely to leave behind.
int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Gives the same irregular bytes on every run, so a block that is lost, doubled or moved shows up
// in a comparison. Leaving the array uninitialized is fine because the loop writes every byte.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The start value must not be zero: shifts and exclusive-ors of zero stay zero, and the whole
    // array would be zeros.
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

} // namespace

class TestSftpRemoteSession : public QObject
{
    Q_OBJECT

private slots:
    void login_data();
    void login();
    void refusedHostKeySendsNothing();
    void recordedKeyTypeIsOfferedFirst();
    void listingShowsLinksAndUnsendableNames();
    void transfersByteForByte();
    void fileOperations();
    void walksNeverFollowLinks();
    void checkFileAnswers_data();
    void checkFileAnswers();
    void checkFileAnnounced_data();
    void checkFileAnnounced();
    void contentCheckByCheckFile_data();
    void contentCheckByCheckFile();
    void stalledServerTimesOutARequest();
    void transferFaults_data();
    void scriptedServers_data();
    void scriptedServers();
    void transferFaults();
    void asynchronousSmallRequests_data();
    void asynchronousSmallRequests();
    void asynchronousBusyAndTwoSessions();
};

// The method column is the text expected after "> Authentication " in the log. It is filled for
// the refused rows too, since the attempt is logged whether or not it succeeds.
void TestSftpRemoteSession::login_data()
{
    QTest::addColumn<bool>("interactive"); // the server asks through keyboard-interactive
    QTest::addColumn<int>("key");          // 0 none, 1 the site's key file, 2 that key under kPhrase
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("typed"); // what the prompt hook answers
    QTest::addColumn<int>("asks");         // how often the hook is asked
    QTest::addColumn<RemoteFault>("fault");
    QTest::addColumn<QByteArray>("method");
    const QByteArray right = SshdFixture::kPassword;
    const QByteArray none;
    const QByteArray keyFile("with the site's key file");
    QTest::newRow("key file") << false << 1 << none << none << 0 << RemoteFault::None << keyFile;
    QTest::newRow("key, passphrase") << false << 2 << none << kPhrase << 1 << RemoteFault::None << keyFile;
    // A wrong passphrase is asked for again: three answers are taken before the login is given up,
    // hence 3.
    QTest::newRow("key, wrong passphrase")
        << false << 2 << none << QByteArray("not-it") << 3 << RemoteFault::LoginRefused << keyFile;
    QTest::newRow("password") << false << 0 << right << none << 0 << RemoteFault::None
                              << QByteArray("with the password");
    // A refused site password does not lead to a prompt; the hook is asked 0 times.
    QTest::newRow("wrong password") << false << 0 << QByteArray("not-the-password") << none << 0
                                    << RemoteFault::LoginRefused << QByteArray("with the password");
    // A lone "Password:" prompt takes the site's password; only without one is the user asked.
    QTest::newRow("interactive, the password")
        << true << 0 << right << none << 0 << RemoteFault::None << QByteArray("by keyboard-interactive");
    QTest::newRow("interactive, typed")
        << true << 0 << none << right << 1 << RemoteFault::None << QByteArray("by keyboard-interactive");
    // The site's password answers the prompt by itself, so even a wrong one leaves the hook
    // unasked.
    QTest::newRow("interactive, wrong") << true << 0 << QByteArray("not-it") << none << 0
                                        << RemoteFault::LoginRefused << QByteArray("by keyboard-interactive");
}

void TestSftpRemoteSession::login()
{
    QFETCH(bool, interactive);
    QFETCH(int, key);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, typed);
    QFETCH(int, asks);
    QFETCH(RemoteFault, fault);
    QFETCH(QByteArray, method);
    // Both kinds of server accept the key; the flag decides how a password is asked for.
    SshdFixture sshd(interactive ? SshdFixture::Logins::KeyOrKeyboardInteractive
                                 : SshdFixture::Logins::KeyOrPassword);
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    Rig rig(sshd, sshd.hostKeyBlob());
    // Lives to the end of the test, because the key copy in it is read again by the second
    // connection.
    QTemporaryDir keys;
    if (key == 1)
        rig.login.keyFile = sshd.clientKeyPath();
    // ssh-keygen -p rewrites the key file in place, so a copy is locked and the fixture's own key
    // keeps its empty passphrase. -P gives the old passphrase, -N the new one.
    if (key == 2) {
        rig.login.keyFile = keys.filePath("locked_ed25519");
        QVERIFY(QFile::copy(sshd.clientKeyPath(), rig.login.keyFile));
        QVERIFY(QFile::copy(sshd.clientKeyPath() + ".pub", rig.login.keyFile + ".pub"));
        QProcess keygen;
        keygen.setStandardOutputFile(QProcess::nullDevice());
        keygen.start("ssh-keygen", {"-q", "-p", "-P", "", "-N", kPhrase, "-f", rig.login.keyFile});
        // Both conditions count: the tool has to end in time and to report success, or the row
        // would test an unlocked key.
        QVERIFY(keygen.waitForFinished(20000) && keygen.exitCode() == 0);
    }
    rig.login.password = password;
    QStringList asked;
    // The hook records the prompt, then answers with the row's text. Returning false for an empty
    // text means that no answer is given.
    rig.session.setPromptHook([&](const SshPrompt& prompt, QByteArray& answer) {
        asked << prompt.text;
        answer = typed;
        return !typed.isEmpty();
    });

    const RemoteResult r = rig.session.connectTo(rig.login);
    QCOMPARE(r.fault, fault);
    QCOMPARE(rig.session.isConnected(), fault == RemoteFault::None);
    // One connection asks about the host key once. This is checked here because the later
    // connections add to the same list.
    QCOMPARE(rig.hostKeys.asked.size(), 1);
    QCOMPARE(rig.hostKeys.asked.first().type, sshd.hostKeyType());
    const QByteArray log = rig.logText();
    QVERIFY2(log.contains("> Authentication " + method), log.constData());
    QCOMPARE(asked.size(), asks);
    // first() must not be called on an empty list, so the rows without a prompt skip this.
    if (asks > 0)
        QVERIFY2(asked.first().contains(key == 2 ? "Passphrase" : "Password"), qPrintable(asked.first()));
    QVERIFY2(log.contains("Host key ssh-ed25519 " + rig.hostKeys.asked.first().fingerprint().toLatin1()),
             log.constData());
    // Empty secrets are skipped because every text contains the empty string. In the passphrase
    // rows the typed secret is the passphrase itself.
    for (const QByteArray& secret : {password, typed})
        if (!secret.isEmpty())
            QVERIFY2(!log.contains(secret), "a password is in the log");
    if (fault != RemoteFault::None) {
        // A refused connection leaves nothing open behind it.
        const int files = openFiles();
        QCOMPARE(rig.session.connectTo(rig.login).fault, fault);
        QCOMPARE(openFiles(), files);
        return;
    }
    QVERIFY2(log.contains("<+ SFTP version 3"), log.constData());
    QVERIFY(!rig.session.cipher().isEmpty());
    // "." resolved at login: the account's home folder.
    QCOMPARE(rig.session.currentFolder(), QFile::encodeName(QDir::homePath()));
    // The server announces a rename that replaces its target in one step; scriptedServers covers
    // one that does not.
    QVERIFY(rig.session.capabilities().atomicReplace);
    QVERIFY(!rig.session.capabilities().textMode);
    QVERIFY(rig.session.quit().ok());
    QVERIFY(!rig.session.isConnected());
    // Once more: a connection leaves nothing open behind it.
    const int files = openFiles();
    QVERIFY(rig.session.connectTo(rig.login).ok());
    QVERIFY(rig.session.quit().ok());
    QCOMPARE(openFiles(), files);
}

// The login has both a key and a password, so there is something to send if the order of the steps
// were wrong. The refusal is then checked from both ends: the session's log and the server's.
void TestSftpRemoteSession::refusedHostKeySendsNothing()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    // This blob equals no real key, so decide() refuses whatever the server offers.
    Rig rig(sshd, "some other key");
    rig.login.keyFile = sshd.clientKeyPath();
    rig.login.password = SshdFixture::kPassword;
    QCOMPARE(rig.session.connectTo(rig.login).fault, RemoteFault::IdentityRejected);
    QVERIFY(!rig.session.isConnected());
    QCOMPARE(rig.hostKeys.asked.size(), 1);
    QVERIFY2(!rig.logText().contains("> Authentication"), rig.logText().constData());
    // sshd names every authentication request it gets, with its user name.
    QTRY_VERIFY_WITH_TIMEOUT(
        sshd.log().contains("Connection closed by") || sshd.log().contains("Disconnected from"), 5000);
    // The wait above matters for these two checks: a text missing from a log that is still being
    // written would prove nothing.
    QVERIFY2(!sshd.log().contains("userauth-request"), sshd.log().constData());
    QVERIFY2(!sshd.log().contains("user " + sshd.user()), sshd.log().constData());
}

void TestSftpRemoteSession::recordedKeyTypeIsOfferedFirst()
{
    // sshd has an ed25519 key, which clients prefer, and an ECDSA key: a
    // host recorded with the ECDSA key is asked for that one.
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    // The trusted blob is not that of the ECDSA key, so being offered the ECDSA key ends in a
    // refusal. That refusal is the expected result here, and the key type noted by the check is
    // the real subject.
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.hostKeys.recorded = {"ecdsa-sha2-nistp256"};
    rig.login.keyFile = sshd.clientKeyPath();
    QCOMPARE(rig.session.connectTo(rig.login).fault, RemoteFault::IdentityRejected);
    QCOMPARE(rig.hostKeys.asked.size(), 1);
    QCOMPARE(rig.hostKeys.asked.first().type, QByteArray("ecdsa-sha2-nistp256"));
}

void TestSftpRemoteSession::listingShowsLinksAndUnsendableNames()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString data = sshd.dataPath();
    QVERIFY(QDir().mkpath(data + "/www/docs"));
    QVERIFY(writeLocal(data + "/www/a.html", QByteArray(1234, 'a')));
    // Set explicitly so that the listed attributes don't depend on the umask of the account
    // running the test.
    QVERIFY(QFile::setPermissions(data + "/www/a.html", QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ReadGroup | QFile::ReadOther));
    // The link text is relative to the folder it lies in. The listing is expected to report that
    // text and not an absolute path.
    QVERIFY(QFile::link("docs", data + "/www/current"));
    QVERIFY(QFile::link("a.html", data + "/www/page"));
    QVERIFY(writeLocal(data + "/www/two\nlines.txt", "x"));
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    QVERIFY(rig.session.connectTo(rig.login).ok());
    const QByteArray www = QFile::encodeName(data) + "/www";
    QVERIFY(rig.session.changeFolder(www).ok());
    QCOMPARE(rig.session.currentFolder(), www);

    QVector<RemoteEntry> rows;
    // An empty path lists the current folder, which is why changeFolder comes first.
    const RemoteResult r = rig.session.list({}, ListingUse::Walk, rows);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(rows.first().RawName, QByteArray(".."));
    QStringList names = namesOf(rows);
    // The parent row is checked to be first, but the order of the rest is left open, so the names
    // are sorted before the comparison.
    names.sort();
    QCOMPARE(names, QStringList({"..", "a.html", "current", "docs", "page", "two\nlines.txt"}));

    const RemoteEntry* file = rowNamed(rows, "a.html");
    QCOMPARE(file->Kind, RemoteEntry::kindFile());
    QCOMPARE(file->Attributes, QStringLiteral("-rw-r--r--"));
    QCOMPARE(file->RawSize, QStringLiteral("1234"));
    QCOMPARE(file->exactSize(), qint64(1234));
    QCOMPARE(file->Owner, QString::fromLocal8Bit(sshd.user()));
    // Compared as displayed, to the minute.
    QCOMPARE(file->Modified, QFileInfo(data + "/www/a.html").lastModified().toString("dd.MM.yyyy hh:mm"));
    QCOMPARE(file->SubItemCount, 7);
    // A link to a folder: its target (by READLINK) marked as a folder (by STAT).
    const RemoteEntry* folderLink = rowNamed(rows, "current");
    QVERIFY(folderLink->isLink());
    QCOMPARE(folderLink->SubItemCount, 8);
    QCOMPARE(folderLink->LinkTarget, QStringLiteral("docs/"));
    // For a link, the kind of its target decides this: the link to docs does not count as a file,
    // the one to a.html does.
    QVERIFY(!folderLink->countsAsFile());
    const RemoteEntry* fileLink = rowNamed(rows, "page");
    QCOMPARE(fileLink->LinkTarget, QStringLiteral("a.html"));
    QVERIFY(fileLink->countsAsFile());
    QCOMPARE(rowNamed(rows, "docs")->Kind, RemoteEntry::kindFolder());

    // Listed, never sent: the request fails before anything goes out.
    const RemoteEntry* odd = rowNamed(rows, "two\nlines.txt");
    QVERIFY(!odd->isSendable());
    // Cleared so that an empty log afterwards proves that neither request was sent.
    rig.log.clear();
    RemoteFileInfo info;
    QCOMPARE(rig.session.stat(odd->RawName, RemoteFileInfo::Size, info).fault, RemoteFault::NotFound);
    QCOMPARE(rig.session.remove(odd->RawName).fault, RemoteFault::NotFound);
    QVERIFY2(rig.log.isEmpty(), rig.logText().constData());
    QVERIFY(QFile::exists(data + "/www/two\nlines.txt"));
}

void TestSftpRemoteSession::transfersByteForByte()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString data = sshd.dataPath();
    // Line breaks of every kind and bytes that are no text: all travel as they are.
    const QByteArray page = "<p>caf\xc3\xa9</p>\r\n<p>two</p>\n\r\x00\xff" + pattern(3 * 1024 * 1024 + 17);
    QVERIFY(writeLocal(data + "/page.html", page));
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    QVERIFY(rig.session.connectTo(rig.login).ok());
    // The names below are relative to this folder, on the server side only; local paths are given
    // in full.
    QVERIFY(rig.session.enterFolder(QFile::encodeName(data)).ok());
    QTemporaryDir local;
    const QString copy = local.filePath("page.html");

    TransferOptions asText;
    asText.text = true; // no text mode: said once, bytes unchanged
    QVERIFY(rig.session.get("page.html", copy, asText).ok());
    QCOMPARE(readLocal(copy), page);
    QVERIFY(rig.session.put(copy, "back.html", asText).ok());
    QCOMPARE(readLocal(data + "/back.html"), page);
    // The download and the upload both asked for text mode, yet the notice appears a single time.
    QCOMPARE(rig.logText().count("SFTP has no text mode"), 1);
    // 3 * 1024 * 1024 + 17 is 3,145,745, and the short text in front adds fewer than a hundred
    // bytes, so the count starts with 3,145 either way.
    QVERIFY2(rig.logText().contains("! Received 3,145,"), rig.logText().constData());

    // Resume: the partial file continues at its size.
    const qint64 half = page.size() / 2;
    // A download is collected in a file named after its target with .partial added. restartAt has
    // to equal that file's size, here half the page.
    QVERIFY(writeLocal(local.filePath("resumed.html.partial"), page.left(half)));
    TransferOptions resume;
    resume.restartAt = half;
    const RemoteResult resumed = rig.session.get("page.html", local.filePath("resumed.html"), resume);
    QVERIFY2(resumed.ok(), qPrintable(resumed.message()));
    // The whole content is compared: a wrong offset would repeat or drop bytes at the seam even if
    // the transfer reported success.
    QCOMPARE(readLocal(local.filePath("resumed.html")), page);
    // An upload has its partial data under the final name on the server, so this file itself is
    // continued.
    QVERIFY(writeLocal(data + "/upload.html", page.left(half)));
    QVERIFY(rig.session.put(copy, "upload.html", resume).ok());
    QCOMPARE(readLocal(data + "/upload.html"), page);

    // A size the server's file does not have: the local file stays as it was.
    QVERIFY(writeLocal(local.filePath("kept.html"), "old"));
    TransferOptions wrongSize;
    // One byte more than the file has: the data ends before the expected size is reached, which is
    // treated as a lost connection.
    wrongSize.expectedSize = page.size() + 1;
    const RemoteResult mismatch = rig.session.get("page.html", local.filePath("kept.html"), wrongSize);
    QCOMPARE(mismatch.fault, RemoteFault::ConnectionLost);
    QCOMPARE(readLocal(local.filePath("kept.html")), QByteArray("old"));
    // Less than the file has: the surplus is a refusal, not a connection fault.
    wrongSize.expectedSize = 100;
    QCOMPARE(rig.session.get("page.html", local.filePath("kept.html"), wrongSize).fault,
             RemoteFault::Refused);
    QCOMPARE(readLocal(local.filePath("kept.html")), QByteArray("old"));
    QCOMPARE(rig.session.get("missing.html", local.filePath("kept.html"), {}).fault, RemoteFault::NotFound);
    QCOMPARE(readLocal(local.filePath("kept.html")), QByteArray("old"));
    // None of the three failures, not even the one reported as ConnectionLost, ends the session.
    QVERIFY(rig.session.isConnected());
}

void TestSftpRemoteSession::fileOperations()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString data = sshd.dataPath();
    // Both texts are 8 bytes long, so size alone could not show which file survives a rename; the
    // contents are compared for that.
    QVERIFY(writeLocal(data + "/a.html", "new page"));
    QVERIFY(writeLocal(data + "/b.html", "old page"));
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    QVERIFY(rig.session.connectTo(rig.login).ok());
    QVERIFY(rig.session.enterFolder(QFile::encodeName(data)).ok());

    RemoteFileInfo info;
    QVERIFY(rig.session.stat("a.html", RemoteFileInfo::Size | RemoteFileInfo::Time, info).ok());
    QVERIFY(info.exists);
    QCOMPARE(info.size, qint64(8));
    QCOMPARE(info.kind, RemoteFileInfo::Kind::File);
    // SFTP version 3 carries times in whole seconds, so the milliseconds of the local time are
    // taken off before the comparison.
    QCOMPARE(info.modified, QFileInfo(data + "/a.html")
                                .lastModified()
                                .toUTC()
                                .addMSecs(-QFileInfo(data + "/a.html").lastModified().time().msec()));
    // The request is LSTAT, which looks at a link itself instead of its target, and the relative
    // name has been completed with the current folder.
    QVERIFY2(rig.logText().contains("> LSTAT " + QFile::encodeName(data) + "/a.html"),
             rig.logText().constData());
    QVERIFY2(rig.logText().contains("<+ 8 bytes, 0"), rig.logText().constData());
    QCOMPARE(rig.session.stat("none.html", RemoteFileInfo::Size, info).fault, RemoteFault::NotFound);
    // The log shows the refusal as a failure and the answer before it as done.
    LogRenderer renderer;
    QCOMPARE(renderer.render(QString::fromUtf8(rig.log.last()))->colour, LogRenderer::red());
    // The last two lines are the request for none.html and its refusal, so the third from the end
    // is the answer about a.html. With just those four lines, it would be index 1.
    const QByteArray answered = rig.log.at(rig.log.size() - 3);
    QVERIFY2(answered.startsWith("<+ 8 bytes"), answered.constData());
    QCOMPARE(renderer.render(QString::fromUtf8(answered))->colour, LogRenderer::green());

    // Special bits travel as given.
    QVERIFY(rig.session.setMode("a.html", 02751).ok());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(data + "/a.html").constData(), &st), 0);
    // st_mode also holds the file type; the mask leaves the nine permission bits and the three
    // special ones. 02751 is set-group-id with rwxr-x--x.
    QCOMPARE(int(st.st_mode & 07777), 02751);
    QVERIFY(rig.session.stat("a.html", RemoteFileInfo::Mode, info).ok());
    QCOMPARE(info.mode, 02751);

    // A plain rename keeps an existing target; a replacing one takes its place.
    QVERIFY(!rig.session.rename("a.html", "b.html", false).ok());
    QCOMPARE(readLocal(data + "/b.html"), QByteArray("old page"));
    QVERIFY(rig.session.rename("a.html", "b.html", true).ok());
    QCOMPARE(readLocal(data + "/b.html"), QByteArray("new page"));
    QVERIFY(!QFile::exists(data + "/a.html"));

    QVERIFY(rig.session.makeFolder("sub").ok());
    QVERIFY(QFileInfo(data + "/sub").isDir());
    // The folder made one line earlier is in the way, and that is reported as a refusal.
    QCOMPARE(rig.session.makeFolder("sub").fault, RemoteFault::Refused);
    QVERIFY(rig.session.changeFolder("sub").ok());
    QCOMPARE(rig.session.currentFolder(), QFile::encodeName(data) + "/sub");
    // The parent is worked out to a clean path: the folder is reported without a trailing
    // "/sub/..".
    QVERIFY(rig.session.changeFolder("..").ok());
    QCOMPARE(rig.session.currentFolder(), QFile::encodeName(data));
    // The name exists but is a file, which counts as not found for a change of folder.
    QCOMPARE(rig.session.changeFolder("b.html").fault, RemoteFault::NotFound);
    QVERIFY(rig.session.removeFolder("sub").ok());
    QVERIFY(!QFile::exists(data + "/sub"));
    QVERIFY(rig.session.remove("b.html").ok());
    QVERIFY(!QFile::exists(data + "/b.html"));
    QCOMPARE(rig.session.remove("b.html").fault, RemoteFault::NotFound);

    // With the log emptied, startsWith shows that the STAT of the current folder is the first
    // thing keepAlive sends.
    rig.log.clear();
    QVERIFY(rig.session.keepAlive().ok());
    QVERIFY2(rig.logText().startsWith("> STAT " + QFile::encodeName(data)), rig.logText().constData());
    // There is no command line to pass text to in SFTP, so a raw command is unsupported.
    QCOMPARE(rig.session.sendRaw("NOOP").fault, RemoteFault::Unsupported);

    // The server ends the idle session: noticed without a request.
    QSignalSpy closed(&rig.session, &RemoteSession::closedByServer);
    // The spy must exist before the kill. No request follows; the waiting macro runs the event
    // loop, and the session notices the closed connection there.
    sshd.signalSessions(SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    QVERIFY(!rig.session.isConnected());
}

void TestSftpRemoteSession::stalledServerTimesOutARequest()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    // Short enough for a quick test, and kept in a variable because the limits below are computed
    // from it.
    const int timeout = 2;
    rig.session.setTimeout(timeout);
    QVERIFY(rig.session.connectTo(rig.login).ok());
    // A stopped process keeps its connection open but answers nothing, so the timeout alone can
    // end the request. A count of zero would mean that nothing was stopped.
    QVERIFY(sshd.signalSessions(SIGSTOP) > 0);
    QElapsedTimer clock;
    clock.start();
    RemoteFileInfo info;
    const RemoteResult r = rig.session.stat(QFile::encodeName(sshd.dataPath()), RemoteFileInfo::Size, info);
    const qint64 took = clock.elapsed();
    // Sent before the checks: a failing check leaves the function at once and would leave the
    // server's processes stopped.
    sshd.signalSessions(SIGCONT);
    QCOMPARE(r.fault, RemoteFault::TimedOut);
    // With 2 seconds the request has to take from 1900 up to 3500 ms, so both giving up early and
    // waiting for a second period fail.
    QVERIFY2(took >= timeout * 1000 - 100 && took < timeout * 1000 + 1500, qPrintable(QString::number(took)));
    // After a timeout the connection is given up, since a late answer could no longer be matched
    // to a waiting caller.
    QVERIFY(!rig.session.isConnected());
}

// A killed or stalled server costs the connection, while an abort ends just the transfer;
// stillConnected holds that difference.
void TestSftpRemoteSession::transferFaults_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("fault"); // 0 kill, 1 stall, 2 abort
    QTest::addColumn<RemoteFault>("expected");
    QTest::addColumn<bool>("stillConnected");
    QTest::newRow("get, server killed") << false << 0 << RemoteFault::ConnectionLost << false;
    QTest::newRow("put, server killed") << true << 0 << RemoteFault::ConnectionLost << false;
    QTest::newRow("get, server stalled") << false << 1 << RemoteFault::TimedOut << false;
    QTest::newRow("put, server stalled") << true << 1 << RemoteFault::TimedOut << false;
    QTest::newRow("get, aborted") << false << 2 << RemoteFault::Aborted << true;
    QTest::newRow("put, aborted") << true << 2 << RemoteFault::Aborted << true;
}

void TestSftpRemoteSession::transferFaults()
{
    QFETCH(bool, upload);
    QFETCH(int, fault);
    QFETCH(RemoteFault, expected);
    QFETCH(bool, stillConnected);
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString data = sshd.dataPath();
    // Large enough for the transfer to be still under way when the first progress report strikes.
    const QByteArray big = pattern(96 * 1024 * 1024);
    QTemporaryDir local;
    QVERIFY(writeLocal(upload ? local.filePath("big.bin") : data + "/big.bin", big));
    // The target of the downloads: it exists beforehand so that a failed one can be shown to leave
    // it alone.
    QVERIFY(writeLocal(local.filePath("kept.bin"), "old"));
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    const int timeout = 2;
    rig.session.setTimeout(timeout);
    QVERIFY(rig.session.connectTo(rig.login).ok());
    QVERIFY(rig.session.enterFolder(QFile::encodeName(data)).ok());

    bool struck = false;
    // The fault is triggered from inside the transfer, at the first progress report, so data is
    // known to be moving. Later reports return early, which keeps the fault to a single strike.
    QObject::connect(&rig.session, &RemoteSession::progress, &rig.session, [&](qint64, bool*) {
        if (struck)
            return;
        struck = true;
        if (fault == 0)
            sshd.signalSessions(SIGKILL);
        else if (fault == 1)
            sshd.signalSessions(SIGSTOP);
        else
            rig.session.abort();
    });
    QElapsedTimer clock;
    clock.start();
    const RemoteResult r = upload ? rig.session.put(local.filePath("big.bin"), "big.bin", {})
                                  : rig.session.get("big.bin", local.filePath("kept.bin"), {});
    const qint64 took = clock.elapsed();
    // Wakes the stopped processes in the stall rows before any check can leave the function.
    sshd.signalSessions(SIGCONT);
    // Without a progress report no fault was caused, and the results below would say nothing about
    // one.
    QVERIFY(struck);
    QCOMPARE(r.fault, expected);
    // Only an upper limit: the clock started with the transfer and not with the stall, so up to 3
    // seconds are allowed on top of the timeout.
    if (fault == 1)
        QVERIFY2(took < (timeout + 3) * 1000, qPrintable(QString::number(took)));
    QCOMPARE(rig.session.isConnected(), stillConnected);
    if (!upload)
        QCOMPARE(readLocal(local.filePath("kept.bin")), QByteArray("old"));
    if (stillConnected) {
        // The session goes on after an abort.
        RemoteFileInfo info;
        // In the upload row this also shows that big.bin exists on the server after the abort,
        // since stat reports a missing file as NotFound.
        QVERIFY(rig.session.stat("big.bin", RemoteFileInfo::Size, info).ok());
    }
}

// The mode is passed to the script as its argument and selects how it behaves. The logged column
// is a piece of text the session must write for it.
void TestSftpRemoteSession::scriptedServers_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<RemoteFault>("connectFault");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("no extensions") << QByteArray("plain") << RemoteFault::None
                                   << QByteArray("extensions: none");
    QTest::newRow("oversized packet")
        << QByteArray("oversized") << RemoteFault::ConnectionLost << QByteArray("packet larger than");
    QTest::newRow("more names than bytes")
        << QByteArray("badnames") << RemoteFault::ConnectionLost << QByteArray("cannot be read");
}

void TestSftpRemoteSession::scriptedServers()
{
    // Servers that OpenSSH's own subsystem cannot play: one without the
    // extensions, and hostile ones whose replies must not be read as sent.
    QFETCH(QByteArray, mode);
    QFETCH(RemoteFault, connectFault);
    QFETCH(QByteArray, logged);
    // The fixture runs this command as the SFTP subsystem, so the SSH layer is still the real sshd
    // and only the SFTP replies are scripted.
    SshdFixture sshd(SshdFixture::Logins::KeyOrPassword,
                     "/usr/bin/python3 " QM_SOURCE_DIR "/tests/sftp/scripted_sftp.py " + mode);
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    QCOMPARE(rig.session.connectTo(rig.login).fault, connectFault);
    QVERIFY2(rig.logText().contains(logged), rig.logText().constData());
    if (connectFault != RemoteFault::None) {
        QVERIFY(!rig.session.isConnected());
        // A server with unreadable replies is dropped during connectTo, so there is no session for
        // the remaining steps.
        return;
    }
    // The home folder comes from the script's answer; no such folder has to exist on the machine.
    QCOMPARE(rig.session.currentFolder(), QByteArray("/srv"));
    // Without posix-rename nothing replaces a file in one step, and nothing is sent to try.
    QVERIFY(!rig.session.capabilities().atomicReplace);
    // From here the log covers one rename. Requests are logged with "> ", so its absence shows the
    // refusal was decided on this side.
    rig.log.clear();
    QCOMPARE(rig.session.rename("a.html", "b.html", true).fault, RemoteFault::Unsupported);
    QVERIFY2(!rig.logText().contains("> "), rig.logText().constData());
    // The same two names without replacing are sent, completed to full paths.
    QVERIFY(rig.session.rename("a.html", "b.html", false).ok());
    QVERIFY2(rig.logText().contains("> RENAME /srv/a.html /srv/b.html"), rig.logText().constData());
    QCOMPARE(rig.session.makeFolder("x").fault, RemoteFault::Unsupported);
}

// A link to a folder inside a tree is the link only: a download of the
// tree queues nothing behind it, and a delete of the tree removes the link
// and leaves the folder it points to as it was.
void TestSftpRemoteSession::walksNeverFollowLinks()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString data = sshd.dataPath();
    QVERIFY(QDir().mkpath(data + "/site/sub"));
    QVERIFY(QDir().mkpath(data + "/outside"));
    QVERIFY(writeLocal(data + "/site/index.html", "home"));
    QVERIFY(writeLocal(data + "/site/sub/a.html", "a"));
    QVERIFY(writeLocal(data + "/outside/keep.html", "keep"));
    // The target lies outside the tree that is walked and is given as an absolute path, so
    // following it would reach keep.html.
    QVERIFY(QFile::link(data + "/outside", data + "/site/shared"));
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    QVERIFY(rig.session.connectTo(rig.login).ok());

    MainWindowState state;
    RemoteFolderLister lister(rig.session);
    const QByteArray site = QFile::encodeName(data) + "/site";
    QTemporaryDir local;
    FolderTransfers transfers(rig.session, state, lister, {});
    // The entries are read straight after the walk to see what it queued; the local folder is just
    // a target for them.
    transfers.downloadFolder(site, local.filePath("site"));
    QStringList queued;
    for (const TransferQueueEntry& e : transfers.entries())
        queued << QString::fromUtf8(e.RemotePath.mid(site.size()));
    // Sorted because the order in which the walk visits folders is not what is tested.
    queued.sort();
    QCOMPARE(queued.join(u','), QStringLiteral("/index.html,/sub/a.html"));

    RecursiveDelete remover(rig.session, state, lister, {});
    QVERIFY(remover.deleteFolder(QFile::encodeName(data), "site"));
    QVERIFY(!QFileInfo::exists(data + "/site"));
    // If the walk had gone through the link, this file would have been deleted with the tree.
    QCOMPARE(readLocal(data + "/outside/keep.html"), QByteArray("keep"));
    QCOMPARE(remover.counts().filesDeleted, 3); // index.html, a.html and the link itself
}

namespace {

// Builds the string form of SSH packets: a length of four bytes, highest first, then the bytes.
// "md5" becomes 00 00 00 03 6d 64 35.
QByteArray sshString(const QByteArray& s)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(s.size()), out.data());
    return out + s;
}

} // namespace

void TestSftpRemoteSession::checkFileAnswers_data()
{
    // What follows the id of an EXTENDED_REPLY to check-file-name.
    QTest::addColumn<QByteArray>("extended");
    QTest::addColumn<QByteArray>("algorithm"); // empty: refused
    // 32 and 16 bytes are the digest lengths of SHA-256 and MD5. The decoder compares lengths and
    // not values, so any filling will do.
    const QByteArray sha256(32, '\x5a');
    const QByteArray md5(16, '\x11');
    QTest::newRow("sha256") << sshString("check-file") + sshString("sha256") + sha256 << QByteArray("sha256");
    QTest::newRow("md5") << sshString("check-file") + sshString("md5") + md5 << QByteArray("md5");
    QTest::newRow("without the leading name") << sshString("sha256") + sha256 << QByteArray("sha256");
    // 31 bytes can't be a SHA-256 digest, so the answer is refused rather than padded.
    QTest::newRow("digest one byte short")
        << sshString("check-file") + sshString("sha256") + sha256.chopped(1) << QByteArray();
    // 32 bytes after the name md5 are two digests in a row. One digest for the whole file is
    // expected, so the answer is refused.
    QTest::newRow("two block digests")
        << sshString("check-file") + sshString("md5") + md5 + md5 << QByteArray();
    // The length of 20 is right for SHA-1; the row fails because the test asks for sha256 and md5
    // alone.
    QTest::newRow("an algorithm not asked for")
        << sshString("check-file") + sshString("sha1") + QByteArray(20, 'a') << QByteArray();
    QTest::newRow("an algorithm not known")
        << sshString("check-file") + sshString("crc32") + QByteArray(4, 'a') << QByteArray();
    QTest::newRow("name longer than the packet")
        << sshString("check-file") + QByteArray("\0\0\1\0sha") << QByteArray();
}

void TestSftpRemoteSession::checkFileAnswers()
{
    QFETCH(QByteArray, extended);
    QFETCH(QByteArray, algorithm);
    QByteArray used, digest;
    // The list is what the request would have offered. The result says whether the answer is
    // usable, and a refused answer must leave both outputs empty.
    QCOMPARE(Sftp::decodeCheckFile(extended, {"sha256", "md5"}, used, digest), !algorithm.isEmpty());
    QCOMPARE(used, algorithm);
    // The digest is the tail of the answer, so the expected value is cut from the right: the last
    // 32 bytes for sha256, the last 16 for md5.
    QCOMPARE(digest, algorithm.isEmpty() ? QByteArray() : extended.right(Sftp::digestLength(algorithm)));
}

void TestSftpRemoteSession::checkFileAnnounced_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("offered"); // in the order asked for
    // The server names md5 first, yet the result starts with sha256: the client's order of
    // preference decides, not the server's.
    QTest::newRow("names its algorithms")
        << QByteArray("check-file-name") << QByteArray("md5,sha256") << QByteArray("sha256,md5");
    // An announcement without a list leaves the choice open, so all four known algorithms are
    // offered.
    QTest::newRow("names none") << QByteArray("check-file") << QByteArray()
                                << QByteArray("sha256,sha512,sha1,md5");
    QTest::newRow("only ones not known here")
        << QByteArray("check-file-name") << QByteArray("crc32,sha224") << QByteArray();
    // The requests here go by file name, so a server that announces just the handle form offers
    // nothing usable.
    QTest::newRow("the handle form only")
        << QByteArray("check-file-handle") << QByteArray("md5") << QByteArray();
    QTest::newRow("another extension")
        << QByteArray("posix-rename@openssh.com") << QByteArray("1") << QByteArray();
}

void TestSftpRemoteSession::checkFileAnnounced()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, offered);
    Sftp::ServerVersion version;
    version.version = 3;
    // The announcement is filled in by hand, as if it had come with the server's version reply, so
    // no connection is needed.
    version.extensions = {{name, data}};
    QCOMPARE(Sftp::checkFileAlgorithms(version).join(','), offered);
}

void TestSftpRemoteSession::contentCheckByCheckFile_data()
{
    QTest::addColumn<QByteArray>("subsystem");
    QTest::addColumn<bool>("offered"); // the content check is offered at all
    QTest::addColumn<bool>("decides");
    const QByteArray scripted = "/usr/bin/python3 " QM_SOURCE_DIR "/tests/sftp/scripted_sftp.py ";
    QTest::newRow("check-file") << scripted + "hashing" << true << true;
    QTest::newRow("answers without their name") << scripted + "hashing-bare" << true << true;
    // Offered and decided part ways here: the announcement makes the check available, but the
    // server then refuses the request.
    QTest::newRow("announced, then refused") << scripted + "hashing-refused" << true << false;
    // OpenSSH announces no check-file: nothing is offered, nothing is asked.
    QTest::newRow("OpenSSH") << QByteArray("internal-sftp") << false << false;
}

void TestSftpRemoteSession::contentCheckByCheckFile()
{
    // Synchronization's content check over SFTP: files of the same size
    // whose times differ are judged by the server's digest where it
    // computes one.
    QFETCH(QByteArray, subsystem);
    QFETCH(bool, offered);
    QFETCH(bool, decides);
    SshdFixture sshd(SshdFixture::Logins::KeyOrPassword, subsystem);
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString data = sshd.dataPath();
    QVERIFY(QDir().mkpath(data + "/site"));
    QTemporaryDir local;
    // A day back, so that the local time one hour later is still in the past.
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-1);
    // All four texts are 10 bytes long, the edited pair thanks to its double space. Size therefore
    // can't separate the files, and just the time differs until the contents are compared.
    for (const auto& [name, here, there] : {std::tuple{"touched only.html", "same bytes", "same bytes"},
                                            std::tuple{"edited.html", "new  bytes", "old  bytes"}}) {
        const QString n = QString::fromUtf8(name);
        QVERIFY(writeLocal(local.filePath(n), here));
        QVERIFY(writeLocal(data + "/site/" + n, there));
        for (const auto& [path, when] :
             {std::pair{local.filePath(n), t0.addSecs(3600)}, std::pair{data + "/site/" + n, t0}}) {
            // The time is set after the content is written, since writing would move it again. The
            // file has to be open for setFileTime, and it closes at the end of the loop body.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime));
        }
    }
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    QVERIFY(rig.session.connectTo(rig.login).ok());
    // A set of flags: zero means the server offers no digest of any kind.
    QCOMPARE(rig.session.capabilities().fileDigests != 0, offered);
    SiteSynchronization::Site site;
    site.localDir = local.path();
    site.remoteDir = data + "/site$";
    QStringList log;
    SiteSynchronization sync(rig.session, site, [&](const QString& line) { log << line; });
    QVERIFY2(sync.compare(), qPrintable(sync.problem()));
    // At this point both files are listed as different, because their times are.
    QCOMPARE(sync.plan().items.size(), 2);
    const int candidates = sync.contentCandidates();
    QCOMPARE(candidates, offered ? 2 : 0);
    // Without candidates there is nothing to compare, so the OpenSSH row keeps its judgement by
    // time.
    if (candidates > 0)
        QCOMPARE(sync.compareContents(), decides);
    QHash<QString, SyncItem> items;
    // A file found to be the same moves from items to same, so both lists are put together before
    // the lookup by path.
    for (const SyncItem& item : sync.plan().items + sync.plan().same)
        items.insert(item.path, item);
    const SyncItem touched = items.value(QStringLiteral("touched only.html"));
    const SyncItem edited = items.value(QStringLiteral("edited.html"));
    QCOMPARE(touched.state == SyncItem::State::Same, decides);
    QVERIFY(edited.state != SyncItem::State::Same);
    QCOMPARE(edited.reason.contains(QStringLiteral("the contents differ (SHA-256)")), decides);
    if (decides)
        QCOMPARE(touched.reason, QStringLiteral("same content (SHA-256)"));
    // When the digests decide, the touched file leaves the list and the edited one stays, so 2
    // becomes 1.
    QCOMPARE(sync.plan().items.size(), decides ? 1 : 2);
    // The request went out only where the server announced it, naming the
    // algorithms it announced, and once a server refused it, it was not
    // sent for the second file.
    QCOMPARE(int(rig.logText().count("> check-file-name ")), !offered ? 0 : decides ? 2 : 1);
    if (decides)
        QVERIFY2(rig.logText().contains("(sha256,md5)") && rig.logText().contains("<+ sha256 "),
                 rig.logText().constData());
    RemoteSession::Digest digest;
    // Asked for directly, outside the synchronization. The expected digest is that of the server's
    // text, "old  bytes", not of the local one.
    const RemoteResult asked = rig.session.fileDigest(QFile::encodeName(data) + "/site/edited.html", digest);
    QCOMPARE(asked.ok(), decides);
    if (decides)
        QCOMPARE(digest.hex, QCryptographicHash::hash("old  bytes", QCryptographicHash::Sha256).toHex());
    else
        QCOMPARE(asked.fault, RemoteFault::Unsupported);
}

// The generated main needs no more than the class declaration, so test bodies can follow it. It
// creates an application without a GUI, which still provides the event loop.
QTEST_GUILESS_MAIN(TestSftpRemoteSession)
void TestSftpRemoteSession::asynchronousSmallRequests_data()
{
    // Selects the call that the test makes. The mode column matters for setMode alone; the other
    // rows carry 0.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("mode");
    QTest::addColumn<RemoteFault>("fault");
    using F = RemoteFault;
    QTest::newRow("make") << "makeFolder" << QByteArray("new") << 0 << F::None;
    QTest::newRow("make existing") << "makeFolder" << QByteArray("empty") << 0 << F::Refused;
    QTest::newRow("remove folder") << "removeFolder" << QByteArray("empty") << 0 << F::None;
    QTest::newRow("remove full folder") << "removeFolder" << QByteArray("full") << 0 << F::Refused;
    QTest::newRow("remove") << "remove" << QByteArray("a.html") << 0 << F::None;
    QTest::newRow("remove missing") << "remove" << QByteArray("none.html") << 0 << F::NotFound;
    // The name holds a line break followed by what looks like another request. It must fail as not
    // found, with a.html still in place.
    QTest::newRow("unsendable") << "remove" << QByteArray("x\nREMOVE a.html") << 0 << F::NotFound;
    QTest::newRow("rename") << "rename" << QByteArray("a.html") << 0 << F::None;
    QTest::newRow("mode") << "setMode" << QByteArray("a.html") << 02751 << F::None;
    // 010000 is the first value above 07777, the highest mode with all twelve bits set.
    QTest::newRow("mode out of range") << "setMode" << QByteArray("a.html") << 010000 << F::Refused;
    QTest::newRow("stat") << "stat" << QByteArray("a.html") << 0 << F::None;
    QTest::newRow("stat missing") << "stat" << QByteArray("none.html") << 0 << F::NotFound;
    // Asks about a row as a listing shows it, through statListedAsync, and is checked like an
    // ordinary stat.
    QTest::newRow("listed row") << "statListed" << QByteArray("a.html") << 0 << F::None;
    QTest::newRow("list") << "list" << QByteArray("full") << 0 << F::None;
    QTest::newRow("list missing") << "list" << QByteArray("none") << 0 << F::NotFound;
    QTest::newRow("list of a file") << "list" << QByteArray("a.html") << 0 << F::NotFound;
    QTest::newRow("list unsendable") << "list" << QByteArray("full\nREMOVE a.html") << 0 << F::NotFound;
}

// Each small request's asynchronous form returns before anything is
// reported, reports its end once with the request and the fault of the
// waiting form, and leaves the server's files as the request says.
void TestSftpRemoteSession::asynchronousSmallRequests()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, path);
    QFETCH(int, mode);
    QFETCH(RemoteFault, fault);
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString data = sshd.dataPath();
    QVERIFY(writeLocal(data + "/a.html", "a page"));
    // Qt writes permissions as hexadecimal digits for owner, current user, group and others, so
    // 0x6644 is mode 0644 on disk.
    QVERIFY(QFile::setPermissions(data + "/a.html", QFileDevice::Permissions(0x6644)));
    QVERIFY(writeLocal(data + "/full/x.html", "x"));
    QVERIFY(QDir().mkpath(data + "/empty"));
    // A walk never goes through a link: it is listed as the link it is.
    QVERIFY(QFile::link(data + "/empty", data + "/full/outside"));
    Rig rig(sshd, sshd.hostKeyBlob());
    rig.login.keyFile = sshd.clientKeyPath();
    QVERIFY(rig.session.connectTo(rig.login).ok());
    QVERIFY(rig.session.enterFolder(QFile::encodeName(data)).ok());
    // The login and the change of folder are dropped from the log, so that the rows which send
    // nothing can expect it to be empty.
    rig.log.clear();

    using R = RemoteSession::Request;
    QSignalSpy ends(&rig.session, &RemoteSession::finished);
    // Stays as it is for both kinds of stat, which report the same request; the other branches set
    // their own.
    R request = R::Stat;
    QVector<RemoteEntry> taken;
    // The rows are handed over once, so they are taken in the handler, at the moment the listing
    // reports its end.
    const auto taking =
        connect(&rig.session, &RemoteSession::finished, &rig.session, [&](R ended, const RemoteResult&) {
            if (ended == R::List)
                taken = rig.session.takeRows();
        });
    if (op == "list") {
        request = R::List;
        rig.session.listAsync(path, ListingUse::Walk);
    } else if (op == "makeFolder") {
        request = R::MakeFolder;
        rig.session.makeFolderAsync(path);
    } else if (op == "removeFolder") {
        request = R::RemoveFolder;
        rig.session.removeFolderAsync(path);
    } else if (op == "remove") {
        request = R::Remove;
        rig.session.removeAsync(path);
    } else if (op == "rename") {
        request = R::Rename;
        rig.session.renameAsync(path, "b.html", false);
    } else if (op == "setMode") {
        request = R::SetMode;
        rig.session.setModeAsync(path, mode);
    } else if (op == "stat") {
        rig.session.statAsync(path, RemoteFileInfo::Size | RemoteFileInfo::Time | RemoteFileInfo::Mode);
    } else {
        rig.session.statListedAsync(path);
    }
    // The event loop has not run since the call, so a report here would have come from inside it.
    QCOMPARE(ends.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    QCOMPARE(ends.at(0).at(0).value<R>(), request);
    QCOMPARE(ends.at(0).at(1).value<RemoteResult>().fault, fault);
    // Gives a second, unwanted report time to arrive; the count is then checked again.
    QTest::qWait(50);
    QCOMPARE(ends.count(), 1);
    QVERIFY(!rig.session.isBusy());
    if (QTest::currentDataTag() == QByteArray("unsendable") ||
        QTest::currentDataTag() == QByteArray("mode out of range") ||
        QTest::currentDataTag() == QByteArray("list unsendable"))
        QVERIFY2(rig.log.isEmpty(), rig.logText().constData()); // nothing went out

    const bool ok = fault == RemoteFault::None;
    const QString target = data + '/' + QFile::decodeName(path);
    struct stat st;
    if (op == "list") {
        QStringList names;
        for (const RemoteEntry& e : std::as_const(taken))
            names << (e.isParent() ? QStringLiteral("..")
                                   : e.Name + (e.isLink()     ? "@"
                                               : e.isFolder() ? "/"
                                                              : ""));
        // A successful listing has one parent row. A failed one has no rows, not even that.
        QCOMPARE(names.count(".."), ok ? 1 : 0);
        names.removeAll("..");
        names.sort();
        QCOMPARE(names, ok ? QStringList({"outside@", "x.html"}) : QStringList());
        QVERIFY(rig.session.takeRows().isEmpty()); // taken once
        // The waiting form may report its end through the same signal, and the handler would then
        // overwrite the rows being compared.
        disconnect(taking);
        QVector<RemoteEntry> rows;
        QCOMPARE(rig.session.list(path, ListingUse::Walk, rows).fault, fault); // the waiting form
        QCOMPARE(rows.size(), taken.size());
    } else if (op == "makeFolder") {
        // Holds for both rows: the new folder was made, and the existing one is still there after
        // the refusal.
        QVERIFY(QFileInfo(target).isDir());
    } else if (op == "removeFolder") {
        // The folder is gone exactly when the request succeeded.
        QCOMPARE(QFile::exists(target), !ok);
        if (!ok)
            QVERIFY(QFile::exists(data + "/full/x.html"));
    } else if (op == "remove") {
        // The missing and the unsendable name both have to leave a.html alone; just the row that
        // names it removes it.
        QCOMPARE(QFile::exists(data + "/a.html"), path != "a.html");
    } else if (op == "rename") {
        QVERIFY(!QFile::exists(data + "/a.html"));
        QCOMPARE(readLocal(data + "/b.html"), QByteArray("a page"));
    } else if (op == "setMode") {
        QCOMPARE(::stat(QFile::encodeName(data + "/a.html").constData(), &st), 0);
        // A refused mode leaves the 0644 that was set at the start.
        QCOMPARE(int(st.st_mode & 07777), ok ? mode : 0644);
    } else {
        // The asynchronous stat has no output argument, so its answer is fetched from the session
        // after the end was reported.
        const RemoteFileInfo info = rig.session.lastInfo();
        QCOMPARE(info.exists, ok);
        if (ok) {
            // "a page" is 6 bytes long.
            QCOMPARE(info.size, qint64(6));
            QCOMPARE(info.mode, 0644);
            QCOMPARE(info.kind, RemoteFileInfo::Kind::File);
            QVERIFY(info.modified.isValid());
        }
        RemoteFileInfo again;
        QCOMPARE(rig.session.stat(path, RemoteFileInfo::Size, again).fault, fault);
        // Also compared for the missing file, where both forms have to leave the same size.
        QCOMPARE(again.size, info.size);
    }
}

// A second request while one runs ends with Busy after the call returned
// and leaves the running one alone; two sessions' requests run at once.
void TestSftpRemoteSession::asynchronousBusyAndTwoSessions()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString data = sshd.dataPath();
    QVERIFY(writeLocal(data + "/a.html", "a"));
    QVERIFY(writeLocal(data + "/b.html", "b"));
    // Two connections to one server, each with its own session, log and host-key check.
    Rig first(sshd, sshd.hostKeyBlob());
    Rig second(sshd, sshd.hostKeyBlob());
    first.login.keyFile = second.login.keyFile = sshd.clientKeyPath();
    QVERIFY(first.session.connectTo(first.login).ok());
    QVERIFY(second.session.connectTo(second.login).ok());
    const QByteArray folder = QFile::encodeName(data);

    using R = RemoteSession::Request;
    QSignalSpy firstEnds(&first.session, &RemoteSession::finished);
    QSignalSpy secondEnds(&second.session, &RemoteSession::finished);
    first.session.removeAsync(folder + "/a.html");
    // The removal is still running, so this request is turned down. Its report is held back until
    // the event loop runs, as the count of 0 shows.
    first.session.makeFolderAsync(folder + "/new");
    QCOMPARE(firstEnds.count(), 0);
    second.session.statAsync(folder + "/b.html", RemoteFileInfo::Size);
    // Neither session has been given a chance to finish, so both are busy at the same time.
    QVERIFY(first.session.isBusy());
    QVERIFY(second.session.isBusy());
    QCOMPARE(firstEnds.count() + secondEnds.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(firstEnds.count(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(secondEnds.count(), 1, 10000);
    // The refused request reports first, because it needs no answer from the server, while the
    // removal has to wait for one.
    QCOMPARE(firstEnds.at(0).at(0).value<R>(), R::MakeFolder);
    QCOMPARE(firstEnds.at(0).at(1).value<RemoteResult>().fault, RemoteFault::Busy);
    QCOMPARE(firstEnds.at(1).at(0).value<R>(), R::Remove);
    QVERIFY(firstEnds.at(1).at(1).value<RemoteResult>().ok());
    QVERIFY(!QFile::exists(data + "/a.html"));
    // Busy means the request was dropped and not put off: the folder does not appear after the
    // removal has ended.
    QVERIFY(!QFile::exists(data + "/new"));
    QVERIFY(secondEnds.at(0).at(1).value<RemoteResult>().ok());
    // The size of b.html, which shows that the other session's requests did not disturb this
    // answer.
    QCOMPARE(second.session.lastInfo().size, qint64(1));
}

#include "tst_sftpremotesession.moc"
