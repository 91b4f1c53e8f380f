#include "documents/ui/DocumentOpener.h"

#include "common/EventLoopWait.h"
#include "common/FileKinds.h"
#include "common/LocalWriteMessage.h"
#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TempFolder.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/EightBitSaveCheck.h"
#include "documents/ui/SaveConflictGuard.h"
#include "documents/ui/ServerBackup.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpClient.h"
#include "ftp/ListingFetch.h"
#include "remote/PermissionBits.h"
#include "transfers/TransferRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Replaces target by source in one step where the platform allows it, so
// the old working copy is either whole or replaced, never half gone.
bool replaceFile(const QString& source, const QString& target, QString* error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(source.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    if (!ec)
        return true;
    if (QFile::exists(target) && !QFile::remove(target)) {
        *error = QString::fromStdString(ec.message());
        return false;
    }
    QFile file(source);
    if (file.rename(target))
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

// Switches the busy indication on and back off when it goes, unless it was
// on already (an enclosing command owns it) or release() handed it on.
class DocumentOpener::BusyScope
{
public:
    explicit BusyScope(MainWindowState& state) : m_state(state), m_owner(!state.Busy())
    {
        m_state.SetBusy(true);
    }
    ~BusyScope()
    {
        if (m_owner)
            m_state.SetBusy(false);
    }
    void release() { m_owner = false; }

private:
    MainWindowState& m_state;
    bool m_owner;
};

DocumentOpener::DocumentOpener(MainWindowState& state, FtpClient& ftp, RemoteSession& session,
                               DocumentTabs& tabs, TransferRunner& runner, const AppSettings& settings,
                               DisplayLineProcessor* log, Hooks hooks, QObject* parent)
    : QObject(parent), m_state(state), m_ftp(ftp), m_tabs(tabs), m_runner(runner), m_settings(settings),
      m_log(log), m_hooks(std::move(hooks)),
      m_conflicts(std::make_unique<SaveConflictGuard>(state, session, log)),
      m_unsent([this](const QString& text) { writeLog(text); })
{
    assertHooksSet("DocumentOpener", m_hooks.missing());
    connect(&m_runner, &TransferRunner::documentUploadFinished, this, &DocumentOpener::onUploadFinished);
    m_tabs.setSaveHandler([this](DocumentTab* tab) { return saveTab(tab); });
    m_tabs.setWorkingCopyInUse([this](DocumentTab* tab) { return isUploading(tab); });
    m_tabs.setUploadHandler([this](DocumentTab* tab) { return uploadNow(tab); });
    m_tabs.setRecoveryCopy([this](const QString& path) { return m_unsent.recoveryCopy(path); });
}

DocumentOpener::~DocumentOpener() = default;

bool DocumentOpener::inTemporaryFolder(const QString& path) const
{
    const QString temp = NormalizedFilePath(AddTrailingPathSeparator(m_state.TempFolder));
    return !m_state.TempFolder.isEmpty() && NormalizedFilePath(path).startsWith(temp);
}

DocumentOpener::ServerFile DocumentOpener::serverFile(const DocumentTab* tab) const
{
    ServerFile file;
    file.host = tab->Server.isEmpty() ? m_ftp.HostName : tab->Server.host;
    file.folder = tab->RemoteFolder;
    file.name = tab->FileName;
    file.temporary = inTemporaryFolder(tab->localPath());
    file.protocol = protocolFromScheme(tab->Server.protocol);
    return file;
}

QString DocumentOpener::binaryQuestion()
{
    return QStringLiteral(
        "Binary files can't be edited with Quillmark.\nDo you want to download the selected "
        "file(s) instead ?");
}

void DocumentOpener::writeLog(const QString& text)
{
    if (m_log)
        m_log->WriteLog(text);
}

void DocumentOpener::refreshWindowState()
{
    if (m_hooks.refreshWindowState)
        m_hooks.refreshWindowState();
}

DocumentOpener::Site DocumentOpener::site() const
{
    return m_hooks.site ? m_hooks.site() : Site{};
}

QByteArray DocumentOpener::remoteName(const DocumentTab* tab) const
{
    const auto it = m_remoteNames.constFind(tab);
    if (it != m_remoteNames.constEnd())
        return *it;
    return tab ? RemoteText::encode(tab->FileName) : QByteArray();
}

void DocumentOpener::setRemoteName(DocumentTab* tab, const QByteArray& name)
{
    if (!m_remoteNames.contains(tab))
        connect(tab, &QObject::destroyed, this, [this, tab] { m_remoteNames.remove(tab); });
    m_remoteNames.insert(tab, name);
}

bool DocumentOpener::isUploading(DocumentTab* tab) const
{
    return tab && m_unsent.isUploading(tab->localPath());
}

bool DocumentOpener::isUploading(const QString& workingCopy) const
{
    return m_unsent.isUploading(workingCopy);
}

DocumentTab* DocumentOpener::findOpen(const QString& fileName, const QString& localFolder) const
{
    const QString folder = NormalizedFilePath(localFolder);
    for (DocumentTab* tab : m_tabs.documents()) {
        if (!tab->IsRemote && tab->FileName == fileName && NormalizedFilePath(tab->LocalFolder) == folder)
            return tab;
    }
    return nullptr;
}

DocumentTab* DocumentOpener::findOpen(const DocumentServer& server, const QByteArray& remoteFolder,
                                      const QByteArray& name) const
{
    const auto same = [](const QByteArray& a, const QByteArray& b) {
        return (a.isEmpty() || b.isEmpty()) ? a == b : AddTrailingSlash(a) == AddTrailingSlash(b);
    };
    for (DocumentTab* tab : m_tabs.documents()) {
        if (tab->IsRemote && tab->Server.sameAs(server) && same(tab->RemoteFolder, remoteFolder) &&
            remoteName(tab) == name)
            return tab;
    }
    return nullptr;
}

QString DocumentOpener::freeWorkingFolder(const QString& folder, const QString& name) const
{
    const auto taken = [this, &name](const QString& candidate) {
        const QString path = NormalizedFilePath(candidate + name);
        for (DocumentTab* tab : m_tabs.documents()) {
            if (NormalizedFilePath(tab->localPath()) == path)
                return true;
        }
        return false;
    };
    if (!taken(folder))
        return folder;
    // Never a second folder inside a site's mirror: the mirror holds the
    // site's own files only.
    const QString documents = WorkingFolder::documentsFolder(
        m_state.TempFolder.isEmpty() ? TempFolder::instancePath() : m_state.TempFolder);
    for (int n = 2; n < 1000; ++n) {
        const QString candidate = documents + QString::number(n) + u'/';
        // A server file may carry the number as its name: then it is a file.
        if (!taken(candidate) && QDir().mkpath(candidate) && QFileInfo(candidate).isDir())
            return candidate;
    }
    return QString();
}

DocumentTab* DocumentOpener::openRemoteFile(const QByteArray& folder, const QByteArray& name)
{
    m_state.ExpectedTransferSize = 0;
    return openRemoteDocument(folder, name);
}

void DocumentOpener::openCommandLineFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        openLocalDocument(info.absolutePath(), info.fileName());
    }
}

DocumentTab* DocumentOpener::openLocalDocument(const QString& folder, const QString& name)
{
    BusyScope busy(m_state);
    const QString localFolder = AddTrailingPathSeparator(QDir::fromNativeSeparators(folder));
    if (DocumentTab* open = findOpen(name, localFolder)) {
        m_tabs.pageControl().setCurrentWidget(open);
        refreshWindowState();
        return open;
    }
    return showDocument(name, localFolder, {}, false);
}

DocumentTab* DocumentOpener::openRemoteDocument(const QByteArray& folder, const QByteArray& name)
{
    BusyScope busy(m_state);
    const QString shown = RemoteText::decode(name);
    // The name becomes a local file: one that could climb out of the
    // working folder, or that no command can carry, is not opened at all.
    if (!RemoteText::isSendable(name) || !RemoteText::isSafeLocalName(shown)) {
        writeLog(
            QStringLiteral("Not opened: \"%1\" is not a name that can be stored as a local file").arg(shown));
        return nullptr;
    }

    const Site current = site();
    WorkingFolder::Inputs in;
    in.TempFolder = m_state.TempFolder.isEmpty() ? TempFolder::instancePath() : m_state.TempFolder;
    in.LocalBackup = current.LocalBackup;
    in.LocalDir = current.LocalDir;
    in.RemoteDir = current.RemoteDir;
    in.CurrentRemoteDir = folder;
    const WorkingFolder::Result working = WorkingFolder::compute(in);
    if (!working.refusal.isEmpty())
        writeLog(working.refusal);
    if (working.folder.isEmpty() || !QDir().mkpath(working.folder)) {
        UserDialogs::instance()->inform(
            QStringLiteral("Cannot create folder \"%1\".").arg(native(working.folder)), UserDialogs::Error);
        return nullptr;
    }

    if (DocumentTab* open = findOpen(currentServer(), folder, name)) {
        m_tabs.pageControl().setCurrentWidget(open);
        refreshWindowState();
        return open;
    }
    const QString copyFolder = freeWorkingFolder(working.folder, shown);
    if (copyFolder.isEmpty()) {
        UserDialogs::instance()->inform(
            QStringLiteral("Cannot create a folder for \"%1\" in \"%2\".").arg(shown, native(working.folder)),
            UserDialogs::Error);
        return nullptr;
    }
    m_fetchFailure.clear();
    if (!retrieve(folder, name, copyFolder + shown)) {
        writeLog(QStringLiteral("Could not open ") + shown);
        // A refusal of the server is otherwise only in the log.
        if (!m_fetchFailure.isEmpty()) {
            m_state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("Could not open ") + shown);
            UserDialogs::instance()->inform(
                QStringLiteral("Could not open \"%1\".\n%2").arg(shown, m_fetchFailure), UserDialogs::Error);
        }
        return nullptr;
    }
    const DocumentServer server = currentServer();
    DocumentTab* tab = showDocument(shown, copyFolder, folder, true);
    if (tab) {
        setRemoteName(tab, name);
        tab->Server = server;
        m_tabs.updateTabDecoration(tab); // its hint names the server's port too
        m_conflicts->recordOpen(tab, serverPath(tab), std::exchange(m_fetchedHash, {}),
                                std::exchange(m_fetchedSize, -1));
    }
    return tab;
}

bool DocumentOpener::retrieve(const QByteArray& folder, const QByteArray& name, const QString& workingCopy)
{
    if (m_state.activityState() != ActivityState::Idle || m_ftp.Running()) {
        writeLog(QStringLiteral("Another transfer is running"));
        return false;
    }
    // Into a name of its own first: a retrieval that fails half-way must
    // neither be shown as the server's file nor destroy an earlier copy.
    const QFileInfo target(workingCopy);
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.quillmark-XXXXXX.part"));
    if (!part.open()) {
        writeLog(
            QStringLiteral("Cannot write in %1: %2").arg(native(target.absolutePath()), part.errorString()));
        return false;
    }
    part.close();

    // Always binary: the editor holds the server's own bytes, line breaks
    // included, whatever a server would rewrite in ASCII mode.
    if (!m_ftp.TypeBinary())
        return false;
    m_ftp.LocalFileName = part.fileName();
    m_ftp.HostFileName =
        folder == m_state.CurrentRemoteDir || folder.isEmpty() ? name : AddTrailingSlash(folder) + name;
    // A copy cut short is never shown as the file: the engine measures it
    // by the listed size, and asks the server where that falls short.
    m_ftp.VerifyWholeFile = true;
    m_ftp.ListedFileSize = std::exchange(m_listedSize, -1);
    // The record taken at open needs the bytes' hash: taken as they arrive.
    m_ftp.DigestDownload = true;
    // The server keeps the file, and the working copy it replaces holds
    // nothing that is not there (an edit that never reached the server is
    // set aside first): nothing to wait for the disk for.
    const bool sync = std::exchange(m_ftp.SyncDownload, false);
    m_state.setActivityState(ActivityState::SingleTransfer);
    const bool ok = m_ftp.Get();
    m_ftp.SyncDownload = sync;
    m_state.setActivityState(ActivityState::Idle);
    m_fetchedHash = m_ftp.LastDownloadDigest();
    m_fetchedSize = m_ftp.LastDownloadSize();
    if (!ok) {
        // A file this computer could not write is said here; a refusal of
        // the server is told by openRemoteFile.
        if (!m_ftp.LocalFileError().isEmpty()) {
            const QString reason = LocalWriteMessage::text(workingCopy, m_ftp.LocalFileError());
            m_state.setPanelText(MainWindowState::MessagePanel, reason);
            UserDialogs::instance()->inform(reason, UserDialogs::Error);
        } else {
            m_fetchFailure = m_ftp.ErrorMessage();
        }
        return false;
    }

    QString error;
    if (!m_unsent.setAsideBeforeFetch(workingCopy))
        return false;
    if (!replaceFile(part.fileName(), workingCopy, &error)) {
        UserDialogs::instance()->inform(
            QStringLiteral("Cannot write file \"%1\".\n%2").arg(native(workingCopy), error),
            UserDialogs::Error);
        return false;
    }
    part.setAutoRemove(false);
    return true;
}

DocumentTab* DocumentOpener::showDocument(const QString& name, const QString& localFolder,
                                          const QByteArray& remoteFolder, bool remote)
{
    DocumentTab* tab = m_tabs.createDocumentTab(name);
    tab->RemoteFolder = remoteFolder;
    tab->LocalFolder = localFolder;
    tab->IsRemote = remote;
    tab->IsWorkingCopy = remote;
    tab->HasFile = true;
    m_tabs.updateTabDecoration(tab);
    m_tabs.pageControl().setCurrentWidget(tab);
    if (m_settings.SyntaxHighlighting)
        m_tabs.ChooseSyntaxKind(tab);
    // A long text loads while the event loop turns: the tab may be gone
    // afterwards, and another page may be current.
    QPointer<DocumentTab> guard(tab);
    const bool loaded = m_tabs.LoadDocumentFile(tab);
    if (!guard) {
        refreshWindowState();
        return nullptr;
    }
    if (!loaded) {
        // The user was told why; no empty page stays behind.
        m_tabs.pageControl().setCurrentWidget(tab);
        m_tabs.CloseDocument();
        refreshWindowState();
        return nullptr;
    }
    m_tabs.UpdateModifiedMark(tab, false);
    refreshWindowState();
    return tab;
}

void DocumentOpener::OpenRemoteSelection()
{
    if (!m_state.IsConnected() || !m_hooks.remoteListHasRows || !m_hooks.remoteListHasRows())
        return;
    OpenRemoteRows(m_hooks.selectedRemoteRows ? m_hooks.selectedRemoteRows() : QList<RemoteEntry>());
}

void DocumentOpener::OpenRemoteRows(const QList<RemoteEntry>& rows)
{
    if (!m_state.IsConnected())
        return;
    BusyScope busy(m_state);
    bool downloadChosen = false;
    for (const RemoteEntry& row : rows) {
        const bool folder = !row.countsAsFile();
        if (folder) {
            if (m_hooks.changeRemoteDir)
                m_hooks.changeRemoteDir(row.RawName);
            return;
        }
        const QString ext = FileExtension(row.Name).toLower();

        DocumentTab* current = m_tabs.current();
        const bool htmlCurrent =
            current && !current->IsPicture && (current->SyntaxKind == skHtml || current->SyntaxKind == skPhp);
        if (m_hooks.insertImageTag && m_tabs.pageControl().count() > 1 && m_settings.ImageLinks &&
            htmlCurrent && m_settings.ImageExtensionList.contains(ext)) {
            for (const QString& entry : m_settings.ImageExtensionList) {
                if (entry == ext && !m_hooks.insertImageTag(row))
                    return;
            }
            continue;
        }

        // Pictures open in their own tab even when the binary list names them.
        if (!IsPictureExtension(ext) && IsBinaryExtension(ext, m_settings.BinaryExtensionList)) {
            // The download takes the whole selection: one answer covers
            // every binary row of it.
            if (downloadChosen)
                continue;
            const auto answer = UserDialogs::instance()->ask(
                binaryQuestion(), UserDialogs::Yes | UserDialogs::No, UserDialogs::Question);
            if (answer == UserDialogs::Yes) {
                downloadChosen = true;
                if (m_hooks.downloadSelection)
                    m_hooks.downloadSelection();
            }
            continue;
        }

        bool numeric = false;
        const qint64 size = row.RawSize.toLongLong(&numeric);
        m_state.ExpectedTransferSize = numeric ? size : 0;
        m_listedSize = row.exactSize();
        openRemoteDocument(m_state.CurrentRemoteDir, row.RawName);
        m_listedSize = -1;
        // The wait may have ended the session.
        if (!m_state.IsConnected())
            return;
    }
}

void DocumentOpener::openFileOrSelection()
{
    if (m_state.IsConnected() && m_hooks.selectedRemoteRows && !m_hooks.selectedRemoteRows().isEmpty()) {
        OpenRemoteSelection();
        return;
    }
    const QString path = UserDialogs::instance()->chooseOpenFile(QStringLiteral("Open"), site().LocalDir,
                                                                 QStringLiteral("All files (*)"));
    if (path.isEmpty() ||
        (!IsPictureExtension(path) && IsBinaryExtension(FileExtension(path), m_settings.BinaryExtensionList)))
        return;
    const QFileInfo info(path);
    openLocalDocument(info.absolutePath(), info.fileName());
}

bool DocumentOpener::SaveDocument()
{
    return saveTab(m_tabs.current());
}

bool DocumentOpener::saveTab(DocumentTab* tab)
{
    // A picture has no text to write: saving it would replace the file (and
    // the server's copy) with nothing.
    if (!tab || tab->IsPicture)
        return false;
    if (!tab->HasFile) {
        m_tabs.pageControl().setCurrentWidget(tab);
        return SaveDocumentAs();
    }
    // What the file cannot hold is settled before anything is written.
    if (!EightBitSaveCheck::settle(tab))
        return false;
    // The text is kept before anything below waits for the server, so a
    // crash during the save or its upload loses nothing.
    emit saveStarting(tab);
    // Never to another server than the document's own, asked before the
    // working copy is written so a Cancel leaves the "*" as it was.
    if (tab->IsRemote && m_state.IsConnected() && !tab->Server.isEmpty() &&
        !tab->Server.sameAs(currentServer()))
        return saveForItsOwnServer(tab);
    // Asked before the working copy is written, so a stop leaves the "*".
    if (tab->IsRemote && m_state.IsConnected() && !checkServerCopy(tab))
        return false;
    BusyScope busy(m_state);
    const QString path = tab->localPath();
    writeLog(QStringLiteral("Saving: ") + native(path));
    // A new document's folder is made on its first save.
    if (tab->IsWorkingCopy)
        QDir().mkpath(tab->LocalFolder);
    if (!m_tabs.SaveDocumentFile(tab, path)) {
        // Nothing is uploaded and the document stays modified.
        const QString text = QStringLiteral("Not saved: %1").arg(m_tabs.lastError());
        writeLog(text);
        m_state.setPanelText(MainWindowState::MessagePanel, text);
        UserDialogs::instance()->inform(
            QStringLiteral("Cannot save file \"%1\".\n%2").arg(native(path), m_tabs.lastError()),
            UserDialogs::Error);
        return false;
    }
    m_tabs.UpdateModifiedMark(tab, m_tabs.IsDocumentModified(tab));
    refreshWindowState();
    if (tab->IsRemote && !m_state.IsConnected()) {
        // The working copy now holds the only copy of the edit: it stays
        // when the tab closes, and the tab shows it is not on the server
        // until a later save uploads it.
        m_unsent.keptOnlyHere(path, serverFile(tab));
        m_tabs.setUploadFailed(tab, true);
        const QString text = QStringLiteral("Not uploaded: %1 is saved on this computer only (not connected)")
                                 .arg(tab->FileName);
        writeLog(text);
        m_state.setPanelText(MainWindowState::MessagePanel, text);
        return true;
    }
    if (!tab->IsRemote) {
        if (tab->LocalFolder.isEmpty())
            return SaveDocumentAs();
        return true;
    }
    if (!uploadTab(tab))
        return false;
    // The upload's completion switches the busy indication off.
    busy.release();
    return true;
}

bool DocumentOpener::uploadNow(DocumentTab* tab)
{
    QPointer<DocumentTab> guard(tab);
    if (tab->IsRemote && !m_state.IsConnected() && !tab->Server.isEmpty()) {
        if (!reconnectTo(tab->Server) || !guard) {
            if (guard)
                UserDialogs::instance()->inform(
                    QStringLiteral("Could not connect to %1: %2 was not uploaded.")
                        .arg(tab->Server.displayText(), tab->FileName),
                    UserDialogs::Warning);
            return false;
        }
    }
    // Saved while not connected, the save would only keep it here again.
    return m_state.IsConnected() && saveTab(tab) && guard && !guard->UploadFailed;
}

DocumentServer DocumentOpener::currentServer() const
{
    DocumentServer server;
    server.host = m_ftp.HostName;
    server.port = quint16(m_ftp.Port.trimmed().toUInt());
    server.user = m_ftp.UserName;
    return server;
}

bool DocumentOpener::saveForItsOwnServer(DocumentTab* tab)
{
    QPointer<DocumentTab> guard(tab);
    UserDialogs* dialogs = UserDialogs::instance();
    const DocumentServer own = tab->Server;
    const auto answer =
        dialogs->ask(QStringLiteral("%1 belongs to %2, but you are connected to %3.\n"
                                    "Yes: connect to %2 again and save it there.\n"
                                    "No: save it as a file on this computer.")
                         .arg(tab->FileName, own.displayText(), currentServer().displayText()),
                     UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel, UserDialogs::Question);
    if (!guard || answer == UserDialogs::Cancel)
        return false;
    if (answer == UserDialogs::No) {
        m_tabs.pageControl().setCurrentWidget(tab);
        return saveAsLocalFile(tab);
    }
    if (!reconnectTo(own) || !guard) {
        if (guard)
            dialogs->inform(QStringLiteral("Could not connect to %1: %2 was not saved to the server.")
                                .arg(own.displayText(), tab->FileName),
                            UserDialogs::Warning);
        return false;
    }
    return saveTab(tab);
}

bool DocumentOpener::reconnectTo(const DocumentServer& server)
{
    if (!m_hooks.connectToServer)
        return false;
    writeLog(QStringLiteral("Connecting to %1 to save there").arg(server.displayText()));
    // Through a proxy the session's user names the real host ("user@host");
    // the connect builds that form again from the real host and user.
    DocumentServer target = server;
    const qsizetype at = server.user.lastIndexOf('@');
    if (m_settings.UseProxy && at > 0 && server.host.compare(m_settings.Proxy, Qt::CaseInsensitive) == 0) {
        target.host = RemoteText::decode(server.user.mid(at + 1));
        target.user = server.user.left(at);
        target.port = 0;
    }
    m_hooks.connectToServer(target);
    // The login, and the start folder after it, run on the event loop.
    waitUntil([this] {
        return !m_state.Busy() && m_state.activityState() == ActivityState::Idle && !m_ftp.Running();
    });
    return m_state.IsConnected() && m_ftp.Connected() && server.sameAs(currentServer());
}

QByteArray DocumentOpener::serverPath(const DocumentTab* tab) const
{
    const QByteArray name = remoteName(tab);
    return tab->RemoteFolder.isEmpty() ? name : AddTrailingSlash(tab->RemoteFolder) + name;
}

bool DocumentOpener::clientFree() const
{
    return m_state.activityState() == ActivityState::Idle && !m_ftp.Running() && !m_runner.isRunning() &&
           !m_runner.isDocumentUploadActive() && m_runner.waitingDocumentUploads() == 0;
}

void DocumentOpener::waitUntil(const std::function<bool()>& done)
{
    // Three time-outs at the most, as a login with its start folder or a
    // transfer's end may take.
    RunEventLoopUntil(done, qint64(qMax(m_settings.TimeOut, 5)) * 3000);
}

bool DocumentOpener::waitForFreeClient()
{
    if (!clientFree())
        waitUntil([this] { return clientFree() || !m_state.IsConnected(); });
    return clientFree() && m_state.IsConnected();
}

bool DocumentOpener::checkServerCopy(DocumentTab* tab)
{
    QPointer<DocumentTab> guard(tab);
    // The check talks to the server: it cannot run beside another transfer,
    // and an upload without it could replace someone else's change.
    if (!clientFree()) {
        writeLog(QStringLiteral("The save of %1 waits for the running transfer").arg(tab->FileName));
        if (!waitForFreeClient() || !guard) {
            if (guard) {
                const QString text =
                    QStringLiteral(
                        "Not saved: %1 (a transfer is still running; save again when it has ended)")
                        .arg(tab->FileName);
                writeLog(text);
                m_state.setPanelText(MainWindowState::MessagePanel, text);
            }
            return false;
        }
    }
    BusyScope busy(m_state);
    if (!m_conflicts->allowSave(tab, serverPath(tab)) || !guard)
        return false;
    keepServerVersion(tab);
    return bool(guard);
}

void DocumentOpener::keepServerVersion(DocumentTab* tab)
{
    const Site site = m_hooks.site ? m_hooks.site() : Site{};
    if (!site.BackupBeforeSave)
        return;
    QString kept, error;
    ServerBackup backup(*m_conflicts);
    if (site.BackupFolder.isEmpty())
        error = QStringLiteral("no backup folder is set for the site");
    else if (backup.keep(site.BackupFolder, m_ftp.HostName, serverPath(tab), &kept, &error)) {
        if (!kept.isEmpty())
            writeLog(
                QStringLiteral("Kept the server's version of %1 as %2").arg(tab->FileName, native(kept)));
        return;
    }
    // The save goes on: the user's text matters more than the old version.
    const QString text = QStringLiteral("The server's version of %1 was not kept before the save: %2")
                             .arg(tab->FileName, error);
    writeLog(text);
    m_state.setPanelText(MainWindowState::MessagePanel, text);
}

bool DocumentOpener::uploadTab(DocumentTab* tab)
{
    const QString path = tab->localPath();
    const QByteArray name = remoteName(tab);
    const bool free = clientFree();
    m_unsent.uploadStarting(path, serverFile(tab));
    if (!free) {
        // Queued behind the running transfer; by then the server may be in
        // any folder, so the upload names the document's folder itself.
        writeLog(QStringLiteral("Upload of %1 waits for the running transfer").arg(tab->FileName));
        const int waiting = m_runner.waitingDocumentUploads();
        m_runner.UploadDocumentFile(path, true, name, tab->RemoteFolder, {}, knownPage(tab), true);
        // An upload of the same file already waiting takes this save along
        // (it reads the file when it starts) and reports once.
        if (m_runner.waitingDocumentUploads() == waiting)
            m_unsent.uploadMerged(path);
        return true;
    }
    if (!tab->RemoteFolder.isEmpty() && tab->RemoteFolder != m_state.CurrentRemoteDir) {
        QPointer<DocumentTab> guard(tab);
        m_state.PendingRemoteDir = m_state.CurrentRemoteDir;
        m_ftp.HostDirName = tab->RemoteFolder;
        if (!m_ftp.Cwd()) {
            // Never into whatever folder the server is in instead.
            m_state.PendingRemoteDir.clear();
            m_refusedBeforeUpload = m_ftp.ErrorMessage();
            onUploadFinished(path, false);
            return false;
        }
        if (!guard) {
            m_refusedBeforeUpload = QStringLiteral("the document was closed");
            onUploadFinished(path, false);
            return false;
        }
    }
    m_runner.UploadDocumentFile(path, true, name, {}, tab->RemoteFolder, knownPage(tab), true);
    return true;
}

AtomicUpload::KnownPage DocumentOpener::knownPage(const DocumentTab* tab) const
{
    AtomicUpload::KnownPage known;
    // The record of the last save holds while the check found the file as
    // recorded: that save made it a file of its own, with that mode.
    const RemoteFileStamp& record = tab->ServerStamp;
    if (m_conflicts->lastUnchanged() && record.plainFile) {
        known.plainFile = true;
        known.mode = record.mode;
    }
    // The check's own answer is fresher where it gave a mode.
    if (m_conflicts->lastFound().mode >= 0)
        known.mode = m_conflicts->lastFound().mode;
    if (known.plainFile && known.mode >= 0)
        return known;
    // Else the row as last listed, where that listing shows links as links.
    if (!m_hooks.listedRow || ListingFetch::browsingMayHideLinks(m_ftp))
        return known;
    const std::optional<RemoteEntry> row = m_hooks.listedRow(tab->RemoteFolder, remoteName(tab));
    if (!row || !row->isFile() || PermissionBits::typeOf(row->Attributes) != u'-' ||
        row->Attributes.size() != 10)
        return known;
    known.plainFile = true;
    if (known.mode < 0)
        known.mode = PermissionBits::fromString(row->Attributes).mode;
    return known;
}

void DocumentOpener::onUploadFinished(const QString& path, bool ok)
{
    const QString key = NormalizedFilePath(path);
    if (!m_unsent.uploadEnded(path, ok)) {
        m_refusedBeforeUpload.reset();
        return; // not one of ours (a queue upload)
    }
    QList<DocumentTab*> affected;
    for (DocumentTab* tab : m_tabs.documents()) {
        if (NormalizedFilePath(tab->localPath()) == key)
            affected << tab;
    }
    for (DocumentTab* tab : affected) {
        // What the server holds now is this document's text: the next save
        // compares with it. A request still running (another upload waits)
        // leaves the stamp to be taken then.
        if (ok && !m_ftp.Running())
            m_conflicts->recordUpload(tab, serverPath(tab), path, m_runner.lastUploadLearnt());
        m_tabs.setUploadFailed(tab, !ok);
        if (!ok) {
            const QString text = notUploadedText(tab->FileName);
            writeLog(text);
            m_state.setPanelText(MainWindowState::MessagePanel, text);
        }
        emit documentUploaded(tab, ok);
    }
    if (affected.isEmpty() && !ok)
        writeLog(QStringLiteral("Not uploaded: ") + native(path));
    m_refusedBeforeUpload.reset();
    m_tabs.uploadFinished(path, ok);
}

QString DocumentOpener::notUploadedText(const QString& fileName) const
{
    // Say what the server holds now: a refused save leaves its file there.
    // An upload that never started left it as it was.
    const bool early = m_refusedBeforeUpload.has_value();
    const QString reason = (early ? *m_refusedBeforeUpload : m_runner.lastFailureReason()).trimmed();
    const QString why = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
    switch (early ? TransferRunner::ServerCopy::Unchanged : m_runner.lastFailedServerCopy()) {
    case TransferRunner::ServerCopy::Unchanged:
        return QStringLiteral(
                   "Not uploaded: %1 on the server was left as it was%2; the edit is saved on this "
                   "computer only")
            .arg(fileName, why);
    case TransferRunner::ServerCopy::MayBeIncomplete:
        return QStringLiteral(
                   "Not uploaded: %1 on the server may be incomplete, the upload broke off%2; the edit "
                   "is saved on this computer only")
            .arg(fileName, why);
    case TransferRunner::ServerCopy::Unknown:
        break;
    }
    return QStringLiteral("Not uploaded: %1%2; the edit is saved on this computer only").arg(fileName, why);
}

DocumentTab* DocumentOpener::restoreDocument(const UnsavedJournal::Entry& entry)
{
    const UnsavedJournal::Origin& o = entry.origin;
    DocumentTab* tab = nullptr;
    if (!o.remote && !o.localPath.isEmpty() && QFileInfo::exists(o.localPath)) {
        // The file as it is now, then the kept text over it: undo leads back
        // to the file.
        const QFileInfo info(o.localPath);
        tab = openLocalDocument(info.absolutePath(), info.fileName());
    } else if (o.remote) {
        WorkingFolder::Inputs in;
        in.TempFolder = m_state.TempFolder.isEmpty() ? TempFolder::instancePath() : m_state.TempFolder;
        const Site current = site();
        in.LocalBackup = current.LocalBackup;
        in.LocalDir = current.LocalDir;
        in.RemoteDir = current.RemoteDir;
        in.CurrentRemoteDir = o.remoteFolder;
        const WorkingFolder::Result working = WorkingFolder::compute(in);
        if (working.folder.isEmpty() || !QDir().mkpath(working.folder) ||
            !RemoteText::isSafeLocalName(o.fileName))
            return nullptr;
        tab = m_tabs.createDocumentTab(o.fileName);
        tab->RemoteFolder = o.remoteFolder;
        tab->LocalFolder = working.folder;
        tab->IsRemote = tab->IsWorkingCopy = tab->HasFile = true;
        tab->Server = DocumentServer{o.host, o.port, o.user, protocolScheme(o.protocol)};
        tab->ServerStamp = o.stamp;
        setRemoteName(tab, o.remoteName.isEmpty() ? RemoteText::encode(o.fileName) : o.remoteName);
        m_unsent.adoptRecoveryCopy(tab->localPath(), o.keptCopy);
    } else {
        tab = m_tabs.newDocument();
    }
    if (!tab)
        return nullptr;
    if (!tab->Editor) {
        // The editor takes its highlighting when it is made, as an open does.
        if (m_settings.SyntaxHighlighting)
            m_tabs.ChooseSyntaxKind(tab);
        m_tabs.CreateEditor(tab);
        tab->Encoding = DocumentEncoding{o.utf8, o.bom, DocumentText::detectLineBreak(entry.text)};
        if (!tab->Editor->loadBytes(QByteArray(), tab->Encoding))
            return nullptr;
        tab->Editor->setSavePoint();
    }
    DocumentEditor* editor = tab->Editor;
    editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, 0UL);
    editor->SendScintilla(
        QsciScintillaBase::SCI_SETTARGETEND,
        static_cast<unsigned long>(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)));
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(entry.text.size()),
                          entry.text.constData());
    m_tabs.updateTabDecoration(tab);
    m_tabs.UpdateModifiedMark(tab, m_tabs.IsDocumentModified(tab));
    m_tabs.pageControl().setCurrentWidget(tab);
    writeLog(QStringLiteral("Restored the unsaved text of %1 (%2)").arg(o.fileName, o.displayText()));
    refreshWindowState();
    return tab;
}

bool DocumentOpener::SaveDocumentAs()
{
    DocumentTab* tab = m_tabs.current();
    if (!tab || tab->IsPicture)
        return false;
    QPointer<DocumentTab> guard(tab);
    UserDialogs* dialogs = UserDialogs::instance();
    if (!tab->IsRemote && m_state.IsConnected()) {
        const auto answer = dialogs->ask(
            QStringLiteral(
                "Do you want to save this file on the FTP server you are currently connected to ?"),
            UserDialogs::Yes | UserDialogs::No, UserDialogs::Question, QStringLiteral("Confirm"));
        if (!guard)
            return false;
        tab->IsRemote = answer == UserDialogs::Yes;
    }

    if (tab->IsRemote && m_state.IsConnected())
        return saveAsOnServer(tab);
    return saveAsLocalFile(tab);
}

bool DocumentOpener::saveAsOnServer(DocumentTab* tab)
{
    QPointer<DocumentTab> guard(tab);
    UserDialogs* dialogs = UserDialogs::instance();
    QString text = tab->FileName;
    if (!dialogs->promptLine(QStringLiteral("Save as..."), QStringLiteral("File name"), text) || !guard)
        return false;
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    if (!RemoteText::isSafeLocalName(text)) {
        dialogs->inform(QStringLiteral("\"%1\" is not a valid file name.").arg(text), UserDialogs::Warning);
        return false;
    }
    const bool hadFile = tab->HasFile;
    m_tabs.SetDocumentName(tab, text);
    setRemoteName(tab, RemoteText::encode(text));
    tab->RemoteFolder = m_state.CurrentRemoteDir;
    tab->ServerStamp = {}; // a stamp of the old name says nothing of the new one
    tab->Server = currentServer();
    m_tabs.ChooseSyntaxKind(tab);
    // A new document's file is the program's own; a local file the user
    // saved to the server stays where it is and is not deleted.
    if (!hadFile)
        tab->IsWorkingCopy = true;
    tab->HasFile = true;
    tab->UploadFailed = false;
    m_tabs.updateTabDecoration(tab);
    return saveTab(tab);
}

bool DocumentOpener::saveAsLocalFile(DocumentTab* tab)
{
    QPointer<DocumentTab> guard(tab);
    UserDialogs* dialogs = UserDialogs::instance();
    const QString start = AddTrailingPathSeparator(tab->LocalFolder) + tab->FileName;
    const QString path =
        dialogs->chooseSaveFile(QStringLiteral("Save As"), start, QStringLiteral("All files (*)"));
    if (path.isEmpty() || !guard || !EightBitSaveCheck::settle(tab))
        return false;
    const QFileInfo info(path);
    if (!m_tabs.SaveDocumentFile(tab, path)) {
        dialogs->inform(QStringLiteral("Cannot save file \"%1\".\n%2").arg(native(path), m_tabs.lastError()),
                        UserDialogs::Error);
        return false;
    }
    m_tabs.SetDocumentName(tab, info.fileName());
    tab->LocalFolder = AddTrailingPathSeparator(info.absolutePath());
    m_tabs.UpdateModifiedMark(tab, m_tabs.IsDocumentModified(tab));
    tab->HasFile = true;
    tab->IsRemote = false;
    tab->IsWorkingCopy = false;
    tab->UploadFailed = false;
    m_tabs.updateTabDecoration(tab);
    refreshWindowState();
    return true;
}
