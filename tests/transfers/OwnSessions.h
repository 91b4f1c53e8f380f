#pragma once
// Further sessions of each protocol for the tests of the queue's pool: an
// FTP engine with its session, and an SFTP session that trusts exactly one
// host key.

#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "hostkeys/SshHostKey.h"
#include "sftp/SftpRemoteSession.h"

#include <QObject>

struct OwnFtp : QObject
{
    FtpClient engine;
    FtpRemoteSession session{engine};
};

class TrustedKey : public HostKeyCheck
{
public:
    explicit TrustedKey(QByteArray blob) : m_blob(std::move(blob)) {}
    QList<QByteArray> recordedTypes(const QString&, quint16) const override { return {}; }
    HostKeyDecision decide(const SshHostKey& key) override
    {
        return key.blob == m_blob ? HostKeyDecision::Trusted : HostKeyDecision::Refused;
    }

private:
    QByteArray m_blob;
};

struct OwnSftp : QObject
{
    explicit OwnSftp(const QByteArray& blob) : keys(blob), session(keys)
    {
        session.setTimeout(10);
        session.setDefaultKeyFolder(QString());
    }
    TrustedKey keys;
    SftpRemoteSession session;
};
