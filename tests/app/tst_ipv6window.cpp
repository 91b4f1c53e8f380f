// IPv6 in the real main window (offscreen): a server on ::1 reached by an
// ftp://[::1]:port/ address or "[::1]:port" in the host box, by a saved
// site, and by the command line. Each road connects, lists, opens a file by
// double-click, edits and saves it, and finds the edit on the server's disk.

#include "app/ui/Application.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "config/SaveWayStore.h"
#include "config/SiteStore.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentOpener.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "ftp/FtpClient.h"
#include "remote/ui/RemoteListView.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/MainWindowRig.h"
#include "support/RemoteListClicks.h"
#include "support/TestCertificate.h"
#include "support/VsftpdFixture.h"

#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The server of a row: pyftpdlib or vsftpd on ::1, anonymous uploads in
// "incoming".
class Server
{
public:
    // Exactly one of the two fixtures is made. The accessors below ask only whether m_vs is set
    // and otherwise use m_py without a check, so this must stay so.
    explicit Server(bool vsftpd)
    {
        if (vsftpd)
            m_vs = std::make_unique<VsftpdFixture>(VsftpdFixture::Tls::None, QStringLiteral("::1"));
        else
            m_py = std::make_unique<FtpServerFixture>(QStringList{}, nullptr, QStringLiteral("::1"));
    }
    bool isRunning() const { return m_vs ? m_vs->isRunning() : m_py->isRunning(); }
    QString errorString() const { return m_vs ? m_vs->errorString() : m_py->errorString(); }
    quint16 port() const { return m_vs ? m_vs->port() : m_py->port(); }
    void writeFile(const QString& rel, const QByteArray& data) const
    {
        if (m_vs) // vsftpd's anonymous user may replace it
            QFile::setPermissions(m_vs->writeFile(rel, data),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther);
        else
            m_py->writeFile(rel, data);
    }
    // Reads from the server's side, so a test sees what really arrived and not what the window
    // believes it saved.
    QByteArray readFile(const QString& rel) const { return m_vs ? m_vs->readFile(rel) : m_py->readFile(rel); }

private:
    std::unique_ptr<FtpServerFixture> m_py;
    std::unique_ptr<VsftpdFixture> m_vs;
};

// How the address gets into the window. It decides the start arguments, whether the test itself
// has to connect, and where the answer about saving is looked up.
enum class Entry { HostBox, Site, CommandLine };

} // namespace

// QTest keeps column values by meta type, so addColumn<Entry>() and QFETCH need this. It
// specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Entry)

class TestIpv6Window : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_rig.begin(); }
    void cleanup() { m_rig.end(); }
    void editOverIpv6_data();
    void editOverIpv6();
    void saveGoesBackToItsOwnServer();
    void certificateTrustedOnce();

private:
    MainWindow& start(const QStringList& arguments = {});
    MainWindowRig m_rig;
    QList<QByteArray> m_commands; // sent by the window's FTP client
    // Compares only the beginning of a command, so "EPRT |2|::1|" counts each EPRT for this
    // address whatever port follows, and "PORT" does not count an EPRT.
    qsizetype sentCount(const QByteArray& prefix) const
    {
        return std::count_if(m_commands.begin(), m_commands.end(),
                             [&](const QByteArray& c) { return c.startsWith(prefix); });
    }
};

void TestIpv6Window::initTestCase()
{
    // Port 0 asks for any free port, so a failure points to the missing address and not to a port
    // in use. A skip in initTestCase() skips all the tests of the class, and the probe closes when
    // the function returns.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback here");
}

MainWindow& TestIpv6Window::start(const QStringList& arguments)
{
    // Emptied before the window exists, so commands of an earlier window are not counted for this
    // one.
    m_commands.clear();
    // The listener is attached inside the rig's callback because a window started with a site or
    // an address connects without further help from the test. Attached after start() returned, it
    // could miss the first commands.
    return m_rig.startWith(arguments, [this](MainWindow& w) {
        if (auto* ftp = w.findChild<FtpClient*>(QStringLiteral("FTP")))
            connect(ftp, &FtpClient::command, this, [this](const QByteArray& c) { m_commands << c; });
        else
            qWarning("the window has no FTP client named \"FTP\"");
    });
}

void TestIpv6Window::editOverIpv6_data()
{
    QTest::addColumn<bool>("vsftpd");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("text"); // %1 is the port
    QTest::addColumn<bool>("passive"); // set once the window is up: the host box rows only

    QTest::newRow("pyftpdlib, ftp:// address in the host box")
        << false << Entry::HostBox << "ftp://[::1]:%1/" << true;
    QTest::newRow("pyftpdlib, [::1]:port in the host box, active")
        << false << Entry::HostBox << "[::1]:%1" << false;
    // Both spellings of the host must lead to the same server and the same text in the host box.
    // The port is no part of these texts; it goes into the site's own field.
    QTest::newRow("pyftpdlib, saved site ::1") << false << Entry::Site << "::1" << true;
    QTest::newRow("pyftpdlib, saved site [::1]") << false << Entry::Site << "[::1]" << true;
    QTest::newRow("pyftpdlib, command line") << false << Entry::CommandLine << "ftp://[::1]:%1/" << true;
    QTest::newRow("vsftpd, ftp:// address in the host box")
        << true << Entry::HostBox << "ftp://[::1]:%1/" << true;
    QTest::newRow("vsftpd, saved site ::1") << true << Entry::Site << "::1" << true;
    QTest::newRow("vsftpd, [::1]:port in the host box, active")
        << true << Entry::HostBox << "[::1]:%1" << false;
}

void TestIpv6Window::editOverIpv6()
{
    QFETCH(bool, vsftpd);
    QFETCH(Entry, entry);
    QFETCH(QString, text);
    QFETCH(bool, passive);

    Server server(vsftpd);
    // A vsftpd that does not run only skips its rows, while a pyftpdlib server that does not run
    // fails the test on the next check.
    if (vsftpd && !server.isRunning())
        QSKIP(qPrintable(server.errorString()));
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile(QStringLiteral("incoming/page.html"), "<p>old</p>\n");
    const QString address = text.contains(QLatin1String("%1")) ? text.arg(server.port()) : text;

    QStringList arguments;
    // Lives to the end of the function because the site rows look into it after the save; the
    // other rows leave it unused.
    QTemporaryDir backups;
    if (entry == Entry::Site) {
        SiteProfile site;
        site.Name = QStringLiteral("v6 site");
        site.Host = address;
        site.Port = server.port();
        site.User = QStringLiteral("anonymous");
        site.Password = QStringLiteral("guest@example.com");
        site.SavePw = true;
        site.BackupBeforeSave = true;
        site.BackupFolder = backups.path();
        // The site has to be stored before the window starts, as the command line passes nothing
        // but its name.
        QVERIFY(SiteStore::saveSite(site));
        arguments << QStringLiteral("--site") << site.Name;
    } else if (entry == Entry::CommandLine) {
        arguments << address;
    }
    MainWindow& w = start(arguments);
    QTRY_VERIFY(w.firstActivationDone());
    w.settings().PassiveMode = passive;
    // Reads the log through its plainText property, so the test need not know the widget's class.
    // Being a lambda, it gives the log as it stands at the moment of a failure.
    const auto logText = [&w] {
        return w.findChild<QWidget*>(QStringLiteral("log"))->property("plainText").toString();
    };
    if (entry == Entry::HostBox)
        QVERIFY2(m_rig.connectTo(address), qPrintable(logText()));
    // Connected alone is not enough: the window must also be idle again before the test clicks in
    // the list. The site and command line rows get here without any connect call of their own.
    QVERIFY2(QTest::qWaitFor([&] { return w.state().isConnected() && !w.state().busy(); }, 15000),
             qPrintable(logText()));
    // The box names the server as it can be typed again: what was typed, or
    // how the site or the command line named it.
    QCOMPARE(w.hostBox()->currentText(),
             entry == Entry::HostBox ? address : QStringLiteral("[::1]:%1").arg(server.port()));

    auto* list = w.findChild<RemoteListView*>(QStringLiteral("ListView"));
    QVERIFY(list);
    // The listing arrives later, and until then rowOf() finds no such row, so the test waits
    // before it double-clicks.
    QTRY_VERIFY(rowOf(list, QStringLiteral("incoming")) >= 0);
    QVERIFY(doubleClickRow(list, QStringLiteral("incoming")));
    QTRY_COMPARE(w.state().CurrentRemoteDir, QByteArray("/incoming"));
    QTRY_VERIFY(rowOf(list, QStringLiteral("page.html")) >= 0);

    QVERIFY(doubleClickRow(list, QStringLiteral("page.html")));
    QTRY_VERIFY(w.documents().current() != nullptr);
    DocumentTab* tab = w.documents().current();
    QVERIFY(tab->Editor);
    // The tab can be there before its text, so the content is awaited before anything is typed;
    // otherwise the edit could land in an empty editor.
    QTRY_VERIFY(tab->Editor->textBytes().contains("<p>old</p>"));
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    QVERIFY(pages);
    // The tooltip carries the full address with brackets and port, so a host written without its
    // brackets would show up here.
    QCOMPARE(pages->tabToolTip(pages->indexOf(tab)),
             QStringLiteral("ftp://[::1]:%1/incoming/page.html").arg(server.port()));

    tab->Editor->setFocus();
    // With the cursor at the very start, typing "new " turns "<p>old</p>" into "new <p>old</p>",
    // the exact content awaited on the server below.
    tab->Editor->setCursorPosition(0, 0);
    QTest::keyClicks(tab->Editor, "new ");
    // vsftpd's anonymous user can neither keep the page's mode on a new
    // file nor set it: the save asks once, and the answer is kept with the
    // site, or by host and port.
    if (vsftpd)
        m_rig.dialogs().expectAsk(QStringLiteral("have the page's permissions"), UserDialogs::Yes);
    QTest::keyClick(tab->Editor, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(server.readFile(QStringLiteral("incoming/page.html")) == "new <p>old</p>\n",
                             15000);
    if (vsftpd) {
        QVERIFY(m_rig.dialogs().allAnswered());
        // A saved site carries the answer in its own profile, and the test has saved just one, so
        // first() is that site. For an address typed in the host box it is stored under "::1" and
        // the port, without brackets.
        const SaveWay kept = entry == Entry::Site
                                 ? SiteStore::loadSites().first().SaveWayChoice
                                 : SaveWayStore().wayFor(QStringLiteral("::1"), server.port());
        QCOMPARE(kept, SaveWay::TemporaryFile);
    }
    // The file on the server can be complete before the window has finished the save, so the tab's
    // plain title and the idle state are awaited before UploadFailed is read.
    QTRY_COMPARE(pages->tabText(pages->indexOf(tab)), QStringLiteral("page.html"));
    QTRY_VERIFY(!w.state().busy());
    QVERIFY(!tab->UploadFailed);
    if (entry == Entry::Site) {
        // The server's version was kept in a folder named after the host,
        // its colons written "_".
        const QDir kept(backups.filePath(QStringLiteral("__1/incoming")));
        // Both "::1" and "[::1]" as the site's host end up in the folder "__1". One save leaves
        // exactly one file there, holding the text from before the edit; its name is not checked.
        const QStringList files = kept.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(readLocal(kept.filePath(files.first())), QByteArray("<p>old</p>\n"));
    }

    // Every data connection went over the extended commands.
    QVERIFY(sentCount(passive ? "EPSV" : "EPRT |2|::1|") >= 4); // two listings, the download, the upload
    // The other half of the check: the old commands must not appear at all, nor the extended
    // command of the other mode. An active row thus allows no EPSV, and a passive one no EPRT.
    QCOMPARE(sentCount("PASV") + sentCount("PORT") + sentCount(passive ? "EPRT" : "EPSV"), 0);
    // Split into lines so that the entry must match a whole line; a longer line that merely
    // contains it would not do.
    QVERIFY(logText().split(u'\n').contains(QStringLiteral("Connected to [::1]:%1").arg(server.port())));
}

void TestIpv6Window::saveGoesBackToItsOwnServer()
{
    // Two servers on ::1 told apart by their ports: a document keeps the
    // one it came from, named as an address would name it.
    FtpServerFixture first({}, nullptr, QStringLiteral("::1"));
    FtpServerFixture second({}, nullptr, QStringLiteral("::1"));
    QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
    QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
    first.writeFile(QStringLiteral("incoming/a.txt"), "first\n");
    // Same path, different text: a save that went to the wrong server would change this file and
    // be noticed at the end.
    second.writeFile(QStringLiteral("incoming/a.txt"), "second\n");

    MainWindow& w = start();
    QTRY_VERIFY(w.firstActivationDone());
    QVERIFY(m_rig.connectTo(QStringLiteral("ftp://[::1]:%1/").arg(first.port())));
    DocumentTab* tab = w.controllers().opener().openRemoteDocument("/incoming", "a.txt");
    QVERIFY(tab);
    // The document from the first server stays open while the window moves on to the second, which
    // sets up the mismatch the save has to notice.
    QVERIFY(m_rig.connectTo(QStringLiteral("[::1]:%1").arg(second.port())));

    // The save command is given no document, so the tab is made the current one before it is
    // edited and saved.
    w.documents().pageControl().setCurrentWidget(tab);
    tab->Editor->setFocus();
    tab->Editor->setCursorPosition(0, 0);
    QTest::keyClicks(tab->Editor, QStringLiteral("new "));
    // Scripted before the save is triggered, since the question comes up during it. The text names
    // both ports, the document's server first, so swapped servers would not match.
    m_rig.dialogs().expectAsk(QStringLiteral("a.txt belongs to anonymous@[::1]:%1, but you are connected to "
                                             "anonymous@[::1]:%2")
                                  .arg(first.port())
                                  .arg(second.port()),
                              UserDialogs::Yes);
    w.action("mSave")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(first.readFile(QStringLiteral("incoming/a.txt")) == "new first\n", 15000);
    QCOMPARE(second.readFile(QStringLiteral("incoming/a.txt")), QByteArray("second\n"));
    QTRY_VERIFY(!w.state().busy());
    // Answering Yes took the window back to the first server, and the host box has to follow,
    // although the second address was the last one entered.
    QCOMPARE(w.hostBox()->currentText(), QStringLiteral("[::1]:%1").arg(first.port()));
}

void TestIpv6Window::certificateTrustedOnce()
{
    // The certificate names "localhost", not ::1: one question, and "Trust
    // once" lets the connect through with the box showing "[::1]:port".
    TestCertificate cert;
    QVERIFY2(cert.isValid(), qPrintable(cert.errorString()));
    // The server is given a pointer to the certificate. The certificate is declared first and so
    // destroyed last, which keeps the pointer valid for the server's whole life.
    FtpServerFixture server({}, &cert, QStringLiteral("::1"));
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile(QStringLiteral("incoming/page.html"), "<p>x</p>\n");

    MainWindow& w = start();
    QTRY_VERIFY(w.firstActivationDone());
    // Fills in the boxes and triggers the command itself, without the rig's connectTo(). The
    // password is left out on purpose of the boxes, so the window has to ask for it.
    w.hostBox()->setEditText(QStringLiteral("[::1]:%1").arg(server.port()));
    w.userBox()->setText(QString::fromLatin1(FtpServerFixture::kUser));
    m_rig.dialogs().expectPrompt(QStringLiteral("Password"),
                                 QString::fromLatin1(FtpServerFixture::kPassword));
    // Both answers are scripted before the connect starts. The wait below also asks for
    // allAnswered(), so a connect that never put the certificate question would time out and fail.
    m_rig.dialogs().expectAsk(QStringLiteral("could not be verified"), UserDialogs::TrustOnce);
    w.action("mConnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered() && w.state().isConnected() && !w.state().busy(),
                             15000);
    // A session without TLS would leave the certificate unused, so the test also asks that the
    // window has something to say about the session's security.
    QVERIFY(!w.state().sessionSecurity().isEmpty());
    auto* list = w.findChild<RemoteListView*>(QStringLiteral("ListView"));
    QTRY_VERIFY(rowOf(list, QStringLiteral("incoming")) >= 0);
    // The listing just seen needed a data connection, so at least one EPSV must have been sent in
    // the encrypted session as well.
    QVERIFY(sentCount("EPSV") >= 1);
}

QTEST_MAIN(TestIpv6Window)
#include "tst_ipv6window.moc"
