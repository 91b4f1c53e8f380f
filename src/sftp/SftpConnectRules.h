#pragma once
// The SSH-only rules of a connect: port 22 where none was chosen, the
// site's key file tried first, the program's time-out and binary
// extensions. A login is the same for a saved site, an sftp:// address and
// a typed host.
//
// A refused login goes the controller's ask-again way, as an FTP 530 does.
// A refused host key is taken over here: KnownHostsCheck asked about it
// already (or warned that it changed), so no second question follows.

#include "remote/RemoteConnectRules.h"

class CurrentSite;
class SftpRemoteSession;
struct AppSettings;

class SftpConnectRules : public RemoteConnectRules
{
public:
    SftpConnectRules(SftpRemoteSession& session, const AppSettings& settings, CurrentSite& site);

    RemoteLogin prepare(const ConnectTarget& target) override;
    bool takeFailure(const RemoteResult& result, QString& problem) override;
    void applySettings() override;
    void forgetSessionAnswers() override {}
    QString failureLogLine(const RemoteResult& result) const override;

private:
    SftpRemoteSession& m_session;
    const AppSettings& m_settings;
    CurrentSite& m_sites;
};
