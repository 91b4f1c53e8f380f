#pragma once
// Site profiles in the user's settings, one group per site below "Sites",
// named after the site (or, for older profiles, after its host). Passwords
// are kept only when SavePw is set: in the installed PasswordVault (the
// system keychain) under the site's group name when it takes them, else
// scrambled with InstallationKey() in the settings. A site saved before with
// a scrambled value is read from it and moves to the vault at its next save.
//
// Group names are percent-encoded for "%", "/" and "\" so a site name can
// never reach outside its own group; they are decoded on load.

#include "config/SiteProfile.h"

#include <QList>
#include <QString>
#include <QVariant>

class SiteStore
{
public:
    // Every stored site, in the order the settings list their groups. A
    // group without a Name takes its Host as name.
    static QList<SiteProfile> loadSites();
    // Writes the site's group "Sites/<Name>"; false when it could not be written.
    static bool saveSite(const SiteProfile& site);
    // Removes the site's group: named after Host for an OldAccount site.
    static void deleteSite(const SiteProfile& site);

    // The group key a site name or host is stored under, and back.
    static QString encodeGroupName(const QString& name);
    static QString decodeGroupName(const QString& key);

    // The stored form of a password: scrambled UTF-8 bytes kept as Latin-1
    // text, so every byte value survives the settings file unchanged.
    static QString storedPassword(const QString& password);
    static QString passwordFromStored(const QVariant& value);
};
