#pragma once
// The window's FTP parts together: the engine, its session adapter and the
// FTP rules of a connect. The engine is the parts' own unless one is given
// (a test that drives the engine as well).

#include "ftp/FtpConnectRules.h"
#include "ftp/FtpRemoteSession.h"

#include <QObject>
#include <memory>

class FtpSessionParts : public QObject
{
    Q_OBJECT
public:
    FtpSessionParts(const AppSettings& settings, CurrentSite& site, FtpClient* engine = nullptr,
                    QObject* parent = nullptr);
    ~FtpSessionParts() override;

    FtpClient& engine() const { return *m_engine; }
    FtpRemoteSession& session() const { return *m_session; }
    FtpConnectRules& rules() const { return *m_rules; }

private:
    FtpClient* m_engine = nullptr;
    std::unique_ptr<FtpRemoteSession> m_session;
    std::unique_ptr<FtpConnectRules> m_rules;
};
