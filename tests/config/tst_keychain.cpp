#include "config/KeychainVault.h"
#include "config/SettingsStore.h"
#include "config/SiteStore.h"

#include "support/SecretServiceFixture.h"
#include "support/TempSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

SiteProfile makeSite(const QString& name, const QString& password)
{
    SiteProfile s;
    s.Name = name;
    s.Host = QStringLiteral("ftp.example");
    s.User = QStringLiteral("user");
    s.Password = password;
    s.SavePw = true;
    return s;
}

QVariant storedValue(const QString& site, const QString& value)
{
    const auto s = SettingsStore::openUserSettings();
    s->sync();
    return s->value(QStringLiteral("Sites/") + SiteStore::encodeGroupName(site) + u'/' + value);
}

QString loadedPassword(const QString& name)
{
    for (const SiteProfile& s : SiteStore::LoadSites()) {
        if (s.Name == name)
            return s.Password;
    }
    return QStringLiteral("<no such site>");
}

} // namespace

// The vault is used through the site store, as the program uses it. The
// test without a session bus runs first: the Secret Service client keeps
// the first bus it reaches for the rest of the process.
class TestKeychain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noKeychainKeepsScrambledValue();
    void savedPasswordGoesToKeychain();
    void scrambledSiteMovesAtNextSave();
    void entryGoesWithSite_data();
    void entryGoesWithSite();

private:
    void requireKeychain();

    std::unique_ptr<TempSettings> m_temp;
    std::unique_ptr<KeychainVault> m_vault;
    QStringList m_log;
    std::unique_ptr<SecretServiceFixture> m_keyring; // one for the whole run
    QString m_service;
};

void TestKeychain::init()
{
    m_temp = std::make_unique<TempSettings>();
    m_log.clear();
    // A name of this run's own, so no entry of another run can answer.
    m_service = QStringLiteral("Quillmark-test-%1").arg(QCoreApplication::applicationPid());
    m_vault = std::make_unique<KeychainVault>(m_service, 5000);
    m_vault->setLog([this](const QString& line) { m_log.append(line); });
    PasswordVault::install(m_vault.get());
}

void TestKeychain::cleanup()
{
    PasswordVault::install(nullptr);
    m_vault.reset();
    m_temp.reset();
}

void TestKeychain::requireKeychain()
{
    if (!m_keyring)
        m_keyring = std::make_unique<SecretServiceFixture>();
    if (!m_keyring->isRunning())
        QSKIP(qPrintable(QStringLiteral("no Secret Service could be started: ") + m_keyring->errorString()));
}

void TestKeychain::noKeychainKeepsScrambledValue()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY"); // no autolaunch of a bus either
    QVERIFY(SiteStore::SaveSite(makeSite(QStringLiteral("one"), QStringLiteral("pw-one"))));
    QVERIFY(SiteStore::SaveSite(makeSite(QStringLiteral("two"), QStringLiteral("pw-two"))));
    const QString one = loadedPassword(QStringLiteral("one"));
    const QString two = loadedPassword(QStringLiteral("two"));
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);

    QVERIFY(m_vault->unavailable());
    QCOMPARE(m_log.size(), 1);
    QVERIFY2(m_log.first().startsWith(QStringLiteral("The system keychain is not used")),
             qPrintable(m_log.first()));
    QVERIFY(!m_log.first().contains(QStringLiteral("pw-one")));
    QCOMPARE(storedValue(QStringLiteral("one"), QStringLiteral("Password")).toString(),
             SiteStore::storedPassword(QStringLiteral("pw-one")));
    QCOMPARE(one, QStringLiteral("pw-one"));
    QCOMPARE(two, QStringLiteral("pw-two"));
}

void TestKeychain::savedPasswordGoesToKeychain()
{
    requireKeychain();
    // Removing an entry that was never there (a site without a saved
    // password) is no reason to give the keychain up.
    SiteProfile none = makeSite(QStringLiteral("none"), QStringLiteral("typed"));
    none.SavePw = false;
    QVERIFY(SiteStore::SaveSite(none));
    QVERIFY(!m_vault->unavailable());

    QVERIFY(SiteStore::SaveSite(makeSite(QStringLiteral("web/site"), QStringLiteral("p\u00e4ss word"))));
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
    QCOMPARE(QString::fromUtf8(m_keyring->lookup(m_service, QStringLiteral("web/site"))),
             QStringLiteral("p\u00e4ss word"));
    QCOMPARE(storedValue(QStringLiteral("web/site"), QStringLiteral("Password")).toString(), QString());
    QCOMPARE(loadedPassword(QStringLiteral("web/site")), QStringLiteral("p\u00e4ss word"));

    // A changed password replaces the entry.
    QVERIFY(SiteStore::SaveSite(makeSite(QStringLiteral("web/site"), QStringLiteral("second"))));
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("web/site")), QByteArray("second"));
    QCOMPARE(loadedPassword(QStringLiteral("web/site")), QStringLiteral("second"));
}

void TestKeychain::scrambledSiteMovesAtNextSave()
{
    requireKeychain();
    // Saved by an earlier version: the scrambled value only.
    PasswordVault::install(nullptr);
    QVERIFY(SiteStore::SaveSite(makeSite(QStringLiteral("old"), QStringLiteral("old-pw"))));
    PasswordVault::install(m_vault.get());
    QVERIFY(!storedValue(QStringLiteral("old"), QStringLiteral("Password")).toString().isEmpty());

    const QList<SiteProfile> sites = SiteStore::LoadSites();
    QCOMPARE(sites.size(), 1);
    QCOMPARE(sites.first().Password, QStringLiteral("old-pw"));
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("old")), QByteArray());

    QVERIFY(SiteStore::SaveSite(sites.first()));
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("old")), QByteArray("old-pw"));
    QCOMPARE(storedValue(QStringLiteral("old"), QStringLiteral("Password")).toString(), QString());
    QCOMPARE(loadedPassword(QStringLiteral("old")), QStringLiteral("old-pw"));
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
}

void TestKeychain::entryGoesWithSite_data()
{
    QTest::addColumn<bool>("deleteSite");
    QTest::newRow("site deleted") << true;
    QTest::newRow("saved without its password") << false;
}

void TestKeychain::entryGoesWithSite()
{
    QFETCH(bool, deleteSite);
    requireKeychain();
    SiteProfile site = makeSite(QStringLiteral("gone"), QStringLiteral("gone-pw"));
    QVERIFY(SiteStore::SaveSite(site));
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("gone")), QByteArray("gone-pw"));
    if (deleteSite) {
        SiteStore::DeleteSite(site);
        QVERIFY(SiteStore::LoadSites().isEmpty());
    } else {
        site.SavePw = false;
        QVERIFY(SiteStore::SaveSite(site));
        QCOMPARE(loadedPassword(QStringLiteral("gone")), QString());
    }
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("gone")), QByteArray());
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
