#pragma once
// The window's SFTP parts together: the host-key check (the known-hosts
// files, the questions through UserDialogs), the session, and the SSH rules
// of a connect. The session's login questions (a key's passphrase, a
// server's prompt) are asked through UserDialogs as the one-line prompt,
// hidden unless the server lets the answer be shown.

#include "hostkeys/KnownHostsCheck.h"
#include "sftp/SftpConnectRules.h"
#include "sftp/SftpRemoteSession.h"

#include <QObject>
#include <functional>
#include <memory>

class SftpSessionParts : public QObject
{
    Q_OBJECT
public:
    // log receives the host-key check's decisions; it must outlive the parts.
    SftpSessionParts(const AppSettings& settings, CurrentSite& site, std::function<void(const QString&)> log,
                     QObject* parent = nullptr);
    ~SftpSessionParts() override;

    SftpRemoteSession& session() const { return *m_session; }
    SftpConnectRules& rules() const { return *m_rules; }
    // Shared with the further sessions of the queue, so that a key the
    // user trusted once for this run is not asked about again there.
    KnownHostsCheck& hostKeys() const { return *m_hostKeys; }

    // The question the hook asks for prompt, and whether its answer is hidden.
    static QString promptQuestion(const SshPrompt& prompt);
    static bool askPrompt(const SshPrompt& prompt, QByteArray& answer);

private:
    std::unique_ptr<KnownHostsCheck> m_hostKeys;
    std::unique_ptr<SftpRemoteSession> m_session;
    std::unique_ptr<SftpConnectRules> m_rules;
};
