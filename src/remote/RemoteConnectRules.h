#pragma once
// What one protocol adds to a connect that the others know nothing of: its
// own settings (FTP: the TLS mode, passive mode, the proxy), the login it
// actually sends (a proxy names the real host in the user), and the
// questions only it asks after a refusal (FTP: whether to log in without
// encryption when the server refused AUTH TLS). The connection controller
// calls these around every connect and stays protocol-neutral.

#include "config/SiteProfile.h"
#include "remote/RemoteSession.h"

#include <functional>

// What the window asks to reach, as the controller knows it.
struct ConnectTarget
{
    QString host;     // as typed or from the site or address
    quint16 port = 0; // chosen with the host, the address or the site; 0: none chosen
    QString user;     // never empty: "anonymous" for an anonymous login
    QString password;
    bool fromSite = false; // the current site names this host
    bool anonymous = false;
    // How the connection must be protected: the site's choice, or the
    // address's scheme (ftps://, ftpes://).
    SiteEncryption encryption = SiteEncryption::ExplicitIfAvailable;
    QByteArray trustedIdentity; // see RemoteLogin
};

class RemoteConnectRules
{
public:
    virtual ~RemoteConnectRules() = default;
    // Sets the protocol's own settings on its session and returns the login
    // to send for target.
    virtual RemoteLogin prepare(const ConnectTarget& target) = 0;
    // After a connect that failed with result: true when the rules have
    // taken the failure over (a question of the protocol's own is asked
    // later, and retry is called when the user agreed); problem is then the
    // status text the window shows meanwhile.
    virtual bool takeFailure(const RemoteResult& result, QString& problem) = 0;
    // Takes over at once the settings the protocol reads at each request
    // (after the options changed or were loaded).
    virtual void applySettings() = 0;
    // Forgets the answers given for this session (at a disconnect).
    virtual void forgetSessionAnswers() = 0;
    // The log line for a failed connect whose reason is the protocol's own,
    // or empty to log the result's message as usual.
    virtual QString failureLogLine(const RemoteResult& result) const = 0;

    std::function<void()> retry; // connects again, as the user's own Connect
    std::function<void(const QString&)> writeLog;
};
