#include "ftp/ui/ConnectionController.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "config/CurrentSite.h"
#include "config/SettingsStore.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpClient.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTimer>

namespace {
constexpr int kWaitingLogIntervalMs = 250;
// A wait for QUIT with no time-out set would never end on a dead connection.
constexpr int kQuitWaitFallbackSeconds = 30;

template <typename F, typename... A> void callHook(const F& hook, A&&... args)
{
    if (hook)
        hook(std::forward<A>(args)...);
}
} // namespace

ConnectionController::ConnectionController(MainWindowState& state, FtpClient& ftp, AppSettings& settings,
                                           DisplayLineProcessor& display, CurrentSite& site,
                                           const ConnectionWidgets& widgets, const ConnectionHooks& hooks,
                                           QObject* parent)
    : QObject(parent), m_state(state), m_ftp(ftp), m_settings(settings), m_display(display), m_sites(site),
      m_w(widgets), m_hooks(hooks), m_progress(state, ftp)
{
    assertHooksSet("ConnectionController", hooks.missing());
    connect(&m_ftp, &FtpClient::requestDone, this, &ConnectionController::onRequestDone);
    connect(&m_ftp, &FtpClient::sessionClosed, this, &ConnectionController::sessionClosed);
    connect(&m_ftp, &FtpClient::display, &m_display, &DisplayLineProcessor::ProcessDisplayLine);
    connect(&m_display, &DisplayLineProcessor::serviceClosing, this, &ConnectionController::serviceClosing);

    m_w.dxHost->setInsertPolicy(QComboBox::NoInsert);
    m_w.dxHost->setMaxVisibleItems(12);
    connect(m_w.dxHost, &QComboBox::editTextChanged, this, &ConnectionController::onHostTextChanged);
    connect(m_w.dxHost, &QComboBox::activated, this, &ConnectionController::hostPicked);
    m_w.dxUser->setPlaceholderText(QStringLiteral("User (empty: anonymous)"));
    if (QAbstractItemView* list = m_w.dxHost->view()) {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
    if (QLineEdit* edit = m_w.dxHost->lineEdit()) {
        edit->setPlaceholderText(QStringLiteral("Host, host:port or ftp:// address"));
        connect(edit, &QLineEdit::returnPressed, this, &ConnectionController::connectToServer);
    }
    connect(m_w.dxUser, &QLineEdit::textChanged, this, [this] { m_state.SessionPassword.clear(); });
    connect(m_w.dxUser, &QLineEdit::returnPressed, this, &ConnectionController::connectToServer);
    if (m_w.timer) {
        connect(m_w.timer, &QTimer::timeout, this, &ConnectionController::sendKeepAlive);
        // Until the settings are loaded the interval is the record's initial one.
        if (!m_w.timer->isActive())
            m_w.timer->start(m_settings.KeepAliveIntervalMs);
    }
    if (m_w.dxDisconnect)
        m_w.dxDisconnect->setEnabled(m_state.IsConnected());

    const std::pair<QAction*, void (ConnectionController::*)()> systemTypes[] = {
        {m_w.mSysAuto, &ConnectionController::setServerTypeAuto},
        {m_w.mSysUNIX, &ConnectionController::setServerTypeUnix},
        {m_w.mSysWindows, &ConnectionController::setServerTypeWindows}};
    for (const auto& [item, handler] : systemTypes) {
        if (!item)
            continue;
        item->setCheckable(true);
        // A second click on the checked item leaves none checked.
        if (QActionGroup* group = item->actionGroup())
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        connect(item, &QAction::triggered, this, handler);
    }
}

void ConnectionController::writeLog(const QString& text)
{
    m_display.WriteLog(text);
}

void ConnectionController::applySettings()
{
    rebuildHostItems();
    if (m_w.timer) {
        m_w.timer->setInterval(m_settings.KeepAliveIntervalMs);
        m_w.timer->start();
    }
}

void ConnectionController::rebuildHostItems()
{
    // Replacing the items must neither change the typed host nor look it up.
    const QString text = m_w.dxHost->currentText();
    SuppressHostLookup = true;
    {
        const QSignalBlocker block(m_w.dxHost);
        m_w.dxHost->clear();
        QStringList items = m_settings.HostHistory;
        items.sort(Qt::CaseInsensitive);
        m_w.dxHost->addItems(items);
        m_w.dxHost->setEditText(text);
    }
    SuppressHostLookup = false;
}

bool ConnectionController::eventFilter(QObject* watched, QEvent* event)
{
    // Only an item chosen in the drop-down list (a click or Enter there)
    // looks up a saved site. Typed text never does, however it arrives: the
    // completer fills in known hosts while typing, focus leaving the box
    // can make the box take a matching item, and under X11 typed characters
    // come as input-method events, not key presses.
    const QAbstractItemView* list = m_w.dxHost->view();
    if (list && (watched == list || watched == list->viewport())) {
        const bool release = event->type() == QEvent::MouseButtonRelease;
        bool enter = false;
        // The list takes Enter as its shortcut override already.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        if (release || enter) {
            m_hostPicked = true;
            QTimer::singleShot(0, this, [this] { m_hostPicked = false; });
        }
    }
    return QObject::eventFilter(watched, event);
}

void ConnectionController::onHostTextChanged(const QString&)
{
    // A password belongs to the server it was given for: once the user
    // changes the host, it is asked again rather than sent elsewhere.
    if (!SuppressHostLookup)
        m_state.SessionPassword.clear();
    SuppressHostLookup = false;
}

void ConnectionController::hostPicked()
{
    if (SuppressHostLookup || !std::exchange(m_hostPicked, false))
        return;
    m_w.dxUser->clear();
    m_state.SessionPassword.clear();
    const QString text = m_w.dxHost->currentText();
    const auto address = FtpUrl::parseHostBox(text);
    if (m_sites.selectSiteByHost(address ? address->host : text))
        connectToCurrentSite();
}

void ConnectionController::connectToCurrentSite()
{
    SuppressHostLookup = true;
    // A site's own port travels in the box, as the user would type it.
    m_w.dxHost->setEditText(FtpUrl::hostBoxText(m_sites.host(), m_sites.port()));
    SuppressHostLookup = false;
    m_w.dxUser->setText(m_sites.user());          // clears SessionPassword ...
    m_state.SessionPassword = m_sites.password(); // ... so this comes after it
    if (!m_w.dxHost->currentText().isEmpty() && !m_w.dxUser->text().isEmpty())
        connectToServer();
}

bool ConnectionController::connectToSiteNamed(const QString& name)
{
    if (!m_sites.selectSiteByName(name)) {
        UserDialogs::instance()->inform(QStringLiteral("There is no saved site named \"%1\".").arg(name),
                                        UserDialogs::Error);
        return false;
    }
    connectToCurrentSite();
    return true;
}

QString ConnectionController::typedHost() const
{
    const auto address = FtpUrl::parseHostBox(m_w.dxHost->currentText());
    return address ? address->host : m_w.dxHost->currentText();
}

quint16 ConnectionController::typedPort() const
{
    const auto address = FtpUrl::parseHostBox(m_w.dxHost->currentText());
    return address ? address->port : 0;
}

void ConnectionController::connectToUrl(const FtpUrl& url)
{
    applyUrl(url);
    connectToServer();
}

void ConnectionController::applyUrl(const FtpUrl& url)
{
    SuppressHostLookup = true;
    // The address's own port and TLS scheme stay in the box, so a later
    // Connect from the box reaches the same server the same way.
    m_w.dxHost->setEditText(url.hostBoxServer());
    SuppressHostLookup = false;
    m_w.dxUser->setText(url.user.isEmpty() ? QStringLiteral("anonymous") : url.user);
    if (url.hasPassword)
        m_state.SessionPassword = url.password;
    applyServer(url);
    m_urlPath = url.path;
    m_urlPathPending = !url.path.isEmpty();
}

void ConnectionController::applyServer(const FtpUrl& url)
{
    m_urlHost = url.host;
    m_urlPort = url.port;
    m_urlScheme = url.scheme;
}

void ConnectionController::connectToServer()
{
    // A connect the user asks for starts a fresh count of reconnects.
    m_reconnects = 0;
    m_userConnect = true;
    Connect();
}

bool ConnectionController::reconnectAfterLoss()
{
    if (m_userDisconnected || m_state.IsConnected())
        return false;
    m_state.PendingRemoteDir = m_state.CurrentRemoteDir;
    if (Connect(true))
        return true;
    m_state.PendingRemoteDir.clear();
    return false;
}

bool ConnectionController::Connect(bool keepLog)
{
    if (m_inConnect || m_state.Busy() || m_state.activityState() != ActivityState::Idle)
        return false;
    m_inConnect = true;
    const auto done = qScopeGuard([this] { m_inConnect = false; });

    if (m_state.IsConnected())
        waitForQuit();

    if (m_w.dxHost->currentText().trimmed().isEmpty()) {
        UserDialogs::instance()->inform(QStringLiteral("Please enter a host name first!"),
                                        UserDialogs::Error);
        return false;
    }
    // An ftp:// address typed into the host box is taken apart as one given
    // on the command line; its password never stays in the box. Another
    // scheme is refused by name, not tried as a host.
    if (FtpUrl::looksLikeAddress(m_w.dxHost->currentText().trimmed())) {
        QString error;
        const auto url = FtpUrl::parse(m_w.dxHost->currentText().trimmed(), &error);
        if (!url) {
            UserDialogs::instance()->inform(QStringLiteral("The address cannot be used: %1").arg(error),
                                            UserDialogs::Error);
            return false;
        }
        // The server part alone ("ftpes://host:port", as a start with an
        // address leaves it in the box) says how to reach the server; the
        // user box and a folder still to be entered stay as they are.
        if (url->user.isEmpty() && url->path.isEmpty())
            applyServer(*url);
        else
            applyUrl(*url);
    }
    const QString host = typedHost();
    if (m_w.dxUser->text().isEmpty() || m_w.dxUser->text() == QLatin1String("anonymous")) {
        const QSignalBlocker block(m_w.dxUser); // keeps SessionPassword
        m_w.dxUser->setText(QStringLiteral("anonymous"));
        if (m_state.SessionPassword.isEmpty())
            m_state.SessionPassword = QString::fromLatin1(kAnonymousPassword);
    }
    if (m_state.SessionPassword.isEmpty() && m_w.dxUser->text() != QLatin1String("anonymous")) {
        QString typed;
        if (!UserDialogs::instance()->promptLine(
                QStringLiteral("Connect to server"),
                QStringLiteral("Password for %1 on %2:")
                    .arg(m_w.dxUser->text(), m_w.dxHost->currentText().trimmed()),
                typed, true))
            return false;
        m_state.SessionPassword = typed;
    }

    const QString server = m_w.dxHost->currentText().trimmed() + u'|' + m_w.dxUser->text();
    if (m_state.PendingRemoteDir.isEmpty() && !m_lostServer.isEmpty() && server == m_lostServer)
        m_state.PendingRemoteDir = m_lostDir;
    m_lostServer.clear();

    m_state.SetBusy(true);
    m_userDisconnected = false;
    setConnectionProblem(QString());
    prepareClient(host, m_w.dxUser->text());
    if (!keepLog)
        m_display.clearLog();
    writeLog(QStringLiteral("Connecting to: ") + m_ftp.HostName);
    showConnectPanel(true);
    m_state.ProgressActive = false;
    m_state.setActivityState(ActivityState::Connecting);
    m_ftp.ConnectAsync();
    return true;
}

void ConnectionController::prepareClient(const QString& host, const QString& user)
{
    m_ftp.HostName = host;
    m_ftp.UserName = RemoteText::encode(user);
    bool portChosen = true;
    if (m_settings.UseProxy) {
        // The proxy opens the session with the real host named in USER.
        m_ftp.HostName = m_settings.Proxy;
        m_ftp.Port = QString::number(m_settings.ProxyPort);
        m_ftp.UserName = RemoteText::encode(user + u'@' + host);
    } else {
        // The port typed with the host, else the address's, else the
        // site's, else the setting.
        quint16 port = typedPort();
        if (port == 0 && m_urlPort != 0 && host == m_urlHost)
            port = m_urlPort;
        if (port == 0 && m_sites.port() != 0 && m_sites.host() == host)
            port = m_sites.port();
        m_ftp.Port = QString::number(port != 0 ? port : m_settings.FTPPort);
        portChosen = port != 0;
    }
    m_ftp.SetPassive(m_settings.PassiveMode);
    m_ftp.PassWord = RemoteText::encode(m_state.SessionPassword);
    applyEncryption(host, portChosen);
}

void ConnectionController::applyEncryption(const QString& host, bool portChosen)
{
    using Security = FtpClient::Security;
    const bool fromSite = m_sites.host() == host;
    Security security = Security::ExplicitIfAvailable; // the host box's choice
    QByteArray trusted;
    if (m_urlScheme != FtpUrl::Scheme::Ftp && host == m_urlHost) {
        security = m_urlScheme == FtpUrl::Scheme::Ftps ? Security::Implicit : Security::ExplicitRequired;
    } else if (fromSite) {
        switch (m_sites.encryption()) {
        case SiteEncryption::ExplicitIfAvailable:
            break;
        case SiteEncryption::RequireExplicit:
            security = Security::ExplicitRequired;
            break;
        case SiteEncryption::RequireImplicit:
            security = Security::Implicit;
            break;
        case SiteEncryption::Plain:
            security = Security::Plain;
            break;
        }
    }
    if (fromSite)
        trusted = QByteArray::fromHex(m_sites.certificateFingerprint().toLatin1());
    // Trusted once for the server this connect reaches, whatever the box
    // held ("host:port", an address, a saved site).
    if (!m_trustedOnce.isEmpty() && m_trustedOnceServer == reachedServer())
        trusted = m_trustedOnce;
    // Implicit TLS has a port of its own, used when no port was chosen and
    // the setting holds the plain default.
    if (security == Security::Implicit && !portChosen && m_ftp.Port == QLatin1String("21"))
        m_ftp.Port = QStringLiteral("990");
    // An anonymous login has no secret to lose; any other password waits
    // for the user's word before it travels in clear.
    const bool anonymous = m_w.dxUser->text().compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0;
    m_plainLoginAsked =
        security == Security::ExplicitIfAvailable && !anonymous && !plainLoginAgreed(fromSite);
    if (m_plainLoginAsked)
        security = Security::ExplicitRequired;
    m_ftp.Encryption = security;
    m_ftp.TrustedCertificate = trusted;
}

QString ConnectionController::reachedServer() const
{
    return m_ftp.HostName + u'|' + m_ftp.Port;
}

QString ConnectionController::serverKey() const
{
    return FtpUrl::authorityText(m_ftp.HostName, m_ftp.Port.toUShort());
}

bool ConnectionController::plainLoginAgreed(bool fromSite) const
{
    if (m_plainAgreedServer == reachedServer())
        return true;
    if (fromSite && m_sites.currentSiteIsSaved() && m_sites.plainLoginAllowed())
        return true;
    return SettingsStore::PlainLoginServers().contains(serverKey(), Qt::CaseInsensitive);
}

void ConnectionController::askAboutPlainLogin(const QString& refusal)
{
    const bool siteCurrent = m_sites.host() == typedHost() && m_sites.currentSiteIsSaved();
    const QString text =
        QStringLiteral("The server %1 does not encrypt the connection. Its answer to AUTH TLS:\n%2\n\n"
                       "If you connect without encryption, your password and your files travel readable "
                       "by anyone on the way between this computer and the server.")
            .arg(FtpUrl::authorityText(m_ftp.HostName, m_ftp.Port.toUShort()), refusal);
    const UserDialogs::Button answer = UserDialogs::instance()->ask(
        text, UserDialogs::ConnectPlain | UserDialogs::ConnectPlainAlways | UserDialogs::Cancel,
        UserDialogs::Warning);
    if (answer == UserDialogs::ConnectPlainAlways) {
        QString error;
        const bool stored = siteCurrent ? m_sites.storePlainLoginAllowed()
                                        : SettingsStore::AddPlainLoginServer(serverKey(), &error);
        if (!stored)
            writeLog(QStringLiteral("The choice to connect without encryption could not be stored. ") +
                     error);
    } else if (answer != UserDialogs::ConnectPlain) {
        writeLog(QStringLiteral("Connection cancelled: the server does not encrypt the connection."));
        return;
    }
    m_plainAgreedServer = reachedServer();
    connectToServer();
}

QString ConnectionController::certificateDetails() const
{
    const QSslCertificate cert = m_ftp.PeerCertificate();
    const auto names = [](const QStringList& parts) { return parts.join(QStringLiteral(", ")); };
    return QStringLiteral("Subject: %1\nIssuer: %2\nValid from %3 to %4\nSHA-256 fingerprint: %5")
        .arg(names(cert.subjectInfo(QSslCertificate::CommonName) +
                   cert.subjectInfo(QSslCertificate::Organization)),
             names(cert.issuerInfo(QSslCertificate::CommonName) +
                   cert.issuerInfo(QSslCertificate::Organization)),
             cert.effectiveDate().toUTC().toString(Qt::ISODate),
             cert.expiryDate().toUTC().toString(Qt::ISODate),
             QString::fromLatin1(FtpClient::fingerprint(cert).toHex(':').toUpper()));
}

QString ConnectionController::certificateText(bool changed) const
{
    QString text;
    if (changed)
        text =
            QStringLiteral("WARNING: THE SERVER'S CERTIFICATE HAS CHANGED!\n"
                           "It is not the certificate you chose to trust for this site (stored fingerprint "
                           "%1). Someone may be intercepting the connection to read your password and "
                           "files. Connect only if you know why the certificate changed.\n\n")
                .arg(QString::fromLatin1(
                    QByteArray::fromHex(m_sites.certificateFingerprint().toLatin1()).toHex(':').toUpper()));
    text +=
        QStringLiteral("The certificate of %1 could not be verified.\n\n%2\nReason: %3")
            .arg(FtpUrl::authorityText(m_ftp.HostName, 0), certificateDetails(), m_ftp.CertificateProblem());
    return text;
}

void ConnectionController::showSessionSecurity()
{
    if (!m_state.IsConnected())
        return;
    const QString server = FtpUrl::authorityText(m_ftp.HostName, m_ftp.Port.toUShort());
    if (!m_ftp.Encrypted()) {
        UserDialogs::instance()->inform(
            QStringLiteral(
                "The session with %1 is not encrypted: the password and the files travel readable.")
                .arg(server),
            UserDialogs::Warning);
        return;
    }
    UserDialogs::instance()->inform(QStringLiteral("The session with %1 is encrypted (%2).\n\n%3")
                                        .arg(server, m_ftp.CipherText(), certificateDetails()),
                                    UserDialogs::Information);
}

void ConnectionController::askAboutCertificate()
{
    const bool siteCurrent = m_sites.host() == typedHost() && m_sites.currentSiteIsSaved();
    const QByteArray offered = FtpClient::fingerprint(m_ftp.PeerCertificate());
    const bool changed = siteCurrent && !m_sites.certificateFingerprint().isEmpty() &&
                         QByteArray::fromHex(m_sites.certificateFingerprint().toLatin1()) != offered;
    if (changed)
        writeLog(QStringLiteral("WARNING: the server's certificate is not the one stored for this site."));
    int buttons = UserDialogs::TrustOnce | UserDialogs::Cancel;
    if (siteCurrent)
        buttons |= UserDialogs::TrustAlways;
    const UserDialogs::Button answer = UserDialogs::instance()->ask(
        certificateText(changed), buttons, changed ? UserDialogs::Warning : UserDialogs::Question);
    if (answer == UserDialogs::TrustAlways) {
        if (!m_sites.storeCertificateFingerprint(QString::fromLatin1(offered.toHex())))
            writeLog(QStringLiteral("The certificate's fingerprint could not be stored with the site."));
    } else if (answer == UserDialogs::TrustOnce) {
        m_trustedOnceServer = reachedServer();
        m_trustedOnce = offered;
    } else {
        writeLog(QStringLiteral("Connection cancelled: the server's certificate is not trusted."));
        return;
    }
    connectToServer();
}

bool ConnectionController::waitForQuit()
{
    m_ftp.QuitAsync();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kWaitingLogIntervalMs);
    connect(&tick, &QTimer::timeout, this, [this] { writeLog(QStringLiteral("Waiting...")); });
    QTimer deadline;
    deadline.setSingleShot(true);
    const int seconds = m_ftp.Timeout > 0 ? m_ftp.Timeout : kQuitWaitFallbackSeconds;
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_state, &MainWindowState::connectedChanged, &loop, &QEventLoop::quit);
    // A failed QUIT also ends the wait; what it left behind is seen below.
    connect(&m_ftp, &FtpClient::requestDone, &loop, [&loop](int kind, int) {
        if (kind == FtpClient::KindQuit)
            loop.quit();
    });

    writeLog(QStringLiteral("Waiting..."));
    if (m_state.IsConnected()) {
        tick.start();
        deadline.start(seconds * 1000);
        loop.exec();
    }
    const bool closed = !m_state.IsConnected();
    if (!closed) {
        writeLog(QStringLiteral("The server did not end the session in time; the connection is dropped."));
        m_ftp.AbortAndWait();
        markDisconnected();
    }
    writeLog(QStringLiteral("Done !"));
    return closed;
}

void ConnectionController::showConnectPanel(bool on)
{
    if (m_w.connectPanel)
        m_w.connectPanel->setVisible(on);
}

void ConnectionController::markDisconnected()
{
    m_state.setConnected(false);
    if (m_w.dxDisconnect)
        m_w.dxDisconnect->setEnabled(false);
    callHook(m_hooks.refreshWindowState);
    writeLog(QStringLiteral("Disconnected !"));
    showConnectPanel(false);
}

void ConnectionController::onRequestDone(int kind, int error)
{
    if (kind == FtpClient::KindConnect) {
        showConnectPanel(false);
        if (m_w.dxDisconnect)
            m_w.dxDisconnect->setEnabled(error == 0);
        m_state.SetBusy(false);
    }
    // A transfer's progress display ends with the transfer, failed or not.
    if (kind == FtpClient::KindPut || kind == FtpClient::KindGet)
        m_progress.EndProgressDisplay();
    if (error == 0) {
        if (kind == FtpClient::KindConnect)
            loggedIn();
        if (kind == FtpClient::KindQuit)
            markDisconnected();
        return;
    }
    const QString message = m_ftp.ErrorMessage();
    const bool aborted = m_state.activityState() == ActivityState::Aborted;
    const bool plainRefused =
        kind == FtpClient::KindConnect && m_plainLoginAsked && !m_ftp.TlsRefusal().isEmpty();
    // A server's refusal is in the log already, as the reply it got.
    const bool replyShown = !message.isEmpty() && message == RemoteText::decode(m_ftp.LastReply());
    if (plainRefused)
        writeLog(QStringLiteral("The server refused to encrypt the connection; nothing was sent in clear."));
    else if (!replyShown)
        m_display.ProcessDisplayLine(message.isEmpty() ? "> 599 Error: " + QByteArray::number(error)
                                                       : "> " + RemoteText::encode(message));
    m_state.setActivityState(ActivityState::Idle);
    if (kind == FtpClient::KindConnect) {
        if (aborted)
            m_userConnect = false; // the user stopped it: nothing to tell
        connectFailed(error, message);
    } else if (m_state.IsConnected() && !m_ftp.Connected() && !m_serviceClosingQueued) {
        // The session is gone (lost, timed out, cut off): the window must
        // not go on showing it. A 421 has its own reconnect.
        sessionLost();
    }
}

void ConnectionController::sessionLost()
{
    // A Connect to the same server and user later returns to this folder.
    m_lostServer = m_w.dxHost->currentText().trimmed() + u'|' + m_w.dxUser->text();
    m_lostDir = m_state.CurrentRemoteDir;
    setConnectionProblem(QStringLiteral("Connection lost"));
    markDisconnected();
}

void ConnectionController::sessionClosed()
{
    // A 421 has its own reconnect; anything else leaves no session to show.
    if (!m_state.IsConnected() || m_serviceClosingQueued)
        return;
    sessionLost();
}

void ConnectionController::connectFailed(int error, const QString& message)
{
    // A 421 is followed by a reconnect, which reports its own end.
    if (m_serviceClosingQueued) {
        setConnectionProblem(QStringLiteral("Connection failed"));
        return;
    }
    const bool userStarted = std::exchange(m_userConnect, false);
    // The rows and folders of the server shown before belong to no session now.
    callHook(m_hooks.clearRemoteList);
    callHook(m_hooks.clearHistory);
    if (m_plainLoginAsked && !m_ftp.TlsRefusal().isEmpty()) {
        // The question is the message; an agreeing answer connects again.
        setConnectionProblem(QStringLiteral("Not encrypted"));
        if (!m_plainQuestionQueued) {
            m_plainQuestionQueued = true;
            const QString refusal = m_ftp.TlsRefusal();
            QTimer::singleShot(0, this, [this, refusal] {
                m_plainQuestionQueued = false;
                askAboutPlainLogin(refusal);
            });
        }
        return;
    }
    if (m_ftp.CertificateRejected()) {
        // The question about the certificate is the message; a trusted
        // answer connects again.
        setConnectionProblem(QStringLiteral("Certificate not trusted"));
        if (!m_certificateQuestionQueued) {
            m_certificateQuestionQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_certificateQuestionQueued = false;
                askAboutCertificate();
            });
        }
        return;
    }
    if (error == 530) {
        m_ftp.AbortAndWait();
        m_state.setActivityState(ActivityState::Idle);
        m_state.setConnected(false);
        writeLog(QStringLiteral("Please try again."));
        // The cached password was the wrong one: never send it again.
        m_state.SessionPassword.clear();
        setConnectionProblem(QStringLiteral("Login refused"));
        // After the engine has wound up the failed request.
        QTimer::singleShot(0, this, [this, message] { askPasswordAgain(message); });
        return;
    }
    setConnectionProblem(QStringLiteral("Connection failed"));
    if (!userStarted)
        return;
    const QString host = m_ftp.HostName;
    QTimer::singleShot(0, this, [host, message] {
        UserDialogs::instance()->inform(QStringLiteral("Could not connect to %1.\n%2").arg(host, message),
                                        UserDialogs::Error);
    });
}

void ConnectionController::askPasswordAgain(const QString& serverMessage)
{
    if (m_state.IsConnected() || m_state.Busy() || m_state.activityState() != ActivityState::Idle)
        return;
    const QString reason = serverMessage.isEmpty() ? QStringLiteral("530") : serverMessage;
    QString typed;
    if (!UserDialogs::instance()->promptLine(
            QStringLiteral("Connect to server"),
            QStringLiteral("The server refused the login:\n%1\n\nPassword for %2 on %3:")
                .arg(reason, m_w.dxUser->text(), m_w.dxHost->currentText().trimmed()),
            typed, true))
        return;
    m_state.SessionPassword = typed;
    connectToServer();
}

void ConnectionController::setConnectionProblem(const QString& text)
{
    if (m_state.ConnectionProblem == text)
        return;
    m_state.ConnectionProblem = text;
    callHook(m_hooks.refreshWindowState);
}

void ConnectionController::loggedIn()
{
    m_reconnects = 0;
    m_userConnect = false;
    m_state.setConnected(true);
    m_state.setSessionSecurity(m_ftp.CipherText());
    writeLog(m_ftp.Encrypted() ? QStringLiteral("The session is encrypted (%1).").arg(m_ftp.CipherText())
                               : QStringLiteral("The session is NOT encrypted."));
    if (m_w.dxDisconnect)
        m_w.dxDisconnect->setEnabled(true);
    if (m_hooks.isFtpDirectoryChecked && !m_hooks.isFtpDirectoryChecked())
        callHook(m_hooks.toggleFtpDirectory);

    const QString host = typedHost();
    if (m_urlPathPending && host == m_urlHost) {
        m_urlPathPending = false;
        goToUrlPath(m_urlPath);
    } else {
        goToStartFolder();
    }
    if (!m_sites.localDir().isEmpty() && m_sites.host() == host)
        callHook(m_hooks.showLocalFolder, m_sites.localDir());

    if (!m_state.PendingRemoteDir.isEmpty()) {
        const QByteArray pending = m_state.PendingRemoteDir;
        callHook(m_hooks.changeRemoteDir, pending);
        m_state.PendingRemoteDir.clear();
    } else {
        callHook(m_hooks.historyClearAndAdd, m_state.CurrentRemoteDir);
    }
    // The box's text, so a port typed with the host is remembered with it.
    const QString typed = m_w.dxHost->currentText();
    if (m_w.dxHost->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        m_settings.AddHost(typed);
        rebuildHostItems();
        // Stored at once: a crash must not lose it.
        QString error;
        if (!SettingsStore::SaveHostHistory(m_settings.HostHistory, &error))
            writeLog(QStringLiteral("The host history could not be stored. ") + error);
    }
    callHook(m_hooks.refreshWindowState);
    m_state.setActivityState(ActivityState::Idle);
}

void ConnectionController::goToStartFolder()
{
    const QString remoteDir = m_sites.remoteDir();
    if (m_sites.host() == typedHost() && !remoteDir.isEmpty() && m_state.PendingRemoteDir.isEmpty()) {
        callHook(m_hooks.changeRemoteDir, RemoteText::encode(QString(remoteDir).remove(u'$')));
        return;
    }
    m_ftp.Pwd();
    callHook(m_hooks.refreshListing, -1);
}

void ConnectionController::goToUrlPath(const QByteArray& path)
{
    const auto changeTo = [this](const QByteArray& dir) {
        return m_hooks.changeRemoteDir ? m_hooks.changeRemoteDir(dir) : false;
    };
    if (path.endsWith('/')) {
        const QByteArray dir = path.size() > 1 ? path.chopped(1) : path;
        changeTo(dir);
        return;
    }
    // A path without a final "/" is a folder when the server lets us enter it.
    m_ftp.HostDirName = path;
    if (m_ftp.Cwd()) {
        m_ftp.Pwd();
        callHook(m_hooks.refreshListing, -1);
        return;
    }
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : (slash == 0 ? QByteArray("/") : path.left(slash));
    const QByteArray name = path.mid(slash + 1);
    if (!folder.isEmpty()) {
        if (!changeTo(folder))
            return;
    } else {
        m_ftp.Pwd();
        callHook(m_hooks.refreshListing, -1);
    }
    const QByteArray where = m_state.CurrentRemoteDir;
    // After the login has finished, so the opener finds the connection idle.
    QTimer::singleShot(0, this, [this, where, name] { emit urlFileRequested(where, name); });
}

void ConnectionController::serviceClosing()
{
    // Raised inside the engine's display signal: act once the engine has
    // returned from it.
    if (m_serviceClosingQueued)
        return;
    m_serviceClosingQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_serviceClosingQueued = false;
        m_state.PendingRemoteDir = m_state.CurrentRemoteDir;
        m_ftp.AbortAndWait();
        m_state.setConnected(false);
        m_state.setActivityState(ActivityState::Idle);
        if (m_reconnects >= kMaxReconnects) {
            m_state.PendingRemoteDir.clear();
            writeLog(QStringLiteral("Gave up reconnecting after %1 attempts.").arg(kMaxReconnects));
            setConnectionProblem(QStringLiteral("Connection failed"));
            // Told only when the user's own Connect cannot go on.
            if (std::exchange(m_userConnect, false))
                UserDialogs::instance()->inform(
                    QStringLiteral("Could not connect to %1.\nThe server closed the connection %2 times.")
                        .arg(m_ftp.HostName)
                        .arg(kMaxReconnects + 1),
                    UserDialogs::Error);
            return;
        }
        ++m_reconnects;
        // No reconnect while busy: the folder to return to then belongs to no
        // login and must not steer the next one, perhaps to another server.
        if (!Connect())
            m_state.PendingRemoteDir.clear();
    });
}

void ConnectionController::disconnectFromServer()
{
    // The questions come first: a Cancel keeps the transfer and the session.
    if (m_hooks.closeAllDocuments && !m_hooks.closeAllDocuments())
        return;
    // Whatever this cuts off is not to be connected again behind the user.
    m_userDisconnected = true;
    if (m_state.IsConnected() && m_state.activityState() != ActivityState::Idle)
        m_ftp.AbortAndWait();
    callHook(m_hooks.clearRemoteList);
    callHook(m_hooks.clearHistory);
    if (m_w.dxUser->text() != m_sites.user())
        m_w.dxUser->clear();
    if (m_state.SessionPassword != m_sites.password())
        m_state.SessionPassword.clear();
    m_urlHost.clear();
    m_urlPort = 0;
    m_urlScheme = FtpUrl::Scheme::Ftp;
    m_urlPathPending = false;
    m_trustedOnce.clear();
    m_plainAgreedServer.clear();
    m_lostServer.clear();
    if (!m_state.IsConnected())
        return;
    if (m_ftp.Connected())
        m_ftp.QuitAsync();
    else
        markDisconnected(); // the abort above already closed the session
}

void ConnectionController::abortOperation()
{
    const ActivityState activity = m_state.activityState();
    if (m_state.StopBetweenCommands) {
        m_state.StopRequested = true;
        return;
    }
    if ((m_state.IsConnected() && activity == ActivityState::SingleTransfer) ||
        activity == ActivityState::QueueRunning) {
        m_state.AbortRequested = true;
        return;
    }
    // Aborted until the interrupted request reports its failure; with no
    // request running no such report comes, so the state returns to Idle.
    // The user dropped this session: nothing connects it again unasked.
    m_userDisconnected = true;
    const bool running = m_ftp.Running();
    m_state.setConnected(false);
    m_state.setActivityState(running ? ActivityState::Aborted : ActivityState::Idle);
    m_ftp.Abort();
    QTimer::singleShot(0, this, [this] {
        if (m_state.activityState() == ActivityState::Aborted && !m_ftp.Running())
            m_state.setActivityState(ActivityState::Idle);
    });
    if (m_w.dxDisconnect)
        m_w.dxDisconnect->setEnabled(false);
    callHook(m_hooks.refreshWindowState);
}

void ConnectionController::sendKeepAlive()
{
    // A command while another request runs would only fail.
    if (!m_state.IsConnected() || m_state.Busy() || m_ftp.Running())
        return;
    const quint32 idle = MainWindowState::tickNow() - m_state.LastActivityTick;
    if (idle > quint32(m_settings.FTPIdle) * 1000u) {
        m_ftp.QuoteLine = "noop";
        m_ftp.Quote();
        m_state.touchActivity();
    }
}

void ConnectionController::toggleSystemType(QAction* item, bool checked)
{
    if (!item)
        return;
    item->setChecked(checked);
    for (QAction* other : {m_w.mSysAuto, m_w.mSysUNIX, m_w.mSysWindows})
        if (other && other != item && checked)
            other->setChecked(false);
}

void ConnectionController::setServerTypeUnix()
{
    toggleSystemType(m_w.mSysUNIX, m_w.mSysUNIX && m_w.mSysUNIX->isChecked());
    m_state.ServerIsWindows = false;
    callHook(m_hooks.refreshListing, -1);
}

void ConnectionController::setServerTypeWindows()
{
    toggleSystemType(m_w.mSysWindows, m_w.mSysWindows && m_w.mSysWindows->isChecked());
    m_state.ServerIsWindows = true;
    callHook(m_hooks.refreshListing, -1);
}

void ConnectionController::setServerTypeAuto()
{
    toggleSystemType(m_w.mSysAuto, m_w.mSysAuto && m_w.mSysAuto->isChecked());
    if (m_state.IsConnected()) {
        // UNIX is the assumption unless the answer to SYST names Windows.
        m_state.ServerIsWindows = false;
        m_ftp.QuoteLine = "SYST";
        m_ftp.Quote();
    }
    callHook(m_hooks.refreshListing, -1);
}
