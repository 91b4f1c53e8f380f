#pragma once
// Site passwords in the system keychain through QtKeychain (Secret Service,
// Credential Manager). The jobs are asynchronous; each one is waited for in
// a nested event loop with a time-out, so a keychain that never answers
// cannot hang the program. After the first refusal, lock or time-out the
// vault says so once through the log hook and answers Unavailable for the
// rest of its life, so the store falls back without waiting again.

#include "config/PasswordVault.h"

#include <functional>

namespace QKeychain {
class Job;
}

class KeychainVault : public PasswordVault
{
public:
    explicit KeychainVault(QString service, int timeoutMs = 10000);

    // Where the line about giving up goes. A line from before the hook was
    // set (sites are read while the window is being built) is passed on now.
    void setLog(std::function<void(const QString&)> log);
    bool unavailable() const { return m_unavailable; }

    Result read(const QString& key, QString& password) override;
    Result write(const QString& key, const QString& password) override;
    Result remove(const QString& key) override;

private:
    // Starts the job and waits for it; the job deletes itself when done.
    Result run(QKeychain::Job* job, const QString& what);
    void giveUp(const QString& reason);

    QString m_service;
    int m_timeoutMs;
    bool m_unavailable = false;
    std::function<void(const QString&)> m_log;
    QString m_pendingLine;
};
