#pragma once
// The FTP-only rules of a connect: the proxy (which opens the session with
// the real host named in USER), the port of implicit TLS, passive mode, the
// TLS mode a site or an address asks for, and the question asked when a
// server refuses AUTH TLS. Under "Use explicit TLS if available" a password
// goes out unencrypted only after the user agreed for that server: such a
// connect demands TLS and, when the server refuses it, asks before
// connecting again.

#include "remote/RemoteConnectRules.h"

class CurrentSite;
class FtpRemoteSession;
struct AppSettings;

class FtpConnectRules : public RemoteConnectRules
{
public:
    FtpConnectRules(FtpRemoteSession& session, const AppSettings& settings, CurrentSite& site);

    RemoteLogin prepare(const ConnectTarget& target) override;
    bool takeFailure(const RemoteResult& result, QString& problem) override;
    void applySettings() override;
    void forgetSessionAnswers() override { m_plainAgreedServer.clear(); }
    QString failureLogLine(const RemoteResult& result) const override;

private:
    bool plainLoginAgreed(bool fromSite) const;
    void askAboutPlainLogin(const QString& refusal);
    bool plainRefused() const;

    FtpRemoteSession& m_session;
    const AppSettings& m_settings;
    CurrentSite& m_sites;
    bool m_fromSite = false;
    // "host:port" of the server reached, the key a plain-login choice is stored under.
    QString m_serverKey;
    // This connect demands TLS only so that a refusal can be asked about.
    bool m_plainLoginAsked = false;
    bool m_questionQueued = false;
    // m_serverKey of a server the user let log in without encryption for this session.
    QString m_plainAgreedServer;
};
