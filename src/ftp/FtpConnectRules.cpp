/*
 * Turns a connect target and the settings into an FTP login plus connection options, and handles a
 * server that will not encrypt. prepare() must run first: it records the server key, whether the
 * target came from a site, and whether a refusal is to be asked about, and the other methods read
 * these. When such a connect fails, takeFailure() queues the question. An agreeing answer is
 * remembered under the server key and retry is called, so that a later prepare() for that server
 * no longer demands TLS.
 */
#include "ftp/FtpConnectRules.h"

#include "common/RemoteText.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "config/CurrentSite.h"
#include "config/SettingsStore.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "ftp/FtpUrl.h"

#include <QTimer>

namespace {
constexpr quint16 kPlainPort = 21;
constexpr quint16 kImplicitTlsPort = 990;
} // namespace

FtpConnectRules::FtpConnectRules(FtpRemoteSession& session, const AppSettings& settings, CurrentSite& site)
    : m_session(session), m_settings(settings), m_sites(site)
{
}

RemoteLogin FtpConnectRules::prepare(const ConnectTarget& target)
{
    using Security = FtpConnectOptions::Security;
    RemoteLogin login;
    login.host = target.host;
    login.user = RemoteText::encode(target.user);
    login.password = RemoteText::encode(target.password);
    login.trustedIdentity = target.trustedIdentity;
    if (m_settings.UseProxy) {
        // The proxy opens the session with the real host named in USER.
        login.host = m_settings.Proxy;
        login.port = quint16(m_settings.ProxyPort);
        login.user = RemoteText::encode(target.user + u'@' + target.host);
    } else {
        login.port = target.port != 0 ? target.port : quint16(m_settings.FTPPort);
    }
    // A proxy's port counts as chosen. With implicit TLS, target port 0 and FTPPort 21 the login
    // goes to 990, while FTPPort 2121, a target port of 21 or a proxy on 21 stays as it is.
    const bool portChosen = m_settings.UseProxy || target.port != 0;

    FtpConnectOptions options;
    options.passive = m_settings.PassiveMode;
    switch (target.encryption) {
    case SiteEncryption::ExplicitIfAvailable:
        options.security = Security::ExplicitIfAvailable;
        break;
    case SiteEncryption::RequireExplicit:
        options.security = Security::ExplicitRequired;
        break;
    case SiteEncryption::RequireImplicit:
        options.security = Security::Implicit;
        break;
    case SiteEncryption::Plain:
        options.security = Security::Plain;
        break;
    }
    // Implicit TLS has a port of its own, used when no port was chosen and
    // the setting holds the plain default.
    if (options.security == Security::Implicit && !portChosen && login.port == kPlainPort)
        login.port = kImplicitTlsPort;
    m_fromSite = target.fromSite;
    // Built once host and port are final, and before plainLoginAgreed(), which looks the agreement
    // up under this key.
    m_serverKey = FtpUrl::authorityText(login.host, login.port);
    // An anonymous login has no secret to lose; any other password waits
    // for the user's word before it travels in clear.
    m_plainLoginAsked = options.security == Security::ExplicitIfAvailable && !target.anonymous &&
                        !plainLoginAgreed(target.fromSite);
    // A target that itself requires TLS leaves m_plainLoginAsked false, so its refusal never leads
    // to the question.
    if (m_plainLoginAsked)
        options.security = Security::ExplicitRequired;
    m_session.setConnectOptions(options);
    return login;
}

void FtpConnectRules::applySettings()
{
    // The engine reads these at each request and each data connection.
    m_session.engine().Timeout = m_settings.TimeOut;
    m_session.engine().setPassive(m_settings.PassiveMode);
}

bool FtpConnectRules::plainLoginAgreed(bool fromSite) const
{
    if (m_plainAgreedServer == m_serverKey)
        return true;
    // The site's own permission counts only for a connect that came from a site; otherwise the
    // list by server decides.
    if (fromSite && m_sites.currentSiteIsSaved() && m_sites.plainLoginAllowed())
        return true;
    return SettingsStore::plainLoginServers().contains(m_serverKey, Qt::CaseInsensitive);
}

bool FtpConnectRules::plainRefused() const
{
    return m_plainLoginAsked && !m_session.engine().tlsRefusal().isEmpty();
}

QString FtpConnectRules::failureLogLine(const RemoteResult&) const
{
    if (plainRefused())
        return QStringLiteral("The server refused to encrypt the connection; nothing was sent in clear.");
    return {};
}

bool FtpConnectRules::takeFailure(const RemoteResult&, QString& problem)
{
    // False leaves the problem text untouched.
    if (!plainRefused())
        return false;
    // The question is the message; an agreeing answer connects again.
    problem = QStringLiteral("Not encrypted");
    // Failures reported before the timer fires share one question. The flag is cleared before
    // asking, so a failure during the retry can queue a new one.
    if (!m_questionQueued) {
        m_questionQueued = true;
        const QString refusal = m_session.engine().tlsRefusal();
        // The zero timer lets this call return before the dialog opens. With the session as
        // context, the question is dropped if the session is destroyed first.
        QTimer::singleShot(0, &m_session, [this, refusal] {
            m_questionQueued = false;
            askAboutPlainLogin(refusal);
        });
    }
    return true;
}

void FtpConnectRules::askAboutPlainLogin(const QString& refusal)
{
    const bool siteCurrent = m_fromSite && m_sites.currentSiteIsSaved();
    const QString text =
        QStringLiteral("The server %1 does not encrypt the connection. Its answer to AUTH TLS:\n%2\n\n"
                       "If you connect without encryption, your password and your files travel readable "
                       "by anyone on the way between this computer and the server.")
            .arg(m_serverKey, refusal);
    const UserDialogs::Button answer = UserDialogs::instance()->ask(
        text, UserDialogs::ConnectPlain | UserDialogs::ConnectPlainAlways | UserDialogs::Cancel,
        UserDialogs::Warning);
    if (answer == UserDialogs::ConnectPlainAlways) {
        QString error;
        const bool stored = siteCurrent ? m_sites.storePlainLoginAllowed()
                                        : SettingsStore::addPlainLoginServer(m_serverKey, &error);
        // A failed store is only logged: the agreement still holds for this session and the
        // connect goes on.
        if (!stored && writeLog)
            writeLog(QStringLiteral("The choice to connect without encryption could not be stored. ") +
                     error);
    } else if (answer != UserDialogs::ConnectPlain) {
        if (writeLog)
            writeLog(QStringLiteral("Connection cancelled: the server does not encrypt the connection."));
        return;
    }
    // Set before retry(), or the new connect would demand TLS and ask again.
    m_plainAgreedServer = m_serverKey;
    if (retry)
        retry();
}
