#include "app/ui/Application.h"

#include "app/AppIcon.h"
#include "app/InstanceManager.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SplashWindow.h"
#include "common/InstanceFolder.h"
#include "common/ProcessMemory.h"
#include "common/ProgramVersion.h"
#include "common/TempFolder.h"
#include "common/ui/WidgetDialogs.h"
#include "config/DeferredKeychainVault.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace {
// Start-up probe for the start-up benchmark: once the window is shown, has
// had its first activation (settings loaded) and the event loop has nothing
// left to do, print the resident memory and end without closing the window,
// so the settings are not written.
void armStartupProbe(MainWindow& window, int triesLeft = 200)
{
    QTimer::singleShot(triesLeft == 200 ? 0 : 10, &window, [&window, triesLeft] {
        if (!window.firstActivationDone() && triesLeft > 0) {
            armStartupProbe(window, triesLeft - 1);
            return;
        }
        std::printf("ready shown=%d activated=%d rss_kb=%ld\n", window.isVisible() ? 1 : 0,
                    window.firstActivationDone() ? 1 : 0, ResidentMemoryKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}
} // namespace

namespace {
// Folders that crashed instances left behind; never a living one's. Judging
// a lock may sync a file to the disk, which can take longer than building
// the whole window: it runs on a worker once the window is up. A folder
// made by another instance meanwhile has its lock or is too young to go.
void removeStaleFoldersLater(QObject& window)
{
    QTimer::singleShot(0, &window, [] {
        QThreadPool::globalInstance()->start(
            [parent = TempFolder::path()] { InstanceFolder::removeStale(parent); });
    });
}
} // namespace

namespace {
const QString kSiteOption = QStringLiteral("site");
} // namespace

void describeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Quillmark - an editor for files on FTP servers"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(kSiteOption,
                                        QStringLiteral("Connect to the saved site NAME of the site manager, "
                                                       "with its stored password."),
                                        QStringLiteral("NAME")));
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("Local files to open, or an ftp://[user[:password]@]host[:port][/path] "
                       "address to connect to. A password written in the address can be "
                       "read by other users of this computer (in the process list) for "
                       "as long as Quillmark runs: leave it out to be asked, or use "
                       "--site."),
        QStringLiteral("[files...]"));
}

void applyCommandLine(MainWindow& window, const QCommandLineParser& parser)
{
    if (parser.isSet(kSiteOption))
        window.controllers().connectToSiteAtStart(parser.value(kSiteOption));
}

namespace {
void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
    VersionInfo().loadVersion();
    QCoreApplication::setApplicationVersion(VersionInfo().VersionText);
}

bool asksOnlyForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-?" || a == "-v" || a == "--version")
            return true;
    }
    return false;
}
} // namespace

int quillmarkMain(int argc, char** argv)
{
    // --help and --version need no display: they are answered before the
    // window system is touched, so they also work over ssh or in a script.
    if (asksOnlyForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        nameApplication();
        QCommandLineParser parser;
        describeCommandLine(parser);
        parser.process(core); // prints and exits
        return 0;
    }
    QElapsedTimer startClock;
    startClock.start();
    QApplication app(argc, argv);
    nameApplication();

    QCommandLineParser parser;
    describeCommandLine(parser);
    // --help and --version print and exit here.
    parser.process(app);

    // A later start hands its files to the running instance and ends.
    const QStringList arguments =
        InstanceManager::absoluteArguments(parser.positionalArguments(), QDir::currentPath());
    InstanceManager instance;
    // --site goes along, so the running window connects to that site.
    const QStringList handed =
        parser.isSet(kSiteOption)
            ? arguments + QStringList{InstanceManager::siteArgument(parser.value(kSiteOption))}
            : arguments;
    if (instance.start(handed) == InstanceManager::Start::HandedOver)
        return 0;
    TempFolder::prepareInstanceFolder();
    app.setWindowIcon(AppIcon());
    StartupSplash splash(VersionInfo().VersionText, startClock);
    splash.setAction(QObject::tr("Loading application..."));

    WidgetDialogs dialogs;
    UserDialogs::install(&dialogs);
    // QtKeychain and the session bus only once a password is read or stored.
    DeferredKeychainVault keychain(QStringLiteral("Quillmark"));
    PasswordVault::install(&keychain);
    int result = 0;
    {
        MainWindow window(arguments);
        keychain.setLog([&window](const QString& line) { window.writeLog(line); });
        if (!instance.errorString().isEmpty())
            window.writeLog(QObject::tr("Later starts of Quillmark open windows of their own: %1.")
                                .arg(instance.errorString()));
        applyCommandLine(window, parser);
        QObject::connect(&instance, &InstanceManager::argumentsReceived, &window, &MainWindow::openArguments);
        splash.finish();
        dialogs.setParent(&window);
        dialogs.setApplicationTitle(window.applicationTitle());
        window.show();
        removeStaleFoldersLater(window);
        if (!qEnvironmentVariableIsEmpty("QUILLMARK_STARTUP_PROBE"))
            armStartupProbe(window);
        result = app.exec();
        dialogs.setParent(nullptr);
        keychain.setLog(nullptr);
    }
    PasswordVault::install(nullptr);
    UserDialogs::install(nullptr);
    // The working copies go with the instance; an edit the server never got
    // was copied to the recovery folder when its upload failed.
    TempFolder::removeInstanceFolder();
    return result;
}
