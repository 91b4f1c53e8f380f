#pragma once
// A store for site passwords outside the settings file, such as the system
// keychain. The site store asks the installed vault first and keeps the
// scrambled settings value as the fallback: with no vault installed, or
// when the vault answers Unavailable, passwords live in the settings.

#include <QString>

class PasswordVault
{
public:
    enum class Result {
        Done,        // read, written or removed
        NotFound,    // the vault works but holds no entry under this key
        Unavailable, // no vault, locked, refused or timed out: use the fallback
    };

    virtual ~PasswordVault() = default;

    virtual Result read(const QString& key, QString& password) = 0;
    virtual Result write(const QString& key, const QString& password) = 0;
    // Removing a missing entry is not an error: it answers NotFound.
    virtual Result remove(const QString& key) = 0;

    // The vault the site store uses; null (the default) keeps every password
    // in the settings. The caller keeps ownership.
    static PasswordVault* instance();
    static void install(PasswordVault* vault);
};
