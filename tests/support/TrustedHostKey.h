#pragma once
// A host key check for tests against the fixture's sshd: the one key given
// is trusted, every other refused, and nothing is recorded.

#include "hostkeys/SshHostKey.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TrustedHostKey : public HostKeyCheck
{
public:
    explicit TrustedHostKey(QByteArray blob) : m_blob(std::move(blob)) {}
    QList<QByteArray> recordedTypes(const QString&, quint16) const override { return {}; }
    HostKeyDecision decide(const SshHostKey& key) override
    {
        return key.blob == m_blob ? HostKeyDecision::Trusted : HostKeyDecision::Refused;
    }

private:
    QByteArray m_blob;
};
