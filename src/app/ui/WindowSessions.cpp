#include "app/ui/WindowSessions.h"

#include "config/AppSettings.h"
#include "ftp/FtpSessionParts.h"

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

void WindowSessions::applySettings()
{
    if (m_ftp)
        m_ftp->rules().applySettings();
}

RemoteProtocolParts WindowSessions::partsFor(RemoteProtocol protocol)
{
    switch (protocol) {
    case RemoteProtocol::Ftp:
        return {&ftp().session(), &ftp().rules()};
    case RemoteProtocol::Sftp:
        // The SFTP session and its connect rules are made here, as FTP's are.
        break;
    }
    return {};
}

OwnedRemoteSession WindowSessions::newSession(RemoteProtocol protocol)
{
    switch (protocol) {
    case RemoteProtocol::Ftp: {
        // Parts of their own: the rules' settings (time-out, passive mode)
        // and the window's connect options (TLS, passive), no questions.
        auto parts = std::make_unique<FtpSessionParts>(m_settings, m_site);
        parts->rules().applySettings();
        if (const auto& options = ftp().session().connectOptions())
            parts->session().setConnectOptions(*options);
        parts->session().setBinaryExtensions(m_settings.BinaryExtensionList);
        OwnedRemoteSession owned;
        owned.session = &parts->session();
        owned.holder = std::move(parts);
        return owned;
    }
    case RemoteProtocol::Sftp:
        break;
    }
    return {};
}
