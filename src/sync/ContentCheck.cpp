#include "sync/ContentCheck.h"

#include "remote/RemoteSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>

ContentCheck::ContentCheck(RemoteSession& session, const QString& localFolder, Log log)
    : m_session(session), m_localFolder(QDir::fromNativeSeparators(localFolder)), m_log(std::move(log))
{
    if (!m_localFolder.endsWith(u'/'))
        m_localFolder += u'/';
}

bool ContentCheck::canDecide(const SyncItem& item)
{
    return item.here && item.onServer && !item.folder && !item.local.folder && !item.server.folder &&
           item.local.size >= 0 && item.local.size == item.server.size &&
           item.state != SyncItem::State::Same && item.state != SyncItem::State::Excluded;
}

QByteArray ContentCheck::digestOf(const QByteArray& reply, QByteArray* algorithm)
{
    const QList<QByteArray> words = reply.simplified().split(' ');
    if (words.size() < 2 || !words.first().startsWith('2'))
        return {};
    const auto isHex = [](const QByteArray& w) {
        if (w.size() < 32)
            return false;
        for (char c : w) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        }
        return true;
    };
    // HASH: "213 SHA-256 0-49 <hex> name"; the X commands: "213 <hex>".
    if (words.size() >= 4 && !isHex(words.at(1)) && isHex(words.at(3))) {
        if (algorithm)
            *algorithm = words.at(1).toUpper();
        return words.at(3).toLower();
    }
    return isHex(words.at(1)) ? words.at(1).toLower() : QByteArray();
}

QByteArray ContentCheck::serverDigest(const QByteArray& path, QByteArray& algorithm)
{
    while (!m_commands.isEmpty()) {
        const QByteArray command = m_command.isEmpty() ? m_commands.first() : m_command;
        // The reply's words reach a caller only through the log lines.
        QByteArray reply;
        const QMetaObject::Connection c =
            QObject::connect(&m_session, &RemoteSession::logLine, [&reply](const QByteArray& line) {
                if (line.startsWith("< 2"))
                    reply = line.mid(2);
            });
        const RemoteResult r = m_session.sendRaw(command + ' ' + path);
        QObject::disconnect(c);
        algorithm = command == "XMD5" ? QByteArray("MD5") : QByteArray("SHA-256");
        const QByteArray digest = r ? digestOf(reply, &algorithm) : QByteArray();
        if (!digest.isEmpty()) {
            m_command = command;
            return digest;
        }
        if (!m_command.isEmpty() || r.fault == RemoteFault::ConnectionLost)
            return {}; // a command that worked before: this file only
        m_log(QStringLiteral("The server does not answer %1: %2")
                  .arg(QString::fromLatin1(command),
                       r ? QStringLiteral("no digest in its reply") : r.message()));
        m_commands.removeFirst();
    }
    return {};
}

QByteArray ContentCheck::localDigest(const QString& path, const QByteArray& algorithm) const
{
    QCryptographicHash::Algorithm a = QCryptographicHash::Sha256;
    if (algorithm == "MD5")
        a = QCryptographicHash::Md5;
    else if (algorithm == "SHA-1")
        a = QCryptographicHash::Sha1;
    else if (algorithm == "SHA-512")
        a = QCryptographicHash::Sha512;
    else if (algorithm != "SHA-256")
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(a);
    if (!h.addData(&f))
        return {};
    return h.result().toHex();
}

bool ContentCheck::check(SyncPlan& plan)
{
    if (!m_session.capabilities().rawCommands)
        return false;
    QList<SyncItem> kept;
    for (SyncItem& item : plan.items) {
        if (!canDecide(item) || m_commands.isEmpty()) {
            kept.append(item);
            continue;
        }
        QByteArray algorithm;
        const QByteArray server = serverDigest(item.server.serverPath, algorithm);
        const QByteArray local =
            server.isEmpty() ? QByteArray() : localDigest(m_localFolder + item.path, algorithm);
        if (server.isEmpty() || local.isEmpty()) {
            kept.append(item);
            continue;
        }
        ++m_checked;
        if (server == local) {
            item.state = SyncItem::State::Same;
            item.action = SyncItem::Action::None;
            item.reason = QStringLiteral("same content (%1)").arg(QString::fromLatin1(algorithm));
            plan.same.append(item);
        } else {
            item.reason += QStringLiteral("; the contents differ (%1)").arg(QString::fromLatin1(algorithm));
            kept.append(item);
        }
    }
    plan.items = kept;
    return !m_command.isEmpty();
}
