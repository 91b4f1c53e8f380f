/*
 * Checks how site profiles, their passwords and the remembered save answers get into the settings
 * and back out. Each test starts with an empty temporary settings folder. Tests either save a
 * profile through SiteStore and inspect the raw keys under Sites/, or write raw keys by hand and
 * inspect what loadSites() makes of them. Where the file on disk matters, a copy of it is parsed
 * afresh, because QSettings objects on one file share their values in memory within a process.
 */
#include "config/InstallationKey.h"
#include "config/PasswordScrambler.h"
#include "config/SaveWayStore.h"
#include "config/SettingsStore.h"
#include "config/SiteStore.h"

#include "support/TempSettings.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// SavePw is on, so the password is really stored. Fields not set here, such as Port, Protocol and
// SyncExcludes, keep the defaults of SiteProfile, and several tests compare against those.
SiteProfile makeSite(const QString& name, const QString& host = QStringLiteral("ftp.example"))
{
    SiteProfile s;
    s.Name = name;
    s.Host = host;
    s.User = QStringLiteral("user");
    s.Password = QStringLiteral("secret");
    s.LocalDir = QStringLiteral("/home/u/site/");
    s.RemoteDir = QStringLiteral("/home/u/$www");
    s.SavePw = true;
    s.LocalBackup = true;
    return s;
}

// Returns a pointer into the given list, or null if no name matches exactly. It is valid only as
// long as that list lives and is not reassigned.
const SiteProfile* findSite(const QList<SiteProfile>& sites, const QString& name)
{
    for (const SiteProfile& s : sites) {
        if (s.Name == name)
            return &s;
    }
    return nullptr;
}

// The store as a later run of the program sees it: a copy of the file under
// another name, which QSettings has not cached and must parse from disk.
std::unique_ptr<QSettings> freshlyRead(const TempSettings& temp)
{
    // Values may still be only in memory, so they are written out before the file is copied.
    SettingsStore::openUserSettings()->sync();
    const QString copy = temp.path() + QStringLiteral("/restart.conf");
    // QFile::copy does not overwrite an existing file, so a copy from an earlier call has to go
    // first.
    QFile::remove(copy);
    // Callers check for null, so a failed copy shows up as a failed test and not as missing
    // values.
    if (!QFile::copy(temp.userSettingsFile(), copy))
        return nullptr;
    return std::make_unique<QSettings>(copy, QSettings::IniFormat);
}

} // namespace

class TestSiteStore : public QObject
{
    Q_OBJECT
private slots:
    // A new folder for each test and each data row. Several tests count all stored sites, which
    // works only from an empty store.
    void init() { m_temp = std::make_unique<TempSettings>(); }
    void cleanup() { m_temp.reset(); }

    void saveLoadDelete();
    void passwordIsStoredScrambled();
    void savePwOff();
    void oldAccountNamedAfterHost();
    void missingValues();
    void awkwardNames_data();
    void awkwardNames();
    void everyByteSurvivesARestart();
    void passwordsRoundTrip_data();
    void passwordsRoundTrip();
    void saveWaysByHostAndPort();
    void protocolRoundTrip_data();
    void protocolRoundTrip();

private:
    std::unique_ptr<TempSettings> m_temp;
};

// Alpha is saved, changed and deleted while Beta stays as it was, so that an operation reaching
// the wrong group would be noticed.
void TestSiteStore::saveLoadDelete()
{
    QVERIFY(SiteStore::loadSites().isEmpty());
    SiteProfile a = makeSite(QStringLiteral("Alpha"));
    a.Port = 2121;
    const SiteProfile b = makeSite(QStringLiteral("Beta"), QStringLiteral("beta.example"));
    QVERIFY(SiteStore::saveSite(a));
    QVERIFY(SiteStore::saveSite(b));

    QList<SiteProfile> sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 2);
    // Points into sites, which is reassigned further down. The later checks therefore look the
    // site up again instead of using this pointer.
    const SiteProfile* got = findSite(sites, QStringLiteral("Alpha"));
    QVERIFY(got);
    QCOMPARE(got->Host, a.Host);
    QCOMPARE(int(got->Port), 2121);
    QCOMPARE(int(findSite(sites, QStringLiteral("Beta"))->Port), 0); // none: the FTPPort setting
    QCOMPARE(got->User, a.User);
    QCOMPARE(got->Password, a.Password);
    QCOMPARE(got->LocalDir, a.LocalDir);
    QCOMPARE(got->RemoteDir, a.RemoteDir);
    QCOMPARE(got->SavePw, true);
    QCOMPARE(got->LocalBackup, true);
    QCOMPARE(got->AtomicUpload, true);
    QCOMPARE(got->BackupBeforeSave, false); // off unless the site turns it on
    QCOMPARE(got->OldAccount, false);
    QCOMPARE(got->SaveWayChoice, SaveWay::Ask);

    // Saving again under the same name replaces the values.
    SiteProfile changed = a;
    // From here on the changed fields get values other than their defaults, so a field that is not
    // written or not read shows up as the default.
    changed.User = QStringLiteral("other");
    changed.LocalBackup = false;
    changed.AtomicUpload = false;
    changed.BackupBeforeSave = true;
    changed.SaveWayChoice = SaveWay::InPlace;
    // Blanks and accented letters check that a path survives the settings format unchanged.
    changed.BackupFolder = QStringLiteral("/home/me/Server backups/\u00e9t\u00e9");
    changed.WebAddress = QStringLiteral("https://example.org/");
    changed.WebRoot = QStringLiteral("/www");
    changed.SyncExcludes.clear(); // nothing left out is a choice, not a missing value
    changed.ServerClockKnown = true;
    // Negative, so that a lost sign would be noticed.
    changed.ServerClockOffset = -7200;
    QVERIFY(SiteStore::saveSite(changed));
    sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 2);
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->User, QStringLiteral("other"));
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->LocalBackup, false);
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->AtomicUpload, false);
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->BackupBeforeSave, true);
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->BackupFolder, changed.BackupFolder);
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->SaveWayChoice, SaveWay::InPlace);
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->WebAddress, changed.WebAddress);
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->WebRoot, changed.WebRoot);
    // The empty text must be stored as such. Beta, whose list was never changed, still has the
    // default one, so empty and default stay distinct.
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->SyncExcludes, QString());
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->ServerClockKnown, true);
    QCOMPARE(findSite(sites, QStringLiteral("Alpha"))->ServerClockOffset, -7200);
    QCOMPARE(findSite(sites, QStringLiteral("Beta"))->SyncExcludes, SiteProfile::defaultSyncExcludes());
    QCOMPARE(findSite(sites, QStringLiteral("Beta"))->ServerClockKnown, false);

    // Everything but the name differs from the first save, and still exactly one group goes: the
    // name decides for a site that is not an old account.
    SiteStore::deleteSite(changed);
    sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 1);
    QCOMPARE(sites.first().Name, QStringLiteral("Beta"));
}

// Looks at the raw value, since a round trip through SiteStore would succeed just as well if the
// password were stored in plain text.
void TestSiteStore::passwordIsStoredScrambled()
{
    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("Alpha"))));
    const auto s = SettingsStore::openUserSettings();
    const QString stored = s->value(QStringLiteral("Sites/Alpha/Password")).toString();
    QVERIFY(stored != QStringLiteral("secret"));
    // The stored text holds one byte per character, so toLatin1() yields the scrambled bytes. With
    // false as the last argument the call turns them back into the password.
    QCOMPARE(ScramblePassword(stored.toLatin1(), InstallationKey(), false), QByteArray("secret"));
    QCOMPARE(s->value(QStringLiteral("Sites/Alpha/SavePw")).toString(), QStringLiteral("1"));
}

void TestSiteStore::savePwOff()
{
    SiteProfile site = makeSite(QStringLiteral("NoPw"));
    site.SavePw = false;
    QVERIFY(SiteStore::saveSite(site));
    const auto s = SettingsStore::openUserSettings();
    // The key is present and holds an empty text. A missing key would give an invalid QVariant,
    // which does not compare equal to this one.
    QCOMPARE(s->value(QStringLiteral("Sites/NoPw/Password")), QVariant(QString()));
    QCOMPARE(s->value(QStringLiteral("Sites/NoPw/SavePw")).toString(), QStringLiteral("0"));

    const QList<SiteProfile> sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 1);
    // The profile saved had "secret" in it, so this shows that switching SavePw off keeps the
    // password out of the store.
    QVERIFY(sites.first().Password.isEmpty());
    QVERIFY(!sites.first().SavePw);
}

// An account counts as old when its group name equals its Host value exactly. Both groups written
// here lack a Name, and only the first meets that rule.
void TestSiteStore::oldAccountNamedAfterHost()
{
    // An older profile: the group is named after the host and has no Name.
    {
        const auto s = SettingsStore::openUserSettings();
        s->setValue(QStringLiteral("Sites/ftp.old.example/Host"), QStringLiteral("ftp.old.example"));
        s->setValue(QStringLiteral("Sites/ftp.old.example/User"), QStringLiteral("u"));
        // A group named like a host of other case is not an old account.
        s->setValue(QStringLiteral("Sites/FTP.case.example/Host"), QStringLiteral("ftp.case.example"));
    }
    QList<SiteProfile> sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 2);
    const SiteProfile* old = findSite(sites, QStringLiteral("ftp.old.example"));
    QVERIFY(old);
    QVERIFY(old->OldAccount);
    // Without a Name the site is called after its Host value, not after its group, so it is found
    // in lower case although the group is FTP.case.example.
    const SiteProfile* other = findSite(sites, QStringLiteral("ftp.case.example"));
    QVERIFY(other);
    QVERIFY(!other->OldAccount);

    // Delete goes by host for an old account, even if the name differs.
    SiteProfile renamed = *old;
    // The profile is a copy, because the list that old points into is replaced below. With the new
    // name, a delete that went by name would look for a group "Shown name" and leave the account
    // in place.
    renamed.Name = QStringLiteral("Shown name");
    SiteStore::deleteSite(renamed);
    sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 1);
    QVERIFY(!findSite(sites, QStringLiteral("ftp.old.example")));
}

// A group written by hand with almost nothing in it. Loading must still yield the site, with a
// sensible value for each thing that is absent or unusable.
void TestSiteStore::missingValues()
{
    {
        const auto s = SettingsStore::openUserSettings();
        s->setValue(QStringLiteral("Sites/Bare/Name"), QStringLiteral("Bare"));
        // A password without SavePw is not read; flags that are no numbers are false.
        s->setValue(QStringLiteral("Sites/Bare/Password"), QStringLiteral("xyz"));
        s->setValue(QStringLiteral("Sites/Bare/LocalBackup"), QStringLiteral("yes"));
        // Above 65535, the highest port number. Cut down to 16 bits it would become 70000 - 65536
        // = 4464, so the 0 expected below shows that the range is checked first.
        s->setValue(QStringLiteral("Sites/Bare/Port"), 70000); // no port: the setting's is used
    }
    const QList<SiteProfile> sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 1);
    const SiteProfile& s = sites.first();
    QCOMPARE(s.Name, QStringLiteral("Bare"));
    QVERIFY(s.Host.isEmpty());
    QCOMPARE(int(s.Port), 0);
    QVERIFY(s.User.isEmpty());
    QVERIFY(s.Password.isEmpty());
    QVERIFY(!s.SavePw);
    QVERIFY(!s.LocalBackup);
    // A missing flag is not simply false: this one defaults to on, while LocalBackup and
    // BackupBeforeSave default to off.
    QVERIFY(s.AtomicUpload); // on unless the site turned it off
    QVERIFY(!s.BackupBeforeSave);
    QVERIFY(!s.OldAccount);
    QCOMPARE(s.SyncExcludes, SiteProfile::defaultSyncExcludes());
    QVERIFY(!s.ServerClockKnown);
}

// A site's name becomes part of a settings path, where a slash separates groups. The names here
// contain separators, or text that looks like an escaped one: "50%2F" must not come back as "50/".
void TestSiteStore::awkwardNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("escape lookalike") << "50%2F";
    QTest::newRow("percent") << "100%";
    QTest::newRow("parent path") << "../../Misc";
    QTest::newRow("unicode") << QStringLiteral("Caf\u00e9 \u2603");
}

void TestSiteStore::awkwardNames()
{
    QFETCH(QString, name);
    const SiteProfile site = makeSite(name);
    QVERIFY(SiteStore::saveSite(site));
    const auto s = SettingsStore::openUserSettings();
    // Exactly one group, below Sites, and nothing outside it.
    QCOMPARE(s->childGroups(), QStringList{"Sites"});
    s->beginGroup(QStringLiteral("Sites"));
    QCOMPARE(s->childGroups().size(), 1);
    // Ends the Sites prefix, which would otherwise apply to every later key used with this object.
    s->endGroup();

    const QList<SiteProfile> sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 1);
    QCOMPARE(sites.first().Name, name);
    QCOMPARE(sites.first().Password, site.Password);
    // Deletes with the loaded profile, so the name read back has to lead to the same group that
    // saving created.
    SiteStore::deleteSite(sites.first());
    QVERIFY(SiteStore::loadSites().isEmpty());
}

// Leaves the scrambler out and tests only the settings file. Scrambling can produce control
// characters, quotes or line ends, and each has to survive being written and parsed again.
void TestSiteStore::everyByteSurvivesARestart()
{
    // The stored text of a password may hold any byte 1..255.
    QByteArray bytes;
    // Counts in an int, because a char could not reach the end value of 256. Zero is left out, as
    // the stored text does not contain it.
    for (int b = 1; b < 256; ++b)
        bytes.append(char(b));
    {
        const auto s = SettingsStore::openUserSettings();
        // fromLatin1 maps each byte to the character with the same number, and toLatin1 below
        // reverses that, so bytes and text correspond one to one.
        s->setValue(QStringLiteral("Sites/Raw/Password"), QString::fromLatin1(bytes));
    }
    const auto again = freshlyRead(*m_temp);
    QVERIFY(again);
    QCOMPARE(again->value(QStringLiteral("Sites/Raw/Password")).toString().toLatin1(), bytes);
}

// Passwords that a careless conversion would damage: control characters, blanks at both ends that
// trimming would remove, and an empty one.
void TestSiteStore::passwordsRoundTrip_data()
{
    QTest::addColumn<QString>("password");
    QString latin;
    for (char16_t c = 1; c < 256; ++c)
        latin.append(QChar(c));
    QTest::newRow("every latin-1 character") << latin;
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks and controls") << QStringLiteral(" \t\r\n x ");
    // These characters do not exist in Latin-1, while the scrambled text is read as Latin-1 bytes.
    // A plain toLatin1() of the password would lose them.
    QTest::newRow("non-latin") << QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c\u20ac");
    QTest::newRow("longer than the key") << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
}

// Reads the password back twice: through loadSites() in this process, then from the file on disk.
// The second read hands the raw stored value to passwordFromStored(), so damage done by writing
// and parsing would show only there.
void TestSiteStore::passwordsRoundTrip()
{
    QFETCH(QString, password);
    SiteProfile site = makeSite(QStringLiteral("P"));
    site.Password = password;
    QVERIFY(SiteStore::saveSite(site));
    const QList<SiteProfile> sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 1);
    QCOMPARE(sites.first().Password, password);
    const auto again = freshlyRead(*m_temp);
    QVERIFY(again);
    QCOMPARE(SiteStore::passwordFromStored(again->value(QStringLiteral("Sites/P/Password"))), password);
}

// Servers without a saved site keep the answer by host and port.
void TestSiteStore::saveWaysByHostAndPort()
{
    SaveWayStore store;
    // A server with no answer stored yields Ask, so the caller needs no separate check for an
    // unknown one.
    QCOMPARE(store.wayFor(QStringLiteral("web.example"), 21), SaveWay::Ask);
    // Stored as "Web.Example" and found below as "web.example": the case of the host does not
    // matter here. The port does, and 21 and 2121 hold different answers.
    QVERIFY(store.store(QStringLiteral("Web.Example"), 21, SaveWay::InPlace));
    QVERIFY(store.store(QStringLiteral("web.example"), 2121, SaveWay::TemporaryFile));
    const SaveWayStore later; // reads the settings afresh
    QCOMPARE(later.wayFor(QStringLiteral("web.example"), 21), SaveWay::InPlace);
    QCOMPARE(later.wayFor(QStringLiteral("web.example"), 2121), SaveWay::TemporaryFile);
    // A known host with another port is another server, so there is no falling back to the answer
    // for port 21.
    QCOMPARE(later.wayFor(QStringLiteral("web.example"), 2122), SaveWay::Ask);
    QCOMPARE(later.wayFor(QStringLiteral("other.example"), 21), SaveWay::Ask);
    QVERIFY(SiteStore::loadSites().isEmpty()); // not a site
}

void TestSiteStore::protocolRoundTrip_data()
{
    // The "-" marker is needed because an empty text would still create the key, and the first row
    // is about a key that does not exist.
    QTest::addColumn<QString>("stored"); // the Protocol value written by hand; "-": none
    QTest::addColumn<int>("protocol");
    QTest::newRow("missing: FTP, as every site before") << "-" << int(RemoteProtocol::Ftp);
    QTest::newRow("SFTP") << "SFTP" << int(RemoteProtocol::Sftp);
    QTest::newRow("any case") << "sftp" << int(RemoteProtocol::Sftp);
    // An unknown value must not make the site disappear or fail to load; it is treated like a
    // missing one.
    QTest::newRow("unknown: FTP") << "gopher" << int(RemoteProtocol::Ftp);
}

// Runs in three stages: a group written by hand with the row's value, an SFTP site saved and read
// back, and the same site returned to FTP.
void TestSiteStore::protocolRoundTrip()
{
    QFETCH(QString, stored);
    QFETCH(int, protocol);
    {
        const auto s = SettingsStore::openUserSettings();
        s->setValue(QStringLiteral("Sites/Old/Name"), QStringLiteral("Old"));
        s->setValue(QStringLiteral("Sites/Old/Host"), QStringLiteral("old.example"));
        if (stored != QLatin1String("-"))
            s->setValue(QStringLiteral("Sites/Old/Protocol"), stored);
    }
    QList<SiteProfile> sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 1);
    QCOMPARE(int(sites.first().Protocol), protocol);
    QVERIFY(sites.first().KeyFile.isEmpty());

    // Saved and read back by a later run, with a key file.
    SiteProfile site = makeSite(QStringLiteral("Shell"), QStringLiteral("ssh.example"));
    site.Protocol = RemoteProtocol::Sftp;
    // The accented letter checks that a key file path outside ASCII survives the settings file.
    site.KeyFile = QStringLiteral("/home/u/.ssh/id_site \u00e9");
    QVERIFY(SiteStore::saveSite(site));
    const auto restarted = freshlyRead(*m_temp);
    QVERIFY(restarted);
    // Written as "SFTP" in capitals, while reading accepts any case, as the rows show.
    QCOMPARE(restarted->value(QStringLiteral("Sites/Shell/Protocol")).toString(), QStringLiteral("SFTP"));
    QCOMPARE(restarted->value(QStringLiteral("Sites/Shell/KeyFile")).toString(), site.KeyFile);
    sites = SiteStore::loadSites();
    const SiteProfile* shell = findSite(sites, QStringLiteral("Shell"));
    QVERIFY(shell);
    QCOMPARE(shell->Protocol, RemoteProtocol::Sftp);
    QCOMPARE(shell->KeyFile, site.KeyFile);
    QCOMPARE(int(shell->Port), 0); // none given: port 22 when connecting

    // Back to FTP: the group holds no Protocol or KeyFile value any more,
    // as an FTP site always looked.
    site.Protocol = RemoteProtocol::Ftp;
    site.KeyFile.clear();
    // The name is unchanged, so this writes into the group that still holds both values. Saving
    // has to remove them; leaving Protocol in place would load the site as SFTP again.
    QVERIFY(SiteStore::saveSite(site));
    const auto s = SettingsStore::openUserSettings();
    QVERIFY(!s->contains(QStringLiteral("Sites/Shell/Protocol")));
    QVERIFY(!s->contains(QStringLiteral("Sites/Shell/KeyFile")));
    // The temporary list lives until the end of this comparison, so the pointer into it is still
    // valid when Protocol is read.
    QCOMPARE(findSite(SiteStore::loadSites(), QStringLiteral("Shell"))->Protocol, RemoteProtocol::Ftp);
}

// Runs with a QCoreApplication only, since nothing here needs a widget or a display.
QTEST_GUILESS_MAIN(TestSiteStore)
#include "tst_sitestore.moc"
