// The server's host key and the login: the key is decided on before
// anything of the user's goes out (the user name travels in the first
// authentication request), and the methods are tried in the order users
// expect, only those the server offers: the site's key file first (so that
// an agent with many keys cannot use up the server's attempts), the agent,
// the default keys, the password, keyboard-interactive.

#include "sftp/SftpConnection.h"

#include <libssh/libssh.h>

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

using Step = SftpConnection::AuthStep;

// Only SSH_AUTH_ERROR ends the whole login as Broken. Any code not named here counts as Refused
// too, so authenticate() goes on to its next method.
Step stepOf(int rc)
{
    if (rc == SSH_AUTH_SUCCESS)
        return Step::Accepted;
    if (rc == SSH_AUTH_ERROR)
        return Step::Broken;
    return Step::Refused; // SSH_AUTH_DENIED, SSH_AUTH_PARTIAL
}

// The host-key algorithms that prove each key type, in libssh's own order.
const QList<QPair<QByteArray, QByteArray>>& keyAlgorithms()
{
    // Key type and signature algorithm differ only for RSA: an "ssh-rsa" key is asked to sign with
    // SHA-2, and the table lists no SHA-1 form. The row order matters as well, since
    // hostKeyPreference() appends the types without a record in it.
    static const QList<QPair<QByteArray, QByteArray>> table = {
        {"ssh-ed25519", "ssh-ed25519"},
        {"ecdsa-sha2-nistp521", "ecdsa-sha2-nistp521"},
        {"ecdsa-sha2-nistp384", "ecdsa-sha2-nistp384"},
        {"ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256"},
        {"ssh-rsa", "rsa-sha2-512,rsa-sha2-256"},
    };
    return table;
}

// The end of the prompt decides, after trimming and without regard to case: "bob@host's Password:
// " matches, "Verification code:" does not.
bool isPasswordPrompt(const QString& prompt)
{
    return prompt.trimmed().endsWith(QLatin1String("password:"), Qt::CaseInsensitive);
}

// An answer leaves memory as soon as it was used.
void wipe(QByteArray& secret)
{
    // Overwritten first, because clear() alone would only let go of the bytes. fill() detaches a
    // shared array, so wiping an answer that was assigned from login.password leaves the login's
    // own bytes intact.
    secret.fill('\0');
    secret.clear();
}

} // namespace

// Puts the algorithms of the recorded key types first and the remaining ones after them. In SSH
// the client's order decides, so a server with several keys proves the one already on record
// instead of showing an unfamiliar one. With "ssh-rsa" recorded the list begins
// "rsa-sha2-512,rsa-sha2-256,ssh-ed25519". A recorded type that the table lacks is dropped, and
// contains() keeps a repeated one from being listed twice.
QByteArray SftpConnection::hostKeyPreference(const QList<QByteArray>& recorded) const
{
    QList<QByteArray> order;
    for (const QByteArray& type : recorded)
        for (const auto& k : keyAlgorithms())
            if (k.first == type && !order.contains(k.second))
                order << k.second;
    for (const auto& k : keyAlgorithms())
        if (!order.contains(k.second))
            order << k.second;
    return order.join(',');
}

// Needs a finished key exchange, since the key is taken from the session, and has to succeed
// before authenticate() is called. On refusal the connection is already closed when this returns.
RemoteResult SftpConnection::checkHostKey(const QString& host, quint16 port)
{
    ssh_key key = nullptr;
    char* base64 = nullptr;
    // The export runs only if a key was obtained. When the first call fails, key is still null,
    // which ssh_key_free() accepts.
    if (ssh_get_server_publickey(m_ssh, &key) != SSH_OK ||
        ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) {
        ssh_key_free(key);
        return lost(QStringLiteral("The server sent no host key that can be read"));
    }
    SshHostKey hostKey;
    hostKey.host = host;
    hostKey.port = port;
    hostKey.blob = QByteArray::fromBase64(QByteArray(base64));
    // libssh allocated this string, so libssh's own function must free it; the blob above is
    // already a decoded copy.
    ssh_string_free_char(base64);
    ssh_key_free(key);
    // The blob names its own type first.
    Sftp::PacketReader reader(hostKey.blob);
    // SSH strings have the same layout here as in SFTP, so PacketReader can read them: the length
    // 11 in four bytes, then "ssh-ed25519". A blob too short for that leaves the type empty.
    hostKey.type = reader.string().toByteArray();
    m_fingerprint = hostKey.fingerprint();
    const QString shown = QString::fromLatin1(hostKey.type) + u' ' + m_fingerprint;

    // The flag is up only while the hook runs, so that a reader of m_control can tell a person
    // thinking from a silent server. Every question to the user in this file is bracketed this
    // way, with touch() after it.
    m_control.waitingForUser.store(true);
    const HostKeyDecision decision = m_hooks.decideHostKey(hostKey);
    m_control.waitingForUser.store(false);
    m_control.touch();
    // cancel is read after the hook returns, so a key accepted while the connection was being
    // cancelled still counts as refused.
    if (decision == HostKeyDecision::Refused || m_control.cancel.load()) {
        log(QStringLiteral("! Host key %1 not accepted; nothing was sent to the server").arg(shown));
        close(true);
        return RemoteResult::failure(RemoteFault::IdentityRejected,
                                     QStringLiteral("The server's host key %1 was not accepted").arg(shown));
    }
    log(QStringLiteral("! Host key %1 accepted").arg(shown));
    return RemoteResult::success();
}

// Runs through the methods until one is accepted or the connection breaks; a refusal only moves on
// to the next. Each method adds itself to tried before it starts, which gives the closing message
// its list.
RemoteResult SftpConnection::authenticate(const RemoteLogin& login, const SftpConnectOptions& options)
{
    // Without this option libssh logs in under the local user name. The calls below pass nullptr
    // as the user and so rely on what is set here.
    if (!login.user.isEmpty())
        ssh_options_set(m_ssh, SSH_OPTIONS_USER, login.user.constData());
    m_control.touch();
    // "none" asks which methods the server offers.
    int rc = ssh_userauth_none(m_ssh, nullptr);
    if (rc == SSH_AUTH_SUCCESS) {
        log("<+ Logged in without authentication");
        return RemoteResult::success();
    }
    if (rc == SSH_AUTH_ERROR)
        return lost(QStringLiteral("The connection broke at the login: %1")
                        .arg(QString::fromUtf8(ssh_get_error(m_ssh))));
    // libssh knows this bit mask only after the "none" request above, so the two calls cannot
    // change places. The bits steer the code below; offered is only for texts.
    const int methods = ssh_userauth_list(m_ssh, nullptr);
    QStringList offered;
    if (methods & SSH_AUTH_METHOD_PUBLICKEY)
        offered << QStringLiteral("publickey");
    if (methods & SSH_AUTH_METHOD_PASSWORD)
        offered << QStringLiteral("password");
    if (methods & SSH_AUTH_METHOD_INTERACTIVE)
        offered << QStringLiteral("keyboard-interactive");
    log(QStringLiteral("<* The server offers: %1")
            .arg(offered.isEmpty() ? QStringLiteral("nothing we speak")
                                   : offered.join(QStringLiteral(", "))));

    QStringList tried;
    // Turns a step into the final result, or into nullopt when the next method should be tried.
    const auto outcome = [&](Step step) -> std::optional<RemoteResult> {
        if (step == Step::Accepted) {
            log("<+ Logged in");
            return RemoteResult::success();
        }
        if (step == Step::Broken)
            return lost(QStringLiteral("The connection broke at the login: %1")
                            .arg(QString::fromUtf8(ssh_get_error(m_ssh))));
        return std::nullopt;
    };
    const QString siteKey = login.keyFile;
    if (methods & SSH_AUTH_METHOD_PUBLICKEY) {
        if (!siteKey.isEmpty()) {
            tried << QStringLiteral("the site's key file");
            if (auto r = outcome(tryKeyFile(siteKey, QStringLiteral("the site's key file"))))
                return *r;
        }
        if (!qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK")) {
            tried << QStringLiteral("the SSH agent");
            log("> Authentication with the SSH agent");
            const Step step = stepOf(ssh_userauth_agent(m_ssh, nullptr));
            if (step == Step::Refused)
                log("<- None of the agent's keys was accepted");
            if (auto r = outcome(step))
                return *r;
        }
        for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
            const QString path = QDir(options.defaultKeyFolder).filePath(QString::fromLatin1(name));
            // The empty folder is ruled out first, as the bare file name would otherwise be looked
            // up in the working directory. Canonical paths resolve symbolic links, so a site key
            // that is also a default key is not offered twice. Without a site key its canonical
            // path is empty and equals no existing file's.
            if (options.defaultKeyFolder.isEmpty() || !QFileInfo::exists(path) ||
                QFileInfo(path).canonicalFilePath() == QFileInfo(siteKey).canonicalFilePath())
                continue;
            tried << QStringLiteral("the key %1").arg(path);
            if (auto r = outcome(tryKeyFile(path, QStringLiteral("the key"))))
                return *r;
        }
    }
    // With no password stored the method is skipped, not sent empty; keyboard-interactive can
    // still ask the user for one.
    if ((methods & SSH_AUTH_METHOD_PASSWORD) && !login.password.isEmpty()) {
        tried << QStringLiteral("the password");
        log("> Authentication with the password");
        const Step step = stepOf(ssh_userauth_password(m_ssh, nullptr, login.password.constData()));
        if (step == Step::Refused)
            log("<- The password was not accepted");
        if (auto r = outcome(step))
            return *r;
    }
    if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
        tried << QStringLiteral("keyboard-interactive");
        if (auto r = outcome(tryKeyboardInteractive(login)))
            return *r;
    }
    // tried stays empty when, for example, the server offers only "password" and the login holds
    // none; the text then ends in "(password)".
    const QString text =
        tried.isEmpty()
            ? QStringLiteral("The server offers no login method that can be used (%1)")
                  .arg(offered.join(QStringLiteral(", ")))
            : QStringLiteral("The server refused the login (tried %1)").arg(tried.join(QStringLiteral(", ")));
    log(QStringLiteral("! ") + text);
    close(true);
    RemoteResult refused = RemoteResult::failure(RemoteFault::LoginRefused, text);
    refused.inLog = true; // the line above; the window does not repeat it
    return refused;
}

// Works in up to three stages: probe with the public half, load the private key (asking for a
// passphrase if needed), then sign. Broken comes only from the server exchanges; a key that cannot
// be opened is Refused, so other methods still get their turn.
SftpConnection::AuthStep SftpConnection::tryKeyFile(const QString& path, const QString& what)
{
    log(QStringLiteral("> Authentication with %1 %2").arg(what, path));
    const QByteArray file = QFile::encodeName(path);
    // The public half, where it lies beside the key, asks the server first:
    // no passphrase is asked for a key the server would not take.
    ssh_key publicKey = nullptr;
    if (ssh_pki_import_pubkey_file((file + ".pub").constData(), &publicKey) == SSH_OK) {
        // Success here means only that the server would take this key. Nothing is proven until the
        // signed request further down.
        const int rc = ssh_userauth_try_publickey(m_ssh, nullptr, publicKey);
        ssh_key_free(publicKey);
        if (rc != SSH_AUTH_SUCCESS) {
            if (rc != SSH_AUTH_ERROR)
                log("<- The key was not accepted");
            return stepOf(rc == SSH_AUTH_SUCCESS ? SSH_AUTH_DENIED : rc);
        }
    }
    ssh_key privateKey = nullptr;
    if (ssh_pki_import_privkey_file(file.constData(), nullptr, nullptr, nullptr, &privateKey) != SSH_OK) {
        // encrypted (or unreadable): a passphrase, asked a few times.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            SshPrompt prompt;
            prompt.kind = SshPrompt::Kind::Passphrase;
            prompt.keyFile = path;
            prompt.text = attempt == 0 ? QStringLiteral("Passphrase for %1:").arg(path)
                                       : QStringLiteral("Wrong passphrase. Passphrase for %1:").arg(path);
            QByteArray passphrase;
            m_control.waitingForUser.store(true);
            // Without a prompt hook, given is false, so an encrypted key is passed over instead of
            // blocking the login.
            const bool given = m_hooks.prompt && m_hooks.prompt(prompt, passphrase);
            m_control.waitingForUser.store(false);
            m_control.touch();
            if (!given || m_control.cancel.load()) {
                wipe(passphrase);
                log("<- No passphrase given for the key");
                return Step::Refused;
            }
            opened = ssh_pki_import_privkey_file(file.constData(), passphrase.constData(), nullptr, nullptr,
                                                 &privateKey) == SSH_OK;
            wipe(passphrase);
            if (!opened)
                log("<- The passphrase does not open the key");
        }
        if (!opened)
            return Step::Refused;
    }
    const int rc = ssh_userauth_publickey(m_ssh, nullptr, privateKey);
    ssh_key_free(privateKey);
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL)
        log("<- The key was not accepted");
    return stepOf(rc);
}

// SSH_AUTH_INFO means that the server has sent a set of prompts. Each round answers all of them
// and sends the answers with the next ssh_userauth_kbdint() call, whose code decides whether
// another round follows. A round with no prompts just makes that call.
SftpConnection::AuthStep SftpConnection::tryKeyboardInteractive(const RemoteLogin& login)
{
    log("> Authentication by keyboard-interactive");
    bool passwordUsed = false;
    int rc = ssh_userauth_kbdint(m_ssh, nullptr, nullptr);
    // The limit of 16 rounds keeps a server from asking without end; SSH_AUTH_INFO left over after
    // the last one is turned into a denial below.
    for (int round = 0; rc == SSH_AUTH_INFO && round < 16; ++round) {
        const int count = ssh_userauth_kbdint_getnprompts(m_ssh);
        const QString name = QString::fromUtf8(ssh_userauth_kbdint_getname(m_ssh));
        const QString instruction = QString::fromUtf8(ssh_userauth_kbdint_getinstruction(m_ssh));
        for (int i = 0; i < count; ++i) {
            char echo = 0;
            const QString text = QString::fromUtf8(ssh_userauth_kbdint_getprompt(m_ssh, unsigned(i), &echo));
            QByteArray answer;
            // The stored password goes only to a lone, hidden password prompt, and only once. If
            // the server then repeats "Password:", passwordUsed sends the question to the user
            // instead of giving the same answer again.
            if (count == 1 && !echo && isPasswordPrompt(text) && !login.password.isEmpty() && !passwordUsed) {
                log(QStringLiteral("<* The server asks \"%1\": answered with the password")
                        .arg(text.trimmed()));
                answer = login.password;
                passwordUsed = true;
            } else {
                log(QStringLiteral("<* The server asks \"%1\"").arg(text.trimmed()));
                SshPrompt prompt;
                prompt.kind = SshPrompt::Kind::ServerPrompt;
                prompt.name = name;
                prompt.instruction = instruction;
                prompt.text = text;
                prompt.echo = echo != 0;
                m_control.waitingForUser.store(true);
                const bool given = m_hooks.prompt && m_hooks.prompt(prompt, answer);
                m_control.waitingForUser.store(false);
                m_control.touch();
                if (!given || m_control.cancel.load()) {
                    wipe(answer);
                    log("<- No answer given");
                    return Step::Refused;
                }
            }
            // libssh keeps its own copy of the answer, so this one can be wiped before the round
            // is sent.
            ssh_userauth_kbdint_setanswer(m_ssh, unsigned(i), answer.constData());
            wipe(answer);
        }
        rc = ssh_userauth_kbdint(m_ssh, nullptr, nullptr);
    }
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL || rc == SSH_AUTH_INFO)
        log("<- The answers were not accepted");
    return stepOf(rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc);
}
