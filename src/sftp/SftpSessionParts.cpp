/*
 * Builds the host-key check, the session and the connect rules in that order, since each later one
 * takes a reference to an earlier one. Login questions leave the session through the static hook
 * askPrompt(), which turns them into one dialog question with promptQuestion(). The hook needs no
 * instance state, so it can be registered while the constructor still runs.
 */
#include "sftp/SftpSessionParts.h"

#include "common/UserDialogs.h"
#include "config/AppSettings.h"

SftpSessionParts::SftpSessionParts(const AppSettings& settings, CurrentSite& site,
                                   std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent)
{
    m_hostKeys = std::make_unique<KnownHostsCheck>(KnownHostsStore(), std::move(log));
    m_session = std::make_unique<SftpRemoteSession>(*m_hostKeys);
    m_session->setObjectName(QStringLiteral("SFTP"));
    m_session->setPromptHook(&SftpSessionParts::askPrompt);
    m_rules = std::make_unique<SftpConnectRules>(*m_session, settings, site);
    m_rules->applySettings();
}

// The rules and the session go before the check they hold.
SftpSessionParts::~SftpSessionParts()
{
    m_rules.reset();
    m_session.reset();
}

QString SftpSessionParts::promptQuestion(const SshPrompt& prompt)
{
    if (prompt.kind == SshPrompt::Kind::Passphrase)
        return prompt.text; // names the key, and says when the last answer was wrong
    // Blank parts are skipped: with the name "Login", no instruction, the host "srv" and the text
    // "Code: ", the result is "Login" and, on the next line, "srv asks: Code:".
    QStringList lines;
    for (const QString& part : {prompt.name, prompt.instruction})
        if (!part.trimmed().isEmpty())
            lines << part.trimmed();
    lines << (prompt.host.isEmpty() ? prompt.text.trimmed()
                                    : QStringLiteral("%1 asks: %2").arg(prompt.host, prompt.text.trimmed()));
    return lines.join(u'\n');
}

bool SftpSessionParts::askPrompt(const SshPrompt& prompt, QByteArray& answer)
{
    const QString title = prompt.kind == SshPrompt::Kind::Passphrase ? QStringLiteral("Key passphrase")
                                                                     : QStringLiteral("Connect to server");
    QString typed;
    if (!UserDialogs::instance()->promptLine(title, promptQuestion(prompt), typed, !prompt.echo))
        return false;
    answer = typed.toUtf8();
    return true;
}
