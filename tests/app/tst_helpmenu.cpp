// The Help menu's pages and About box in the real window, and the splash
// that only a slow start shows.

#include "app/ui/AboutDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SplashWindow.h"
#include "common/ProgramVersion.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Drives the Help menu commands in a real MainWindow and records the addresses they open instead
// of starting a browser or mail program. Qt Test runs init() and cleanup() around each test
// function and each data row, so settings, scripted dialogs and the recorded addresses start fresh
// every time. While a test runs, this object is the process-wide handler for https and mailto, and
// what the window opens arrives in openedUrl(). The splash test needs no window and works on
// StartupSplash alone.
class TestHelpMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pagesOpenInTheBrowser_data();
    void pagesOpenInTheBrowser();
    void aboutBoxShowsVersionAndBuild();
    void splashOnlyForASlowStart();

public slots:
    // QDesktopServices calls this by its name through the meta-object, so it has to stay a slot
    // taking one QUrl, and a rename must also change the string in init().
    void openedUrl(const QUrl& url) { m_opened.append(url); }

private:
    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // The tests compare the whole list, so an address opened twice fails as surely as a wrong one.
    QList<QUrl> m_opened;
};

void TestHelpMenu::init()
{
    m_settings = std::make_unique<TempSettings>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_opened.clear();
    for (const char* scheme : {"https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openedUrl");
}

void TestHelpMenu::cleanup()
{
    // The handlers go first because a failed check below returns from cleanup() at once, and they
    // would otherwise outlive the test.
    for (const char* scheme : {"https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    QVERIFY2(m_dialogs->failures().isEmpty(), qPrintable(m_dialogs->failures().join('\n')));
    m_dialogs.reset();
    m_settings.reset();
}

void TestHelpMenu::pagesOpenInTheBrowser_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key"); // installation setting, "" = built-in address
    QTest::addColumn<QString>("expected");
    QTest::newRow("documentation, built in") << "mDocumentation"
                                             << ""
                                             << "https://quillmark.example.org/help/";
    QTest::newRow("documentation, installation") << "mDocumentation"
                                                 << "Web/Documentation"
                                                 << "https://docs.example.net/quillmark/";
    QTest::newRow("forum, installation") << "mSupportForum"
                                         << "Web/SupportForum"
                                         << "https://forum.example.net/";
    // Split at its first colon, this key stores "javascript:alert(1)" under Web/SupportForum. The
    // window has to pass over that value and open the built-in forum page.
    QTest::newRow("unusable installation address") << "mSupportForum"
                                                   << "Web/SupportForum:javascript:alert(1)"
                                                   << "https://quillmark.example.org/forum/";
}

void TestHelpMenu::pagesOpenInTheBrowser()
{
    QFETCH(QString, command);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    if (!key.isEmpty()) {
        // This object ends with the block, and its destructor writes unsaved values out, so the
        // setting is stored before the window is built.
        QSettings system(QSettings::NativeFormat, QSettings::SystemScope, "Quillmark", "Quillmark");
        const qsizetype colon = key.indexOf(u':');
        // Without a colon indexOf() gives -1, and the expected address itself is stored, to come
        // back unchanged.
        if (colon > 0)
            system.setValue(key.left(colon), key.mid(colon + 1));
        else
            system.setValue(key, expected);
    }
    MainWindow w;
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    QAction* a = w.action(command.toLatin1().constData());
    QVERIFY(a->isEnabled());
    if (command == QLatin1String("mDocumentation"))
        QCOMPARE(a->shortcut(), QKeySequence(Qt::Key_F1));
    a->trigger();
    // Nothing is waited for here: the address must have been opened by the time trigger() returns.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(expected)});
    w.close();
}

void TestHelpMenu::aboutBoxShowsVersionAndBuild()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("version.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write("2.5.1.40\n"), qint64(9));
    f.close();
    ProgramVersion v;
    QVERIFY(v.loadVersion(f.fileName()));
    QCOMPARE(AboutDialog::versionLine(v), QStringLiteral("Version 2.5.1 (build 40)"));
    QCOMPARE(AboutDialog::versionLine(ProgramVersion()), QStringLiteral("Version unknown"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write("0.1.0.0\n"), qint64(8));
    f.close();
    QVERIFY(v.loadVersion(f.fileName()));
    QCOMPARE(AboutDialog::versionLine(v), QStringLiteral("Version 0.1.0"));

    MainWindow w;
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    bool shown = false;
    // Queued before the trigger because the checks must run while the box is open, inside
    // trigger(). The zero timer fires as soon as the box runs events.
    QTimer::singleShot(0, &w, [&] {
        auto* box = w.findChild<AboutDialog*>("AboutDlg");
        QVERIFY(box && box->isVisible());
        shown = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("About Quillmark"));
        auto* licence = box->findChild<QLabel*>("Licence");
        QVERIFY(licence && licence->text().contains("GNU General Public License, version 3"));
        auto* mail = box->findChild<LinkLabel*>("Mail");
        QVERIFY(mail);
        // The mail link is clicked first, since the button then closes the box.
        QTest::mouseClick(mail, Qt::LeftButton);
        QTest::mouseClick(box->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    w.action("mAbout")->trigger();
    QVERIFY(shown);
    QCOMPARE(m_opened, QList<QUrl>{QUrl("mailto:info@quillmark.example.org")});
    QVERIFY(!w.findChild<AboutDialog*>()); // made for one showing
    w.close();
}

void TestHelpMenu::splashOnlyForASlowStart()
{
    QElapsedTimer clock;
    clock.start();
    {
        // The clock has only just started, so a limit of 60000 is far off and even a reported
        // action brings up no window. The block ends this splash before the next one is made.
        StartupSplash quick(QStringLiteral("2.5a"), clock, 60000);
        StartupSplash::report(QStringLiteral("Loading SiteManager..."));
        QVERIFY(!quick.window());
    }
    // With a limit of 0 the start already counts as slow.
    StartupSplash slow(QStringLiteral("2.5a"), clock, 0);
    slow.setAction(QStringLiteral("Loading application..."));
    QVERIFY(slow.window() && slow.window()->isVisible());
    QCOMPARE(slow.window()->size(), QSize(302, 92));
    QCOMPARE(slow.window()->findChild<QLabel*>("Version")->text(), QStringLiteral("2.5a"));
    // report() is static and names no splash, yet the text must reach the window of the one that
    // exists now.
    StartupSplash::report(QStringLiteral("Loading Options dialog..."));
    QCOMPARE(slow.window()->action(), QStringLiteral("Loading Options dialog..."));
    slow.finish();
    QVERIFY(!slow.window());
}

QTEST_MAIN(TestHelpMenu)
#include "tst_helpmenu.moc"
