#include "app/ui/WindowSessions.h"

#include "ftp/FtpSessionParts.h"
#include "sftp/SftpSessionParts.h"

WindowSessions::WindowSessions(const AppSettings& settings, CurrentSite& site, QObject* parent)
    : QObject(parent), m_settings(settings), m_site(site)
{
}

WindowSessions::~WindowSessions() = default;

FtpSessionParts& WindowSessions::ftp()
{
    if (!m_ftp)
        m_ftp = new FtpSessionParts(m_settings, m_site, nullptr, this);
    return *m_ftp;
}

SftpSessionParts& WindowSessions::sftp()
{
    if (!m_sftp) {
        // The host-key decisions go to the log the controller gives the
        // rules of the protocol it connects with.
        m_sftp = new SftpSessionParts(
            m_settings, m_site,
            [this](const QString& text) {
                if (m_sftp && m_sftp->rules().writeLog)
                    m_sftp->rules().writeLog(text);
            },
            this);
    }
    return *m_sftp;
}

void WindowSessions::applySettings()
{
    if (m_ftp)
        m_ftp->rules().applySettings();
    if (m_sftp)
        m_sftp->rules().applySettings();
}

RemoteProtocolParts WindowSessions::partsFor(RemoteProtocol protocol)
{
    switch (protocol) {
    case RemoteProtocol::Ftp:
        return {&ftp().session(), &ftp().rules()};
    case RemoteProtocol::Sftp:
        return {&sftp().session(), &sftp().rules()};
    }
    return {};
}
