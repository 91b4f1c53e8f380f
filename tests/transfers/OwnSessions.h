#pragma once
// Further sessions of each protocol for the tests of the queue's pool: an
// FTP engine with its session, and an SFTP session that trusts exactly one
// host key.

#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "sftp/SftpRemoteSession.h"
#include "support/TrustedHostKey.h"

#include <QObject>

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
