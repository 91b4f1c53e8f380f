/*
 * Turns the store's verdict on a server's host key into a decision to connect or not, asking the
 * user where the verdict leaves room for one. decide() is the way in: a known key passes with a
 * log line, a revoked one is refused with a notice, and unknown and changed keys go on to
 * askUnknown() and askChanged(). Both can write the accepted key to m_store, but only askUnknown()
 * reads and fills m_trustedOnce, the keys accepted without a record for as long as this object
 * lives.
 */
#include "hostkeys/KnownHostsCheck.h"

#include "common/UserDialogs.h"

#include <QDir>

namespace {

// How the questions name the server: "host" on port 22, else "host:port"
// (an IPv6 address in brackets then).
QString serverText(const SshHostKey& key)
{
    if (key.port == 22)
        return key.host;
    // Without the brackets the port would read as one more group of the address: "::1" on port
    // 2222 becomes "[::1]:2222".
    const QString host = key.host.contains(u':') ? u'[' + key.host + u']' : key.host;
    return host + u':' + QString::number(key.port);
}

QString keyText(const QByteArray& type, const QString& fingerprint)
{
    return QString::fromLatin1(type) + u' ' + fingerprint;
}

QString place(const KnownHostsStore::RecordedKey& key)
{
    return QStringLiteral("%1, line %2").arg(QDir::toNativeSeparators(key.file)).arg(key.line);
}

// Host names match in any case, port and key blob only exactly. The same key on port 22 and on
// port 2222 therefore counts as two, and trusting one doesn't cover the other.
bool sameKey(const SshHostKey& a, const SshHostKey& b)
{
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && a.port == b.port && a.blob == b.blob;
}

} // namespace

KnownHostsCheck::KnownHostsCheck(KnownHostsStore store, std::function<void(const QString&)> log)
    : m_store(std::move(store)), m_log(std::move(log))
{
}

void KnownHostsCheck::log(const QString& text) const
{
    // The log function may be empty, and calling an empty std::function throws.
    if (m_log)
        m_log(text);
}

QList<QByteArray> KnownHostsCheck::recordedTypes(const QString& host, quint16 port) const
{
    return m_store.recordedTypes(host, port);
}

HostKeyDecision KnownHostsCheck::decide(const SshHostKey& key)
{
    const QString server = serverText(key);
    const QString offered = keyText(key.type, key.fingerprint());
    const KnownHostsStore::Result result = m_store.check(key);
    switch (result.verdict) {
    case KnownHostsStore::Verdict::Known:
        log(QStringLiteral("The host key of %1 is known: %2").arg(server, offered));
        return HostKeyDecision::Trusted;
    case KnownHostsStore::Verdict::Revoked: {
        // first() needs a non-empty list, so a Revoked verdict has to come with at least one
        // recorded key.
        const QString text = QStringLiteral("The host key of %1 has been revoked (%2). Quillmark does not "
                                            "connect to a server with a revoked key.\n\nKey: %3")
                                 .arg(server, place(result.recorded.first()), offered);
        log(QStringLiteral("The host key of %1 is revoked: %2").arg(server, offered));
        UserDialogs::instance()->inform(text, UserDialogs::Error);
        return HostKeyDecision::Refused;
    }
    // Keys trusted once are looked up only on this path, so such trust can't override a Revoked or
    // Changed verdict.
    case KnownHostsStore::Verdict::Unknown:
        return askUnknown(key, server);
    case KnownHostsStore::Verdict::Changed:
        return askChanged(key, server, result);
    }
    // Reached only by a verdict outside the cases above; it ends in a refusal, not in a
    // connection.
    return HostKeyDecision::Refused;
}

HostKeyDecision KnownHostsCheck::askUnknown(const SshHostKey& key, const QString& server)
{
    const QString offered = keyText(key.type, key.fingerprint());
    // Spares the user the same question on a reconnect. Another key from the same host and port
    // doesn't match here and is asked about anew.
    for (const SshHostKey& once : std::as_const(m_trustedOnce)) {
        if (sameKey(once, key)) {
            log(QStringLiteral("The host key of %1 was trusted once in this run: %2").arg(server, offered));
            return HostKeyDecision::Trusted;
        }
    }
    const QString text =
        QStringLiteral("The server %1 is not known: no known-hosts file records a key for it.\n\n"
                       "Key type: %2\nFingerprint: %3\n\n"
                       "Trust the key only if this is the fingerprint the server's administrator "
                       "gave you.")
            .arg(server, QString::fromLatin1(key.type), key.fingerprint());
    const UserDialogs::Button answer = UserDialogs::instance()->ask(
        text, UserDialogs::TrustOnce | UserDialogs::TrustKeyAlways | UserDialogs::Cancel,
        UserDialogs::Warning);
    // Kept in memory only; the store isn't touched.
    if (answer == UserDialogs::TrustOnce) {
        m_trustedOnce.append(key);
        log(QStringLiteral("The host key of %1 is trusted for this run: %2").arg(server, offered));
        return HostKeyDecision::Trusted;
    }
    if (answer == UserDialogs::TrustKeyAlways) {
        QString error;
        if (!m_store.add(key, &error)) {
            // The user trusts the key; only remembering it failed.
            m_trustedOnce.append(key);
            log(QStringLiteral("The host key of %1 could not be recorded: %2").arg(server, error));
            UserDialogs::instance()->inform(
                QStringLiteral("The key of %1 is trusted for this run, but it could not be recorded: %2")
                    .arg(server, error),
                UserDialogs::Warning);
            return HostKeyDecision::Trusted;
        }
        log(QStringLiteral("The host key of %1 is trusted and recorded in %2: %3")
                .arg(server, QDir::toNativeSeparators(m_store.ownFile()), offered));
        return HostKeyDecision::Trusted;
    }
    // Whatever the answer, if it is neither of the two trust buttons it ends here as a refusal.
    log(QStringLiteral("The host key of %1 was not trusted: %2").arg(server, offered));
    return HostKeyDecision::Refused;
}

HostKeyDecision KnownHostsCheck::askChanged(const SshHostKey& key, const QString& server,
                                            const KnownHostsStore::Result& result)
{
    const QString offered = keyText(key.type, key.fingerprint());
    QStringList recorded;
    // Only picks the wording below. With ssh-rsa and ssh-ed25519 recorded, another ssh-rsa key
    // gives true, an ecdsa-sha2-nistp256 key false.
    bool sameType = false;
    for (const KnownHostsStore::RecordedKey& r : result.recorded) {
        recorded << QStringLiteral("%1 (%2)").arg(keyText(r.type, r.fingerprint()), place(r));
        sameType = sameType || r.type == key.type;
    }
    const QString why = sameType
                            ? QStringLiteral("The server sent another key than the one recorded for it.")
                            : QStringLiteral("The server sent a key of a type that is not recorded for it, "
                                             "and none of the recorded types.");
    // The template labels the first recorded key and the join separator labels the others, so two
    // keys give two "Recorded:" lines.
    const QString text =
        QStringLiteral("WARNING: THE HOST KEY OF %1 HAS CHANGED!\n\n%2\n\n"
                       "Someone may be reading the connection (a man-in-the-middle attack), or the server "
                       "was given a new key.\n\n"
                       "Recorded: %3\nOffered: %4\n\n"
                       "Quillmark does not connect. Replace the recorded key only if you know that the "
                       "server's key was changed and the offered fingerprint is its new one.")
            .arg(server, why, recorded.join(QStringLiteral("\nRecorded: ")), offered);
    // Logged before the question, so the change is on record whatever the user answers.
    log(QStringLiteral("THE HOST KEY OF %1 HAS CHANGED: offered %2, recorded %3")
            .arg(server, offered, recorded.join(QStringLiteral(", "))));
    // Trusting once isn't offered here: the user either replaces the record or doesn't connect.
    const UserDialogs::Button answer =
        UserDialogs::instance()->ask(text, UserDialogs::ReplaceKey | UserDialogs::Cancel, UserDialogs::Error);
    if (answer != UserDialogs::ReplaceKey) {
        log(QStringLiteral("The connection to %1 was refused: its host key changed.").arg(server));
        return HostKeyDecision::Refused;
    }
    QString error;
    // Stricter than askUnknown(), where a key that can't be recorded is still accepted for the
    // run: here a failed write refuses the connection, although the user agreed to the new key.
    if (!m_store.replace(key, &error)) {
        log(QStringLiteral("The host key of %1 could not be replaced: %2").arg(server, error));
        UserDialogs::instance()->inform(
            QStringLiteral("The recorded key of %1 could not be replaced, so Quillmark does not connect: %2")
                .arg(server, error),
            UserDialogs::Error);
        return HostKeyDecision::Refused;
    }
    log(QStringLiteral("The recorded host key of %1 was replaced in %2: %3")
            .arg(server, QDir::toNativeSeparators(m_store.ownFile()), offered));
    return HostKeyDecision::Trusted;
}
