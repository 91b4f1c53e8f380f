#include "ftp/FtpSessionParts.h"

#include "ftp/FtpClient.h"

FtpSessionParts::FtpSessionParts(const AppSettings& settings, CurrentSite& site, FtpClient* engine,
                                 QObject* parent)
    : QObject(parent)
{
    if (!engine) {
        engine = new FtpClient(this);
        engine->setObjectName(QStringLiteral("FTP"));
    }
    m_engine = engine;
    m_session = std::make_unique<FtpRemoteSession>(*m_engine);
    m_rules = std::make_unique<FtpConnectRules>(*m_session, settings, site);
}

// The session and the rules go before an engine of the parts' own (a child).
FtpSessionParts::~FtpSessionParts()
{
    m_rules.reset();
    m_session.reset();
}
