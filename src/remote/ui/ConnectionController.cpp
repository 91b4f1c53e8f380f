#include "remote/ui/ConnectionController.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "config/CurrentSite.h"
#include "config/SettingsStore.h"
#include "ftp/DisplayLineProcessor.h"
#include "remote/ServerIdentityQuestion.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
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

ConnectionController::ConnectionController(MainWindowState& state, RemoteSessionFactory& sessions,
                                           AppSettings& settings, DisplayLineProcessor& display,
                                           CurrentSite& site, const ConnectionWidgets& widgets,
                                           const ConnectionHooks& hooks, QObject* parent)
    : QObject(parent), m_state(state), m_sessions(sessions), m_settings(settings), m_display(display),
      m_sites(site), m_w(widgets), m_hooks(hooks), m_progress(state)
{
    assertHooksSet("ConnectionController", hooks.missing());
    useProtocol(RemoteProtocol::Ftp);
    m_progress.setSession(m_session);
    connect(&m_session, &RemoteSession::finished, this, &ConnectionController::onRequestFinished);
    connect(&m_session, &RemoteSession::closedByServer, this, &ConnectionController::sessionClosed);
    connect(&m_session, &RemoteSession::logLine, &m_display, &DisplayLineProcessor::processDisplayLine);
    connect(&m_session, &RemoteSession::reconnectAdvised, this, &ConnectionController::serviceClosing);
    connect(&m_session, &RemoteSession::serverTypeReported, this,
            [this](bool windows) { m_state.ServerIsWindows = windows; });
    // The remote listing, where there is one, follows the folder as well
    // and keeps its history box.
    connect(&m_session, &RemoteSession::currentFolderReported, this,
            [this](const QByteArray& folder) { m_state.CurrentRemoteDir = folder; });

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
        m_w.dxDisconnect->setEnabled(m_state.isConnected());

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

RemoteProtocol ConnectionController::protocolFor(const ConnectTarget& target) const
{
    // The one place a connect chooses its protocol.
    if (!m_urlHost.isEmpty() && target.host == m_urlHost)
        return m_urlScheme == RemoteAddress::Scheme::Sftp ? RemoteProtocol::Sftp : RemoteProtocol::Ftp;
    if (target.fromSite)
        return m_sites.protocol();
    return RemoteProtocol::Ftp;
}

void ConnectionController::useProtocol(RemoteProtocol protocol)
{
    const RemoteProtocolParts parts = m_sessions.partsFor(protocol);
    Q_ASSERT(parts.session && parts.rules);
    m_session.setBackend(*parts.session);
    m_protocol = protocol;
    m_rules = parts.rules;
    m_rules->retry = [this] { connectToServer(); };
    m_rules->writeLog = [this](const QString& text) { writeLog(text); };
}

void ConnectionController::writeLog(const QString& text)
{
    m_display.writeLog(text);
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
    const auto address = RemoteAddress::parseHostBox(text);
    if (m_sites.selectSiteByHost(address ? address->host : text))
        connectToCurrentSite();
}

void ConnectionController::connectToCurrentSite()
{
    SuppressHostLookup = true;
    // A site's own port travels in the box, as the user would type it.
    m_w.dxHost->setEditText(RemoteAddress::hostBoxText(m_sites.host(), m_sites.port()));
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
    const auto address = RemoteAddress::parseHostBox(m_w.dxHost->currentText());
    return address ? address->host : m_w.dxHost->currentText();
}

quint16 ConnectionController::typedPort() const
{
    const auto address = RemoteAddress::parseHostBox(m_w.dxHost->currentText());
    return address ? address->port : 0;
}

void ConnectionController::connectToUrl(const RemoteAddress& url)
{
    applyUrl(url);
    connectToServer();
}

void ConnectionController::applyUrl(const RemoteAddress& url)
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

void ConnectionController::applyServer(const RemoteAddress& url)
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
    connectNow();
}

bool ConnectionController::reconnectAfterLoss()
{
    if (m_userDisconnected || m_state.isConnected())
        return false;
    m_state.PendingRemoteDir = m_state.CurrentRemoteDir;
    if (connectNow(true))
        return true;
    m_state.PendingRemoteDir.clear();
    return false;
}

bool ConnectionController::connectNow(bool keepLog)
{
    if (m_inConnect || m_state.busy() || m_state.activityState() != ActivityState::Idle)
        return false;
    m_inConnect = true;
    const auto done = qScopeGuard([this] { m_inConnect = false; });

    if (m_state.isConnected())
        waitForQuit();

    if (m_w.dxHost->currentText().trimmed().isEmpty()) {
        UserDialogs::instance()->inform(QStringLiteral("Please enter a host name first!"),
                                        UserDialogs::Error);
        return false;
    }
    // An ftp:// address typed into the host box is taken apart as one given
    // on the command line; its password never stays in the box. Another
    // scheme is refused by name, not tried as a host.
    if (RemoteAddress::looksLikeAddress(m_w.dxHost->currentText().trimmed())) {
        QString error;
        const auto url = RemoteAddress::parse(m_w.dxHost->currentText().trimmed(), &error);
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
    // A site with a key file may log in without a password: it is asked
    // for only if the server refuses the key.
    const bool keyLogin = m_sites.host() == host && !m_sites.keyFile().isEmpty();
    if (m_state.SessionPassword.isEmpty() && m_w.dxUser->text() != QLatin1String("anonymous") && !keyLogin) {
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

    m_state.setBusy(true);
    m_userDisconnected = false;
    setConnectionProblem(QString());
    const ConnectTarget target = targetFor(host, m_w.dxUser->text());
    useProtocol(protocolFor(target));
    m_login = m_rules->prepare(target);
    // Trusted once for the server this connect reaches, whatever the box
    // held ("host:port", an address, a saved site).
    if (!m_trustedOnce.isEmpty() && m_trustedOnceServer == reachedServer())
        m_login.trustedIdentity = m_trustedOnce;
    if (!keepLog)
        m_display.clearLog();
    writeLog(QStringLiteral("Connecting to: ") + m_login.host);
    showConnectPanel(true);
    m_state.ProgressActive = false;
    m_state.setActivityState(ActivityState::Connecting);
    m_session.connectAsync(m_login);
    return true;
}

ConnectTarget ConnectionController::targetFor(const QString& host, const QString& user) const
{
    ConnectTarget t;
    t.host = host;
    t.user = user;
    t.password = m_state.SessionPassword;
    t.anonymous = user.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0;
    t.fromSite = m_sites.host() == host;
    // The port typed with the host, else the address's, else the site's;
    // none chosen leaves the protocol's setting.
    quint16 port = typedPort();
    if (port == 0 && m_urlPort != 0 && host == m_urlHost)
        port = m_urlPort;
    if (port == 0 && m_sites.port() != 0 && t.fromSite)
        port = m_sites.port();
    t.port = port;
    const bool tlsScheme =
        m_urlScheme == RemoteAddress::Scheme::Ftps || m_urlScheme == RemoteAddress::Scheme::Ftpes;
    if (tlsScheme && host == m_urlHost)
        t.encryption = m_urlScheme == RemoteAddress::Scheme::Ftps ? SiteEncryption::RequireImplicit
                                                                  : SiteEncryption::RequireExplicit;
    else if (t.fromSite)
        t.encryption = m_sites.encryption();
    if (t.fromSite)
        t.trustedIdentity = QByteArray::fromHex(m_sites.certificateFingerprint().toLatin1());
    return t;
}

QString ConnectionController::securityText() const
{
    const QString cipher = m_session.encryption();
    if (cipher.isEmpty())
        return {};
    const ServerIdentity identity = m_session.presentedIdentity();
    if (!identity.isValid() || identity.fingerprintText.isEmpty())
        return cipher;
    return QStringLiteral("%1; %2 %3").arg(cipher, identity.kindName(), identity.fingerprintText);
}

QString ConnectionController::reachedServer() const
{
    return m_login.host + u'|' + QString::number(m_login.port);
}

void ConnectionController::showSessionSecurity()
{
    if (!m_state.isConnected())
        return;
    const QString server = RemoteAddress::authorityText(m_login.host, m_login.port);
    const QString cipher = m_session.encryption();
    if (cipher.isEmpty()) {
        UserDialogs::instance()->inform(
            QStringLiteral(
                "The session with %1 is not encrypted: the password and the files travel readable.")
                .arg(server),
            UserDialogs::Warning);
        return;
    }
    UserDialogs::instance()->inform(QStringLiteral("The session with %1 is encrypted (%2).\n\n%3")
                                        .arg(server, cipher, m_session.presentedIdentity().details),
                                    UserDialogs::Information);
}

void ConnectionController::askAboutIdentity()
{
    const ServerIdentity offered = m_session.presentedIdentity();
    if (!offered.isValid())
        return;
    const bool siteCurrent = m_sites.host() == typedHost() && m_sites.currentSiteIsSaved();
    const QByteArray stored =
        siteCurrent ? QByteArray::fromHex(m_sites.certificateFingerprint().toLatin1()) : QByteArray();
    const auto answer = ServerIdentityQuestion::ask(offered, stored, siteCurrent,
                                                    [this](const QString& text) { writeLog(text); });
    if (answer == ServerIdentityQuestion::Answer::TrustAlways) {
        if (!m_sites.storeCertificateFingerprint(QString::fromLatin1(offered.fingerprint.toHex())))
            writeLog(QStringLiteral("The %1's fingerprint could not be stored with the site.")
                         .arg(offered.kindName()));
    } else if (answer == ServerIdentityQuestion::Answer::TrustOnce) {
        m_trustedOnceServer = reachedServer();
        m_trustedOnce = offered.fingerprint;
    } else {
        return;
    }
    connectToServer();
}

bool ConnectionController::waitForQuit()
{
    m_session.quitAsync();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kWaitingLogIntervalMs);
    connect(&tick, &QTimer::timeout, this, [this] { writeLog(QStringLiteral("Waiting...")); });
    QTimer deadline;
    deadline.setSingleShot(true);
    const int seconds = m_settings.TimeOut > 0 ? m_settings.TimeOut : kQuitWaitFallbackSeconds;
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_state, &MainWindowState::connectedChanged, &loop, &QEventLoop::quit);
    // A failed QUIT also ends the wait; what it left behind is seen below.
    connect(&m_session, &RemoteSession::finished, &loop, [&loop](RemoteSession::Request request) {
        if (request == RemoteSession::Request::Quit)
            loop.quit();
    });

    writeLog(QStringLiteral("Waiting..."));
    if (m_state.isConnected()) {
        tick.start();
        deadline.start(seconds * 1000);
        loop.exec();
    }
    const bool closed = !m_state.isConnected();
    if (!closed) {
        writeLog(QStringLiteral("The server did not end the session in time; the connection is dropped."));
        m_session.abortAndWait();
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

void ConnectionController::onRequestFinished(RemoteSession::Request request, const RemoteResult& result)
{
    using Request = RemoteSession::Request;
    // A request refused as busy left the running one alone: nothing ended.
    if (result.fault == RemoteFault::Busy)
        return;
    if (request == Request::Connect) {
        showConnectPanel(false);
        if (m_w.dxDisconnect)
            m_w.dxDisconnect->setEnabled(result.ok());
        m_state.setBusy(false);
    }
    // A transfer's progress display ends with the transfer, failed or not.
    if (request == Request::Put || request == Request::Get)
        m_progress.endProgressDisplay();
    if (result.ok()) {
        if (request == Request::Connect)
            loggedIn();
        if (request == Request::Quit)
            markDisconnected();
        return;
    }
    const bool aborted = m_state.activityState() == ActivityState::Aborted;
    const QString protocolLine = request == Request::Connect ? m_rules->failureLogLine(result) : QString();
    // A server's refusal is in the log already, as the reply it got.
    if (!protocolLine.isEmpty())
        writeLog(protocolLine);
    else if (!result.inLog)
        m_display.processDisplayLine(
            "> " + RemoteText::encode(result.serverText.isEmpty() ? result.message() : result.serverText));
    m_state.setActivityState(ActivityState::Idle);
    if (request == Request::Connect) {
        if (aborted)
            m_userConnect = false; // the user stopped it: nothing to tell
        connectFailed(result);
    } else if (m_state.isConnected() && !m_session.isConnected() && !m_serviceClosingQueued) {
        // The session is gone (lost, timed out, cut off): the window must
        // not go on showing it. An advised reconnect has its own handling.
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
    // An advised reconnect has its own handling; anything else leaves no session to show.
    if (!m_state.isConnected() || m_serviceClosingQueued)
        return;
    sessionLost();
}

void ConnectionController::connectFailed(const RemoteResult& result)
{
    // An advised reconnect is followed by a new connect, which reports its own end.
    if (m_serviceClosingQueued) {
        setConnectionProblem(QStringLiteral("Connection failed"));
        return;
    }
    const bool userStarted = std::exchange(m_userConnect, false);
    // The rows and folders of the server shown before belong to no session now.
    callHook(m_hooks.clearRemoteList);
    callHook(m_hooks.clearHistory);
    QString problem;
    if (m_rules->takeFailure(result, problem)) {
        setConnectionProblem(problem);
        return;
    }
    if (result.fault == RemoteFault::IdentityRejected) {
        // The question about the identity is the message; a trusted answer
        // connects again.
        QString kind = m_session.presentedIdentity().kindName();
        kind[0] = kind.at(0).toUpper();
        setConnectionProblem(kind + QStringLiteral(" not trusted"));
        if (!m_identityQuestionQueued) {
            m_identityQuestionQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_identityQuestionQueued = false;
                askAboutIdentity();
            });
        }
        return;
    }
    const QString message = result.serverText.isEmpty() ? result.message() : result.serverText;
    if (result.fault == RemoteFault::LoginRefused) {
        m_session.abortAndWait();
        m_state.setActivityState(ActivityState::Idle);
        m_state.setConnected(false);
        writeLog(QStringLiteral("Please try again."));
        // The cached password was the wrong one: never send it again.
        m_state.SessionPassword.clear();
        setConnectionProblem(QStringLiteral("Login refused"));
        // After the session has wound up the failed request.
        QTimer::singleShot(0, this, [this, message] { askPasswordAgain(message); });
        return;
    }
    setConnectionProblem(QStringLiteral("Connection failed"));
    if (!userStarted)
        return;
    const QString host = m_login.host;
    QTimer::singleShot(0, this, [host, message] {
        UserDialogs::instance()->inform(QStringLiteral("Could not connect to %1.\n%2").arg(host, message),
                                        UserDialogs::Error);
    });
}

void ConnectionController::askPasswordAgain(const QString& serverMessage)
{
    if (m_state.isConnected() || m_state.busy() || m_state.activityState() != ActivityState::Idle)
        return;
    const QString reason =
        serverMessage.isEmpty() ? RemoteResult::faultText(RemoteFault::LoginRefused) : serverMessage;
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
    const QString cipher = m_session.encryption();
    m_state.setSessionSecurity(securityText());
    writeLog(!cipher.isEmpty() ? QStringLiteral("The session is encrypted (%1).").arg(cipher)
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
        if (!SettingsStore::saveHostHistory(m_settings.HostHistory, &error))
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
    m_session.printFolder();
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
    if (m_session.changeFolder(path)) {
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
        m_session.printFolder();
        callHook(m_hooks.refreshListing, -1);
    }
    const QByteArray where = m_state.CurrentRemoteDir;
    // After the login has finished, so the opener finds the connection idle.
    QTimer::singleShot(0, this, [this, where, name] { emit urlFileRequested(where, name); });
}

void ConnectionController::serviceClosing()
{
    // Raised while the session reports a line: act once it has returned.
    if (m_serviceClosingQueued)
        return;
    m_serviceClosingQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_serviceClosingQueued = false;
        m_state.PendingRemoteDir = m_state.CurrentRemoteDir;
        m_session.abortAndWait();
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
                        .arg(m_login.host)
                        .arg(kMaxReconnects + 1),
                    UserDialogs::Error);
            return;
        }
        ++m_reconnects;
        // No reconnect while busy: the folder to return to then belongs to no
        // login and must not steer the next one, perhaps to another server.
        if (!connectNow())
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
    if (m_state.isConnected() && m_state.activityState() != ActivityState::Idle)
        m_session.abortAndWait();
    callHook(m_hooks.clearRemoteList);
    callHook(m_hooks.clearHistory);
    if (m_w.dxUser->text() != m_sites.user())
        m_w.dxUser->clear();
    if (m_state.SessionPassword != m_sites.password())
        m_state.SessionPassword.clear();
    m_urlHost.clear();
    m_urlPort = 0;
    m_urlScheme = RemoteAddress::Scheme::Ftp;
    m_urlPathPending = false;
    m_trustedOnce.clear();
    m_rules->forgetSessionAnswers();
    m_lostServer.clear();
    if (!m_state.isConnected())
        return;
    if (m_session.isConnected())
        m_session.quitAsync();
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
    if ((m_state.isConnected() && activity == ActivityState::SingleTransfer) ||
        activity == ActivityState::QueueRunning) {
        m_state.AbortRequested = true;
        return;
    }
    // Aborted until the interrupted request reports its failure; with no
    // request running no such report comes, so the state returns to Idle.
    // The user dropped this session: nothing connects it again unasked.
    m_userDisconnected = true;
    const bool running = m_session.isBusy();
    m_state.setConnected(false);
    m_state.setActivityState(running ? ActivityState::Aborted : ActivityState::Idle);
    m_session.abort();
    QTimer::singleShot(0, this, [this] {
        if (m_state.activityState() == ActivityState::Aborted && !m_session.isBusy())
            m_state.setActivityState(ActivityState::Idle);
    });
    if (m_w.dxDisconnect)
        m_w.dxDisconnect->setEnabled(false);
    callHook(m_hooks.refreshWindowState);
}

void ConnectionController::sendKeepAlive()
{
    // A command while another request runs would only fail.
    if (!m_state.isConnected() || m_state.busy() || m_session.isBusy())
        return;
    const quint32 idle = MainWindowState::tickNow() - m_state.LastActivityTick;
    if (idle > quint32(m_settings.FTPIdle) * 1000u) {
        m_session.keepAlive();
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
    if (m_state.isConnected()) {
        // UNIX is the assumption unless the server's answer names Windows.
        m_state.ServerIsWindows = false;
        if (m_session.capabilities().serverType)
            m_session.askServerType();
    }
    callHook(m_hooks.refreshListing, -1);
}
