/*
 * Builds the parts that work behind the main window and joins them: sessions and connection,
 * remote listing, transfers, document opener, file operations, editing, menus, drag and drop and
 * the site commands. The constructor's steps run in a fixed order, since later ones dereference
 * pointers that earlier ones set. The parts reach one another through hooks, lambdas that look a
 * member up when they are called and so may name a part built later. One window session,
 * m_session, is shared by most of them; further transfer sessions come from WindowSessions. After
 * construction, work arrives through bound commands, the window's hooks and the parts' signals.
 */
#include "app/ui/MainControllers.h"

#include "app/ui/ConnectPanel.h"
#include "app/ui/HelpCommands.h"
#include "app/ui/LogView.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "app/ui/StatusBarView.h"
#include "app/ui/ViewCommands.h"
#include "app/ui/WindowSessions.h"
#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "config/SaveWayStore.h"
#include "config/ui/OptionsDialog.h"
#include "config/ui/SiteManagerDialog.h"
#include "documents/ui/DocumentOpener.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/EditCommands.h"
#include "documents/ui/ImageTagInserter.h"
#include "documents/ui/LocalExplorerCommands.h"
#include "documents/ui/LocalExplorerView.h"
#include "documents/ui/UnsavedTextKeeper.h"
#include "ftp/FtpSessionParts.h"
#include "remote/RemoteAddress.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/ConnectionController.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"
#include "sync/WebBrowser.h"
#include "sync/ui/SyncCommands.h"
#include "transfers/FolderQueueFiller.h"
#include "transfers/FolderTransfers.h"
#include "transfers/OverwriteQuestion.h"
#include "transfers/RemotePaths.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueEntry.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"
#include "transfers/TransferSessionPool.h"
#include "transfers/ui/PaneDropController.h"
#include "transfers/ui/RemoteFileOperations.h"
#include "transfers/ui/TransferCommands.h"
#include "transfers/ui/TransferQueueView.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

// The window is the QObject parent and is also kept as a reference, so this object must not be
// used beyond the window's life.
MainControllers::MainControllers(MainWindow& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("controllers"));
    createEngine();
    // The connection's request-done handling runs before the transfer
    // runner's, which relies on the failure handling having run first. It
    // holds the window's session, which the listing and the rest take.
    createConnection();
    // From here each step needs its predecessors: the transfers take the session, the opener takes
    // the runner, the remote operations take the listing and its model, and the editing step sets
    // a hook on the opener. The menus use the opener, the transfer commands, the listing and the
    // remote operations as receivers of their actions.
    createListing();
    createTransfers();
    createOpener();
    createRemoteOperations();
    createEditing();
    createRemoteMenus();
    createDragAndDrop();
    bindCommands();
    setWindowHooks();
    // Has to come late: it appends an entry to the remote row menu, copies a hook out of the
    // runner and connects to the opener.
    createSiteCommands();
    // The runner's hooks are set one by one above, not at its construction.
    assertHooksSet("TransferRunner", m_runner->hooks().missing());
}

// Defined here rather than left implicit because the members held by unique_ptr need their
// complete types to be deleted, and this file includes them.
MainControllers::~MainControllers() = default;

void MainControllers::createEngine()
{
    // The callback receives the dialog and connects its signal. m_siteCommands is set only by
    // createSiteCommands(), the last step, so it is read when the signal arrives and not captured
    // as a pointer now.
    m_sites = std::make_unique<SiteManagerOnDemand>(&m_window, [this](SiteManagerDialog& dialog) {
        connect(&dialog, &SiteManagerDialog::synchronizeRequested, this,
                [this] { m_siteCommands->synchronize(); });
    });
    m_sessions = new WindowSessions(m_window.settings(), *m_sites, this);
    // Takes the extensions from the settings as they stand now; settingsLoaded() and
    // optionsApplied() pass them on again, and a new place that changes the settings has to do the
    // same.
    m_sessions->ftp().session().setBinaryExtensions(m_window.settings().BinaryExtensionList);
}

// Needs m_session, so it runs after createConnection(), although that step already hands out hooks
// that use the listing.
void MainControllers::createListing()
{
    MainWindowLayout& layout = m_window.windowLayout();
    m_listModel = new RemoteListModel(this);
    layout.listView()->setModel(m_listModel);
    m_listing = new RemoteListing(m_window.state(), *m_session, m_window.settings(), *m_listModel,
                                  *layout.listView(), layout.history(), &m_window.display(), this);
    connect(m_listing, &RemoteListing::listChanged, &m_window, &MainWindow::refreshWindowState);
}

void MainControllers::createConnection()
{
    ConnectionWidgets w;
    w.dxHost = m_window.hostBox();
    w.dxUser = m_window.userBox();
    w.dxDisconnect = m_window.action("dxDisconnect");
    w.connectPanel = m_window.connectPanel();
    w.timer = m_window.keepAliveTimer();
    w.mSysAuto = m_window.action("mSysAuto");
    w.mSysUNIX = m_window.action("mSysUNIX");
    w.mSysWindows = m_window.action("mSysWindows");

    // Several of these hooks dereference m_listing, which does not exist until createListing() has
    // run. They must therefore not be called while the controller is being constructed.
    ConnectionHooks h;
    h.refreshWindowState = [this] { m_window.refreshWindowState(); };
    h.isFtpDirectoryChecked = [this] { return m_window.action("mFTPDirectory")->isChecked(); };
    h.toggleFtpDirectory = [this] { m_window.toggleFtpDirectory(); };
    h.refreshListing = [this](int focus) { m_listing->refreshListing(focus); };
    h.changeRemoteDir = [this](const QByteArray& dir) { return m_listing->changeRemoteDir(dir); };
    h.showLocalFolder = [this](const QString& folder) {
        MainWindowLayout& layout = m_window.windowLayout();
        // A folder that is gone leaves tree and list showing what they showed before.
        if (!QDir(folder).exists())
            return;
        // The explorer is set up on demand, so it is prepared before its models are asked for an
        // index.
        layout.prepareExplorer();
        const QModelIndex index = layout.dirModel()->index(folder);
        layout.dirTree()->setCurrentIndex(index);
        layout.dirTree()->scrollTo(index);
        // setRootPath() returns the index of the folder, which makes the list show that folder's
        // contents and not the model's top.
        layout.localExplorer()->setRootIndex(layout.fileModel()->setRootPath(folder));
    };
    // Disconnect closes what belongs to the server; local and untitled documents stay.
    h.closeAllDocuments = [this] { return m_window.documents().closeServerDocuments(); };
    h.clearRemoteList = [this] { m_listing->clearList(); };
    h.clearHistory = [this] { m_listing->clearHistory(); };
    h.historyClearAndAdd = [this](const QByteArray& dir) { m_listing->historyClearAndAdd(dir); };
    m_connection = new ConnectionController(m_window.state(), *m_sessions, m_window.settings(),
                                            m_window.display(), *m_sites, w, h, this);
    // A borrowed pointer to the controller's session. Listing, transfers, opener, remote
    // operations and image tags are all given this same object, so a request of one occupies it
    // for the others.
    m_session = &m_connection->session();
    if (StatusBarView* bar = m_window.statusBarView())
        connect(bar, &StatusBarView::sessionLockClicked, m_connection,
                &ConnectionController::showSessionSecurity);
    // Before the runner's handler: the server's reason when the last request
    // failed (a refused CWD or STOR of a save), for the message a failed
    // upload gets. A lost connection has its own report ("Not connected").
    connect(m_session, &RemoteSession::finished, this, [this](RemoteSession::Request, const RemoteResult& r) {
        // A Busy result leaves the noted reason untouched, so that it cannot wipe the text a
        // failed upload is about to report.
        if (r.fault == RemoteFault::Busy)
            return;
        // Cleared before the result is looked at, so the text belongs to the latest request: a
        // refused STOR sets it, and a listing that then succeeds empties it again. The
        // documentUploaded handler in createOpener() has to take it before that happens.
        m_uploadFailure.clear();
        if (!r.ok())
            m_uploadFailure = r.serverText.isEmpty() ? r.message() : r.serverText;
    });
    // A reason noted on one connection must not turn up in a message about the next.
    connect(&m_window.state(), &MainWindowState::connectedChanged, this, [this] { m_uploadFailure.clear(); });
    connect(m_window.connectPanel(), &ConnectPanel::abortClicked, m_connection,
            &ConnectionController::abortOperation);
}

void MainControllers::createTransfers()
{
    MainWindowLayout& layout = m_window.windowLayout();
    m_queue = new TransferQueueModel(this);
    m_modes = std::make_unique<TransferModes>();
    m_runner = new TransferRunner(m_window.state(), *m_session, *m_queue, *m_modes,
                                  m_window.settings().BinaryExtensionList, this);
    // The hooks are filled in after the runner exists, through the reference hooks() returns. A
    // hook added to the runner has to be set in this function or in wireParallelTransfers(), or
    // the check at the end of the constructor reports it.
    m_runner->hooks().refreshListing = [this](int focus) { m_listing->refreshListing(focus); };
    m_runner->hooks().refreshLocalExplorer = [this] {
        MainWindowLayout& l = m_window.windowLayout();
        // A list never shown reads its folder afresh when it is.
        if (!l.explorerPrepared())
            return;
        // Remembered because the detour through an empty root below overwrites it. The detour is
        // needed: setRootPath() does nothing when it is given the path the model already has.
        const QString root = l.fileModel()->rootPath();
        // QFileSystemModel watches the folder; setting the root again makes
        // it read a folder whose watcher missed the new file.
        l.localExplorer()->setRootIndex(l.fileModel()->setRootPath(QString()));
        l.localExplorer()->setRootIndex(l.fileModel()->setRootPath(root));
    };
    m_runner->hooks().writeLog = [this](const QString& text) { m_window.writeLog(text); };
    m_runner->hooks().atomicUploads = [this] { return m_sites->atomicUpload(); };
    m_runner->hooks().reconnect = [this] { return m_connection->reconnectAfterLoss(); };
    // A saved site keeps the answer with it; the host box and addresses by
    // host and port.
    const auto onSavedSite = [this] {
        // The site chosen in the site manager need not be the server the window is on, for
        // instance after connecting to an address. Both tests are needed, a saved site and the
        // same host, so that one server's answer is not stored with another; "FTP.example.org" and
        // "ftp.example.org" count as the same host.
        return m_sites->currentSiteIsSaved() &&
               m_sites->host().compare(m_connection->login().host, Qt::CaseInsensitive) == 0;
    };
    // onSavedSite is captured by copy because the local lambda is gone by the time the hook runs.
    // This hook and rememberSaveWay must choose the store by the same test, or an answer would be
    // written to one place and looked for in the other.
    m_runner->hooks().rememberedSaveWay = [this, onSavedSite] {
        if (onSavedSite())
            return m_sites->saveWay();
        return SaveWayStore().wayFor(m_connection->login().host, m_connection->login().port);
    };
    m_runner->hooks().rememberSaveWay = [this, onSavedSite](SaveWay way) {
        const RemoteLogin& login = m_connection->login();
        const bool kept =
            onSavedSite() ? m_sites->storeSaveWay(way) : SaveWayStore().store(login.host, login.port, way);
        if (!kept)
            m_window.writeLog(tr("The answer could not be stored; the next save to this server asks again."));
    };

    m_runner->hooks().savedFileChanged = [this](const QByteArray& path, const RemoteFileStamp& now) {
        m_listing->updateSavedFile(path, now);
    };
    // Fills in the remaining runner hooks, those for running several transfers at once.
    wireParallelTransfers();
    m_folderFiller = std::make_unique<FolderQueueFiller>(*m_session, m_window.state(), *m_runner,
                                                         [this](const QString& t) { m_window.writeLog(t); });

    m_queueView = new TransferQueueView(m_queue);
    layout.replaceTransferQueue(m_queueView);

    TransferCommands::Actions a;
    a.mDownload = m_window.action("mDownload");
    a.dxDownload = m_window.action("dxDownload");
    a.mUpload = m_window.action("mUpload");
    a.dxUpload = m_window.action("dxUpload");
    a.mTransferQueue = m_window.action("mTransferQueue");
    a.mTransferAuto = m_window.action("mTransferAuto");
    a.mTransferASCII = m_window.action("mTransferASCII");
    a.mTransferBinary = m_window.action("mTransferBinary");
    TransferCommands::Hooks h;
    // The entries are copied out of the model, so a listing that is refreshed during the transfer
    // does not change what was selected.
    h.selectedRows = [this] {
        QList<RemoteEntry> rows;
        for (int row : m_window.windowLayout().listView()->selectedRows())
            rows.append(m_listModel->entry(row));
        return rows;
    };
    h.siteLocalDir = [this] { return m_sites->localDir(); };
    h.writeLog = [this](const QString& text) { m_window.writeLog(text); };
    // The row holds only a name, so the full server path is made with the folder that is current
    // at the time of the call.
    h.downloadFolder = [this](const RemoteEntry& row, const QString& local, OverwriteQuestion& question) {
        return m_folderFiller->downloadFolder(
            RemotePaths::join(m_window.state().CurrentRemoteDir, row.RawName), local, question);
    };
    h.localSelection = [this] { return explorerSelection(); };
    h.uploadItems = [this](const QStringList& paths) {
        m_folderFiller->uploadItems(paths, m_window.state().CurrentRemoteDir);
    };
    m_transferCommands =
        new TransferCommands(*m_runner, *m_modes, *m_queueView, m_window.settings(), a, h, this);
}

void MainControllers::createOpener()
{
    DocumentOpener::Hooks h;
    // A document's save may have to reach its own server again.
    h.connectToServer = [this](const DocumentServer& server) {
        RemoteAddress url;
        // Over the protocol it was opened with: an SFTP document is never
        // sent to the same host's FTP server.
        if (protocolFromScheme(server.protocol) == RemoteProtocol::Sftp)
            url.scheme = RemoteAddress::Scheme::Sftp;
        // Host, port and user are all that is passed on; a document's server record carries no
        // password here. The user is stored as bytes and has to be decoded for the address.
        url.host = server.host;
        url.port = server.port;
        url.user = RemoteText::decode(server.user);
        m_connection->connectToUrl(url);
    };
    // Assembled afresh on each call, so a change made in the site manager counts from the next
    // open or save.
    h.site = [this] {
        DocumentOpener::Site s;
        s.LocalDir = m_sites->localDir();
        s.RemoteDir = m_sites->remoteDir();
        s.LocalBackup = m_sites->dialog().localBackup();
        s.BackupBeforeSave = m_sites->backupBeforeSave();
        s.BackupFolder = m_sites->backupFolder();
        return s;
    };
    h.refreshWindowState = [this] { m_window.refreshWindowState(); };
    h.remoteListHasRows = [this] { return m_listModel->rowCount() > 0; };
    h.selectedRemoteRows = [this] {
        QList<RemoteEntry> rows;
        for (int row : m_window.windowLayout().listView()->selectedRows())
            rows.append(m_listModel->entry(row));
        return rows;
    };
    h.changeRemoteDir = [this](const QByteArray& dir) { return m_listing->changeRemoteDir(dir); };
    h.downloadSelection = [this] { m_transferCommands->downloadSelection(); };
    h.listedRow = [this](const QByteArray& folder, const QByteArray& name) {
        return m_listing->listedRow(folder, name);
    };
    // The record kept with a document, and the counterpart of connectToServer above: the protocol
    // is written here as scheme text, which protocolFromScheme() turns back when the document's
    // server has to be reached again.
    h.currentServer = [this] {
        const RemoteLogin login = m_session->loginInfo();
        DocumentServer server;
        server.host = login.host;
        server.port = login.port;
        server.user = login.user;
        server.protocol = protocolScheme(m_connection->protocol());
        return server;
    };
    m_opener = new DocumentOpener(m_window.state(), *m_session, m_window.documents(), *m_runner,
                                  m_window.settings(), &m_window.display(), h, this);
    m_unsaved = new UnsavedTextKeeper(
        m_window.documents(), [](const DocumentTab* tab) { return tab->remoteName(); },
        [this](const UnsavedJournal::Entry& e) { return m_opener->restoreDocument(e); }, QString(), this);
    // Together with the two connections that follow, this keeps the stored texts in line with
    // uploads: the keeper is told when a save starts and how the upload ended, and can ask in
    // between whether a path is still on its way.
    m_unsaved->setUploadState([this](const QString& path) { return m_opener->isUploading(path); });
    connect(m_opener, &DocumentOpener::saveStarting, m_unsaved, &UnsavedTextKeeper::keepNow);
    connect(m_runner, &TransferRunner::documentUploadFinished, m_unsaved, &UnsavedTextKeeper::uploadFinished);

    // The opener installs itself as the tabs' save handler and upload check.
    DocumentTabs& tabs = m_window.documents();
    // Asked for on each use, so the tabs follow the connection without being told of a change.
    tabs.setHostName([this] { return m_connection->login().host; });
    tabs.setSiteInfo([this] {
        DocumentTabs::SiteInfo s;
        s.LocalDir = m_sites->localDir();
        s.LocalBackup = m_sites->dialog().localBackup();
        return s;
    });
    // A double-click opens the whole selection through the document opener,
    // which enters the first folder it meets.
    RemoteListView* list = m_window.windowLayout().listView();
    connect(list, &RemoteListView::rowsActivated, m_opener, [this] { m_opener->openRemoteSelection(); });
    // Enter on the remote list opens the selection as a double-click does.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Qt has two codes for the key, Key_Return for the main keyboard and Key_Enter for the
        // keypad, and a shortcut on one does not answer to the other.
        auto* enter = new QShortcut(QKeySequence(key), list);
        // Limited to the list having the focus itself. With the default window-wide context Enter
        // would be taken from the editor and the input boxes too.
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, m_opener, [this] { m_opener->openRemoteSelection(); });
    }
    connect(
        m_connection, &ConnectionController::urlFileRequested, m_opener,
        [this](const QByteArray& folder, const QByteArray& name) { m_opener->openRemoteFile(folder, name); });
    connect(m_opener, &DocumentOpener::documentUploaded, &m_window, &MainWindow::refreshWindowState);
    connect(m_opener, &DocumentOpener::documentUploaded, this, [this](DocumentTab* tab, bool ok) {
        // Taking the reason also empties it, on success as well, so it is shown for one upload at
        // most and cannot resurface at a later failure.
        const QString reason = std::exchange(m_uploadFailure, QString());
        // Without a noted reason no message appears here.
        if (!ok && tab && !reason.isEmpty())
            reportFailedUpload(tab->FileName, reason);
    });
}

void MainControllers::createRemoteOperations()
{
    MainWindowLayout& layout = m_window.windowLayout();
    RemoteFileOperations::Hooks h;
    h.writeLog = [this](const QString& text) { m_window.writeLog(text); };
    // Borrows the runner's further sessions, and with the next hook its limit, so that file
    // operations and transfers go by one limit and do not each open their own set.
    h.furtherSessions = [this] { return m_runner->poolForOtherWork(); };
    h.simultaneous = [this] { return m_runner->simultaneousLimit(); };
    m_remoteOps = new RemoteFileOperations(m_window.state(), *m_session, *m_listing, *m_listModel,
                                           *layout.listView(), m_window.settings(), h, this);

    LocalExplorerCommands::Hooks e;
    e.openLocalDocument = [this](const QString& folder, const QString& name) {
        m_opener->openLocalDocument(folder, name);
    };
    e.writeLog = [this](const QString& text) { m_window.writeLog(text); };
    e.upload = [this] { m_transferCommands->uploadFile(); };
    // Needs the explorer list and both file system models from the layout, and is itself used by
    // the paste and drag-and-drop hooks, which look it up when called.
    m_explorer = new LocalExplorerCommands(*layout.localExplorer(), *layout.fileModel(), *layout.dirTree(),
                                           *layout.dirModel(), e, this);
}

void MainControllers::createEditing()
{
    MainWindowLayout& layout = m_window.windowLayout();
    EditCommands::Panes panes;
    panes.window = &m_window;
    panes.localExplorer = layout.localExplorer();
    panes.pasteIntoExplorer = [this] { m_explorer->paste(); };
    panes.remoteList = layout.listView();
    panes.log = layout.log();
    panes.findHistory = m_window.findHistoryBox();
    m_editing = new EditCommands(m_window.documents(), panes, this);
    connect(m_editing, &EditCommands::searchStateChanged, &m_window, &MainWindow::refreshWindowState);
    // Commands whose handler takes no argument are listed as pairs of action name and member
    // function; a new one of that kind needs only a row here. The two search commands follow
    // separately because they pass a direction.
    const struct
    {
        const char* name;
        void (EditCommands::*run)();
    } commands[] = {
        {"mCopy", &EditCommands::copy},           {"mCut", &EditCommands::cut},
        {"mPaste", &EditCommands::paste},         {"mDelete", &EditCommands::deleteSelection},
        {"mUndo", &EditCommands::undo},           {"mRedo", &EditCommands::redo},
        {"mSelectAll", &EditCommands::selectAll}, {"mGotoLine", &EditCommands::goToLine},
        {"mPrint", &EditCommands::print},         {"mFind", &EditCommands::find},
        {"mReplace", &EditCommands::replace},     {"mEditorProperties", &EditCommands::editorProperties},
    };
    // The pointer and the member function are copied into the lambda: the table is a local and no
    // longer exists when the command runs.
    for (const auto& c : commands)
        m_window.bindCommand(c.name, [editing = m_editing, run = c.run] { (editing->*run)(); });
    m_window.bindCommand("mSearchAgain", [this] { m_editing->searchAgain(false); });
    m_window.bindCommand("mSearchAgainBackward", [this] { m_editing->searchAgain(true); });
    // These hooks let the window work out which commands apply without knowing the editing part;
    // they are read whenever it asks, not stored.
    m_window.hooks().findTextPresent = [this] { return m_editing->canFindNext(); };
    m_window.hooks().paneConditions = [this](CommandConditions& c) {
        c.paneFocused = m_editing->paneFocused();
        c.paneSelection = m_editing->paneHasSelection();
    };

    m_imageTags = std::make_unique<ImageTagInserter>(m_window.state(), *m_session, m_window.documents());
    // The inserter is created after the opener, so this hook is added to the opener's own set now
    // and could not be passed to its constructor.
    m_opener->hooks().insertImageTag = [this](const RemoteEntry& row) { return m_imageTags->insert(row); };
}

void MainControllers::createRemoteMenus()
{
    m_remoteRowMenu = new QMenu(&m_window);
    m_remoteRowMenu->setObjectName(QStringLiteral("FTPPopup"));
    // Builds an entry with its object name. The target is the context of the connection, so the
    // entry stops calling the slot once the target is deleted.
    auto add = [](QMenu* menu, const char* name, const QString& text, QObject* target,
                  std::function<void()> slot) {
        QAction* a = menu->addAction(text, target, std::move(slot));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // A plain pointer for the lambdas to copy; it is valid because createRemoteOperations() has
    // already run.
    RemoteFileOperations* ops = m_remoteOps;
    add(m_remoteRowMenu, "popOpen", tr("&Open"), m_opener, [this] { m_opener->openRemoteSelection(); });
    add(m_remoteRowMenu, "popDownload", tr("Down&load"), m_transferCommands,
        [this] { m_transferCommands->downloadSelection(); });
    m_remoteRowMenu->addSeparator();
    add(m_remoteRowMenu, "popDelete", tr("&Delete"), ops, [ops] { ops->deleteSelection(); });
    add(m_remoteRowMenu, "popRename", tr("&Rename"), ops, [ops] { ops->renameSelection(); });
    add(m_remoteRowMenu, "popMove", tr("Mo&ve"), ops, [ops] { ops->moveSelection(); });
    m_remoteRowMenu->addSeparator();
    add(m_remoteRowMenu, "mPopCreateDir", tr("&Make Directory"), ops, [ops] { ops->makeDirectory(); });
    add(m_remoteRowMenu, "mPopChangeDir", tr("&Change Directory"), ops, [ops] { ops->changeDirectory(); });
    add(m_remoteRowMenu, "mPopRefresh", tr("Refre&sh"), m_listing, [this] { m_listing->refreshListing(); });
    m_remoteRowMenu->addSeparator();
    add(m_remoteRowMenu, "popProperties", tr("&Properties"), ops, [ops] { ops->showProperties(); });

    // The menu for the folder as a whole has actions of its own, so their object names get a 2 at
    // the end to stay distinct from those of the row menu.
    m_remoteFolderMenu = new QMenu(&m_window);
    m_remoteFolderMenu->setObjectName(QStringLiteral("FTPPopup2"));
    add(m_remoteFolderMenu, "mPopCreateDir2", tr("&Make Directory"), ops, [ops] { ops->makeDirectory(); });
    add(m_remoteFolderMenu, "mPopChangeDir2", tr("&Change Directory"), ops,
        [ops] { ops->changeDirectory(); });
    add(m_remoteFolderMenu, "mPopRefresh2", tr("Refre&sh"), m_listing,
        [this] { m_listing->refreshListing(); });

    // Both menus open with popup(), which returns at once, so the list's signal handler does not
    // wait for the user's choice as it would with exec().
    RemoteListView* view = m_window.windowLayout().listView();
    connect(view, &RemoteListView::rowMenuRequested, m_remoteRowMenu,
            [this](const QPoint& at) { m_remoteRowMenu->popup(at); });
    connect(view, &RemoteListView::folderMenuRequested, m_remoteFolderMenu,
            [this](const QPoint& at) { m_remoteFolderMenu->popup(at); });
}

void MainControllers::bindCommands()
{
    m_window.bindCommand("mConnect", [this] { m_connection->connectToServer(); });
    m_window.bindCommand("mDisconnect", [this] { m_connection->disconnectFromServer(); });
    // The menu's Abort stays disabled; the toolbar button follows Busy.
    m_window.bindCommand("mAbort", [this] {
        // A queue running beside an idle window session: Abort is for its
        // files in flight, not for the window's connection.
        if (!m_session->isBusy() && m_window.state().activityState() == ActivityState::Idle &&
            m_runner->abortParallelRun())
            return;
        // Reached while the window's session is busy or the window is not idle, and also when
        // abortParallelRun() returns false. With both tests at rest the parallel run is asked
        // first, and true from it ends the command there.
        m_connection->abortOperation();
    });
    m_window.action("mAbort")->setEnabled(false);
    // This is the state at the start only; wireParallelTransfers() connects the signal that
    // changes the button when a parallel run begins or ends.
    m_window.action("dxAbort")->setEnabled(m_window.state().busy());
    m_window.bindCommand("mOptions", [this] { options().run(); });
    m_help = new HelpCommands(m_window);
    m_window.bindCommand("mSiteManager", [this] { openSiteManager(); });
    m_window.bindCommand("mFTPRefresh", [this] { m_listing->refreshListing(); });
    m_window.bindCommand("mOpen", [this] { m_opener->openFileOrSelection(); });
    m_window.bindCommand("mSave", [this] { m_opener->saveDocument(); });
    m_window.bindCommand("mSaveAs", [this] { m_opener->saveDocumentAs(); });
    RemoteFileOperations* ops = m_remoteOps;
    m_window.bindCommand("mFTPDelete", [ops] { ops->deleteSelection(); });
    m_window.bindCommand("mRename", [ops] { ops->renameSelection(); });
    m_window.bindCommand("mMove", [ops] { ops->moveSelection(); });
    m_window.bindCommand("mMakeDir", [ops] { ops->makeDirectory(); });
    m_window.bindCommand("mChangeDir", [ops] { ops->changeDirectory(); });
    m_window.bindCommand("mProperties", [ops] { ops->showProperties(); });
    // The connection controller was given these three in createConnection(), so there is no
    // handler to bind here. Marking them keeps the window from counting them as commands without
    // one.
    for (const char* name : {"mSysAuto", "mSysUNIX", "mSysWindows"})
        m_window.markBound(name);
    // Their handlers are connected by the transfer commands.
    for (const char* name : {"mDownload", "mUpload", "mTransferQueue"})
        m_window.markBound(name);
}

void MainControllers::setWindowHooks()
{
    // A reference to the window's own set, so each assignment takes effect directly and the two
    // hooks set in createEditing() are kept.
    MainWindow::Hooks& hooks = m_window.hooks();
    hooks.openLocalDocument = [this](const QString& folder, const QString& name) {
        m_opener->openLocalDocument(folder, name);
    };
    hooks.endFtpSession = [this] { endFtpSession(); };
    hooks.settingsLoaded = [this] { settingsLoaded(); };
    hooks.openAddresses = [this](const QStringList& addresses) { connectToAddresses(addresses); };
    hooks.connectToSite = [this](const QString& name) { m_connection->connectToSiteNamed(name); };
    hooks.sessionCapabilities = [this] { return m_session->capabilities(); };
    // The selection is read from the list on each call, and the transfer commands decide from it
    // and the connection state what is enabled.
    hooks.updateCommandStates = [this] {
        const bool rows = !m_window.windowLayout().listView()->selectedRows().isEmpty();
        m_transferCommands->updateCommandStates(rows, m_window.state().isConnected());
    };
}

// The order matters: sessions and connection get the loaded settings first, leftover texts are
// offered next, and the start site is connected last, so the connection is made with the settings
// in force.
void MainControllers::settingsLoaded()
{
    m_sessions->applySettings();
    m_sessions->ftp().session().setBinaryExtensions(m_window.settings().BinaryExtensionList);
    m_connection->applySettings();
    m_unsaved->offerLeftovers();
    // The name is emptied as it is used, so loading the settings a second time does not connect
    // again.
    if (!m_startSite.isEmpty())
        m_connection->connectToSiteNamed(std::exchange(m_startSite, QString()));
}

void MainControllers::openSiteManager()
{
    SiteManagerDialog& sites = m_sites->dialog();
    sites.setFont(m_window.font());
    // exec() blocks until the dialog closes. Only acceptance connects; cancelling leaves the
    // present connection as it is.
    if (sites.exec() == QDialog::Accepted)
        m_connection->connectToCurrentSite();
}

// Only notes the name; the connection is made in settingsLoaded(). It therefore has to be called
// before the settings are loaded, or the name waits for the next load.
void MainControllers::connectToSiteAtStart(const QString& name)
{
    m_startSite = name;
}

void MainControllers::reportFailedUpload(const QString& fileName, const QString& reason)
{
    // The opener has marked the tab and the status bar; the user, who
    // pressed Save, is also told once that the server does not have it,
    // after the engine's completion has been wound up.
    QTimer::singleShot(0, this, [fileName, reason] {
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // two chained calls a file named "a%2.txt" would have its own %2 replaced by the reason.
        UserDialogs::instance()->inform(
            tr("%1 could not be uploaded; the edit is kept on this computer.\n%2").arg(fileName, reason),
            UserDialogs::Error);
    });
}

void MainControllers::createDragAndDrop()
{
    MainWindowLayout& layout = m_window.windowLayout();
    // The panes are borrowed from the layout, so the controller works on the same widgets and
    // models as the explorer and listing code.
    PaneDropController::Panes p;
    p.window = &m_window;
    p.panelFTP = layout.panelFTP();
    p.listView = layout.listView();
    p.explorer = layout.localExplorer();
    p.files = layout.fileModel();
    p.dirTree = layout.dirTree();
    p.dirs = layout.dirModel();
    p.pageControl = layout.pageControl();
    p.explorerTab = layout.tabExplorer();
    PaneDropController::Hooks h;
    // m_explorer's idea of the current folder is used, so a drop lands in the same folder that its
    // other commands work on.
    h.explorerFolder = [this] { return m_explorer->currentFolder(); };
    h.downloadRows = [this](const QList<RemoteEntry>& rows, const QString& folder) {
        m_folderFiller->downloadRows(rows, folder);
    };
    h.uploadItems = [this](const QStringList& paths, const QByteArray& folder) {
        m_folderFiller->uploadItems(paths, folder);
    };
    // Separate from the hooks that fill the queue, so several items can be queued before the run
    // starts.
    h.runQueue = [this] { m_runner->runTransferQueue(); };
    h.moveRows = [this](const QList<RemoteEntry>& rows, const QByteArray& folder) {
        m_remoteOps->moveRows(rows, folder);
    };
    h.openRemoteSelection = [this] { m_opener->openRemoteSelection(); };
    h.openLocalDocument = [this](const QString& folder, const QString& name) {
        m_opener->openLocalDocument(folder, name);
    };
    h.refreshExplorer = [this] { m_explorer->refresh(); };
    h.writeLog = [this](const QString& text) { m_window.writeLog(text); };
    m_drops = new PaneDropController(m_window.state(), *m_listModel, p, h, this);
}

// A selection in the explorer counts only while its tab is in front. On another tab the result is
// empty, so an upload does not pick up files the user cannot see selected.
QStringList MainControllers::explorerSelection() const
{
    MainWindowLayout& layout = m_window.windowLayout();
    QStringList paths;
    if (layout.pageControl()->currentWidget() != layout.tabExplorer())
        return paths;
    return layout.localExplorer()->selectedPaths();
}

OptionsDialog& MainControllers::options()
{
    // Most sessions never open it: its three pages are not worth building
    // before the window shows.
    if (!m_options)
        createOptions();
    return *m_options;
}

void MainControllers::createOptions()
{
    m_options = new OptionsDialog(m_window.settings(), &m_window);
    connect(m_options, &OptionsDialog::applied, this, &MainControllers::optionsApplied);
    // The host box offers the history; rebuilding its items from the now
    // empty list keeps the typed host.
    connect(m_options, &OptionsDialog::hostHistoryCleared, m_connection,
            &ConnectionController::applySettings);
}

// Passes the changed settings on to the parts that hold their own copy or state. Hooks that read
// m_window.settings() when called, such as the limit on simultaneous transfers, need nothing here.
void MainControllers::optionsApplied()
{
    const AppSettings& settings = m_window.settings();
    m_sessions->applySettings();
    m_sessions->ftp().session().setBinaryExtensions(settings.BinaryExtensionList);
    // Host items and the keep-alive interval.
    m_connection->applySettings();
    MainWindowLayout& layout = m_window.windowLayout();
    // Only the Hidden bit is set or cleared, the rest of each filter stays. Tree and list are both
    // changed, since otherwise a hidden folder could appear in one and be missing from the other.
    for (QFileSystemModel* model : {layout.dirModel(), layout.fileModel()})
        model->setFilter(settings.ShowHidden ? model->filter() | QDir::Hidden
                                             : model->filter() & ~QDir::Hidden);
}

// Winds up in three steps: wait for uploads of saved documents, write the unsaved texts, then end
// the session. The texts must not be written earlier, as an upload still running has not yet shown
// whether its text needs keeping.
void MainControllers::endFtpSession()
{
    MainWindowState& state = m_window.state();
    // An upload started by a save at close must finish: it holds the user's
    // last edit. Anything else running is cut off.
    if (m_runner->isDocumentUploadActive() || m_runner->waitingDocumentUploads() > 0) {
        m_window.writeLog(tr("Waiting for the upload of the saved document..."));
        // The engine's own time-out ends a stalled upload; the deadline only
        // guards against waiting on a client that never reports back.
        const int limit = qMax(m_window.settings().TimeOut, 5) + 5;
        // Allows one share of time for each waiting upload and one for the active one, counted
        // once at the start. With TimeOut 30 the share is 35 seconds, so two waiting uploads give
        // 3 x 35 = 105 seconds; with TimeOut 0 the floor of 5 makes the share 10 seconds.
        QDeadlineTimer deadline(std::chrono::seconds(limit) *
                                qMax(1, m_runner->waitingDocumentUploads() + 1));
        // Events have to be processed here, because the upload's completion arrives through
        // signals that would not be delivered while this function blocks. Both conditions are
        // checked: between two uploads none is active although others still wait.
        while ((m_runner->isDocumentUploadActive() || m_runner->waitingDocumentUploads() > 0) &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    // What the server has now decides which texts outlive this instance.
    m_unsaved->writeAtEnd();
    // The state is read after the wait, not before, since the uploads may have changed it. Running
    // work is aborted and waited for, an idle connection is closed with a quit, and without a
    // connection nothing is left to do.
    if (state.activityState() != ActivityState::Idle)
        m_session->abortAndWait();
    else if (state.isConnected())
        m_session->quitAsync();
}

// Uses the first address and ignores the rest, as the window has one connection. An address that
// cannot be parsed is reported with the parser's reason, and the connection is left alone.
void MainControllers::connectToAddresses(const QStringList& addresses)
{
    if (addresses.isEmpty())
        return;
    QString error;
    const std::optional<RemoteAddress> url = RemoteAddress::parse(addresses.first(), &error);
    if (!url) {
        UserDialogs::instance()->inform(tr("The address on the command line cannot be used: %1").arg(error),
                                        UserDialogs::Error);
        return;
    }
    m_connection->connectToUrl(*url);
}

// Valid once createConnection() has run, which is before the constructor ends.
RemoteSession& MainControllers::session() const
{
    return *m_session;
}

void MainControllers::createSiteCommands()
{
    SyncCommands::Hooks h;
    h.writeLog = [this](const QString& text) { m_window.writeLog(text); };
    h.connectToSite = [this] { m_connection->connectToCurrentSite(); };
    h.refreshListing = [this] { m_listing->refreshListing(); };
    // Copies the function out of the runner, so createTransfers() must have set it by now, and
    // replacing the runner's hook later would not change this copy.
    h.refreshLocalExplorer = m_runner->hooks().refreshLocalExplorer;
    // Recognises files the program keeps for itself, backups and the working copies of remote
    // documents. The path is cleaned first so that the same file compares equal when it is spelled
    // with "." or doubled separators.
    h.isOwnFile = [this](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        // An empty backup folder is skipped, and the slash added to the prefix confines the match
        // to what lies inside: with the folder "/site/backup", "/site/backup/a.html" matches and
        // "/site/backup-old/a.html" does not.
        const QString backups = m_sites->backupFolder();
        if (!backups.isEmpty() &&
            clean.startsWith(QDir::cleanPath(QDir::fromNativeSeparators(backups)) + u'/'))
            return true;
        // A working copy goes up through its own save.
        for (const DocumentTab* tab : m_window.documents().documents()) {
            if (tab->IsRemote && QDir::cleanPath(tab->localPath()) == clean)
                return true;
        }
        return false;
    };
    h.queueRun = [this] {
        SyncRunner::QueueRun queue;
        queue.runner = m_runner;
        queue.queue = m_queue;
        return queue;
    };
    // The check has to come before the next statement, which moves h away and leaves it without
    // usable contents.
    assertHooksSet("SyncCommands", h.missing());
    m_siteCommands = new SyncCommands(session(), *m_sites, m_window.state(), std::move(h), this);
    m_window.bindCommand("mSynchronize", [this] { m_siteCommands->synchronize(); });
    m_window.bindCommand("mViewOnWeb", [this] { viewOnWeb(); });
    QAction* keep = m_window.action("mKeepInStep");
    // The action has already toggled itself when this runs, so isChecked() is what the user now
    // wants. If it cannot be done the tick is taken back; setChecked() does not emit triggered, so
    // the handler is not entered again.
    m_window.bindCommand("mKeepInStep", [this, keep] {
        if (!m_siteCommands->setKeepInStep(keep->isChecked()))
            keep->setChecked(false);
    });
    QAction* deletions = m_window.action("mKeepInStepDeletions");
    m_window.bindCommand("mKeepInStepDeletions",
                         [this, deletions] { m_siteCommands->setMirrorDeletions(deletions->isChecked()); });
    auto* keepStatus = new QLabel(&m_window);
    keepStatus->setObjectName(QStringLiteral("KeepInStepStatus"));
    // Stays out of sight until the first status text arrives, so the status bar has no empty field
    // before that.
    keepStatus->hide();
    m_window.statusBar()->addPermanentWidget(keepStatus);
    connect(m_siteCommands, &SyncCommands::keepInStepStatus, keepStatus, [keepStatus](const QString& text) {
        keepStatus->setText(text);
        keepStatus->show();
    });
    // Removes the tick when the watching ends by itself. As triggered is not emitted, this does
    // not call setKeepInStep() a second time.
    connect(m_siteCommands, &SyncCommands::keepInStepStopped, keep, [keep] { keep->setChecked(false); });
    QAction* row = m_remoteRowMenu->addAction(tr("View on the &Web"), this, &MainControllers::viewRowOnWeb);
    row->setObjectName(QStringLiteral("popViewOnWeb"));

    // After a save: a link to the page on the live site.
    m_webLink = new QLabel(&m_window);
    m_webLink->setObjectName(QStringLiteral("WebLink"));
    m_webLink->setTextFormat(Qt::RichText);
    m_webLink->hide();
    m_window.statusBar()->addPermanentWidget(m_webLink);
    // A label does not open links itself unless told to, so the click comes here and takes the
    // same route as the menu command, with no problem text.
    connect(m_webLink, &QLabel::linkActivated, this,
            [this](const QString& link) { m_siteCommands->viewOnWeb(QUrl(link), QString()); });
    connect(m_opener, &DocumentOpener::documentUploaded, this, &MainControllers::offerWebLink);
}

// Picks the address by what the current tab holds: the server path of a remote document, otherwise
// the local path of a document with a file, otherwise a message. Without a tab the selected row of
// the remote list is used.
void MainControllers::viewOnWeb()
{
    DocumentTab* tab = m_window.documents().current();
    if (!tab) {
        viewRowOnWeb();
        return;
    }
    QString problem;
    // Stays empty when no address can be formed; address and problem are handed on together, so
    // viewOnWeb() of the site commands gets the explanation along with the missing address.
    QUrl address;
    if (tab->IsRemote && !tab->RemoteFolder.isEmpty())
        address = m_siteCommands->addressOfServerPath(
            RemotePaths::join(tab->RemoteFolder, RemoteText::encode(tab->FileName)), &problem);
    else if (tab->HasFile)
        address = m_siteCommands->addressOfLocalPath(tab->localPath(), &problem);
    else
        problem = tr("The document has no file yet.");
    m_siteCommands->viewOnWeb(address, problem);
}

void MainControllers::viewRowOnWeb()
{
    RemoteListView* view = m_window.windowLayout().listView();
    const QList<int> rows = view->selectedRows();
    // The current row wins over the selection: with row 4 current and rows 2 and 3 selected, row 4
    // is shown. Only without a current row is the first selected one taken, and -1 remains when
    // there is neither.
    int row = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
    if (row < 0 && !rows.isEmpty())
        row = rows.first();
    // The range tests stand before entry(row), which is then called only with an existing row. The
    // entry for the parent folder is refused along with a missing choice.
    if (row < 0 || row >= m_listModel->rowCount() || m_listModel->entry(row).isParent()) {
        m_siteCommands->viewOnWeb(QUrl(), tr("Choose a file of the remote list first."));
        return;
    }
    QString problem;
    const QUrl address = m_siteCommands->addressOfServerPath(
        RemotePaths::join(m_window.state().CurrentRemoteDir, m_listModel->entry(row).RawName), &problem);
    m_siteCommands->viewOnWeb(address, problem);
}

void MainControllers::offerWebLink(DocumentTab* tab, bool ok)
{
    // Hidden before anything is tested, so a failed or local save does not leave the link of an
    // earlier page standing as if it belonged to this one.
    m_webLink->hide();
    if (!ok || !tab || !tab->IsRemote || tab->RemoteFolder.isEmpty())
        return;
    // No problem text is asked for: the link is an offer after a save, and where no address can be
    // formed it is simply left out.
    const QUrl address = m_siteCommands->addressOfServerPath(
        RemotePaths::join(tab->RemoteFolder, RemoteText::encode(tab->FileName)));
    if (!address.isValid())
        return;
    // The address is escaped for use in an attribute, where "&" has to be "&amp;". Address and
    // text go into one arg() call because an encoded address may contain "%2F", whose start a
    // second call would take for the %2 marker.
    m_webLink->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(QString::fromUtf8(address.toEncoded()).toHtmlEscaped(), tr("View on the web")));
    m_webLink->setToolTip(address.toDisplayString());
    m_webLink->show();
}

// Completes the runner's hooks with what it needs to run several transfers side by side. The
// values are fetched on each call, so a change of settings, site or server applies without wiring
// anything anew.
void MainControllers::wireParallelTransfers()
{
    m_runner->hooks().simultaneousTransfers = [this] {
        int n = m_window.settings().SimultaneousTransfers;
        // The site's own limit holds where the window is on its server.
        const int site = m_sites->maxTransfers();
        // The site can only lower the number, and 0 means it sets no limit. With 4 in the
        // settings, a site limit of 2 gives 2, a limit of 6 gives 4, and 0 gives 4.
        if (site > 0 && m_sites->host().compare(m_connection->login().host, Qt::CaseInsensitive) == 0)
            n = qMin(n, site);
        return n;
    };
    TransferSessionPool::Hooks& further = m_runner->hooks().furtherSessions;
    // Further sessions use the protocol and the login of the window's connection at the time they
    // are made, so they go to the same server.
    further.newSession = [this] { return m_sessions->newSession(m_connection->protocol()); };
    further.login = [this] { return m_connection->login(); };
    further.acceptedIdentity = [this] {
        // The identity the window's session stands on, where it has one.
        const ServerIdentity shown = m_session->presentedIdentity();
        // An empty result says there is no identity to compare with, either because the window is
        // not connected or because its session has none to show.
        return m_session->isConnected() && shown.isValid() ? shown.fingerprint : QByteArray();
    };
    further.idleSeconds = [this] { return m_window.settings().FTPIdle; };
    further.writeLog = [this](const QString& text) { m_window.writeLog(text); };
    further.sessionLine = [this](int number, const QByteArray& line) {
        m_window.display().processSessionLine(number, line);
    };
    // The button serves both kinds of work, so the end of a parallel run must not disable it while
    // the window's own session is still busy.
    connect(m_runner, &TransferRunner::parallelRunChanged, this, [this](bool running) {
        m_window.action("dxAbort")->setEnabled(running || m_window.state().busy());
    });
}
