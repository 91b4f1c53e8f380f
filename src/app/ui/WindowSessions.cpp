#include "app/ui/WindowSessions.h"

#include "config/AppSettings.h"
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
    case RemoteProtocol::Sftp: {
        // The window's host-key check (what the user trusted for this run
        // holds here too); no login questions: a key that needs its
        // passphrase is passed over, and the pool leaves the files to the
        // window's session when the login fails.
        auto session = std::make_unique<SftpRemoteSession>(sftp().hostKeys());
        session->setTimeout(m_settings.TimeOut);
        session->setBinaryExtensions(m_settings.BinaryExtensionList);
        OwnedRemoteSession owned;
        owned.session = session.get();
        owned.holder = std::move(session);
        return owned;
    }
    }
    return {};
}
