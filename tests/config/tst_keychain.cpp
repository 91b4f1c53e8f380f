/*
 * Saves, loads and deletes sites through the site store while a keychain vault is installed, then
 * looks in both places a password can be: the raw settings value and the Secret Service entry. A
 * password has to be in the keychain with the settings value empty, or, when the keychain fails,
 * in the settings in scrambled form with one log line. init() and cleanup() give each test its own
 * settings, log and vault, while the Secret Service fixture is shared by the whole run. The order
 * of the tests matters, as the client stays with the first bus it reaches.
 */
#include "config/DeferredKeychainVault.h"
#include "config/SettingsStore.h"
#include "config/SiteStore.h"
#include "keychain/KeychainVault.h"

#include "support/SecretServiceFixture.h"
#include "support/TempSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// The password is marked for saving; a test that wants a site without a stored one clears SavePw
// afterwards.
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

// Reads the settings directly, past the site store, so that a test sees what is really written
// there and not the password put together on loading. The site name is encoded because QSettings
// takes a slash, as in "web/site", for a group separator.
QVariant storedValue(const QString& site, const QString& value)
{
    const auto s = SettingsStore::openUserSettings();
    // Picks up what other settings objects have written meanwhile.
    s->sync();
    return s->value(QStringLiteral("Sites/") + SiteStore::encodeGroupName(site) + u'/' + value);
}

QString loadedPassword(const QString& name)
{
    for (const SiteProfile& s : SiteStore::loadSites()) {
        if (s.Name == name)
            return s.Password;
    }
    // A marker instead of an empty string, so that a missing site cannot be mistaken for a site
    // without a password.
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
    void keychainThatNeverAnswers();
    void deferredVaultLoadsModuleAtFirstPassword();
    void deferredVaultWithoutModule();

private:
    void requireKeychain();

    // Made anew for each test, since some count on starting without sites:
    // scrambledSiteMovesAtNextSave() expects to load exactly one.
    std::unique_ptr<TempSettings> m_temp;
    // Owned here; PasswordVault is only handed a plain pointer, so the vault must be uninstalled
    // before it is destroyed.
    std::unique_ptr<KeychainVault> m_vault;
    // Lines reported by the vault under test. Tests with a working keychain expect none, tests
    // with a failing one exactly one.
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
    // Uninstalled first, so that the site store is never left with a pointer to a destroyed vault.
    PasswordVault::install(nullptr);
    m_vault.reset();
    m_temp.reset();
}

void TestKeychain::requireKeychain()
{
    // Started by the first test that needs it and not in init(), because
    // noKeychainKeepsScrambledValue() has to run before any bus is there.
    if (!m_keyring)
        m_keyring = std::make_unique<SecretServiceFixture>();
    if (!m_keyring->isRunning())
        QSKIP(qPrintable(QStringLiteral("no Secret Service could be started: ") + m_keyring->errorString()));
}

void TestKeychain::noKeychainKeepsScrambledValue()
{
    // The values are kept so they can be put back: the variables belong to the whole process, and
    // the later tests need them.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY"); // no autolaunch of a bus either
    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("one"), QStringLiteral("pw-one"))));
    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("two"), QStringLiteral("pw-two"))));
    // Loaded into locals while there is still no bus, and compared further down, when the
    // environment has been restored.
    const QString one = loadedPassword(QStringLiteral("one"));
    const QString two = loadedPassword(QStringLiteral("two"));
    // A variable that was unset stays unset instead of coming back as an empty string.
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);

    QVERIFY(m_vault->unavailable());
    // Two saves and two loads met the missing keychain, yet it is reported once and not for each
    // password.
    QCOMPARE(m_log.size(), 1);
    QVERIFY2(m_log.first().startsWith(QStringLiteral("The system keychain is not used")),
             qPrintable(m_log.first()));
    QVERIFY(!m_log.first().contains(QStringLiteral("pw-one")));
    // The settings must hold exactly the scrambled form that the site store makes of this
    // password.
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
    // The profile still carries a typed password, but with SavePw off none may be kept, so saving
    // has to remove an entry that does not exist.
    none.SavePw = false;
    QVERIFY(SiteStore::saveSite(none));
    QVERIFY(!m_vault->unavailable());

    // The slash in the name and the umlaut and space in the password check that both reach the
    // keychain unchanged; the entry's bytes are read back as UTF-8.
    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("web/site"), QStringLiteral("p\u00e4ss word"))));
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
    QCOMPARE(QString::fromUtf8(m_keyring->lookup(m_service, QStringLiteral("web/site"))),
             QStringLiteral("p\u00e4ss word"));
    // The settings value is empty, so the password is not kept in a second place.
    QCOMPARE(storedValue(QStringLiteral("web/site"), QStringLiteral("Password")).toString(), QString());
    QCOMPARE(loadedPassword(QStringLiteral("web/site")), QStringLiteral("p\u00e4ss word"));

    // A changed password replaces the entry.
    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("web/site"), QStringLiteral("second"))));
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("web/site")), QByteArray("second"));
    QCOMPARE(loadedPassword(QStringLiteral("web/site")), QStringLiteral("second"));
}

void TestKeychain::scrambledSiteMovesAtNextSave()
{
    requireKeychain();
    // Saved by an earlier version: the scrambled value only.
    PasswordVault::install(nullptr);
    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("old"), QStringLiteral("old-pw"))));
    PasswordVault::install(m_vault.get());
    // Makes sure the old state was really set up, with the password in the settings, before the
    // move is tested.
    QVERIFY(!storedValue(QStringLiteral("old"), QStringLiteral("Password")).toString().isEmpty());

    const QList<SiteProfile> sites = SiteStore::loadSites();
    QCOMPARE(sites.size(), 1);
    QCOMPARE(sites.first().Password, QStringLiteral("old-pw"));
    // Loading only reads: the password is found in the settings, and nothing is written to the
    // keychain yet.
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("old")), QByteArray());

    // Saving the profile just as it was loaded is enough to move the password: the keychain gets
    // it and the scrambled value is emptied.
    QVERIFY(SiteStore::saveSite(sites.first()));
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("old")), QByteArray("old-pw"));
    QCOMPARE(storedValue(QStringLiteral("old"), QStringLiteral("Password")).toString(), QString());
    QCOMPARE(loadedPassword(QStringLiteral("old")), QStringLiteral("old-pw"));
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
}

void TestKeychain::entryGoesWithSite_data()
{
    // Both rows begin with a site whose password is in the keychain and must end with that entry
    // gone.
    QTest::addColumn<bool>("deleteSite");
    QTest::newRow("site deleted") << true;
    QTest::newRow("saved without its password") << false;
}

void TestKeychain::entryGoesWithSite()
{
    QFETCH(bool, deleteSite);
    requireKeychain();
    SiteProfile site = makeSite(QStringLiteral("gone"), QStringLiteral("gone-pw"));
    QVERIFY(SiteStore::saveSite(site));
    // Without this the empty lookup at the end would also pass if the entry had never been
    // written.
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("gone")), QByteArray("gone-pw"));
    if (deleteSite) {
        SiteStore::deleteSite(site);
        QVERIFY(SiteStore::loadSites().isEmpty());
    } else {
        // The site itself stays and loads with an empty password; only its keychain entry goes.
        site.SavePw = false;
        QVERIFY(SiteStore::saveSite(site));
        QCOMPARE(loadedPassword(QStringLiteral("gone")), QString());
    }
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("gone")), QByteArray());
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
}

// A session bus where the Secret Service is "being started" and never comes
// (its activation runs a program that only sleeps): every call waits for the
// bus's own activation time-out. The Secret Service client keeps its first
// bus, so the test runs itself again as a child process on that bus.
void TestKeychain::keychainThatNeverAnswers()
{
    // This part runs in the child process, which the parent marks with the variable. init() has
    // already installed a vault; assigning the new one destroys it, so the new one has to be
    // installed before the site store is used again.
    if (qEnvironmentVariableIsSet("QM_SILENT_BUS_CHILD")) {
        m_vault = std::make_unique<KeychainVault>(m_service, 1500);
        m_vault->setLog([this](const QString& line) { m_log.append(line); });
        PasswordVault::install(m_vault.get());
        QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("one"), QStringLiteral("pw-one"))));
        QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("two"), QStringLiteral("pw-two"))));
        // The second save adds no line of its own, and both passwords can still be loaded although
        // the keychain never replied.
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.first().contains(QStringLiteral("no answer")), qPrintable(m_log.first()));
        QCOMPARE(loadedPassword(QStringLiteral("one")), QStringLiteral("pw-one"));
        QCOMPARE(loadedPassword(QStringLiteral("two")), QStringLiteral("pw-two"));
        return;
    }
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (daemon.isEmpty() || sleeper.isEmpty())
        QSKIP("dbus-daemon or sleep is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile service(dir.filePath(QStringLiteral("org.freedesktop.secrets.service")));
    QVERIFY(service.open(QIODevice::WriteOnly));
    // The bus starts this program when somebody calls the Secret Service and then waits for it to
    // claim the name, which sleep never does.
    service.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" + sleeper.toUtf8() + " 8\n");
    // Buffered data may fail to reach the disk only now, and the daemon reads the file by its
    // path.
    QVERIFY(service.flush());
    service.close();
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The service directory is the temporary one alone, so the bus cannot start a real Secret
    // Service installed on the machine. The policy has to allow sending and owning names
    // explicitly, as a bus without rules refuses them.
    config.write("<busconfig><type>session</type><listen>unix:dir=" + dir.path().toUtf8() +
                 "</listen><servicedir>" + dir.path().toUtf8() +
                 "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
                 "<allow own=\"*\"/></policy></busconfig>\n");
    QVERIFY(config.flush());
    config.close();

    QProcess bus;
    // Without forking the daemon stays the process that QProcess knows, so terminate() reaches it.
    // The address is printed to standard output, descriptor 1.
    bus.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
    QVERIFY2(bus.waitForStarted(5000), qPrintable(bus.errorString()));
    // The address may arrive in pieces, so this waits for a whole line. It also ends when nothing
    // comes for 5 seconds or the daemon exits; the check for an empty address then reports it.
    while (!bus.canReadLine() && bus.waitForReadyRead(5000)) {
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY2(!address.isEmpty(), bus.readAllStandardError().constData());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // Set for the child only. In this process it would send the test down the child's branch.
    env.insert(QStringLiteral("QM_SILENT_BUS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The function name as argument makes the child run this one test, with init() and cleanup()
    // around it.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("keychainThatNeverAnswers")});
    const bool ended = child.waitForFinished(60000);
    const QByteArray output = child.readAll();
    // The bus is stopped before the child's result is checked, because a failing check returns at
    // once and would leave the daemon to the destructor.
    bus.terminate();
    bus.waitForFinished(5000);
    QVERIFY2(ended, output.constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // The exit code is also 0 when a test is skipped, so the PASS line is needed to show that the
    // child really ran it.
    QVERIFY2(output.contains("PASS   : TestKeychain::keychainThatNeverAnswers()"), output.constData());
}

// The program's vault: the module with QtKeychain is loaded by the first
// password the site store reads or stores, and from then on answers as
// KeychainVault does.
void TestKeychain::deferredVaultLoadsModuleAtFirstPassword()
{
    requireKeychain();
    // The second argument lists the directories searched for the module; the macro names the one
    // that holds it.
    DeferredKeychainVault vault(m_service, {QStringLiteral(QM_KEYCHAIN_MODULE_DIR)}, 5000);
    vault.setLog([this](const QString& line) { m_log.append(line); });
    PasswordVault::install(&vault);
    // Creating and installing the vault must not load the module yet.
    QVERIFY(!vault.loaded());

    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("deferred"), QStringLiteral("pw-deferred"))));
    QVERIFY(vault.loaded());
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
    // From here on the results are those of savedPasswordGoesToKeychain(): the entry is in the
    // keychain and the settings value is empty.
    QCOMPARE(m_keyring->lookup(m_service, QStringLiteral("deferred")), QByteArray("pw-deferred"));
    QCOMPARE(storedValue(QStringLiteral("deferred"), QStringLiteral("Password")).toString(), QString());
    QCOMPARE(loadedPassword(QStringLiteral("deferred")), QStringLiteral("pw-deferred"));
    // The vault is a local and is destroyed on return, before cleanup() runs, so it is uninstalled
    // here.
    PasswordVault::install(nullptr);
}

// A module that cannot be loaded is a keychain that refuses: the settings
// keep the scrambled password, and the log says why once.
void TestKeychain::deferredVaultWithoutModule()
{
    // An empty directory as the search path guarantees that no module is found.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    DeferredKeychainVault vault(m_service, {empty.path()}, 5000);
    PasswordVault::install(&vault);
    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("one"), QStringLiteral("pw-one"))));
    QVERIFY(SiteStore::saveSite(makeSite(QStringLiteral("two"), QStringLiteral("pw-two"))));
    // A line from before the log hook is set is passed on when it is.
    vault.setLog([this](const QString& line) { m_log.append(line); });

    QVERIFY(!vault.loaded());
    // Two saves failed before the hook was set, and one line is handed over.
    QCOMPARE(m_log.size(), 1);
    QVERIFY2(m_log.first().startsWith(QStringLiteral("The system keychain is not used")),
             qPrintable(m_log.first()));
    QCOMPARE(storedValue(QStringLiteral("one"), QStringLiteral("Password")).toString(),
             SiteStore::storedPassword(QStringLiteral("pw-one")));
    QCOMPARE(loadedPassword(QStringLiteral("two")), QStringLiteral("pw-two"));
    // Loading a password afterwards asks the vault again and must not repeat the message.
    QCOMPARE(m_log.size(), 1);
    PasswordVault::install(nullptr);
}

// No widgets are used, so a QCoreApplication is enough and the tests need no display.
QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
