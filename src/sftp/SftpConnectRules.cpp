/*
 * Turns a connect target into an SSH login and picks out the one failure that gets an answer of
 * its own. prepare() pushes the settings into the session before it builds the login, so the
 * session is set up by the time the login is used.
 */
#include "sftp/SftpConnectRules.h"

#include "common/RemoteText.h"
#include "config/AppSettings.h"
#include "config/CurrentSite.h"
#include "sftp/SftpRemoteSession.h"

SftpConnectRules::SftpConnectRules(SftpRemoteSession& session, const AppSettings& settings, CurrentSite& site)
    : m_session(session), m_settings(settings), m_sites(site)
{
}

RemoteLogin SftpConnectRules::prepare(const ConnectTarget& target)
{
    applySettings();
    RemoteLogin login;
    login.host = target.host;
    login.port = target.port != 0 ? target.port : kSftpDefaultPort;
    login.user = RemoteText::encode(target.user);
    login.password = RemoteText::encode(target.password);
    // Only a saved site has a key file; for other targets the field keeps its default.
    if (target.fromSite)
        login.keyFile = m_sites.keyFile();
    return login;
}

void SftpConnectRules::applySettings()
{
    m_session.setTimeout(m_settings.TimeOut);
    m_session.setBinaryExtensions(m_settings.BinaryExtensionList);
}

bool SftpConnectRules::takeFailure(const RemoteResult& result, QString& problem)
{
    // For other faults problem stays untouched.
    if (result.fault != RemoteFault::IdentityRejected)
        return false;
    problem = QStringLiteral("Host key not trusted");
    return true;
}

QString SftpConnectRules::failureLogLine(const RemoteResult& result) const
{
    if (result.fault == RemoteFault::IdentityRejected)
        return QStringLiteral("Not connected: the server's host key was not accepted; nothing of the "
                              "login was sent.");
    return {};
}
