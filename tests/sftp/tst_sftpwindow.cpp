// SFTP in the real window offscreen against OpenSSH's sshd (SshdFixture):
// the host-key question and what it writes, the padlock, browsing, a page
// opened by a double-click and saved back with Ctrl+S through a temporary
// file (with posix-rename, and on a server without it by renaming aside),
// the conflict check, a refused password asked again, a folder downloaded
// by the queue, a remote delete and rename, and a changed host key refused.
// The properties change a file's mode there, special bit and all, and an
// unsaved SFTP text a crashed window left behind is restored by the next
// one and saved over SFTP.

#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StatusBarView.h"
#include "common/MainWindowState.h"
#include "config/SiteProfile.h"
#include "config/SiteStore.h"
#include "documents/UnsavedJournal.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/UnsavedTextKeeper.h"
#include "hostkeys/KnownHostsStore.h"
#include "hostkeys/SshHostKey.h"
#include "remote/RemoteListModel.h"
#include "remote/RemoteSession.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"
#include "support/LocalFiles.h"
#include "support/MainWindowRig.h"
#include "support/RemoteListClicks.h"
#include "support/ScriptedDialogs.h"
#include "support/SshdFixture.h"
#include "transfers/TransferRunner.h"
#include "transfers/ui/PropertiesDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include <csignal>
#include <sys/stat.h>

namespace {

const QByteArray kPage = "<html>\n<p>old</p>\n</html>\n";

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// What the user's own known_hosts holds (or that there is none), to see it untouched.
QByteArray usersKnownHosts()
{
    return readAll(QDir::homePath() + QStringLiteral("/.ssh/known_hosts"));
}

QString logText(MainWindow& w)
{
    return w.findChild<LogView*>(QStringLiteral("log"))->lines().join(u'\n');
}

// Runs work on the properties dialog once it is shown, then presses OK.
void whenPropertiesShown(std::function<void(PropertiesDialog&)> work)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [work, poll] {
        auto* dialog = qobject_cast<PropertiesDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(10, *poll);
            return;
        }
        work(*dialog);
        dialog->accept();
    };
    QTimer::singleShot(0, *poll);
}

} // namespace

class TestSftpWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_rig.begin(); }
    void cleanup() { m_rig.end(); }

    void mainRoad_data();
    void mainRoad();
    void conflictQueueAndRemoteOperations();
    void changedHostKeyIsRefused();
    void siteWithLockedKeyFile();
    void propertiesChangeTheMode();
    void crashedDocumentRestoredAndSaved();
    void synchronizeComparesContents_data();
    void synchronizeComparesContents();

private:
    MainWindow& start();
    // Types address and user and presses Connect; the questions are queued
    // by the caller. True once connected and idle.
    bool connect(const QString& address, const QString& user);
    bool disconnect();
    bool idle() const;
    bool select(const QString& name);
    bool save(DocumentTab* tab);

    MainWindowRig m_rig;
};

MainWindow& TestSftpWindow::start()
{
    MainWindow& w = m_rig.start();
    if (!QTest::qWaitFor([&w] { return w.firstActivationDone(); }))
        qWarning("the window's first activation did not come");
    return w;
}

bool TestSftpWindow::idle() const
{
    MainWindow& w = m_rig.window();
    return !w.state().busy() && w.state().activityState() == ActivityState::Idle &&
           !w.controllers().session().isBusy() && !w.controllers().transfers().isRunning();
}

bool TestSftpWindow::connect(const QString& address, const QString& user)
{
    MainWindow& w = m_rig.window();
    w.hostBox()->setEditText(address);
    w.userBox()->setText(user);
    w.action("mConnect")->trigger();
    return QTest::qWaitFor([&] { return w.state().isConnected() && idle(); }, 20000);
}

bool TestSftpWindow::disconnect()
{
    MainWindow& w = m_rig.window();
    w.action("mDisconnect")->trigger();
    return QTest::qWaitFor([&] { return !w.state().isConnected() && idle(); }, 10000);
}

bool TestSftpWindow::select(const QString& name)
{
    RemoteListView* list = m_rig.remoteList();
    const int row = list->remoteModel()->rowOfName(name.toUtf8());
    if (row < 0)
        return false;
    list->setFocus();
    list->selectionModel()->clearSelection();
    const QModelIndex index = list->remoteModel()->index(row, 0);
    list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    return true;
}

bool TestSftpWindow::save(DocumentTab* tab)
{
    tab->Editor->setFocus();
    QTest::keyClick(tab->Editor, Qt::Key_S, Qt::ControlModifier);
    return QTest::qWaitFor(
        [&] { return idle() && !m_rig.window().controllers().transfers().isDocumentUploadActive(); }, 20000);
}

void TestSftpWindow::mainRoad_data()
{
    QTest::addColumn<QByteArray>("subsystem");
    QTest::addColumn<bool>("renamedAside"); // the server has no rename that replaces
    QTest::newRow("OpenSSH, posix-rename") << QByteArray("internal-sftp") << false;
    QTest::newRow("no posix-rename") << QByteArray("/usr/bin/python3 " QM_SOURCE_DIR
                                                   "/tests/sftp/scripted_sftp.py files")
                                     << true;
}

void TestSftpWindow::mainRoad()
{
    QFETCH(QByteArray, subsystem);
    QFETCH(bool, renamedAside);
    SshdFixture sshd(SshdFixture::Logins::KeyOrPassword, subsystem);
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString www = sshd.dataPath() + QStringLiteral("/www");
    QVERIFY(QDir().mkpath(www));
    const QString pagePath = www + QStringLiteral("/page.html");
    QVERIFY(writeLocal(pagePath, kPage));
    // An unusual mode with a special bit, which a new file would not get.
    QCOMPARE(::chmod(QFile::encodeName(pagePath).constData(), 02640), 0);
    const QByteArray usersBefore = usersKnownHosts();
    SshHostKey key;
    key.type = sshd.hostKeyType();
    key.blob = sshd.hostKeyBlob();
    const QString ownFile = KnownHostsStore::defaultOwnFile();
    QVERIFY(!QFile::exists(ownFile));

    MainWindow& w = start();
    const QString user = QString::fromLatin1(sshd.user());
    const QString address = QStringLiteral("sftp://%1@127.0.0.1:%2%3/").arg(user).arg(sshd.port()).arg(www);
    m_rig.dialogs()
        .expectPrompt(QStringLiteral("Password for %1").arg(user),
                      QString::fromLatin1(SshdFixture::kPassword))
        .expectAsk(QStringLiteral("Fingerprint: ") + key.fingerprint(), UserDialogs::TrustKeyAlways);
    QVERIFY(connect(address, QString()));
    // The password of a typed address never stays in the box.
    QCOMPARE(w.hostBox()->currentText(), QStringLiteral("sftp://127.0.0.1:%1").arg(sshd.port()));
    QCOMPARE(w.state().CurrentRemoteDir, QFile::encodeName(www));

    // "Always trust" wrote the program's file, and only that one.
    QVERIFY2(readAll(ownFile).startsWith(QStringLiteral("[127.0.0.1]:%1 ").arg(sshd.port()).toLatin1()),
             readAll(ownFile).constData());
    QCOMPARE(modeOf(ownFile), 0600);
    QCOMPARE(usersKnownHosts(), usersBefore);

    // The padlock: encrypted, naming the cipher and the host key.
    const QString security = w.state().sessionSecurity();
    QVERIFY2(security.contains(QStringLiteral("host key ") + key.fingerprint()), qPrintable(security));
    QLabel* lock = w.statusBarView()->sessionLock();
    QVERIFY(lock->isVisible());
    QVERIFY2(lock->toolTip().startsWith(QStringLiteral("Encrypted session (") +
                                        w.controllers().session().encryption()),
             qPrintable(lock->toolTip()));
    QVERIFY(!w.controllers().session().encryption().isEmpty());
    // FTP's text mode and server type are not offered.
    for (const char* name :
         {"mTransferAuto", "mTransferASCII", "mTransferBinary", "mSysAuto", "mSysUNIX", "mSysWindows"})
        QVERIFY2(!w.action(name)->isEnabled(), name);

    // Browse, double-click the page, edit it, Ctrl+S.
    RemoteListView* list = m_rig.remoteList();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(list, QStringLiteral("page.html")) >= 0, 10000);
    QVERIFY(doubleClickRow(list, QStringLiteral("page.html")));
    QTRY_VERIFY_WITH_TIMEOUT(w.documents().current() && w.documents().current()->Editor, 15000);
    DocumentTab* tab = w.documents().current();
    QCOMPARE(tab->Editor->textBytes(), kPage);
    QCOMPARE(tab->Server.protocol, QStringLiteral("sftp"));
    tab->Editor->setCursorPosition(1, 0);
    QTest::keyClicks(tab->Editor, "new ");
    QVERIFY(save(tab));
    QCOMPARE(readAll(pagePath), QByteArray("<html>\nnew <p>old</p>\n</html>\n"));
    QVERIFY(!tab->UploadFailed);
    // Through a temporary file that is gone now, the page's mode kept.
    QCOMPARE(QDir(www).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("page.html")});
    QCOMPARE(modeOf(pagePath), 02640);
    const QString log = logText(w);
    QCOMPARE(log.contains(QStringLiteral("renamed aside")), renamedAside);
    QVERIFY2(!log.contains(QLatin1String(SshdFixture::kPassword)), "the password is in the log");

    // A second connect asks no host-key question, only the password again.
    QVERIFY(disconnect());
    m_rig.dialogs().expectPrompt(QStringLiteral("Password"), QString::fromLatin1(SshdFixture::kPassword));
    QVERIFY(connect(w.hostBox()->currentText(), user));
    QVERIFY(m_rig.dialogs().allAnswered());

    // The session is lost while the page is open: a save keeps the edit
    // here, and closing the window uploads it, reconnecting to the
    // document's own server over SFTP.
    QVERIFY(w.controllers().listing().changeRemoteDir(QFile::encodeName(www)));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(list, QStringLiteral("page.html")) >= 0, 10000);
    QVERIFY(doubleClickRow(list, QStringLiteral("page.html")));
    QTRY_VERIFY_WITH_TIMEOUT(w.documents().current() && w.documents().current()->Editor, 15000);
    tab = w.documents().current();
    QVERIFY(sshd.signalSessions(SIGKILL) > 0);
    w.action("mFTPRefresh")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.state().isConnected() && idle(), 10000);
    tab->Editor->setCursorPosition(2, 0);
    QTest::keyClicks(tab->Editor, "again ");
    QVERIFY(save(tab));
    QVERIFY(tab->UploadFailed);
    QCOMPARE(readAll(pagePath), QByteArray("<html>\nnew <p>old</p>\n</html>\n"));
    m_rig.dialogs().expectAsk(QStringLiteral("page.html is not on the server"), UserDialogs::Yes);
    // The upload runs after the question; the window stays open meanwhile.
    w.close();
    QTRY_COMPARE_WITH_TIMEOUT(readAll(pagePath), QByteArray("<html>\nnew <p>old</p>\nagain </html>\n"),
                              15000);
    QTRY_VERIFY_WITH_TIMEOUT(idle() && !tab->UploadFailed, 10000);
    QCOMPARE(modeOf(pagePath), 02640);
    QVERIFY2(logText(w).contains(QStringLiteral("Saved page.html through a temporary file")),
             qPrintable(logText(w)));
}

void TestSftpWindow::conflictQueueAndRemoteOperations()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString www = sshd.dataPath() + QStringLiteral("/www");
    QVERIFY(QDir().mkpath(www + QStringLiteral("/site/img")));
    QVERIFY(writeLocal(www + QStringLiteral("/page.html"), kPage));
    QVERIFY(writeLocal(www + QStringLiteral("/old.txt"), "old"));
    QVERIFY(writeLocal(www + QStringLiteral("/gone.txt"), "gone"));
    QVERIFY(writeLocal(www + QStringLiteral("/site/index.html"), "<p>home</p>"));
    QVERIFY(writeLocal(www + QStringLiteral("/site/img/logo.gif"), "GIF89a"));

    MainWindow& w = start();
    const QString user = QString::fromLatin1(sshd.user());
    // A wrong password in the address goes the ask-again way, and neither
    // stays in the host box nor reaches the log; the key trusted once is
    // not asked about again.
    QByteArray sessionLog;
    QObject::connect(&w.controllers().session(), &RemoteSession::logLine, &w,
                     [&sessionLog](const QByteArray& line) { sessionLog += line + '\n'; });
    m_rig.dialogs()
        .expectAsk(QStringLiteral("is not known"), UserDialogs::TrustOnce)
        .expectPrompt(QStringLiteral("The server refused the login"),
                      QString::fromLatin1(SshdFixture::kPassword));
    QVERIFY(
        connect(QStringLiteral("sftp://%1:not-the-pass9@127.0.0.1:%2%3/").arg(user).arg(sshd.port()).arg(www),
                QString()));
    QCOMPARE(w.hostBox()->currentText(), QStringLiteral("sftp://127.0.0.1:%1").arg(sshd.port()));
    QVERIFY2(sessionLog.contains("The password was not accepted"), sessionLog.constData());
    for (const QByteArray& secret : {QByteArray("not-the-pass9"), QByteArray(SshdFixture::kPassword)})
        QVERIFY(!sessionLog.contains(secret) && !logText(w).contains(QString::fromLatin1(secret)));
    QVERIFY(sshd.log().contains("Failed password for"));
    QVERIFY(!QFile::exists(KnownHostsStore::defaultOwnFile()));
    QCOMPARE(w.state().CurrentRemoteDir, QFile::encodeName(www));

    // The conflict check: the page changed on the server after it was opened.
    RemoteListView* list = m_rig.remoteList();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(list, QStringLiteral("page.html")) >= 0, 10000);
    QVERIFY(doubleClickRow(list, QStringLiteral("page.html")));
    QTRY_VERIFY_WITH_TIMEOUT(w.documents().current() && w.documents().current()->Editor, 15000);
    DocumentTab* tab = w.documents().current();
    const QByteArray theirs = "<html>\n<p>theirs, longer</p>\n</html>\n";
    QVERIFY(writeLocal(www + QStringLiteral("/page.html"), theirs));
    QTest::keyClicks(tab->Editor, "mine ");
    m_rig.dialogs().expectAsk(QStringLiteral("was changed on the server since you opened it"),
                              UserDialogs::Cancel);
    QVERIFY(save(tab));
    QVERIFY(m_rig.dialogs().allAnswered());
    QCOMPARE(readAll(www + QStringLiteral("/page.html")), theirs);
    QVERIFY(tab->Editor->isModified());

    // The queue downloads a folder with its tree.
    QTemporaryDir local;
    QVERIFY(select(QStringLiteral("site")));
    m_rig.dialogs().expectFolder(local.path());
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered() && idle(), 15000);
    QCOMPARE(readAll(local.filePath(QStringLiteral("site/index.html"))), QByteArray("<p>home</p>"));
    QCOMPARE(readAll(local.filePath(QStringLiteral("site/img/logo.gif"))), QByteArray("GIF89a"));
    // The files went on further SFTP sessions of the queue, beside the window's.
    QVERIFY2(sshd.log().count("Accepted password for") >= 2, sshd.log().constData());

    // A remote delete.
    QVERIFY(select(QStringLiteral("gone.txt")));
    m_rig.dialogs().expectAsk(QStringLiteral("Delete \"gone.txt\" ?"), UserDialogs::Yes);
    w.action("mFTPDelete")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(www + QStringLiteral("/gone.txt")) && idle(), 10000);
    QTRY_VERIFY(rowOf(list, QStringLiteral("gone.txt")) < 0);

    // A rename by editing the row's name.
    QVERIFY(select(QStringLiteral("old.txt")));
    QTest::keyClick(list, Qt::Key_F2);
    auto* editor = list->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("new.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(www + QStringLiteral("/new.txt")) && idle(), 10000);
    QVERIFY(!QFile::exists(www + QStringLiteral("/old.txt")));
    QCOMPARE(readAll(www + QStringLiteral("/new.txt")), QByteArray("old"));
    QTRY_VERIFY(rowOf(list, QStringLiteral("new.txt")) >= 0);

    // The edit is left unsaved: closing asks about it.
    m_rig.dialogs().expectAsk(QStringLiteral("Save changes to page.html?"), UserDialogs::No);
    QVERIFY(w.documents().closeAllDocuments());
}

void TestSftpWindow::changedHostKeyIsRefused()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    // The program's file records another ed25519 key for this host and port.
    const QByteArray otherBlob = QByteArray("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + QByteArray(32, '\x5a');
    const QByteArray line = QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 ").arg(sshd.port()).toLatin1() +
                            otherBlob.toBase64() + '\n';
    const QString ownFile = KnownHostsStore::defaultOwnFile();
    QVERIFY(QDir().mkpath(QFileInfo(ownFile).path()));
    QVERIFY(writeLocal(ownFile, line));
    QVERIFY(QFile::setPermissions(ownFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QByteArray usersBefore = usersKnownHosts();
    SshHostKey offered;
    offered.type = sshd.hostKeyType();
    offered.blob = sshd.hostKeyBlob();

    MainWindow& w = start();
    m_rig.dialogs()
        .expectPrompt(QStringLiteral("Password"), QString::fromLatin1(SshdFixture::kPassword))
        .expectAsk(QStringLiteral("Offered: ssh-ed25519 ") + offered.fingerprint(), UserDialogs::Cancel);
    w.hostBox()->setEditText(QStringLiteral("sftp://127.0.0.1:%1").arg(sshd.port()));
    w.userBox()->setText(QString::fromLatin1(sshd.user()));
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered() && idle(), 20000);
    QVERIFY(!w.state().isConnected());
    QCOMPARE(w.state().ConnectionProblem, QStringLiteral("Host key not trusted"));
    const QString log = logText(w);
    QVERIFY2(log.contains(QStringLiteral("HAS CHANGED")), qPrintable(log));
    // Nothing written, nothing of the login sent.
    QCOMPARE(readAll(ownFile), line);
    QCOMPARE(usersKnownHosts(), usersBefore);
    QTRY_VERIFY_WITH_TIMEOUT(
        sshd.log().contains("Connection closed by") || sshd.log().contains("Disconnected from"), 5000);
    QVERIFY2(!sshd.log().contains("userauth-request"), sshd.log().constData());
}

void TestSftpWindow::siteWithLockedKeyFile()
{
    // A saved site of Protocol SFTP with a key file under a passphrase: no
    // password is asked first, the passphrase is asked hidden, the key logs in.
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString www = sshd.dataPath() + QStringLiteral("/www");
    QVERIFY(QDir().mkpath(www));
    QVERIFY(writeLocal(www + QStringLiteral("/page.html"), kPage));
    QTemporaryDir keys;
    const QString keyFile = keys.filePath(QStringLiteral("site_ed25519"));
    QVERIFY(QFile::copy(sshd.clientKeyPath(), keyFile));
    QVERIFY(QFile::copy(sshd.clientKeyPath() + ".pub", keyFile + ".pub"));
    QProcess keygen;
    keygen.setStandardOutputFile(QProcess::nullDevice());
    keygen.start(QStringLiteral("ssh-keygen"), {"-q", "-p", "-P", "", "-N", "site-phrase-5", "-f", keyFile});
    QVERIFY(keygen.waitForFinished(20000) && keygen.exitCode() == 0);
    SiteProfile site;
    site.Name = QStringLiteral("ssh site");
    site.Protocol = RemoteProtocol::Sftp;
    site.Host = sshd.host();
    site.Port = sshd.port();
    site.User = QString::fromLatin1(sshd.user());
    site.KeyFile = keyFile;
    site.RemoteDir = www;
    QVERIFY(SiteStore::saveSite(site));

    m_rig.dialogs()
        .expectAsk(QStringLiteral("is not known"), UserDialogs::TrustOnce)
        .expectPrompt(QStringLiteral("Passphrase for ") + keyFile, QStringLiteral("site-phrase-5"));
    MainWindow& w = m_rig.startWith({QStringLiteral("--site"), site.Name});
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && idle(), 20000);
    QCOMPARE(w.state().CurrentRemoteDir, QFile::encodeName(www));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(m_rig.remoteList(), QStringLiteral("page.html")) >= 0, 10000);
    const QList<ScriptedDialogs::Seen> seen = m_rig.dialogs().seen();
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen.last().secret);
    const QString log = logText(w);
    QVERIFY2(log.contains(QStringLiteral("Authentication with the site's key file ") + keyFile),
             qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("site-phrase-5")), "the passphrase is in the log");
}

void TestSftpWindow::propertiesChangeTheMode()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString www = sshd.dataPath() + QStringLiteral("/www");
    QVERIFY(QDir().mkpath(www));
    const QString pagePath = www + QStringLiteral("/page.html");
    QVERIFY(writeLocal(pagePath, kPage));
    QCOMPARE(::chmod(QFile::encodeName(pagePath).constData(), 0644), 0);

    start();
    m_rig.dialogs()
        .expectPrompt(QStringLiteral("Password"), QString::fromLatin1(SshdFixture::kPassword))
        .expectAsk(QStringLiteral("is not known"), UserDialogs::TrustOnce);
    QVERIFY(connect(QStringLiteral("sftp://%1@127.0.0.1:%2%3/")
                        .arg(QString::fromLatin1(sshd.user()))
                        .arg(sshd.port())
                        .arg(www),
                    QString()));
    RemoteListView* list = m_rig.remoteList();
    RemoteListModel* model = list->remoteModel();
    QTRY_VERIFY_WITH_TIMEOUT(model->rowOfName("page.html") >= 0, 10000);
    QCOMPARE(model->entry(model->rowOfName("page.html")).Attributes, QStringLiteral("-rw-r--r--"));

    // Group read off and set-group-ID on: 2604, the group's "S" without execute.
    QVERIFY(select(QStringLiteral("page.html")));
    QString shownBefore, shownAfter;
    whenPropertiesShown([&](PropertiesDialog& d) {
        shownBefore = d.findChild<QLabel*>(QStringLiteral("AttribNr"))->text();
        d.findChild<QCheckBox*>(QStringLiteral("Read2"))->click();
        d.findChild<QCheckBox*>(QStringLiteral("SetGroupId"))->click();
        shownAfter = d.findChild<QLabel*>(QStringLiteral("AttribNr"))->text();
    });
    QTest::keyClick(list, Qt::Key_Return, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
    QCOMPARE(shownBefore, QStringLiteral("644"));
    QCOMPARE(shownAfter, QStringLiteral("2604"));
    QCOMPARE(modeOf(pagePath), 02604);
    QCOMPARE(readAll(pagePath), kPage);
    QTRY_COMPARE_WITH_TIMEOUT(model->entry(model->rowOfName("page.html")).Attributes,
                              QStringLiteral("-rw---Sr--"), 10000);
    QVERIFY(m_rig.dialogs().allAnswered());
}

void TestSftpWindow::crashedDocumentRestoredAndSaved()
{
    SshdFixture sshd;
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString www = sshd.dataPath() + QStringLiteral("/www");
    QVERIFY(QDir().mkpath(www));
    const QString pagePath = www + QStringLiteral("/page.html");
    QVERIFY(writeLocal(pagePath, kPage));

    MainWindow& w = start();
    const QString user = QString::fromLatin1(sshd.user());
    m_rig.dialogs()
        .expectPrompt(QStringLiteral("Password"), QString::fromLatin1(SshdFixture::kPassword))
        .expectAsk(QStringLiteral("is not known"), UserDialogs::TrustKeyAlways);
    QVERIFY(
        connect(QStringLiteral("sftp://%1@127.0.0.1:%2%3/").arg(user).arg(sshd.port()).arg(www), QString()));
    RemoteListView* list = m_rig.remoteList();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(list, QStringLiteral("page.html")) >= 0, 10000);
    QVERIFY(doubleClickRow(list, QStringLiteral("page.html")));
    QTRY_VERIFY_WITH_TIMEOUT(w.documents().current() && w.documents().current()->Editor, 15000);
    DocumentTab* tab = w.documents().current();
    tab->Editor->setCursorPosition(1, 0);
    QTest::keyClicks(tab->Editor, "kept ");
    const QByteArray kept = "<html>\nkept <p>old</p>\n</html>\n";
    QCOMPARE(tab->Editor->textBytes(), kept);
    auto* keeper = w.findChild<UnsavedTextKeeper*>();
    QVERIFY(keeper);
    keeper->writePending();

    // A crash leaves the instance's folder behind with no one holding its
    // lock: a copy of it, taken before this window ends normally, is that.
    const QDir root(UnsavedJournal::defaultRoot());
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    const QDir own(root.filePath(folders.first()));
    const QStringList files = own.entryList(QDir::Files);
    QCOMPARE(files.size(), 2); // the text and its origin
    QVERIFY(root.mkdir(QStringLiteral("crashed")));
    for (const QString& file : files)
        QVERIFY(QFile::copy(own.filePath(file), root.filePath(QStringLiteral("crashed/") + file)));
    m_rig.windowSlot().reset();
    QVERIFY(m_rig.dialogs().allAnswered());

    m_rig.dialogs().expectAsk(
        QStringLiteral("ended without saving page.html (SFTP %1@127.0.0.1:%2 %3/page.html)")
            .arg(user)
            .arg(sshd.port())
            .arg(www),
        UserDialogs::Yes);
    MainWindow& next = start();
    QTRY_VERIFY(m_rig.dialogs().allAnswered());
    QTRY_VERIFY(next.documents().current() &&
                next.documents().current()->FileName == QStringLiteral("page.html"));
    DocumentTab* restored = next.documents().current();
    QCOMPARE(restored->Editor->textBytes(), kept);
    QCOMPARE(restored->Server.protocol, QStringLiteral("sftp"));
    QCOMPARE(readAll(pagePath), kPage);
    QVERIFY(!next.state().isConnected());

    // Connected again (the key trusted for good, only the password asked),
    // Ctrl+S sends the restored text over SFTP.
    m_rig.dialogs().expectPrompt(QStringLiteral("Password for %1").arg(user),
                                 QString::fromLatin1(SshdFixture::kPassword));
    QVERIFY(
        connect(QStringLiteral("sftp://%1@127.0.0.1:%2%3/").arg(user).arg(sshd.port()).arg(www), QString()));
    QVERIFY(save(restored));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(pagePath), kept, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(idle() && !restored->UploadFailed && !restored->Editor->isModified(), 10000);
    QVERIFY(m_rig.dialogs().allAnswered());
    QVERIFY2(logText(next).contains(QStringLiteral("Saved page.html through a temporary file")),
             qPrintable(logText(next)));
}

void TestSftpWindow::synchronizeComparesContents_data()
{
    QTest::addColumn<QByteArray>("subsystem");
    QTest::addColumn<bool>("checkFile"); // the server announces check-file-name
    QTest::newRow("check-file") << QByteArray("/usr/bin/python3 " QM_SOURCE_DIR
                                              "/tests/sftp/scripted_sftp.py hashing")
                                << true;
    QTest::newRow("OpenSSH") << QByteArray("internal-sftp") << false;
}

void TestSftpWindow::synchronizeComparesContents()
{
    // Synchronize over SFTP: of two files touched here since, with the size
    // of the server's copy, the one whose bytes are the server's is found
    // the same by check-file-name and leaves the review; without the
    // extension the question is not asked and both are uploaded.
    QFETCH(QByteArray, subsystem);
    QFETCH(bool, checkFile);
    SshdFixture sshd(SshdFixture::Logins::KeyOrPassword, subsystem);
    QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));
    const QString www = sshd.dataPath() + QStringLiteral("/www");
    QVERIFY(QDir().mkpath(www));
    QTemporaryDir local;
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const auto& [name, here, there] : {std::tuple{"touched.html", "same bytes", "same bytes"},
                                            std::tuple{"edited.html", "new  bytes", "old  bytes"}}) {
        const QString n = QString::fromUtf8(name);
        QVERIFY(writeLocal(local.filePath(n), here));
        QVERIFY(writeLocal(www + u'/' + n, there));
        for (const auto& [path, when] :
             {std::pair{local.filePath(n), t0.addSecs(3600)}, std::pair{www + u'/' + n, t0}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime));
        }
    }
    SiteProfile site;
    site.Name = QStringLiteral("ssh site");
    site.Protocol = RemoteProtocol::Sftp;
    site.Host = sshd.host();
    site.Port = sshd.port();
    site.User = QString::fromLatin1(sshd.user());
    site.KeyFile = sshd.clientKeyPath();
    site.LocalDir = local.path() + u'/';
    site.RemoteDir = www + u'$';
    QVERIFY(SiteStore::saveSite(site));
    m_rig.dialogs().expectAsk(QStringLiteral("is not known"), UserDialogs::TrustOnce);
    MainWindow& w = m_rig.startWith({QStringLiteral("--site"), site.Name});
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && idle(), 20000);

    if (checkFile)
        m_rig.dialogs().expectAsk(
            QStringLiteral("2 files have the same size on both sides but look different"), UserDialogs::Yes);
    m_rig.dialogs().expectReview(checkFile ? QStringLiteral("1 to upload, 0 to download, 1 the same")
                                           : QStringLiteral("2 to upload, 0 to download, 0 the same"),
                                 {}, false);
    w.action("mSynchronize")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return m_rig.dialogs().allAnswered() && idle(); }, 20000));
    QVERIFY2(m_rig.dialogs().failures().isEmpty(), qPrintable(m_rig.dialogs().failures().join(u'\n')));
    QCOMPARE(m_rig.dialogs().reviewedRows().size(), 1);
    QStringList texts;
    for (const UserDialogs::ReviewRow& row : m_rig.dialogs().reviewedRows().first())
        texts << row.text + QStringLiteral(" | ") + row.detail;
    QVERIFY2(texts.filter(QStringLiteral("edited.html")).size() == 1, qPrintable(texts.join(u'\n')));
    QCOMPARE(texts.filter(QStringLiteral("touched.html")).size(), checkFile ? 0 : 1);
    QCOMPARE(texts.filter(QStringLiteral("the contents differ (SHA-256)")).size(), checkFile ? 1 : 0);
    const QString log = logText(w);
    QCOMPARE(log.contains(QStringLiteral("Compared the contents of 2 files with SHA-256.")), checkFile);
    QCOMPARE(log.contains(QStringLiteral("check-file-name")), checkFile);
    // The upload happened; the file found the same was left alone.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(www + QStringLiteral("/edited.html")), QByteArray("new  bytes"), 10000);
    QCOMPARE(QFileInfo(www + QStringLiteral("/touched.html")).lastModified().toUTC() < t0.addSecs(60),
             checkFile);
}

QTEST_MAIN(TestSftpWindow)
#include "tst_sftpwindow.moc"
