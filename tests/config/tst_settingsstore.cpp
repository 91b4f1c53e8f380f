/*
 * Runs AppSettings through SettingsStore and back, and pins what happens to values that are
 * missing, damaged or out of range. Three sets of values have to be kept apart: those a new
 * AppSettings starts with, the defaults that loadSettings() fills in for unusable keys, and the
 * stored ones. Before each test or data row init() makes a fresh TempSettings; the tests then
 * write the settings file by hand and load it, or save and read the file back. The last tests need
 * no store and cover the keep-alive interval, the host list and the text form of hot keys.
 */
#include "config/AppSettings.h"
#include "config/HotKeyText.h"
#include "config/SettingsStore.h"

#include "support/LocalFiles.h"
#include "support/TempSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// Writes the settings file by hand, as a user or another program might have.
void writeSettingsFile(const TempSettings& temp, const QByteArray& content)
{
    const QString file = temp.userSettingsFile();
    // Opening a file for writing does not create its folder, so the path is made first.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile destructor closes the file on return, so a load right after this call sees the
    // whole content.
    f.write(content);
}

QByteArray readSettingsFile(const TempSettings& temp)
{
    return readLocalOrEmpty(temp.userSettingsFile());
}

// Lets a data row name the setting it checks. The names are mostly the keys of the settings file;
// the ports are turned into int to match the expected values in the rows.
QVariant field(const AppSettings& a, const QString& name)
{
    if (name == u"TrayIcon")
        return a.TrayIcon;
    if (name == u"FTPPort")
        return int(a.FTPPort);
    if (name == u"UseProxy")
        return a.UseProxy;
    if (name == u"Proxy")
        return a.Proxy;
    if (name == u"ProxyPort")
        return int(a.ProxyPort);
    if (name == u"PassiveMode")
        return a.PassiveMode;
    if (name == u"TimeOut")
        return a.TimeOut;
    if (name == u"FTPIdle")
        return a.FTPIdle;
    // No key of the file: this is the interval that loading derives from FTPIdle.
    if (name == u"KeepAlive")
        return a.KeepAliveIntervalMs;
    if (name == u"ImageFiles")
        return a.ImageFiles;
    if (name == u"BinaryFiles")
        return a.BinaryFiles;
    if (name == u"ImageLinks")
        return a.ImageLinks;
    if (name == u"BatchDownload")
        return a.BatchDownload;
    // Compared as text, so the rows can spell out the expected hot key, with "" for none.
    if (name == u"TemplateHotKey")
        return HotKeyToText(a.TemplateHotKey);
    if (name == u"SiteManagerAutostart")
        return a.SiteManagerAutostart;
    // In roundTrip() an unknown name would give an invalid variant on both sides, and the two
    // would compare equal; a name added there needs a branch here as well.
    return QVariant();
}

// The values loadSettings() gives when the store holds nothing usable. They differ from those of a
// new AppSettings, for example a time-out of 20 instead of 15, which shows whether a load took
// place. The hot key is a parameter because it is Ctrl+J without a Misc section, but none when the
// section is there without a readable key.
void checkSchemaDefaults(const AppSettings& a,
                         const QKeySequence& hotKey = QKeySequence(Qt::CTRL | Qt::Key_J))
{
    QCOMPARE(a.TrayIcon, false);
    QCOMPARE(int(a.FTPPort), 21);
    QCOMPARE(a.UseProxy, false);
    QCOMPARE(a.Proxy, QString());
    QCOMPARE(int(a.ProxyPort), 0);
    QCOMPARE(a.PassiveMode, true); // a new installation starts passive
    QCOMPARE(a.TimeOut, 20);
    QCOMPARE(a.FTPIdle, 60);
    // Follows from the idle time above: 60 * 1000 / 2 = 30000.
    QCOMPARE(a.KeepAliveIntervalMs, 30000);
    QCOMPARE(a.ImageFiles, QStringLiteral("GIF JPG"));
    QCOMPARE(a.BinaryFiles, AppSettings::DefaultBinaryFiles());
    QCOMPARE(a.ImageLinks, true);
    QCOMPARE(a.BatchDownload, true);
    QCOMPARE(a.TemplateHotKey, hotKey);
    QCOMPARE(a.SiteManagerAutostart, false);
    QVERIFY(a.HostHistory.isEmpty());
}

} // namespace

// QTest fills the rows for a test from the slot of the same name with _data at its end, so the two
// have to be renamed together.
class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_temp = std::make_unique<TempSettings>(); }
    void cleanup() { m_temp.reset(); }

    void initialValues();
    void storeIsPrivate_data();
    void storeIsPrivate();
    void firstStart();
    void saveBesideSystemWideSettings();
    void unreadableStoreKeepsInitialValues();
    void storedValues_data();
    void storedValues();
    void garbageEverywhereGivesDefaults();
    void binaryJunkFile();
    void miscWithoutHotKey();
    void history_data();
    void history();
    void historySaveAndClear();
    void roundTrip();
    void extensionListsFollowTheTexts();
    void keepAliveInterval_data();
    void keepAliveInterval();
    void addHost();
    void hotKeyText_data();
    void hotKeyText();
    void hotKeyReading_data();
    void hotKeyReading();

private:
    std::unique_ptr<TempSettings> m_temp;
};

void TestSettingsStore::initialValues()
{
    const AppSettings a;
    QCOMPARE(a.TimeOut, 15);
    QCOMPARE(a.FTPIdle, 120);
    // Half of the 120 s idle time, in milliseconds.
    QCOMPARE(a.KeepAliveIntervalMs, 60000);
    QCOMPARE(a.ImageFiles, QStringLiteral("JPG"));
    // The list does not come from the text here: JPG alone would give just ".jpg". The two agree
    // once RebuildExtensionLists() has run.
    QCOMPARE(a.ImageExtensionList, (QStringList{".gif", ".jpg"}));
    QVERIFY(a.BinaryExtensionList.contains(QStringLiteral(".exe")));
    QCOMPARE(a.HtmlExtensions, QStringLiteral("html, htm, xml, xsl"));
    QCOMPARE(a.PhpExtensions, QStringLiteral("php, php3, php4"));
    QVERIFY(a.SyntaxHighlighting);
    QVERIFY(!a.ShowHidden);
}

// Loads from an empty store, saves the result, and checks the exact set of keys, so a key added to
// or dropped from the store shows up here.
void TestSettingsStore::firstStart()
{
    AppSettings a;
    SettingsStore::loadSettings(a);
    checkSchemaDefaults(a);

    QString error;
    // 321 is the width of the file list, which is handed over separately and has no part in
    // AppSettings; it comes back as FileListWidth below.
    QVERIFY(SettingsStore::saveSettings(a, 321, &error));
    QVERIFY(error.isEmpty());

    const auto s = SettingsStore::openUserSettings();
    // Keys without a group are written under [General], which QSettings does not report as a child
    // group. History is absent because there are no hosts.
    QCOMPARE(s->childGroups(), QStringList{"Misc"});
    const QStringList root{"BinaryFiles", "FTPIdle", "FTPPort",   "FileListWidth", "ImageFiles", "ImageLinks",
                           "PassiveMode", "Proxy",   "ProxyPort", "TimeOut",       "TrayIcon",   "UseProxy"};
    QStringList keys = s->childKeys();
    // Sorted so that the comparison does not hang on the order in which QSettings returns the
    // keys.
    keys.sort();
    QCOMPARE(keys, root);
    QCOMPARE(s->value("FileListWidth").toInt(), 321);
    QCOMPARE(s->value("Misc/TemplateHotKey").toString(), QStringLiteral("Ctrl+J"));
    // Booleans go out as whole numbers.
    const QByteArray file = readSettingsFile(*m_temp);
    QVERIFY(file.contains("TrayIcon=0"));
    QVERIFY(file.contains("ImageLinks=1"));
    QVERIFY(file.contains("BatchDownload=1"));
    // QSettings would write a bool as true or false, so this catches a boolean saved without
    // conversion to a number.
    QVERIFY(!file.contains("true"));
    QVERIFY(!file.contains("History"));
}

void TestSettingsStore::saveBesideSystemWideSettings()
{
    // An installation's own values in the system-wide settings are no part
    // of the user's file and do not make its check fail.
    {
        // A QSettings for the user falls back to the system-wide values by default, so these keys
        // could turn up when a saved store is read back. The block ends before the save so that
        // they are written by then.
        QSettings system(QSettings::NativeFormat, QSettings::SystemScope, "Quillmark", "Quillmark");
        system.setValue("Web/HomePage", "https://www.example.net/");
        system.setValue("Security/PasswordKey", "0123456789abc");
    }
    AppSettings a;
    a.FTPPort = 2121;
    QString error;
    QVERIFY2(SettingsStore::saveSettings(a, 0, &error), qPrintable(error));
    QVERIFY(readSettingsFile(*m_temp).contains("FTPPort=2121"));
    QVERIFY(!readSettingsFile(*m_temp).contains("Web"));
}

void TestSettingsStore::storeIsPrivate_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("load");
    // A store made by an older version with everyone's read access, tightened
    // at the next start; a store made afresh by the first save.
    QTest::newRow("existing store, at start") << true << true;
    QTest::newRow("new store, first save") << false << false;
}

void TestSettingsStore::storeIsPrivate()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a POSIX matter; the registry is the user's own");
#else
    QFETCH(bool, existing);
    QFETCH(bool, load);
    const QString file = m_temp->userSettingsFile();
    const QString folder = QFileInfo(file).absolutePath();
    if (existing) {
        writeSettingsFile(*m_temp, "[General]\nFTPPort=2121\n");
        // The hexadecimal digits stand for owner, user, group and others, so 0x7555 is the usual
        // mode 755 and 0x6444 below is 644.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7555)));
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions(0x6444)));
    }
    AppSettings a;
    if (load)
        SettingsStore::loadSettings(a);
    else
        QVERIFY(SettingsStore::saveSettings(a, 0));
    // The mask leaves out the second digit, which describes whoever runs the test. What remains
    // demands full access for the owner and nothing for group and others: 700 for the folder and,
    // in the next line, 600 for the file.
    QCOMPARE(int(QFile::permissions(folder) & 0x7077), 0x7000);
    QCOMPARE(int(QFile::permissions(file) & 0x7077), 0x6000);
    // Tightening the modes must not cost the stored values.
    if (existing)
        QCOMPARE(int(a.FTPPort), 2121);
    // Saves keep it so.
    QVERIFY(SettingsStore::saveSettings(a, 0));
    // Checked once more because a save may put a new file in place of the old one, and that file
    // would come with the default mode.
    QCOMPARE(int(QFile::permissions(file) & 0x7077), 0x6000);
#endif
}

void TestSettingsStore::unreadableStoreKeepsInitialValues()
{
    // A folder where the settings file should be cannot be read as one.
    QVERIFY(QDir().mkpath(m_temp->userSettingsFile()));
    AppSettings a;
    SettingsStore::loadSettings(a);
    // Still 15 and not the default 20: a store that cannot be read is not treated like an empty
    // one, and the load leaves the object as it was.
    QCOMPARE(a.TimeOut, 15);
    QCOMPARE(a.FTPIdle, 120);
    QCOMPARE(a.KeepAliveIntervalMs, 60000);
    QCOMPARE(a.ImageFiles, QStringLiteral("JPG"));
    QCOMPARE(int(a.FTPPort), 21);

    QString error;
    // The failure is reported twice, by the return value and by a text for the user.
    QVERIFY(!SettingsStore::saveSettings(a, 0, &error));
    QVERIFY(!error.isEmpty());
}

void TestSettingsStore::storedValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");
    // Wraps one line into a complete file, so that every other key is absent. Root keys belong in
    // [General], the rest in [Misc].
    const auto root = [](const char* line) { return QByteArray("[General]\n") + line + '\n'; };
    const auto misc = [](const char* line) { return QByteArray("[Misc]\n") + line + '\n'; };

    QTest::newRow("port text") << root("FTPPort=abc") << "FTPPort" << QVariant(21);
    QTest::newRow("port negative") << root("FTPPort=-5") << "FTPPort" << QVariant(21);
    // A port that is too large keeps its low 16 bits: 70000 - 65536 = 4464. A negative one, as in
    // the row above, gives the default instead.
    QTest::newRow("port low 16 bits") << root("FTPPort=70000") << "FTPPort" << QVariant(4464);
    // The cut to 16 bits comes before the test for 0: 65536 becomes 0, and 0 is replaced by 21.
    QTest::newRow("port 65536 is 0 is 21") << root("FTPPort=65536") << "FTPPort" << QVariant(21);
    QTest::newRow("port 0") << root("FTPPort=0") << "FTPPort" << QVariant(21);
    QTest::newRow("port") << root("FTPPort=2121") << "FTPPort" << QVariant(2121);
    // For the proxy port 0 is itself the default, so it is not replaced by another number.
    QTest::newRow("proxy port negative") << root("ProxyPort=-5") << "ProxyPort" << QVariant(0);
    QTest::newRow("proxy port low bits") << root("ProxyPort=70000") << "ProxyPort" << QVariant(4464);
    QTest::newRow("timeout text") << root("TimeOut=abc") << "TimeOut" << QVariant(20);
    QTest::newRow("timeout negative") << root("TimeOut=-3") << "TimeOut" << QVariant(20);
    QTest::newRow("timeout zero") << root("TimeOut=0") << "TimeOut" << QVariant(20);
    // Not cut down like a port: a number that does not fit an int counts as unreadable and gives
    // the default.
    QTest::newRow("timeout beyond 32 bits") << root("TimeOut=99999999999") << "TimeOut" << QVariant(20);
    QTest::newRow("timeout") << root("TimeOut=45") << "TimeOut" << QVariant(45);
    QTest::newRow("idle negative") << root("FTPIdle=-1") << "FTPIdle" << QVariant(60);
    QTest::newRow("idle") << root("FTPIdle=30") << "FTPIdle" << QVariant(30);
    // 30 * 1000 / 2 = 15000: loading also updates the interval and does not leave it at its
    // starting value.
    QTest::newRow("idle sets keep-alive") << root("FTPIdle=30") << "KeepAlive" << QVariant(15000);
    QTest::newRow("tray text") << root("TrayIcon=abc") << "TrayIcon" << QVariant(false);
    QTest::newRow("tray not 0") << root("TrayIcon=2") << "TrayIcon" << QVariant(true);
    // Unreadable text gives the default of the key in question, which is true here and false for
    // TrayIcon above.
    QTest::newRow("image links text") << root("ImageLinks=abc") << "ImageLinks" << QVariant(true);
    QTest::newRow("image links off") << root("ImageLinks=0") << "ImageLinks" << QVariant(false);
    QTest::newRow("passive") << root("PassiveMode=1") << "PassiveMode" << QVariant(true);
    QTest::newRow("stored active mode kept") << root("PassiveMode=0") << "PassiveMode" << QVariant(false);
    // The quotes keep the blanks, which would otherwise be trimmed when the file is read.
    QTest::newRow("image files blanks") << root("ImageFiles=\"   \"") << "ImageFiles" << QVariant("GIF JPG");
    QTest::newRow("image files empty") << root("ImageFiles=") << "ImageFiles" << QVariant("GIF JPG");
    QTest::newRow("image files") << root("ImageFiles=PNG") << "ImageFiles" << QVariant("PNG");
    QTest::newRow("binary files tab")
        << root("BinaryFiles=\"\\t\"") << "BinaryFiles" << QVariant(AppSettings::DefaultBinaryFiles());
    // The double blank survives loading, although the options dialog refuses such a text when it
    // is typed.
    QTest::newRow("binary files kept")
        << root("BinaryFiles=\"EXE  ZIP\"") << "BinaryFiles" << QVariant("EXE  ZIP");
    // An unquoted comma makes a list: a value of another type than text.
    QTest::newRow("proxy list") << root("Proxy=a, b") << "Proxy" << QVariant(QString());
    QTest::newRow("proxy") << root("Proxy=proxy.example") << "Proxy" << QVariant("proxy.example");
    QTest::newRow("batch text") << misc("BatchDownload=abc") << "BatchDownload" << QVariant(true);
    QTest::newRow("batch off") << misc("BatchDownload=0") << "BatchDownload" << QVariant(false);
    // Names are read in any case, and the text made from the key has its modifiers in a fixed
    // order, so ctrl+SHIFT becomes Shift+Ctrl.
    QTest::newRow("hot key any case")
        << misc("TemplateHotKey=ctrl+SHIFT+k") << "TemplateHotKey" << QVariant("Shift+Ctrl+K");
    QTest::newRow("hot key unreadable")
        << misc("TemplateHotKey=nonsense") << "TemplateHotKey" << QVariant("");
    // A list is no text at all and counts as a missing setting, so the default applies; the
    // readable but meaningless text in the row above means no hot key.
    QTest::newRow("hot key wrong type")
        << misc("TemplateHotKey=a, b") << "TemplateHotKey" << QVariant("Ctrl+J");
    QTest::newRow("autostart") << misc("SiteManagerAutostart=1") << "SiteManagerAutostart" << QVariant(true);
    // Without a Misc section the hot key is Ctrl+J. With the section there but the key missing it
    // is none, see miscWithoutHotKey().
    QTest::newRow("misc absent") << root("TrayIcon=1") << "TemplateHotKey" << QVariant("Ctrl+J");
}

void TestSettingsStore::storedValues()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    writeSettingsFile(*m_temp, content);
    AppSettings a;
    SettingsStore::loadSettings(a);
    QCOMPARE(field(a, name), expected);
}

void TestSettingsStore::garbageEverywhereGivesDefaults()
{
    QByteArray content("[General]\n");
    for (const char* key :
         {"TrayIcon", "FTPPort", "UseProxy", "ProxyPort", "PassiveMode", "TimeOut", "FTPIdle", "ImageLinks"})
        content += QByteArray(key) + "=~garbage\n";
    // Values of another type than text, in the notations QSettings uses for a byte array, a list
    // of strings and a serialized variant.
    content += "Proxy=@ByteArray(\\x1)\nImageFiles=x, y\nBinaryFiles=@Variant(\\0\\0\\0\\x7f)\n";
    content += "[Misc]\nBatchDownload=~garbage\nTemplateHotKey=~garbage\nSiteManagerAutostart=~garbage\n";
    // With a count that is no number, Host1 is not read either, so the history stays empty.
    content += "[History]\nHostList=~garbage\nHost1=a\n";
    writeSettingsFile(*m_temp, content);
    AppSettings a;
    SettingsStore::loadSettings(a);
    // Misc is present, so an unreadable hot-key text means no hot key.
    checkSchemaDefaults(a, QKeySequence());
}

void TestSettingsStore::binaryJunkFile()
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(12345);
    QByteArray junk(64 * 1024, '\0');
    for (auto& c : junk)
        c = char(rng.bounded(256));
    writeSettingsFile(*m_temp, junk);
    AppSettings a;
    SettingsStore::loadSettings(a);
    // Expects Ctrl+J, that is, no Misc section came out of the junk.
    checkSchemaDefaults(a);
    // What does not parse is dropped; the next save writes a clean store.
    a.TimeOut = 42;
    QVERIFY(SettingsStore::saveSettings(a, 0));
    // A second object, so that the 42 can only have come from the file.
    AppSettings b;
    SettingsStore::loadSettings(b);
    QCOMPARE(b.TimeOut, 42);
}

void TestSettingsStore::miscWithoutHotKey()
{
    writeSettingsFile(*m_temp, "[Misc]\nBatchDownload=0\n");
    AppSettings a;
    SettingsStore::loadSettings(a);
    QVERIFY(a.TemplateHotKey.isEmpty());
    QVERIFY(SettingsStore::saveSettings(a, 0));
    // The empty key is written out and the section stays, which is how "no hot key" survives the
    // next start.
    QVERIFY(readSettingsFile(*m_temp).contains("TemplateHotKey=\n"));

    AppSettings again;
    SettingsStore::loadSettings(again);
    QVERIFY(again.TemplateHotKey.isEmpty());
    QCOMPARE(again.BatchDownload, false);
}

void TestSettingsStore::history_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("count 0") << QByteArray("HostList=0\nHost1=a") << QStringList{};
    QTest::newRow("count missing") << QByteArray("Host1=a") << QStringList{};
    QTest::newRow("count negative") << QByteArray("HostList=-4\nHost1=a") << QStringList{};
    QTest::newRow("count text") << QByteArray("HostList=abc\nHost1=a") << QStringList{};
    // A gap in the numbers is skipped and does not end the list. The result is sorted, so Host3
    // comes before Host1.
    QTest::newRow("second missing") << QByteArray("HostList=3\nHost1=c.example\nHost3=a.example")
                                    << QStringList{"a.example", "c.example"};
    QTest::newRow("second empty") << QByteArray("HostList=3\nHost1=b\nHost2=\nHost3=a")
                                  << QStringList{"a", "b"};
    // The count is a limit: Host3 lies above 2 and is left out.
    QTest::newRow("beyond count") << QByteArray("HostList=2\nHost1=x\nHost2=y\nHost3=z")
                                  << QStringList{"x", "y"};
    // The limit is not a number of steps to take: trying each number up to 2147483647 would stall
    // the load. Host01 is not taken for Host1, and Host9 is within the limit, so x and z remain.
    QTest::newRow("huge count, leading zero")
        << QByteArray("HostList=2147483647\nHost1=x\nHost01=y\nHost9=z") << QStringList{"x", "z"};
    QTest::newRow("sorted, case ignored") << QByteArray("HostList=3\nHost1=beta\nHost2=Alpha\nHost3=gamma")
                                          << QStringList{"Alpha", "beta", "gamma"};
}

void TestSettingsStore::history()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, expected);
    writeSettingsFile(*m_temp, "[History]\n" + section + '\n');
    AppSettings a;
    SettingsStore::loadSettings(a);
    QCOMPARE(a.HostHistory, expected);
}

void TestSettingsStore::historySaveAndClear()
{
    // Host5 lies above the two hosts saved below, so it would stay behind if a save only wrote
    // over the keys it needs.
    writeSettingsFile(*m_temp, "[History]\nHostList=5\nHost1=old\nHost5=stale\n");
    AppSettings a;
    SettingsStore::loadSettings(a);
    a.HostHistory.clear();
    a.AddHost(QStringLiteral("zeta.example"));
    a.AddHost(QStringLiteral("alpha.example"));
    QVERIFY(SettingsStore::saveSettings(a, 0));
    {
        const auto s = SettingsStore::openUserSettings();
        s->beginGroup(QStringLiteral("History"));
        QStringList keys = s->childKeys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"Host1", "Host2", "HostList"}));
        // AddHost() keeps the list sorted, so alpha becomes Host1 although it was added second.
        QCOMPARE(s->value("Host1").toString(), QStringLiteral("alpha.example"));
        QCOMPARE(s->value("Host2").toString(), QStringLiteral("zeta.example"));
        QCOMPARE(s->value("HostList").toInt(), 2);
    }
    a.HostHistory.clear();
    QVERIFY(SettingsStore::saveSettings(a, 0));
    // An empty list removes the group altogether and does not leave a count of 0.
    QVERIFY(!SettingsStore::openUserSettings()->childGroups().contains(QStringLiteral("History")));
}

void TestSettingsStore::roundTrip()
{
    AppSettings a;
    a.TrayIcon = true;
    a.FTPPort = 2121;
    a.UseProxy = true;
    // The comma has to be quoted in the file; unquoted it would be read back as a list, and the
    // proxy would come out empty.
    a.Proxy = QStringLiteral("proxy, with comma");
    a.ProxyPort = 8021;
    a.PassiveMode = true;
    a.TimeOut = 33;
    a.FTPIdle = 44;
    a.ImageFiles = QStringLiteral("PNG  BMP");
    // The tab, like the double blank above, must come back unchanged, since the texts are stored
    // as typed.
    a.BinaryFiles = QStringLiteral("7Z\tISO");
    a.ImageLinks = false;
    a.BatchDownload = false;
    a.TemplateHotKey = QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F5);
    a.SiteManagerAutostart = true;
    a.AddHost(QStringLiteral("b.example"));
    a.AddHost(QStringLiteral("a.example"));
    QVERIFY(SettingsStore::saveSettings(a, 100));

    AppSettings b;
    SettingsStore::loadSettings(b);
    for (const char* name : {"TrayIcon", "FTPPort", "UseProxy", "Proxy", "ProxyPort", "PassiveMode",
                             "TimeOut", "FTPIdle", "ImageFiles", "BinaryFiles", "ImageLinks", "BatchDownload",
                             "TemplateHotKey", "SiteManagerAutostart"})
        QCOMPARE(field(b, QString::fromLatin1(name)), field(a, QString::fromLatin1(name)));
    QCOMPARE(b.HostHistory, (QStringList{"a.example", "b.example"}));
    // Checked against a number and not against a: setting FTPIdle directly leaves a's interval
    // alone, while loading works it out for b, 44 * 1000 / 2 = 22000.
    QCOMPARE(b.KeepAliveIntervalMs, 22000);
}

void TestSettingsStore::extensionListsFollowTheTexts()
{
    writeSettingsFile(*m_temp, "[General]\nImageFiles=\"   \"\nBinaryFiles=\"EXE  ZIP\"\n");
    AppSettings a;
    SettingsStore::loadSettings(a);
    a.RebuildExtensionLists();
    QCOMPARE(a.ImageExtensionList, (QStringList{".gif", ".jpg"}));
    // The double blank gives an empty entry, which turns into "." between the other two. The image
    // text consists of blanks only and was replaced by the default, hence .gif and .jpg.
    QCOMPARE(a.BinaryExtensionList, (QStringList{".exe", ".", ".zip"}));
}

void TestSettingsStore::keepAliveInterval_data()
{
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("interval");
    QTest::newRow("60 s") << 60 << 30000;
    QTest::newRow("1 s") << 1 << 500;
    // A QTimer with interval 0 fires on each pass of the event loop, so the result is raised to 1
    // ms.
    QTest::newRow("0 s never spins") << 0 << 1;
    // 2000000000 * 500 ms is far beyond an int, so the product must be formed in a wider type or
    // limited beforehand, and ends at the largest int.
    QTest::newRow("huge stays in range") << 2000000000 << std::numeric_limits<int>::max();
}

void TestSettingsStore::keepAliveInterval()
{
    QFETCH(int, idle);
    QFETCH(int, interval);
    AppSettings a;
    a.FTPIdle = idle;
    a.UpdateKeepAliveInterval();
    QCOMPARE(a.KeepAliveIntervalMs, interval);
}

void TestSettingsStore::addHost()
{
    AppSettings a;
    for (const char* h : {"m.example", "B.example", "", "a.example", "b.EXAMPLE", "z.example"})
        a.AddHost(QString::fromLatin1(h));
    // The empty name is dropped, and b.EXAMPLE counts as a duplicate of B.example, whose first
    // spelling stays. Sorting ignores case too: by character codes B.example would come before
    // a.example.
    QCOMPARE(a.HostHistory, (QStringList{"a.example", "B.example", "m.example", "z.example"}));
}

// Each row is checked in both directions, so the text has to be exactly what HotKeyToText()
// writes; other spellings belong in hotKeyReading_data().
void TestSettingsStore::hotKeyText_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("Ctrl+J") << QKeySequence(Qt::CTRL | Qt::Key_J) << "Ctrl+J";
    QTest::newRow("modifier order") << QKeySequence(Qt::ALT | Qt::CTRL | Qt::SHIFT | Qt::Key_J)
                                    << "Shift+Ctrl+Alt+J";
    QTest::newRow("digit") << QKeySequence(Qt::CTRL | Qt::Key_5) << "Ctrl+5";
    QTest::newRow("F1") << QKeySequence(Qt::Key_F1) << "F1";
    QTest::newRow("Alt+F12") << QKeySequence(Qt::ALT | Qt::Key_F12) << "Alt+F12";
    QTest::newRow("BkSp") << QKeySequence(Qt::CTRL | Qt::Key_Backspace) << "Ctrl+BkSp";
    QTest::newRow("PgUp") << QKeySequence(Qt::Key_PageUp) << "PgUp";
    QTest::newRow("PgDn") << QKeySequence(Qt::SHIFT | Qt::Key_PageDown) << "Shift+PgDn";
    QTest::newRow("Ins") << QKeySequence(Qt::Key_Insert) << "Ins";
    QTest::newRow("Del") << QKeySequence(Qt::CTRL | Qt::Key_Delete) << "Ctrl+Del";
    QTest::newRow("Home") << QKeySequence(Qt::Key_Home) << "Home";
    QTest::newRow("End") << QKeySequence(Qt::Key_End) << "End";
    // Enter stands for Key_Return, the main key; Qt has a separate Key_Enter for the one on the
    // keypad.
    QTest::newRow("Enter") << QKeySequence(Qt::ALT | Qt::Key_Return) << "Alt+Enter";
    QTest::newRow("Esc") << QKeySequence(Qt::Key_Escape) << "Esc";
    QTest::newRow("Tab") << QKeySequence(Qt::CTRL | Qt::Key_Tab) << "Ctrl+Tab";
    QTest::newRow("Space") << QKeySequence(Qt::CTRL | Qt::Key_Space) << "Ctrl+Space";
    QTest::newRow("Left") << QKeySequence(Qt::Key_Left) << "Left";
    QTest::newRow("Up") << QKeySequence(Qt::Key_Up) << "Up";
    QTest::newRow("Right") << QKeySequence(Qt::Key_Right) << "Right";
    QTest::newRow("Down") << QKeySequence(Qt::Key_Down) << "Down";
    // The first plus separates and the second is the key itself, so the text cannot simply be
    // split at each plus.
    QTest::newRow("plus key") << QKeySequence(Qt::CTRL | Qt::Key_Plus) << "Ctrl++";
    QTest::newRow("none") << QKeySequence() << "";
}

void TestSettingsStore::hotKeyText()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, text);
    QCOMPARE(HotKeyToText(key), text);
    QCOMPARE(HotKeyFromText(text), key);
}

// Texts that can be read but would not be written this way, and texts that must give an empty
// sequence and not a part of a key.
void TestSettingsStore::hotKeyReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("lower case, any order") << "alt+shift+j" << QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_J);
    QTest::newRow("upper case name") << "CTRL+PGDN" << QKeySequence(Qt::CTRL | Qt::Key_PageDown);
    QTest::newRow("blanks around") << "  Ctrl+J  " << QKeySequence(Qt::CTRL | Qt::Key_J);
    QTest::newRow("empty") << "" << QKeySequence();
    // Differs from "Ctrl++" by one character: here nothing follows the separator, so there is no
    // key.
    QTest::newRow("modifier only") << "Ctrl+" << QKeySequence();
    QTest::newRow("unknown modifier") << "Hyper+J" << QKeySequence();
    QTest::newRow("unknown key") << "Ctrl+Banana" << QKeySequence();
    QTest::newRow("F0") << "F0" << QKeySequence();
    // A QKeySequence can hold several key presses in a row, but a hot key is a single one, so the
    // whole text is refused and Ctrl+J is not picked out.
    QTest::newRow("two keys") << "Ctrl+J, Ctrl+K" << QKeySequence();
}

void TestSettingsStore::hotKeyReading()
{
    QFETCH(QString, text);
    QFETCH(QKeySequence, key);
    QCOMPARE(HotKeyFromText(text), key);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
