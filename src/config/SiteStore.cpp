/*
 * Loads, saves and deletes site profiles, one settings group per site below "Sites", with the
 * separators in its name escaped. A load walks the groups and puts defaults in place of missing or
 * out-of-range values; a save writes the whole profile and then syncs. Passwords go to the
 * installed vault first, and only when it does not take them does the scrambled text go into the
 * group. An empty Password value therefore sends the reader to the vault, under the decoded group
 * name.
 */
#include "config/SiteStore.h"

#include "config/SettingsValues.h"

#include "common/RemoteText.h"
#include "config/InstallationKey.h"
#include "config/PasswordScrambler.h"
#include "config/PasswordVault.h"
#include "config/SettingsStore.h"

#include <QSettings>

namespace {

const QString kSites = QStringLiteral("Sites");

QString readText(const QSettings& s, const QString& key)
{
    const QVariant v = s.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Flags are whole numbers, true when not 0; missing or unreadable is false.
bool readFlag(const QSettings& s, const QString& key)
{
    return ReadWholeNumber(s, key).value_or(0) != 0;
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// A scrambled value in the settings is the newest password: a save to the
// vault removes it. Without one the password is in the vault, if anywhere.
QString readPassword(const QSettings& s, const QString& key)
{
    const QString stored = SiteStore::passwordFromStored(s.value(QStringLiteral("Password")));
    PasswordVault* vault = PasswordVault::instance();
    QString password;
    // The group name decodes to the name the vault entry was written under. If the vault does not
    // answer Done, the empty stored value is the result.
    if (stored.isEmpty() && vault &&
        vault->read(SiteStore::decodeGroupName(key), password) == PasswordVault::Result::Done)
        return password;
    return stored;
}

// What goes into the settings' Password value: empty once the vault holds
// the password, else the scrambled fallback. A site without a saved password
// leaves nothing behind in the vault either.
QString settingsPassword(const SiteProfile& site)
{
    PasswordVault* vault = PasswordVault::instance();
    if (!site.SavePw || site.Password.isEmpty()) {
        if (vault)
            vault->remove(site.Name);
        return QString();
    }
    // Only Done blanks the settings value. After any other answer the scrambled text is written,
    // and readPassword then prefers it to an older entry still in the vault.
    if (vault && vault->write(site.Name, site.Password) == PasswordVault::Result::Done)
        return QString();
    return SiteStore::storedPassword(site.Password);
}

SiteProfile readSite(QSettings& s, const QString& key)
{
    SiteProfile site;
    s.beginGroup(key);
    site.Name = readText(s, QStringLiteral("Name"));
    site.Host = readText(s, QStringLiteral("Host"));
    if (site.Name.isEmpty())
        site.Name = site.Host;
    // Tells deleteSite which group to remove. With Name "Shop" and Host "ftp.example.org", a group
    // "ftp.example.org" gives true and a group "Shop" gives false.
    site.OldAccount = site.Host == SiteStore::decodeGroupName(key);
    const qint64 port = ReadWholeNumber(s, QStringLiteral("Port")).value_or(0);
    // Out-of-range numbers become 0, the FTPPort setting, instead of being cut to 16 bits: 70000
    // gives 0, not 4464.
    site.Port = port > 0 && port <= 65535 ? quint16(port) : 0;
    site.User = readText(s, QStringLiteral("User"));
    site.LocalDir = readText(s, QStringLiteral("LocalDir"));
    site.RemoteDir = readText(s, QStringLiteral("RemoteDir"));
    site.SavePw = readFlag(s, QStringLiteral("SavePw"));
    if (site.SavePw)
        site.Password = readPassword(s, key);
    site.LocalBackup = readFlag(s, QStringLiteral("LocalBackup"));
    const qint64 encryption = ReadWholeNumber(s, QStringLiteral("Encryption")).value_or(0);
    if (encryption >= 0 && encryption <= 3)
        site.Encryption = SiteEncryption(encryption);
    site.CertificateFingerprint = readText(s, QStringLiteral("CertificateFingerprint"));
    // Defaults to 1, unlike readFlag, so a group without the value keeps the temporary file and
    // rename.
    site.AtomicUpload = ReadWholeNumber(s, QStringLiteral("AtomicUpload")).value_or(1) != 0;
    site.BackupBeforeSave = readFlag(s, QStringLiteral("BackupBeforeSave"));
    site.BackupFolder = s.value(QStringLiteral("BackupFolder")).toString();
    const qint64 saveWay = ReadWholeNumber(s, QStringLiteral("SaveWay")).value_or(0);
    if (saveWay >= 0 && saveWay <= 2)
        site.SaveWayChoice = SaveWay(saveWay);
    site.PlainLoginAllowed = readFlag(s, QStringLiteral("PlainLoginAllowed"));
    site.Protocol = protocolFromScheme(readText(s, QStringLiteral("Protocol")));
    site.KeyFile = readText(s, QStringLiteral("KeyFile"));
    site.WebAddress = readText(s, QStringLiteral("WebAddress"));
    site.WebRoot = readText(s, QStringLiteral("WebRoot"));
    // contains() tells an emptied list, which stays empty, from a missing value, which keeps the
    // default excludes.
    if (s.contains(QStringLiteral("SyncExcludes")))
        site.SyncExcludes = readText(s, QStringLiteral("SyncExcludes"));
    const std::optional<qint64> offset = ReadWholeNumber(s, QStringLiteral("ServerClockOffset"));
    // Up to 48 hours either way is accepted: 172800 is taken, 172801 leaves the clock unknown and
    // the offset 0.
    site.ServerClockKnown = offset.has_value() && qAbs(*offset) <= 48 * 3600;
    site.ServerClockOffset = site.ServerClockKnown ? int(*offset) : 0;
    site.MaxTransfers =
        int(qBound(qint64(0), ReadWholeNumber(s, QStringLiteral("MaxTransfers")).value_or(0), qint64(10)));
    s.endGroup();
    return site;
}

} // namespace

// A "/" would split the name into nested groups, and the registry treats a backslash the same way.
// Escaping "%" too keeps names apart: "a/b" becomes "a%2Fb", while a name "a%2Fb" becomes
// "a%252Fb".
QString SiteStore::encodeGroupName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QString SiteStore::decodeGroupName(const QString& key)
{
    // Only the three escapes written by encodeGroupName are undone; any other
    // "%" (a hand-made group) stays as it is.
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key.at(i) == u'%' && i + 2 < key.size() && hexValue(key.at(i + 1)) >= 0 &&
            hexValue(key.at(i + 2)) >= 0) {
            const QChar c(char16_t(hexValue(key.at(i + 1)) * 16 + hexValue(key.at(i + 2))));
            if (c == u'%' || c == u'/' || c == u'\\') {
                out += c;
                // Skips the two digits; the loop steps past the "%". Decoded output is not scanned
                // again, so "a%252Fb" gives "a%2Fb", not "a/b".
                i += 2;
                continue;
            }
        }
        out += key.at(i);
    }
    return out;
}

QString SiteStore::storedPassword(const QString& password)
{
    // Latin-1 maps each byte to the character of the same number, so toLatin1 in
    // passwordFromStored gets the scrambled bytes back exactly; they need not be valid UTF-8.
    return QString::fromLatin1(ScramblePassword(RemoteText::encode(password), InstallationKey(), true));
}

QString SiteStore::passwordFromStored(const QVariant& value)
{
    QByteArray scrambled;
    if (value.typeId() == QMetaType::QString)
        scrambled = value.toString().toLatin1();
    else if (value.typeId() == QMetaType::QByteArray)
        scrambled = value.toByteArray();
    else
        return QString();
    return RemoteText::decode(ScramblePassword(scrambled, InstallationKey(), false));
}

QList<SiteProfile> SiteStore::loadSites()
{
    QList<SiteProfile> sites;
    const auto s = SettingsStore::openUserSettings();
    if (s->status() == QSettings::AccessError)
        return sites;
    s->beginGroup(kSites);
    const QStringList keys = s->childGroups();
    for (const QString& key : keys)
        sites.append(readSite(*s, key));
    s->endGroup();
    return sites;
}

// Writes only the group of the current Name. A group under an earlier name, or under the host of
// an OldAccount site, stays until deleteSite is called for it.
bool SiteStore::saveSite(const SiteProfile& site)
{
    if (site.Name.isEmpty())
        return false;
    const auto s = SettingsStore::openUserSettings();
    s->beginGroup(kSites + u'/' + encodeGroupName(site.Name));
    s->setValue(QStringLiteral("Name"), site.Name);
    s->setValue(QStringLiteral("Host"), site.Host);
    // Here and below, a value at its default is removed, not just skipped, because an earlier save
    // may have left one in the group.
    if (site.Port != 0)
        s->setValue(QStringLiteral("Port"), int(site.Port));
    else
        s->remove(QStringLiteral("Port"));
    s->setValue(QStringLiteral("User"), site.User);
    s->setValue(QStringLiteral("Password"), settingsPassword(site));
    s->setValue(QStringLiteral("SavePw"), site.SavePw ? 1 : 0);
    s->setValue(QStringLiteral("LocalDir"), site.LocalDir);
    s->setValue(QStringLiteral("RemoteDir"), site.RemoteDir);
    s->setValue(QStringLiteral("LocalBackup"), site.LocalBackup ? 1 : 0);
    s->setValue(QStringLiteral("Encryption"), int(site.Encryption));
    s->setValue(QStringLiteral("CertificateFingerprint"), site.CertificateFingerprint);
    s->setValue(QStringLiteral("AtomicUpload"), site.AtomicUpload ? 1 : 0);
    s->setValue(QStringLiteral("BackupBeforeSave"), site.BackupBeforeSave ? 1 : 0);
    s->setValue(QStringLiteral("BackupFolder"), site.BackupFolder);
    s->setValue(QStringLiteral("SaveWay"), int(site.SaveWayChoice));
    if (site.PlainLoginAllowed)
        s->setValue(QStringLiteral("PlainLoginAllowed"), 1);
    else
        s->remove(QStringLiteral("PlainLoginAllowed"));
    // An FTP site's group stays as it was before there was a choice.
    if (site.Protocol != RemoteProtocol::Ftp)
        s->setValue(QStringLiteral("Protocol"), protocolCaption(site.Protocol));
    else
        s->remove(QStringLiteral("Protocol"));
    if (!site.KeyFile.isEmpty())
        s->setValue(QStringLiteral("KeyFile"), site.KeyFile);
    else
        s->remove(QStringLiteral("KeyFile"));
    s->setValue(QStringLiteral("WebAddress"), site.WebAddress);
    s->setValue(QStringLiteral("WebRoot"), site.WebRoot);
    s->setValue(QStringLiteral("SyncExcludes"), site.SyncExcludes);
    // An unknown clock must leave no value: readSite takes a stored 0 as a learnt offset.
    if (site.ServerClockKnown)
        s->setValue(QStringLiteral("ServerClockOffset"), site.ServerClockOffset);
    else
        s->remove(QStringLiteral("ServerClockOffset"));
    if (site.MaxTransfers > 0)
        s->setValue(QStringLiteral("MaxTransfers"), site.MaxTransfers);
    else
        s->remove(QStringLiteral("MaxTransfers"));
    // Back to the root first: syncChecked checks the written file only when no group is open.
    s->endGroup();
    return SettingsStore::syncChecked(*s);
}

void SiteStore::deleteSite(const SiteProfile& site)
{
    // This must be the group's own name, which readPassword also uses for the vault: the host for
    // an OldAccount site, even when Name differs.
    const QString name = site.OldAccount ? site.Host : site.Name;
    // With an empty name the removal below would address the whole "Sites" group instead of one
    // site.
    if (name.isEmpty())
        return;
    if (PasswordVault* vault = PasswordVault::instance())
        vault->remove(name);
    const auto s = SettingsStore::openUserSettings();
    s->remove(kSites + u'/' + encodeGroupName(name));
    SettingsStore::syncChecked(*s);
}
