#pragma once
// Further sessions of each protocol for the tests of the queue's pool: an
// FTP engine with its session, and an SFTP session that trusts exactly one
// host key.

#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "sftp/SftpRemoteSession.h"
#include "support/TrustedHostKey.h"

#include "transfers/TransferSessionPool.h"

#include <QCryptographicHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

struct OwnFtp : QObject
{
    FtpClient engine;
    FtpRemoteSession session{engine};
};

struct OwnSftp : QObject
{
    explicit OwnSftp(const QByteArray& blob) : keys(blob), session(keys)
    {
        session.setTimeout(10);
        session.setDefaultKeyFolder(QString());
    }
    TrustedHostKey keys;
    SftpRemoteSession session;
};

// A further session for the pool: SFTP trusting hostKey alone, else FTP
// (passive, 15 s for a reply).
inline OwnedRemoteSession makeOwnSession(bool sftp, const QByteArray& hostKey)
{
    OwnedRemoteSession owned;
    if (sftp) {
        auto own = std::make_unique<OwnSftp>(hostKey);
        owned.session = &own->session;
        owned.holder = std::move(own);
    } else {
        auto own = std::make_unique<OwnFtp>();
        own->engine.Timeout = 15;
        owned.session = &own->session;
        owned.holder = std::move(own);
    }
    return owned;
}

// The pool's hooks in these tests: sessions from newSession, the login,
// the identity the window's session accepted (the host key's SHA-256; FTP:
// none) and the log lines into *log. hostKey is read when a session is
// judged, so it may be set after the pool is made.
inline TransferSessionPool::Hooks ownPoolHooks(std::function<OwnedRemoteSession()> newSession,
                                               const RemoteLogin* login, const QByteArray* hostKey,
                                               QStringList* log)
{
    TransferSessionPool::Hooks hooks;
    hooks.newSession = std::move(newSession);
    hooks.login = [login] { return *login; };
    hooks.idleSeconds = [] { return 60; };
    hooks.acceptedIdentity = [hostKey] {
        return hostKey->isEmpty() ? QByteArray()
                                  : QCryptographicHash::hash(*hostKey, QCryptographicHash::Sha256);
    };
    hooks.writeLog = [log](const QString& line) { *log << line; };
    return hooks;
}
