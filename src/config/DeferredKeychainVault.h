#pragma once
// The system keychain, loaded when a site password is first read, stored or
// removed. QtKeychain, its Secret Service client and its bus connection live
// in the module quillmark-keychain (a KeychainVault inside), so a start that
// touches no password maps none of them. Once loaded, every call goes to
// that vault. A module that cannot be loaded counts as a keychain that
// refuses: Unavailable for the rest of the run, said once in the log.

#include "config/PasswordVault.h"

#include <QStringList>

#include <functional>
#include <memory>

class DeferredKeychainVault : public PasswordVault
{
public:
    using Log = std::function<void(const QString&)>;
    // The module's entry, exported under kMakeVault.
    using MakeVault = PasswordVault* (*)(const QString& service, int timeoutMs, const Log& log);
    static constexpr char kMakeVault[] = "quillmarkMakeKeychainVault";

    // folders: where the module is looked for, in this order.
    explicit DeferredKeychainVault(QString service, QStringList folders = moduleFolders(),
                                   int timeoutMs = 10000);
    ~DeferredKeychainVault() override;

    // As KeychainVault::setLog: a line from before the hook is passed on now.
    void setLog(Log log);
    bool loaded() const { return m_vault != nullptr; }

    Result read(const QString& key, QString& password) override;
    Result write(const QString& key, const QString& password) override;
    Result remove(const QString& key) override;

    // Beside the program, then the library folder of an installation.
    static QStringList moduleFolders();

private:
    PasswordVault* vault();
    void writeLog(const QString& line);

    QString m_service;
    QStringList m_folders;
    int m_timeoutMs;
    bool m_tried = false;
    std::unique_ptr<PasswordVault> m_vault;
    Log m_log;
    QString m_pendingLine;
};
