// The connection controller over TLS with the real engine, site manager and
// servers: the question about a certificate that does not verify (Cancel,
// Trust once, Always trust for this site), a stored certificate that no
// longer matches, the site's Encryption choice against a plain server, and
// a handshake that never completes.
#include "app/ui/StatusBarView.h"
#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "config/SettingsStore.h"
#include "config/SiteStore.h"
#include "config/ui/SiteManagerDialog.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpUrl.h"
#include "remote/ui/ConnectionController.h"
#include "support/FtpServerFixture.h"
#include "support/FtpTestSessions.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedFtpServer.h"
#include "support/TempSettings.h"
#include "support/VsftpdFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
struct Rig
{
    MainWindowState state;
    FtpClient ftp;
    AppSettings settings;
    DisplayLineProcessor display{state};
    SiteManagerDialog sites;
    FtpTestSessions sessions{settings, sites, ftp};
    QComboBox host;
    QLineEdit user;
    QAction disconnect{nullptr};
    QStringList log;
    std::unique_ptr<ConnectionController> ctl;

    explicit Rig(quint16 port)
    {
        host.setEditable(true);
        ftp.Timeout = 10;
        settings.FTPPort = port;
        settings.PassiveMode = true;
        QObject::connect(&display, &DisplayLineProcessor::lineRendered, &display,
                         [this](const QString& t, const QColor&) { log << t; });
        ConnectionWidgets w;
        w.dxHost = &host;
        w.dxUser = &user;
        w.dxDisconnect = &disconnect;
        ConnectionHooks h;
        h.changeRemoteDir = [this](const QByteArray& dir) {
            ftp.HostDirName = dir;
            return ftp.cwd();
        };
        h.refreshListing = [](int) {};
        h.closeAllDocuments = [] { return true; };
        ctl = std::make_unique<ConnectionController>(state, sessions, settings, display, sites, w, h);
    }
    bool logHas(const QString& fragment) const
    {
        return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.contains(fragment); });
    }
    void addSite(const QString& user, const QString& password, SiteEncryption encryption,
                 const QString& fingerprint = {})
    {
        sites.newSite();
        sites.findChild<QLineEdit*>("Name")->setText("site");
        sites.findChild<QLineEdit*>("Host")->setText("127.0.0.1");
        sites.findChild<QLineEdit*>("User")->setText(user);
        sites.findChild<QLineEdit*>("Password")->setText(password);
        sites.findChild<QComboBox*>("Encryption")->setCurrentIndex(int(encryption));
        sites.saveSite();
        if (!fingerprint.isEmpty())
            QVERIFY(sites.storeCertificateFingerprint(fingerprint));
        QVERIFY(sites.selectSiteByHost("127.0.0.1"));
    }
    // Connects from the site's fields and waits until the attempt and any
    // question it raised are over.
    void connectToSite(const ScriptedDialogs& dialogs)
    {
        ctl->connectToCurrentSite();
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.allAnswered() && !state.busy() && !ftp.running() &&
                                     state.activityState() == ActivityState::Idle,
                                 15000);
        QTest::qWait(50); // a question's reconnect starts on the next turn of the loop
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && !ftp.running(), 15000);
    }
};

QString hex(const QSslCertificate& cert)
{
    return QString::fromLatin1(FtpClient::fingerprint(cert).toHex());
}
} // namespace

class TestConnectionTls : public QObject
{
    Q_OBJECT

private slots:
    void certificateQuestion_data();
    void certificateQuestion();
    void trustOnceFromHostBox();
    void tlsAddressKeptInBox();
    void changedCertificate();
    void encryptionChoice_data();
    void encryptionChoice();
    void handshakeStallLeavesWindowReady();
    void plainLoginQuestion_data();
    void plainLoginQuestion();
};

void TestConnectionTls::certificateQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("connects");
    QTest::newRow("Cancel refuses") << int(UserDialogs::Cancel) << false;
    QTest::newRow("Trust once") << int(UserDialogs::TrustOnce) << true;
    QTest::newRow("Always trust") << int(UserDialogs::TrustAlways) << true;
}

void TestConnectionTls::certificateQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, connects);
    TempSettings settings;
    VsftpdFixture ftpd(VsftpdFixture::Tls::Explicit);
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    Rig r(ftpd.port());
    StatusBarView bar(r.state);
    r.addSite("anonymous", "x@example.com", SiteEncryption::ExplicitIfAvailable);
    ScriptedDialogs dialogs;
    dialogs.expectAsk("could not be verified", UserDialogs::Button(answer));
    r.connectToSite(dialogs);
    // The padlock in the connection panel shows an encrypted session.
    QCOMPARE(bar.sessionLock()->isVisibleTo(&bar), connects);
    if (connects) {
        QVERIFY2(bar.sessionLock()->toolTip().startsWith(QLatin1String("Encrypted session (TLSv1.3")),
                 qPrintable(bar.sessionLock()->toolTip()));
        // A click on the padlock shows the certificate.
        QObject::connect(&bar, &StatusBarView::sessionLockClicked, r.ctl.get(),
                         &ConnectionController::showSessionSecurity);
        dialogs.expectInform(
            QStringLiteral("SHA-256 fingerprint: ") +
            QString::fromLatin1(FtpClient::fingerprint(ftpd.certificate()).toHex(':').toUpper()));
        QTest::mouseClick(bar.sessionLock(), Qt::LeftButton);
        QVERIFY(dialogs.allAnswered());
    }

    QCOMPARE(dialogs.failures(), QStringList());
    const ScriptedDialogs::Seen& asked = dialogs.seen().first();
    QCOMPARE(asked.buttons, int(UserDialogs::TrustOnce | UserDialogs::TrustAlways | UserDialogs::Cancel));
    const QString colonHex =
        QString::fromLatin1(FtpClient::fingerprint(ftpd.certificate()).toHex(':').toUpper());
    for (const QString& part :
         {QStringLiteral("Subject: localhost, Quillmark tests"),
          QStringLiteral("Issuer: localhost, Quillmark tests"), QStringLiteral("Valid from "),
          QStringLiteral("SHA-256 fingerprint: ") + colonHex, QStringLiteral("self-signed")})
        QVERIFY2(asked.text.contains(part), qPrintable(part + u'\n' + asked.text));
    QVERIFY(!asked.text.contains(QLatin1String("CHANGED")));

    QCOMPARE(r.state.isConnected(), connects);
    QCOMPARE(r.ftp.encrypted(), connects);
    QCOMPARE(!r.state.sessionSecurity().isEmpty(), connects);
    if (!connects)
        QVERIFY(r.logHas("Connection cancelled"));
    const bool stored = answer == UserDialogs::TrustAlways;
    QCOMPARE(r.sites.certificateFingerprint(), stored ? hex(ftpd.certificate()) : QString());
    QCOMPARE(SiteStore::loadSites().first().CertificateFingerprint,
             stored ? hex(ftpd.certificate()) : QString());

    // The next connect after a disconnect: a stored certificate asks
    // nothing, anything else asks again (answered Cancel here).
    r.ctl->disconnectFromServer();
    QTRY_VERIFY(!r.state.isConnected());
    if (!stored)
        dialogs.expectAsk("could not be verified", UserDialogs::Cancel);
    r.connectToSite(dialogs);
    QCOMPARE(dialogs.failures(), QStringList());
    QCOMPARE(r.state.isConnected(), stored);
}

void TestConnectionTls::trustOnceFromHostBox()
{
    // "host:port" typed in the box, no saved site: Trust once connects at
    // once (it used to ask again and again), and only for this session.
    TempSettings settings;
    VsftpdFixture ftpd(VsftpdFixture::Tls::Explicit);
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    Rig r(21);
    r.host.setEditText(QStringLiteral("127.0.0.1:%1").arg(ftpd.port()));
    r.user.setText(QStringLiteral("anonymous"));
    r.state.SessionPassword = QStringLiteral("x@example.com");
    ScriptedDialogs dialogs;
    dialogs.expectAsk("could not be verified", UserDialogs::TrustOnce);
    const auto settle = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.allAnswered() && !r.state.busy() && !r.ftp.running(), 15000);
        QTest::qWait(50); // a question's reconnect starts on the next turn of the loop
        QTRY_VERIFY_WITH_TIMEOUT(!r.state.busy() && !r.ftp.running(), 15000);
    };
    r.ctl->connectToServer();
    settle();
    QCOMPARE(dialogs.failures(), QStringList());
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen().first().buttons, int(UserDialogs::TrustOnce | UserDialogs::Cancel));
    QVERIFY(r.state.isConnected());
    QVERIFY(r.ftp.encrypted());
}

void TestConnectionTls::tlsAddressKeptInBox()
{
    // An ftpes:// start keeps its scheme in the box: Connect from the box
    // later still demands TLS and never logs in plainly to a server that
    // refuses AUTH (the box used to hold "host:port" only, which connects
    // "if available").
    TempSettings settings;
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    Rig r(21);
    ScriptedDialogs dialogs;
    dialogs.expectInform("requires TLS").expectInform("requires TLS");
    const auto url = FtpUrl::parse(QStringLiteral("ftpes://alice:secret@127.0.0.1:%1/").arg(server.port()));
    QVERIFY(url.has_value());
    r.ctl->connectToUrl(*url);
    // The box now holds an address too; the start's user is kept.
    QCOMPARE(r.ftp.UserName, QByteArray("alice"));
    QTRY_VERIFY_WITH_TIMEOUT(!r.state.busy() && !r.ftp.running(), 15000);
    QCOMPARE(r.host.currentText(), QStringLiteral("ftpes://127.0.0.1:%1").arg(server.port()));
    r.state.SessionPassword = QStringLiteral("secret");
    r.ctl->connectToServer();
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.allAnswered() && !r.state.busy() && !r.ftp.running(), 15000);
    QCOMPARE(dialogs.failures(), QStringList());
    QVERIFY(!r.state.isConnected());
    QVERIFY(!r.logHas("USER alice"));
}

void TestConnectionTls::changedCertificate()
{
    TempSettings settings;
    VsftpdFixture ftpd(VsftpdFixture::Tls::Explicit);
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    TestCertificate earlier;
    QVERIFY(earlier.isValid());
    Rig r(ftpd.port());
    r.addSite("anonymous", "x@example.com", SiteEncryption::RequireExplicit, hex(earlier.certificate()));
    ScriptedDialogs dialogs;
    dialogs.expectAsk("CERTIFICATE HAS CHANGED", UserDialogs::Cancel);
    r.connectToSite(dialogs);
    QCOMPARE(dialogs.failures(), QStringList());
    QCOMPARE(dialogs.seen().first().icon, UserDialogs::Warning);
    QVERIFY(dialogs.seen().first().text.contains(
        QString::fromLatin1(FtpClient::fingerprint(earlier.certificate()).toHex(':').toUpper())));
    QVERIFY(r.logHas("WARNING"));
    QVERIFY(!r.state.isConnected());
    QCOMPARE(r.sites.certificateFingerprint(), hex(earlier.certificate()));
}

void TestConnectionTls::encryptionChoice_data()
{
    QTest::addColumn<int>("encryption");
    QTest::addColumn<bool>("connects");
    QTest::newRow("if available: plain login") << int(SiteEncryption::ExplicitIfAvailable) << true;
    QTest::newRow("require explicit: refused") << int(SiteEncryption::RequireExplicit) << false;
    QTest::newRow("plain: no AUTH") << int(SiteEncryption::Plain) << true;
}

void TestConnectionTls::encryptionChoice()
{
    QFETCH(int, encryption);
    QFETCH(bool, connects);
    TempSettings settings;
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    SettingsStore::openUserSettings()->remove(QStringLiteral("Misc/PlainLoginServers"));
    Rig r(server.port());
    r.addSite(FtpServerFixture::kUser, FtpServerFixture::kPassword, SiteEncryption(encryption));
    ScriptedDialogs dialogs;
    if (!connects)
        dialogs.expectInform("requires TLS");
    if (SiteEncryption(encryption) == SiteEncryption::ExplicitIfAvailable)
        dialogs.expectAsk("does not encrypt the connection", UserDialogs::ConnectPlain);
    r.connectToSite(dialogs);
    QCOMPARE(dialogs.failures(), QStringList());
    QCOMPARE(r.state.isConnected(), connects);
    QVERIFY(r.state.sessionSecurity().isEmpty());
    const bool auth = SiteEncryption(encryption) != SiteEncryption::Plain;
    QCOMPARE(r.logHas("AUTH TLS"), auth);
    QCOMPARE(r.logHas("WITHOUT encryption"), auth && connects);
    QCOMPARE(r.logHas("USER alice"), connects);
    if (connects) {
        QVERIFY(r.logHas("The session is NOT encrypted."));
        StatusBarView bar(r.state);
        QVERIFY(bar.sessionLock()->isVisibleTo(&bar));
        QCOMPARE(bar.sessionLock()->toolTip(), QStringLiteral("The session is not encrypted"));
        // The lock keeps to its own margin: the panel's text stays whole.
        r.state.setPanelText(MainWindowState::ConnectionPanel, QStringLiteral("Connected"));
        bar.widenToText(MainWindowState::ConnectionPanel);
        bar.resize(800, bar.sizeHint().height());
        bar.show();
        QWidget* panel = bar.panelWidget(MainWindowState::ConnectionPanel);
        QTRY_VERIFY(panel->isVisible());
        const int textEnd = panel->contentsRect().left() +
                            panel->fontMetrics().horizontalAdvance(QStringLiteral("Connected"));
        QVERIFY2(bar.sessionLock()->geometry().left() >= textEnd,
                 qPrintable(QStringLiteral("lock at %1, text ends at %2")
                                .arg(bar.sessionLock()->geometry().left())
                                .arg(textEnd)));
    } else
        QVERIFY(r.logHas("requires TLS"));
}

void TestConnectionTls::handshakeStallLeavesWindowReady()
{
    TempSettings settings;
    TestCertificate cert;
    QVERIFY2(cert.isValid(), qPrintable(cert.errorString()));
    ScriptedFtpServer s;
    QVERIFY(s.setTlsIdentity(cert.certificatePath(), cert.keyPath()));
    // The first session: AUTH TLS accepted, then not a byte of a handshake.
    s.expect("AUTH TLS", "234 Proceed\r\n", [&s] { s.ignoreInput(); });
    // The second: a complete one.
    s.expect("AUTH TLS", "234 Proceed\r\n", [&s] { s.startTls(); });
    s.expect("PBSZ 0", "200 PBSZ=0\r\n");
    s.expect("PROT P", "200 Protection set to Private\r\n");
    s.expectLogin();
    s.expect("PWD", "257 \"/\" is the current directory\r\n");

    Rig r(s.port());
    r.ftp.Timeout = 2;
    r.addSite("user", "secret", SiteEncryption::RequireExplicit, hex(cert.certificate()));
    ScriptedDialogs dialogs;
    dialogs.expectInform("426 Timeout");
    r.connectToSite(dialogs);
    QCOMPARE(dialogs.failures(), QStringList());
    QVERIFY(!r.state.isConnected());
    QCOMPARE(r.state.ConnectionProblem, QStringLiteral("Connection failed"));
    QVERIFY(!r.disconnect.isEnabled());
    QVERIFY(r.state.sessionSecurity().isEmpty());
    QTRY_VERIFY(!s.clientConnected()); // the stalled session is closed, not left hanging

    r.connectToSite(dialogs);
    QCOMPARE(dialogs.failures(), QStringList());
    QCOMPARE(s.failures(), QStringList());
    QCOMPARE(s.connectionCount(), 2);
    QVERIFY(r.state.isConnected());
    QVERIFY(r.disconnect.isEnabled());
    QVERIFY(r.state.ConnectionProblem.isEmpty());
    QVERIFY(r.state.sessionSecurity().startsWith(QLatin1String("TLS")));
}

void TestConnectionTls::plainLoginQuestion_data()
{
    QTest::addColumn<bool>("site"); // a saved site, else "host:port" in the host box
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("answer"); // 0: no question expected
    QTest::newRow("host box: Cancel") << false << "alice" << int(UserDialogs::Cancel);
    QTest::newRow("host box: this time") << false << "alice" << int(UserDialogs::ConnectPlain);
    QTest::newRow("host box: always") << false << "alice" << int(UserDialogs::ConnectPlainAlways);
    QTest::newRow("site: always") << true << "alice" << int(UserDialogs::ConnectPlainAlways);
    QTest::newRow("anonymous: no question") << false << "anonymous" << 0;
}

void TestConnectionTls::plainLoginQuestion()
{
    // A server without TLS under "Use explicit TLS if available": no
    // password leaves before the user agreed, and "always" is remembered
    // with the site or, from the host box, by host and port.
    QFETCH(bool, site);
    QFETCH(QString, user);
    QFETCH(int, answer);
    TempSettings settings;
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // A server the user has not yet let log in without encryption.
    SettingsStore::openUserSettings()->remove(QStringLiteral("Misc/PlainLoginServers"));
    const QString password =
        user == "anonymous" ? QStringLiteral("x@example.com") : FtpServerFixture::kPassword;
    const auto connectOnce = [&](Rig& r, ScriptedDialogs& dialogs) {
        if (site) {
            r.connectToSite(dialogs);
            return;
        }
        r.host.setEditText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        r.user.setText(user);
        r.state.SessionPassword = password;
        r.ctl->connectToServer();
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.allAnswered() && !r.state.busy() && !r.ftp.running(), 15000);
        QTest::qWait(50); // the answer's connect starts on the next turn of the loop
        QTRY_VERIFY_WITH_TIMEOUT(!r.state.busy() && !r.ftp.running(), 15000);
    };
    auto r = std::make_unique<Rig>(site ? server.port() : 21);
    if (site)
        r->addSite(user, password, SiteEncryption::ExplicitIfAvailable);
    ScriptedDialogs dialogs;
    if (answer != 0)
        dialogs.expectAsk("does not encrypt the connection", UserDialogs::Button(answer));
    connectOnce(*r, dialogs);
    QCOMPARE(dialogs.failures(), QStringList());
    const bool connects = answer != int(UserDialogs::Cancel);
    QCOMPARE(r->state.isConnected(), connects);
    if (answer != 0) {
        const ScriptedDialogs::Seen& asked = dialogs.seen().first();
        QCOMPARE(asked.buttons,
                 int(UserDialogs::ConnectPlain | UserDialogs::ConnectPlainAlways | UserDialogs::Cancel));
        // The server's own answer and what the choice means.
        QVERIFY(!r->ftp.tlsRefusal().isEmpty() || connects);
        QVERIFY2(asked.text.contains(QLatin1String("AUTH")) && asked.text.contains(QLatin1String("readable")),
                 qPrintable(asked.text));
        // The refused attempt sent neither the user nor the password.
        const int users = int(std::count_if(r->log.begin(), r->log.end(),
                                            [](const QString& l) { return l.contains("USER alice"); }));
        QCOMPARE(users, connects ? 1 : 0);
    }
    if (!connects) {
        QVERIFY(r->logHas("Connection cancelled"));
        return;
    }
    QVERIFY(r->logHas("The session is NOT encrypted."));
    const bool always = answer == int(UserDialogs::ConnectPlainAlways);
    if (always && site)
        QVERIFY(SiteStore::loadSites().first().PlainLoginAllowed);
    if (always && !site)
        QCOMPARE(SettingsStore::plainLoginServers(),
                 QStringList{QStringLiteral("127.0.0.1:%1").arg(server.port())});

    // The next start of the program (a new controller): asked again unless
    // the answer was "always" or the login anonymous.
    r->ctl->disconnectFromServer();
    QTRY_VERIFY(!r->state.isConnected());
    r = std::make_unique<Rig>(site ? server.port() : 21);
    if (site)
        QVERIFY(r->sites.selectSiteByHost("127.0.0.1"));
    ScriptedDialogs again;
    const bool asksAgain = answer == int(UserDialogs::ConnectPlain);
    if (asksAgain)
        again.expectAsk("does not encrypt the connection", UserDialogs::Cancel);
    connectOnce(*r, again);
    QCOMPARE(again.failures(), QStringList());
    QCOMPARE(r->state.isConnected(), !asksAgain);
}

QTEST_MAIN(TestConnectionTls)
#include "tst_connectiontls.moc"
