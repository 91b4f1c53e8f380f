#pragma once
// The program's HostKeyCheck: the known-hosts files decide, and the user is
// asked through UserDialogs where they cannot. A known key goes on. An
// unknown key is shown with its host, type and fingerprint and trusted for
// this run ("Trust once", kept in this object only) or recorded in the
// program's file ("Always trust"); Cancel, the default, refuses. A changed
// key is refused with a warning naming the recorded and offered
// fingerprints; only an explicit "Replace the recorded key" connects, and
// only once the program's file holds the new key. A revoked key is refused
// without a choice. Nothing but the program's file is ever written.

#include "hostkeys/KnownHostsStore.h"
#include "hostkeys/SshHostKey.h"

#include <QList>
#include <QString>

#include <functional>

class KnownHostsCheck : public HostKeyCheck
{
public:
    // log receives one line per decision, with the key's fingerprint.
    explicit KnownHostsCheck(KnownHostsStore store = KnownHostsStore(),
                             std::function<void(const QString&)> log = {});

    QList<QByteArray> recordedTypes(const QString& host, quint16 port) const override;
    HostKeyDecision decide(const SshHostKey& key) override;

    const KnownHostsStore& store() const { return m_store; }

private:
    HostKeyDecision askUnknown(const SshHostKey& key, const QString& server);
    HostKeyDecision askChanged(const SshHostKey& key, const QString& server,
                               const KnownHostsStore::Result& result);
    void log(const QString& text) const;

    KnownHostsStore m_store;
    std::function<void(const QString&)> m_log;
    // Keys trusted once: asked again in the next run, not in this one (a
    // reconnect or the queue's own sessions to the same server).
    QList<SshHostKey> m_trustedOnce;
};
