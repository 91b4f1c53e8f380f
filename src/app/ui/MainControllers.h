#pragma once
// The controllers of the main window and their wiring: the window's remote
// session, the connection, the remote listing, the transfer queue, the site manager and
// the document opener. The window owns one of these; it connects the
// window's commands, boxes and hooks to the controllers, so the window
// itself holds no FTP or document logic.

#include "app/ui/SiteManagerOnDemand.h"

#include <QObject>
#include <QStringList>
#include <memory>

class ConnectionController;
class DocumentOpener;
class DocumentTab;
class LocalExplorerCommands;
class EditCommands;
class ImageTagInserter;
class QMenu;
class RemoteFileOperations;
class RemoteListModel;
class RemoteListing;
class RemoteSession;
class WindowSessions;
class HelpCommands;
class MainWindow;
class OptionsDialog;
class SiteManagerDialog;
class TransferCommands;
class UnsavedTextKeeper;
class TransferModes;
class TransferQueueModel;
class TransferRunner;
class TransferQueueView;
class PaneDropController;
struct RemoteEntry;
struct TransferQueueEntry;
class OverwriteQuestion;
class FolderQueueFiller;
class SyncCommands;
class QLabel;

class MainControllers : public QObject
{
    Q_OBJECT
public:
    explicit MainControllers(MainWindow& window);
    ~MainControllers() override;

    SiteManagerDialog& siteManager() const { return m_sites->dialog(); }
    OptionsDialog& options(); // built on first use
    HelpCommands& help() const { return *m_help; }
    ConnectionController& connection() const { return *m_connection; }
    RemoteListing& listing() const { return *m_listing; }
    TransferRunner& transfers() const { return *m_runner; }
    TransferCommands& transferCommands() const { return *m_transferCommands; }
    DocumentOpener& opener() const { return *m_opener; }
    RemoteFileOperations& remoteOperations() const { return *m_remoteOps; }
    LocalExplorerCommands& explorer() const { return *m_explorer; }
    EditCommands& editing() const { return *m_editing; }
    QMenu* remoteRowMenu() const { return m_remoteRowMenu; }
    QMenu* remoteFolderMenu() const { return m_remoteFolderMenu; }
    // The window's remote session, which passes each request to the
    // session of the protocol the last connect chose.
    RemoteSession& session() const;

    // Command-line arguments that are ftp:// addresses, handed over at the
    // first activation after the settings are loaded: the first one is
    // connected to (a refused address is reported, never echoed: it may
    // hold a password).
    void connectToAddresses(const QStringList& addresses);
    // --site NAME: the saved site connected to once the settings are loaded.
    void connectToSiteAtStart(const QString& name);
    bool connectsAtStart() const { return !m_startSite.isEmpty(); }
    SyncCommands& siteCommands() const { return *m_siteCommands; }

private:
    void createEngine();
    void createListing();
    void createConnection();
    void createTransfers();
    void wireParallelTransfers();
    void createOpener();
    void createRemoteOperations();
    void createEditing();
    void createRemoteMenus();
    void createDragAndDrop();
    void bindCommands();
    void setWindowHooks();
    void settingsLoaded();
    QStringList explorerSelection() const;
    void endFtpSession();
    void openSiteManager();
    void reportFailedUpload(const QString& fileName, const QString& reason);
    void createOptions();
    void optionsApplied();

    MainWindow& m_window;
    WindowSessions* m_sessions = nullptr;
    std::unique_ptr<SiteManagerOnDemand> m_sites;
    OptionsDialog* m_options = nullptr;
    HelpCommands* m_help = nullptr;
    RemoteListModel* m_listModel = nullptr;
    RemoteListing* m_listing = nullptr;
    ConnectionController* m_connection = nullptr;
    TransferQueueModel* m_queue = nullptr;
    std::unique_ptr<TransferModes> m_modes;
    TransferRunner* m_runner = nullptr;
    TransferQueueView* m_queueView = nullptr;
    TransferCommands* m_transferCommands = nullptr;
    DocumentOpener* m_opener = nullptr;
    RemoteFileOperations* m_remoteOps = nullptr;
    LocalExplorerCommands* m_explorer = nullptr;
    PaneDropController* m_drops = nullptr;
    UnsavedTextKeeper* m_unsaved = nullptr;
    EditCommands* m_editing = nullptr;
    std::unique_ptr<ImageTagInserter> m_imageTags;
    QMenu* m_remoteRowMenu = nullptr;
    QMenu* m_remoteFolderMenu = nullptr;
    QString m_startSite;
    QString m_uploadFailure; // the server's reason when the last request failed
    RemoteSession* m_session = nullptr;
    // Folder walks for the transfer commands and drops.
    std::unique_ptr<FolderQueueFiller> m_folderFiller;

    // Synchronize and View on the web.
    void createSiteCommands();
    void viewOnWeb();
    void viewRowOnWeb();
    void offerWebLink(DocumentTab* tab, bool ok);
    SyncCommands* m_siteCommands = nullptr;
    QLabel* m_webLink = nullptr;
};
