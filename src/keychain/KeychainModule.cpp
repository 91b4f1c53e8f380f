// The keychain module's entry: DeferredKeychainVault looks it up once it has
// loaded quillmark-keychain, and owns the vault it makes.

#include "config/DeferredKeychainVault.h"
#include "keychain/KeychainVault.h"

extern "C" Q_DECL_EXPORT PasswordVault* quillmarkMakeKeychainVault(const QString& service, int timeoutMs,
                                                                   const DeferredKeychainVault::Log& log)
{
    static_assert(std::is_same_v<decltype(&quillmarkMakeKeychainVault), DeferredKeychainVault::MakeVault>);
    auto* vault = new KeychainVault(service, timeoutMs);
    vault->setLog(log);
    return vault;
}
