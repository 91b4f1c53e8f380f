#include "app/ui/MainWindow.h"

#include "app/InstanceManager.h"
#include "app/ui/CommandSet.h"
#include "app/ui/ConnectPanel.h"
#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainMenus.h"
#include "app/ui/MainToolbars.h"
#include "app/ui/MainWindowLayout.h"
#include "app/ui/StatusBarView.h"
#include "app/ui/TrayController.h"
#include "app/ui/ViewCommands.h"
#include "app/ui/WindowLayoutStore.h"
#include "common/ProgramVersion.h"
#include "common/RemoteText.h"
#include "common/TempFolder.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "config/SettingsStore.h"
#include "documents/CommandStates.h"
#include "documents/DocumentLabels.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/ImageZoomView.h"
#include "documents/ui/LexerSet.h"
#include "ftp/FtpUrl.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <utility>

namespace {
// Commands this window serves itself; every other one waits for its
// controller to bind it and stays disabled until then.
const QStringList ownCommands = {
    QStringLiteral("mExit"),          QStringLiteral("mFTPDirectory"),   QStringLiteral("mFTPLog"),
    QStringLiteral("mShowExplorer"),  QStringLiteral("dxShowExplorer"),  QStringLiteral("mToolbarGeneral"),
    QStringLiteral("mToolbarFTP"),    QStringLiteral("mToolbarSearch"),  QStringLiteral("mTransferAuto"),
    QStringLiteral("mTransferASCII"), QStringLiteral("mTransferBinary"),
};
} // namespace

MainWindow::MainWindow(const QStringList& files, QWidget* parent)
    : QMainWindow(parent), m_files(files), m_display(m_state)
{
    buildWindow();
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    // Focus moves while the children go; the command states must not follow.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    saveTemplates();
}

void MainWindow::buildWindow()
{
    setObjectName(QStringLiteral("MainForm"));
    setMinimumSize(MinimumWidth, MinimumHeight);
    // Most of the screen at the first start (a saved size replaces it),
    // never less than the toolbars need.
    const QSize screenRoom = screen() ? screen()->availableGeometry().size() : QSize(1024, 720);
    resize(std::max(1024, screenRoom.width() * 85 / 100), std::max(720, screenRoom.height() * 85 / 100));

    m_commands = new CommandSet(this);
    m_menus = new MainMenus(*this, *m_commands);
    m_toolbars = new MainToolbars(*this, *m_commands);
    m_layout = new MainWindowLayout(this);
    setCentralWidget(m_layout->central());
    m_statusBar = new StatusBarView(m_state, this);
    setStatusBar(m_statusBar);
    connect(m_statusBar, &StatusBarView::rightPanelsWidened, this, &MainWindow::fitSelectionPanel);
    m_connectPanel = new ConnectPanel(this);
    m_view = new ViewCommands(*m_layout, *m_toolbars, *m_commands, this);
    m_layout->listView()->setState(&m_state);
    m_documents =
        new DocumentTabs(*m_layout->pageControl(), m_layout->tabExplorer(), m_state, &m_display, this);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));

    // Toolbars keep the buttons they were built with.
    for (QToolBar* bar : m_toolbars->all())
        bar->toggleViewAction()->setObjectName(bar->objectName() + QStringLiteral("Toggle"));

    const QString version = VersionInfo().VersionText;
    m_applicationTitle =
        version.isEmpty() ? QStringLiteral("Quillmark") : QStringLiteral("Quillmark ") + version;
    setWindowTitle(m_applicationTitle);
    m_tray = new TrayController(*this, m_menus->trayMenu(), [this] { return m_settings.TrayIcon; });
    m_tray->setHint(m_applicationTitle);

    m_display.clearLog();
    logView()->appendLine(LogView::headerLine(), LogRenderer::black());

    applyFonts();
    disableUnboundCommands();
    action("dxAbort")->setEnabled(false);
    connectSignals();
    wireDocuments();
    m_controllers = new MainControllers(*this);
    assertHooksSet("MainWindow", m_hooks.missing());
    // Last: the folder may still be being made (prepareInstanceFolder).
    m_state.TempFolder = TempFolder::instancePath();

    std::unique_ptr<QSettings> settings = SettingsStore::openUserSettings();
    WindowLayoutStore::restoreWindow(*this, *settings);
    m_view->syncToolbarChecks();

    // A missing or unreadable file leaves the store as it is; nothing to report.
    m_templates.load(CodeTemplateStore::readPath());
    setAcceptDrops(true);
    qApp->installEventFilter(this);
}

void MainWindow::applyFonts()
{
    // The font list is read only where it is needed.
    if (logicalDpiX() == 120) {
        const QStringList families = QFontDatabase::families();
        for (const QString& family : {QStringLiteral("Tahoma"), QStringLiteral("Arial")}) {
            if (families.contains(family)) {
                QFont f = font();
                f.setFamily(family);
                setFont(f);
                break;
            }
        }
    }
}

void MainWindow::disableUnboundCommands()
{
    for (QAction* a : m_commands->all()) {
        if (ownCommands.contains(a->objectName()))
            m_live.insert(a);
        else
            a->setEnabled(false);
    }
}

void MainWindow::setLive(const char* objectName)
{
    QAction* a = action(objectName);
    if (!a)
        return;
    // The toolbar buttons that trigger the command come alive with it.
    for (QAction* each : QList<QAction*>{a} + m_commands->buttonsOf(a)) {
        m_live.insert(each);
        each->setEnabled(true);
    }
}

void MainWindow::setLiveEnabled(const char* objectName, bool on)
{
    // A command without a handler stays disabled whatever the rules say.
    if (QAction* a = action(objectName); a && m_live.contains(a))
        a->setEnabled(on);
}

void MainWindow::connectSignals()
{
    connect(&m_display, &DisplayLineProcessor::lineRendered, logView(), &LogView::appendLine);
    connect(&m_display, &DisplayLineProcessor::logCleared, logView(), &LogView::clear);
    connect(logView(), &LogView::clearRequested, &m_display, &DisplayLineProcessor::clearLog);
    connect(&m_state, &MainWindowState::busyChanged, this, [this](bool on) {
        action("dxAbort")->setEnabled(on);
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(&m_state, &MainWindowState::busyChanged, this, &MainWindow::openPendingArguments);
    connect(&m_state, &MainWindowState::activityStateChanged, this, &MainWindow::openPendingArguments);
    connect(action("mExit"), &QAction::triggered, this, &MainWindow::close);
    connect(m_menus, &MainMenus::fileMenuOpening, this, &MainWindow::updateFileCommands);
    connect(m_menus, &MainMenus::ftpMenuOpening, this, &MainWindow::updateFtpCommands);
    connect(m_view, &ViewCommands::viewChanged, this, &MainWindow::refreshWindowState);
    // A log dragged shut (or open again) moves the FTP Log check mark with it.
    connect(m_layout, &MainWindowLayout::logResizedByUser, m_view, &ViewCommands::syncViewChecks);
    connect(m_layout->pageControl(), &QTabWidget::currentChanged, this, &MainWindow::refreshWindowState);
    connect(&m_state, &MainWindowState::connectedChanged, this, &MainWindow::refreshWindowState);
    // The size and rate panels go back to the page in front when a transfer ends.
    connect(&m_state, &MainWindowState::activityStateChanged, this, [this](ActivityState activity) {
        if (activity == ActivityState::Idle)
            updateStatusAndCaption();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            scheduleReloadCheck();
    });
}

QAction* MainWindow::action(const char* objectName) const
{
    return m_commands->action(QString::fromLatin1(objectName));
}

void MainWindow::bindCommand(const char* objectName, const std::function<void()>& handler)
{
    QAction* a = action(objectName);
    Q_ASSERT_X(a, "MainWindow::bindCommand", objectName);
    if (!a)
        return;
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    setLive(objectName);
}

QComboBox* MainWindow::hostBox() const
{
    return m_toolbars->hostBox();
}

QLineEdit* MainWindow::userBox() const
{
    return m_toolbars->userBox();
}

QComboBox* MainWindow::findHistoryBox() const
{
    return m_toolbars->findHistoryBox();
}

LogView* MainWindow::logView() const
{
    return m_layout->log();
}

void MainWindow::toggleFtpDirectory()
{
    m_view->toggleRemotePanel();
}

void MainWindow::writeLog(const QString& text)
{
    m_display.writeLog(text);
}

void MainWindow::setBusy(bool on)
{
    m_state.setBusy(on);
}

// --- show, activate ---------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    onFirstShow();
}

void MainWindow::onFirstShow()
{
    // The panel sizes need the window's final size, which it has now.
    std::unique_ptr<QSettings> settings = SettingsStore::openUserSettings();
    WindowLayoutStore::restorePanels(*this, *settings);
    if (m_files.isEmpty() && !m_controllers->connectsAtStart())
        m_documents->newDocument();
    action("dxShowExplorer")->setChecked(m_layout->explorerTabVisible());
    m_view->syncViewChecks();
    fitToWindowSize();
    // Without a window manager (or with one that does not activate new
    // windows) no activation ever comes; the settings and the command line
    // must not wait for it.
    QTimer::singleShot(0, this, [this] {
        if (m_firstActivation)
            onActivated();
    });
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            onActivated(!m_leftForQuestion);
            m_leftForQuestion = false;
        } else {
            // Focus that went to one of our own modal boxes comes back when
            // the box closes; that return is no new activation. Otherwise
            // closing the reload question would ask it again at once.
            m_leftForQuestion = QApplication::activeModalWidget() != nullptr;
        }
    } else if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            m_tray->windowMinimised();
        else
            m_tray->windowRestored();
    }
}

void MainWindow::onActivated(bool checkReload)
{
    if (m_firstActivation) {
        m_firstActivation = false;
        SettingsStore::loadSettings(m_settings);
        m_settings.RebuildExtensionLists();
        {
            std::unique_ptr<QSettings> store = SettingsStore::openUserSettings();
            m_documents->setEditorProperties(EditorProperties::load(*store));
        }
        m_timer->setInterval(m_settings.KeepAliveIntervalMs);
        if (m_hooks.settingsLoaded)
            m_hooks.settingsLoaded();
        m_state.SortColumn = 0;
        m_state.SortDescending = false;
        refreshWindowState();
        if (!m_files.isEmpty()) {
            if (!m_state.isConnected() && action("mFTPDirectory")->isChecked())
                m_view->toggleRemotePanel();
            openFiles(m_files);
        } else if (m_settings.SiteManagerAutostart && m_state.activityState() != ActivityState::Connecting &&
                   !m_state.isConnected()) {
            action("mSiteManager")->trigger();
        }
    }
    if (checkReload)
        scheduleReloadCheck();
}

void MainWindow::openFiles(const QStringList& files)
{
    QStringList addresses;
    QString site;
    for (const QString& file : files) {
        if (const QString name = InstanceManager::siteOf(file); !name.isEmpty()) {
            site = name;
            continue;
        }
        // Any address, also of a scheme not spoken: the address opener says so.
        if (FtpUrl::looksLikeAddress(file)) {
            addresses.append(file);
            continue;
        }
        const QFileInfo info(file);
        if (m_hooks.openLocalDocument)
            m_hooks.openLocalDocument(AddTrailingPathSeparator(info.absolutePath()), info.fileName());
    }
    if (!addresses.isEmpty() && m_hooks.openAddresses)
        m_hooks.openAddresses(addresses);
    else if (!site.isEmpty() && m_hooks.connectToSite)
        m_hooks.connectToSite(site);
}

void MainWindow::openArguments(const QStringList& files)
{
    if (isMinimized() || !isVisible())
        m_tray->showFromTray();
    raise();
    activateWindow();
    if (m_firstActivation) {
        // The first activation opens them with the window's own arguments.
        m_files += files;
        return;
    }
    m_pendingArguments += files;
    openPendingArguments();
}

void MainWindow::openPendingArguments()
{
    // A transfer or a connection in progress finishes first; the files
    // wait until the window is idle again.
    if (m_pendingArguments.isEmpty() || m_state.busy() || m_state.activityState() != ActivityState::Idle)
        return;
    const QStringList files = std::exchange(m_pendingArguments, {});
    // Opened from the event loop, not from inside the hand-over.
    QTimer::singleShot(0, this, [this, files] { openFiles(files); });
}

void MainWindow::scheduleReloadCheck()
{
    // Coming back from another program activates both the application and
    // the window; the two together ask about a changed file once.
    if (m_reloadCheckPending)
        return;
    m_reloadCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadCheckPending = false;
        if (DocumentTab* tab = m_documents->current())
            m_documents->checkReload(tab);
    });
}

// --- close, destroy ---------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (prepareToClose())
        event->accept();
    else
        event->ignore();
}

bool MainWindow::prepareToClose()
{
    m_tray->deactivate();
    // Settings that were never loaded (the window never became active) hold
    // the start values, not the user's: writing them would wipe the stored
    // options and the host history.
    QString error;
    if (!m_firstActivation && !SettingsStore::saveSettings(m_settings, m_layout->ftpPanelWidth(), &error))
        UserDialogs::instance()->inform(error, UserDialogs::Error);
    {
        std::unique_ptr<QSettings> settings = SettingsStore::openUserSettings();
        WindowLayoutStore::save(*this, *settings);
        if (!m_firstActivation) {
            LexerSet::removeStoredStyles(*settings);
            m_documents->editorProperties().save(*settings);
        }
        // One message for one fault: a store that refused the options
        // refuses the layout too.
        if (error.isEmpty() && !SettingsStore::syncChecked(*settings, &error))
            UserDialogs::instance()->inform(error, UserDialogs::Error);
    }
    if (!askSaveModified())
        return false;
    if (m_hooks.endFtpSession)
        m_hooks.endFtpSession();
    m_state.ListingLines.clear();
    return true;
}

void MainWindow::saveTemplates()
{
    // Only a store that holds a list writes, so a user without templates
    // never gets an empty file.
    QString error;
    if (m_templates.hasList() && !m_templates.save(CodeTemplateStore::defaultPath(), &error) &&
        !error.isEmpty() && UserDialogs::instance())
        UserDialogs::instance()->inform(error, UserDialogs::Error);
}

// --- status and commands ----------------------------------------------------

bool MainWindow::isDocumentPage() const
{
    QTabWidget* pages = m_layout->pageControl();
    return pages->currentIndex() >= 0 && pages->currentWidget() != m_layout->tabExplorer();
}

bool MainWindow::remoteRowsSelected() const
{
    const QItemSelectionModel* selection = m_layout->listView()->selectionModel();
    return selection && selection->hasSelection();
}

void MainWindow::updateStatusAndCaption()
{
    m_state.beginPanelUpdate();
    const int widthsBefore = m_statusBar->panelWidth(MainWindowState::ConnectionPanel) +
                             m_statusBar->panelWidth(MainWindowState::CaretPanel);
    m_state.setPanelText(MainWindowState::ConnectionPanel,
                         m_state.isConnected() ? QStringLiteral("Connected") : m_state.ConnectionProblem);
    m_statusBar->widenToText(MainWindowState::ConnectionPanel);
    for (int panel : {MainWindowState::CaretPanel, MainWindowState::MessagePanel, MainWindowState::SizePanel,
                      MainWindowState::RatePanel})
        m_state.setPanelText(panel, QString());

    // The window's own focus control: while another window is in front the
    // application's focus is elsewhere, but the remote list keeps this one.
    QWidget* focus = focusWidget();
    if (focus && focus == m_layout->listView() && m_state.activityState() == ActivityState::Idle) {
        m_state.setPanelText(MainWindowState::MessagePanel, m_controllers->listing().selectionSummary());
        // The remote list has the focus after every listing, yet the size
        // and rate panels still describe the page in front.
        if (isDocumentPage())
            documentPagePanels();
    } else if (isDocumentPage() && documentStatus()) {
        m_statusBar->widenToText(MainWindowState::CaretPanel);
    } else {
        setWindowTitle(m_applicationTitle);
    }
    // A widened connection or caret panel takes its room from the message panel, as a resize would,
    // so the last panels are not pushed out of the window.
    if (m_statusBar->panelWidth(MainWindowState::ConnectionPanel) +
            m_statusBar->panelWidth(MainWindowState::CaretPanel) !=
        widthsBefore)
        fitSelectionPanel();
    m_state.endPanelUpdate();
}

void MainWindow::refreshWindowState()
{
    m_windowStatePending = false;
    updateStatusAndCaption();
    updateCommandStates();
    // The File and FTP items carry keys too (Ctrl+W, F12...), which must not
    // keep the state of the last time their menu was opened.
    updateFileCommands();
    updateFtpCommands();
    m_view->syncViewChecks();
}

void MainWindow::updateFileCommands()
{
    const bool document = isDocumentPage();
    auto set = [this](const char* name, bool on) { setLiveEnabled(name, on); };
    set("mDownload", remoteRowsSelected());
    set("mUpload", m_state.isConnected());
    for (const char* name : {"mClose", "mPrint", "mSave", "mSaveAs"})
        set(name, document);
    set("mCloseAll", m_layout->pageControl()->count() > 1);
}

void MainWindow::updateFtpCommands()
{
    const bool connected = m_state.isConnected();
    const bool rows = remoteRowsSelected();
    auto set = [this](const char* name, bool on) { setLiveEnabled(name, on); };
    for (const char* name : {"mDisconnect", "mChangeDir", "mMakeDir"})
        set(name, connected);
    // A protocol without a text mode or without a server type has no
    // choice to offer there.
    const RemoteCapabilities can =
        m_hooks.sessionCapabilities ? m_hooks.sessionCapabilities() : RemoteCapabilities{true, true, true};
    for (const char* name : {"mTransferAuto", "mTransferASCII", "mTransferBinary"})
        set(name, connected && can.textMode);
    for (const char* name : {"mSysAuto", "mSysUNIX", "mSysWindows"})
        set(name, connected && can.serverType);
    for (const char* name : {"mRename", "mMove", "mFTPDelete", "mProperties"})
        set(name, rows);
    action("mAbort")->setEnabled(false);
}

// --- layout and keys --------------------------------------------------------

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitToWindowSize();
}

void MainWindow::fitToWindowSize()
{
    const QRect client = rect();
    m_connectPanel->move(client.width() / 2 - m_connectPanel->width() / 2,
                         client.height() / 2 - m_connectPanel->height() / 2);
    m_connectPanel->raise();
    fitSelectionPanel();
}

void MainWindow::fitSelectionPanel()
{
    m_statusBar->setPanelWidth(
        MainWindowState::MessagePanel,
        frameGeometry().width() - m_statusBar->panelWidth(MainWindowState::ConnectionPanel) -
            m_statusBar->panelWidth(MainWindowState::CaretPanel) - 410 - m_statusBar->rightPanelsExtra());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees its keys before any of its controls does.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        return handleWindowKey(static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::handleWindowKey(QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::ControlModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_F4:
        m_documents->closeDocument();
        return true;
    default:
        return false;
    }
}

// --- documents --------------------------------------------------------------

void MainWindow::wireDocuments()
{
    m_documents->setSyntaxLists([this] {
        SyntaxLists lists;
        lists.SyntaxHighlighting = m_settings.SyntaxHighlighting;
        lists.HtmlExtensions = m_settings.HtmlExtensions;
        lists.PhpExtensions = m_settings.PhpExtensions;
        return lists;
    });
    m_documents->setCodeTemplates(&m_templates, [this] { return m_settings.TemplateHotKey; });
    // No site until the site manager says otherwise.
    m_documents->setSiteInfo([] { return DocumentTabs::SiteInfo{}; });
    bindCommand("mNew", [this] { m_documents->newDocument(); });
    bindCommand("mClose", [this] { m_documents->closeDocument(); });
    bindCommand("mCloseAll", [this] { m_documents->closeAllDocuments(); });
    connect(m_documents, &DocumentTabs::currentDocumentChanged, this, &MainWindow::refreshWindowState);
    connect(m_documents, &DocumentTabs::documentStateChanged, this, &MainWindow::requestWindowState);
    connect(m_documents, &DocumentTabs::pictureZoomChanged, this, &MainWindow::updateStatusAndCaption);
    connect(m_layout->listView(), &RemoteListView::selectionChanged, this, &MainWindow::refreshWindowState);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &MainWindow::updateCommandStates);
    // Copy and Cut follow the pane that has the focus and what it selects.
    connect(qApp, &QApplication::focusChanged, this, [this] { updateCommandStates(); });
    connect(logView(), &QPlainTextEdit::selectionChanged, this, &MainWindow::updateCommandStates);
}

bool MainWindow::askSaveModified()
{
    // Page by page from the first; Cancel at one ends the close there. The
    // list is taken afresh after each question: a save may change the pages.
    QTabWidget* pages = m_layout->pageControl();
    for (int i = 0; i < pages->count(); ++i) {
        QPointer<DocumentTab> tab = qobject_cast<DocumentTab*>(pages->widget(i));
        const bool modified = m_documents->isDocumentModified(tab);
        // An edit saved on this computer only is not saved either.
        if (!tab || (!modified && !m_documents->hasUnsentEdit(tab)))
            continue;
        pages->setCurrentWidget(tab);
        // Closed from the tray menu the window is hidden and its tray icon is
        // already gone: the question needs the window in sight, and after
        // Cancel the user needs a way back to it.
        if (isHidden() || isMinimized()) {
            showNormal();
            raise();
            activateWindow();
        }
        if (modified && !m_documents->askSaveChanges())
            return false;
        if (tab && !m_documents->askUnsentEdit(tab))
            return false;
    }
    return true;
}

void MainWindow::updateCommandStates()
{
    CommandConditions c = m_documents->documentConditions();
    c.connected = m_state.isConnected();
    c.remoteRowSelected = remoteRowsSelected();
    c.clipboardHasText = !QGuiApplication::clipboard()->text().isEmpty();
    c.findTextPresent = m_hooks.findTextPresent && m_hooks.findTextPresent();
    if (m_hooks.paneConditions)
        m_hooks.paneConditions(c);
    if (auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget()); box && box->window() == this)
        c.hasSelection = c.hasSelection || box->hasSelectedText();
    const QHash<QString, bool> states = ::updateCommandStates(c);
    for (auto it = states.begin(); it != states.end(); ++it)
        setLiveEnabled(it.key().toLatin1().constData(), it.value());
    if (m_hooks.updateCommandStates)
        m_hooks.updateCommandStates();
}

bool MainWindow::documentStatus()
{
    DocumentTab* tab = m_documents->current();
    if (!tab)
        return false;
    const QString remote = RemoteText::decode(tab->RemoteFolder);
    documentPagePanels();
    if (tab->IsPicture) {
        m_state.setPanelText(MainWindowState::MessagePanel,
                             (remote.isEmpty() ? QString() : AddTrailingSlash(remote)) + tab->FileName);
        return true;
    }
    QString path;
    if (!remote.isEmpty() && remote != QLatin1String("/"))
        path = AddTrailingSlash(remote) + tab->FileName;
    else if (!tab->LocalFolder.isEmpty() && !tab->IsRemote)
        path = QDir::toNativeSeparators(tab->LocalFolder + tab->FileName);
    else
        path = tab->FileName;
    // A failed upload stays in sight while its document is shown.
    if (tab->UploadFailed)
        path += QStringLiteral(" - not uploaded");
    m_state.setPanelText(MainWindowState::MessagePanel, path);
    setWindowTitle(QStringLiteral("%1 - %2").arg(m_applicationTitle, tab->FileName));
    if (tab->Editor)
        m_state.setPanelText(MainWindowState::CaretPanel, DocumentTabs::caretText(tab));
    return true;
}

void MainWindow::documentPagePanels()
{
    DocumentTab* tab = m_documents->current();
    if (!tab)
        return;
    if (tab->IsPicture) {
        if (tab->ImageView) {
            const QImage& picture = tab->ImageView->picture();
            m_state.setPanelText(MainWindowState::SizePanel,
                                 QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
            m_state.setPanelText(MainWindowState::RatePanel,
                                 QStringLiteral("%1 %").arg(tab->ImageView->zoom()));
        }
        return;
    }
    // The size and rate panels are the transfer's while one runs.
    if (tab->Editor && m_state.activityState() == ActivityState::Idle) {
        m_state.setPanelText(MainWindowState::SizePanel, EncodingName(tab->Encoding));
        m_state.setPanelText(MainWindowState::RatePanel, m_documents->lineBreakName(tab));
    }
}

void MainWindow::requestWindowState()
{
    // Each key and caret move lands here: the first of a run is shown at once,
    // the rest at most once per interval and once more after the last, so a
    // large text does not pay for the whole window state on every key.
    if (!m_windowStateTimer) {
        m_windowStateTimer = new QTimer(this);
        m_windowStateTimer->setSingleShot(true);
        m_windowStateTimer->setInterval(kWindowStateIntervalMs);
        connect(m_windowStateTimer, &QTimer::timeout, this, [this] {
            if (!m_windowStatePending)
                return;
            refreshWindowState();
            m_windowStateTimer->start();
        });
    }
    if (m_windowStateTimer->isActive()) {
        m_windowStatePending = true;
        return;
    }
    refreshWindowState();
    m_windowStateTimer->start();
}
