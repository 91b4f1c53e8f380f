/*
 * Forwards password calls to a vault created by a module that is loaded on demand. read, write and
 * remove each get it from vault(), which searches the folders on the first call and afterwards
 * repeats that outcome, found or not. Log lines pass through writeLog, which holds one back until
 * setLog supplies a hook.
 */
#include "config/DeferredKeychainVault.h"

#include <QCoreApplication>
#include <QLibrary>

#include <utility>

DeferredKeychainVault::DeferredKeychainVault(QString service, QStringList folders, int timeoutMs)
    : m_service(std::move(service)), m_folders(std::move(folders)), m_timeoutMs(timeoutMs)
{
}

// The module is never unloaded: the vault's code lives in it.
DeferredKeychainVault::~DeferredKeychainVault() = default;

QStringList DeferredKeychainVault::moduleFolders()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir, dir + QStringLiteral("/../lib/quillmark")};
}

PasswordVault* DeferredKeychainVault::vault()
{
    if (m_tried)
        return m_vault.get();
    // Set before the search, so a failure is neither retried nor logged again.
    m_tried = true;
    QString reason = QStringLiteral("its module was not found");
    for (const QString& folder : std::as_const(m_folders)) {
        QLibrary module(folder + QStringLiteral("/quillmark-keychain"));
        if (!module.load()) {
            // A later folder's failure replaces this reason, so the log names the last one.
            reason = module.errorString();
            continue;
        }
        auto make = reinterpret_cast<MakeVault>(module.resolve(kMakeVault));
        if (!make) {
            reason = module.errorString();
            continue;
        }
        // The vault is owned here. The local QLibrary going out of scope does not unload the
        // module, so the vault's code stays mapped.
        m_vault.reset(make(m_service, m_timeoutMs, [this](const QString& line) { writeLog(line); }));
        return m_vault.get();
    }
    writeLog(QStringLiteral("The system keychain is not used (%1); site passwords stay in the settings.")
                 .arg(reason));
    return nullptr;
}

PasswordVault::Result DeferredKeychainVault::read(const QString& key, QString& password)
{
    PasswordVault* v = vault();
    return v ? v->read(key, password) : Result::Unavailable;
}

PasswordVault::Result DeferredKeychainVault::write(const QString& key, const QString& password)
{
    PasswordVault* v = vault();
    return v ? v->write(key, password) : Result::Unavailable;
}

PasswordVault::Result DeferredKeychainVault::remove(const QString& key)
{
    PasswordVault* v = vault();
    return v ? v->remove(key) : Result::Unavailable;
}

void DeferredKeychainVault::writeLog(const QString& line)
{
    // Only one line is kept without a hook; a newer one replaces it.
    if (m_log)
        m_log(line);
    else
        m_pendingLine = line;
}

void DeferredKeychainVault::setLog(Log log)
{
    m_log = std::move(log);
    // The exchange empties the held line, so it is passed on just once.
    if (m_log && !m_pendingLine.isEmpty())
        m_log(std::exchange(m_pendingLine, QString()));
}
