#pragma once
// The one main window. It owns the long-lived parts of the program (state,
// log processing, settings, code templates, layout, commands, status bar)
// and runs the window's life: create, show, first activation, close and
// destroy. Controllers attach to the commands and boxes it exposes; it holds
// no FTP or document logic itself.

#include "common/MainWindowState.h"
#include "common/RequiredHooks.h"
#include "config/AppSettings.h"
#include "config/CodeTemplateStore.h"
#include "documents/CommandStates.h"
#include "ftp/DisplayLineProcessor.h"
#include "remote/RemoteCapabilities.h"

#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <functional>

class CommandSet;
class DocumentTabs;
class ConnectPanel;
class LogView;
class MainControllers;
class MainMenus;
class MainToolbars;
class MainWindowLayout;
class QComboBox;
class QLineEdit;
class QTimer;
class StatusBarView;
class TrayController;
class ViewCommands;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int MinimumWidth = 600;
    static constexpr int MinimumHeight = 400;

    // files: the command-line arguments (local files and ftp:// addresses),
    // opened at the first activation.
    explicit MainWindow(const QStringList& files = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // "Quillmark", a blank and the version; the caption and every box's title.
    QString applicationTitle() const { return m_applicationTitle; }

    MainWindowState& state() { return m_state; }
    DisplayLineProcessor& display() { return m_display; }
    AppSettings& settings() { return m_settings; }
    CodeTemplateStore& templates() { return m_templates; }

    // Program message in the log ("> 999" + text, shown grey without the code).
    void writeLog(const QString& text);
    // Busy indication: dxAbort enabled and the hourglass exactly while on.
    void setBusy(bool on);
    void updateStatusAndCaption();
    void refreshWindowState();
    // The FTP Directory command (F7), for controllers that need it.
    void toggleFtpDirectory();

    // Commands and widgets for the controllers to attach to.
    QAction* action(const char* objectName) const;
    // Connects handler to the command and enables it; from then on the
    // command-state rules switch it. Unbound commands stay disabled.
    void bindCommand(const char* objectName, const std::function<void()>& handler);
    // For a command whose handler is connected elsewhere.
    void markBound(const char* objectName) { setLive(objectName); }
    QComboBox* hostBox() const;
    QLineEdit* userBox() const;
    QComboBox* findHistoryBox() const;
    ConnectPanel* connectPanel() const { return m_connectPanel; }
    QTimer* keepAliveTimer() const { return m_timer; }
    MainWindowLayout& windowLayout() const { return *m_layout; }
    StatusBarView* statusBarView() const { return m_statusBar; }
    LogView* logView() const;
    ViewCommands& viewCommands() const { return *m_view; }
    MainToolbars& toolbars() const { return *m_toolbars; }
    TrayController& tray() const { return *m_tray; }
    DocumentTabs& documents() const { return *m_documents; }
    MainControllers& controllers() const { return *m_controllers; }

    // Hooks of the parts that come with the controllers. Each runs where the
    // window's life needs it. The ones that open, connect and end the
    // session are required (missing()); the command-state ones and
    // settingsLoaded are optional and skipped when unset.
    struct Hooks
    {
        // Open a local file as a document: folder (ending in "/"), file name.
        std::function<void(const QString&, const QString&)> openLocalDocument;
        // ftp:// addresses among the arguments (they may hold a password).
        std::function<void(const QStringList&)> openAddresses;
        // A later start's --site: connect to that saved site.
        std::function<void(const QString&)> connectToSite;
        // End the FTP session at close (abort a running request, else quit).
        std::function<void()> endFtpSession;
        // The find dialog's search text is not empty.
        std::function<bool()> findTextPresent;
        // Sets the conditions of the focused pane (log, remote list).
        std::function<void(CommandConditions&)> paneConditions;
        // Further command states after the table's (for commands of other parts).
        std::function<void()> updateCommandStates;
        // The settings were loaded at the first activation (before any file opens).
        std::function<void()> settingsLoaded;
        // What the window's session can do: commands only some protocols
        // have (text mode, the server type) are greyed where it cannot.
        // Unset: as connected allows.
        std::function<RemoteCapabilities()> sessionCapabilities;

        QStringList missing() const
        {
            return RequiredHooks()
                .need(openLocalDocument, "openLocalDocument")
                .need(openAddresses, "openAddresses")
                .need(connectToSite, "connectToSite")
                .need(endFtpSession, "endFtpSession")
                .missing();
        }
    };
    Hooks& hooks() { return m_hooks; }

    // Arguments of a later start of the program (absolute local paths and
    // ftp:// addresses): the window comes to the front and opens them, at
    // once or, while a transfer or connection runs, when it has ended.
    void openArguments(const QStringList& files);
    // Whether the first activation has run.
    bool firstActivationDone() const { return !m_firstActivation; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void onFirstShow();
    void onActivated(bool checkReload = true);
    void scheduleReloadCheck();
    void openFiles(const QStringList& files);
    void openPendingArguments();
    bool prepareToClose();
    void saveTemplates();
    void fitToWindowSize();
    void fitSelectionPanel();
    void updateFileCommands();
    void updateFtpCommands();
    void applyFonts();
    void connectSignals();
    void disableUnboundCommands();
    void setLiveEnabled(const char* objectName, bool on);
    void setLive(const char* objectName);
    bool handleWindowKey(QKeyEvent* key);
    bool remoteRowsSelected() const;
    bool isDocumentPage() const;
    void wireDocuments();
    bool askSaveModified();
    void updateCommandStates();
    bool documentStatus();
    // The size and rate panels for the current document page (encoding and line
    // breaks, or a picture's size and zoom).
    void documentPagePanels();
    // A document's state changed: refreshWindowState() now or, while changes
    // keep coming, at most once per kWindowStateIntervalMs.
    void requestWindowState();

    QStringList m_files;
    QStringList m_pendingArguments;
    QString m_applicationTitle;
    bool m_firstActivation = true;
    bool m_shown = false;
    // The window lost the focus to one of our own modal boxes.
    bool m_leftForQuestion = false;
    bool m_reloadCheckPending = false;

    MainWindowState m_state;
    DisplayLineProcessor m_display;
    AppSettings m_settings;
    CodeTemplateStore m_templates;
    Hooks m_hooks;
    QSet<QAction*> m_live;

    CommandSet* m_commands = nullptr;
    MainMenus* m_menus = nullptr;
    MainToolbars* m_toolbars = nullptr;
    MainWindowLayout* m_layout = nullptr;
    StatusBarView* m_statusBar = nullptr;
    ConnectPanel* m_connectPanel = nullptr;
    ViewCommands* m_view = nullptr;
    TrayController* m_tray = nullptr;
    DocumentTabs* m_documents = nullptr;
    MainControllers* m_controllers = nullptr;
    QTimer* m_timer = nullptr;
    static constexpr int kWindowStateIntervalMs = 50;
    QTimer* m_windowStateTimer = nullptr;
    bool m_windowStatePending = false;
};
