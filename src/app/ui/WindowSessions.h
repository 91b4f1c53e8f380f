#pragma once
// The window's sessions, one for each protocol the program speaks, made on
// first use and kept for the window's life. This is the one place that
// names the protocols' own classes; every other part of the window holds a
// RemoteSession.

#include "remote/RemoteSessionFactory.h"

#include <QObject>

class CurrentSite;
class FtpSessionParts;
class SftpSessionParts;
struct AppSettings;

class WindowSessions : public QObject, public RemoteSessionFactory
{
    Q_OBJECT
public:
    WindowSessions(const AppSettings& settings, CurrentSite& site, QObject* parent = nullptr);
    ~WindowSessions() override;

    RemoteProtocolParts partsFor(RemoteProtocol protocol) override;
    OwnedRemoteSession newSession(RemoteProtocol protocol) override;
    // The settings every protocol made so far reads at each request.
    void applySettings();

    // The FTP parts, made now if they were not yet; the callers that still
    // drive the FTP engine directly reach it here.
    FtpSessionParts& ftp();
    // The SFTP parts, made now if they were not yet.
    SftpSessionParts& sftp();

private:
    const AppSettings& m_settings;
    CurrentSite& m_site;
    FtpSessionParts* m_ftp = nullptr;
    SftpSessionParts* m_sftp = nullptr;
};
