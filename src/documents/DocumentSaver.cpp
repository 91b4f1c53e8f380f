#include "documents/DocumentSaver.h"

#include "common/EventLoopWait.h"
#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentPages.h"
#include "documents/DocumentSaveAs.h"
#include "documents/SaveConflictGuard.h"
#include "documents/ServerBackup.h"
#include "remote/PermissionBits.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteSession.h"
#include "transfers/TransferRunner.h"

#include <QDir>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

DocumentSaver::DocumentSaver(DocumentContext& context, TransferRunner& runner, Hooks hooks, QObject* parent)
    : QObject(parent), m_context(context), m_runner(runner), m_hooks(std::move(hooks)),
      m_conflicts(
          std::make_unique<SaveConflictGuard>(context.state, context.session, context.pages, context.log)),
      m_unsent([this](const QString& text) { m_context.writeLog(text); })
{
    connect(&m_runner, &TransferRunner::documentUploadFinished, this, &DocumentSaver::onUploadFinished);
}

DocumentSaver::~DocumentSaver() = default;

void DocumentSaver::tell(const QString& text)
{
    m_context.writeLog(text);
    m_context.state.setPanelText(MainWindowState::MessagePanel, text);
}

bool DocumentSaver::inTemporaryFolder(const QString& path) const
{
    const QString tempFolder = m_context.state.TempFolder;
    const QString temp = NormalizedFilePath(AddTrailingPathSeparator(tempFolder));
    return !tempFolder.isEmpty() && NormalizedFilePath(path).startsWith(temp);
}

DocumentSaver::ServerFile DocumentSaver::serverFile(const DocumentRecord* doc) const
{
    ServerFile file;
    file.host = doc->Server.isEmpty() ? m_context.currentServer().host : doc->Server.host;
    file.folder = doc->RemoteFolder;
    file.name = doc->FileName;
    file.temporary = inTemporaryFolder(doc->localPath());
    file.protocol =
        protocolFromScheme(doc->Server.isEmpty() ? m_context.currentServer().protocol : doc->Server.protocol);
    return file;
}

bool DocumentSaver::isUploading(const DocumentRecord* doc) const
{
    return doc && m_unsent.isUploading(doc->localPath());
}

bool DocumentSaver::isUploading(const QString& workingCopy) const
{
    return m_unsent.isUploading(workingCopy);
}

bool DocumentSaver::saveAs(DocumentRecord* doc)
{
    m_context.pages.makeCurrent(doc);
    return m_saveAs && m_saveAs->saveAs(doc);
}

bool DocumentSaver::saveAsLocalFile(DocumentRecord* doc)
{
    m_context.pages.makeCurrent(doc);
    return m_saveAs && m_saveAs->saveAsLocalFile(doc);
}

bool DocumentSaver::save(DocumentRecord* doc)
{
    // A picture has no text to write: saving it would replace the file (and
    // the server's copy) with nothing.
    if (!doc || doc->IsPicture)
        return false;
    if (!doc->HasFile)
        return saveAs(doc);
    DocumentPages& pages = m_context.pages;
    MainWindowState& state = m_context.state;
    // What the file cannot hold is settled before anything is written.
    if (!pages.settleEncoding(doc))
        return false;
    // The text is kept before anything below waits for the server, so a
    // crash during the save or its upload loses nothing.
    emit saveStarting(doc);
    // Never to another server than the document's own, asked before the
    // working copy is written so a Cancel leaves the "*" as it was.
    if (doc->IsRemote && state.isConnected() && !doc->Server.isEmpty() &&
        !doc->Server.sameAs(m_context.currentServer()))
        return saveForItsOwnServer(doc);
    // Asked before the working copy is written, so a stop leaves the "*".
    if (doc->IsRemote && state.isConnected() && !checkServerCopy(doc))
        return false;
    BusyScope busy(state);
    const QString path = doc->localPath();
    m_context.writeLog(QStringLiteral("Saving: ") + native(path));
    // A new document's folder is made on its first save.
    if (doc->IsWorkingCopy)
        QDir().mkpath(doc->LocalFolder);
    const std::optional<QByteArray> text = pages.textOf(doc);
    QString error;
    if (!text)
        error = pages.isLoading(doc) ? QStringLiteral("The document is still being loaded.")
                                     : QStringLiteral("The document has no text to save.");
    if (!text || !DocumentFiles::writeText(path, *text, doc->Encoding, &error)) {
        // Nothing is uploaded and the document stays modified.
        tell(QStringLiteral("Not saved: %1").arg(error));
        UserDialogs::instance()->inform(
            QStringLiteral("Cannot save file \"%1\".\n%2").arg(native(path), error), UserDialogs::Error);
        return false;
    }
    pages.markSaved(doc);
    m_context.refresh();
    if (doc->IsRemote && !state.isConnected()) {
        // The working copy now holds the only copy of the edit: it stays
        // when the tab closes, and the tab shows it is not on the server
        // until a later save uploads it.
        m_unsent.keptOnlyHere(path, serverFile(doc));
        doc->UploadFailed = true;
        pages.showRecord(doc);
        tell(QStringLiteral("Not uploaded: %1 is saved on this computer only (not connected)")
                 .arg(doc->FileName));
        return true;
    }
    if (!doc->IsRemote) {
        if (doc->LocalFolder.isEmpty())
            return saveAs(doc);
        return true;
    }
    if (!uploadWorkingCopy(doc))
        return false;
    // The upload's completion switches the busy indication off.
    busy.release();
    return true;
}

bool DocumentSaver::uploadNow(DocumentRecord* doc)
{
    DocumentGuard guard(doc);
    if (doc->IsRemote && !m_context.state.isConnected() && !doc->Server.isEmpty()) {
        if (!reconnectTo(doc->Server) || !guard) {
            if (guard)
                UserDialogs::instance()->inform(
                    QStringLiteral("Could not connect to %1: %2 was not uploaded.")
                        .arg(doc->Server.displayText(), doc->FileName),
                    UserDialogs::Warning);
            return false;
        }
    }
    // Saved while not connected, the save would only keep it here again.
    return m_context.state.isConnected() && save(doc) && guard && !doc->UploadFailed;
}

bool DocumentSaver::saveForItsOwnServer(DocumentRecord* doc)
{
    DocumentGuard guard(doc);
    UserDialogs* dialogs = UserDialogs::instance();
    const DocumentServer own = doc->Server;
    const auto answer =
        dialogs->ask(QStringLiteral("%1 belongs to %2, but you are connected to %3.\n"
                                    "Yes: connect to %2 again and save it there.\n"
                                    "No: save it as a file on this computer.")
                         .arg(doc->FileName, own.displayText(), m_context.currentServer().displayText()),
                     UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel, UserDialogs::Question);
    if (!guard || answer == UserDialogs::Cancel)
        return false;
    if (answer == UserDialogs::No)
        return saveAsLocalFile(doc);
    if (!reconnectTo(own) || !guard) {
        if (guard)
            dialogs->inform(QStringLiteral("Could not connect to %1: %2 was not saved to the server.")
                                .arg(own.displayText(), doc->FileName),
                            UserDialogs::Warning);
        return false;
    }
    return save(doc);
}

bool DocumentSaver::reconnectTo(const DocumentServer& server)
{
    if (!m_hooks.connectToServer)
        return false;
    const AppSettings& settings = m_context.settings;
    m_context.writeLog(QStringLiteral("Connecting to %1 to save there").arg(server.displayText()));
    // Through a proxy the session's user names the real host ("user@host");
    // the connect builds that form again from the real host and user. The
    // proxy is FTP's: an SFTP server is reached directly. The target keeps
    // the server's protocol, so the connect speaks the document's own.
    DocumentServer target = server;
    const qsizetype at = server.user.lastIndexOf('@');
    const bool ftp = protocolFromScheme(server.protocol) == RemoteProtocol::Ftp;
    if (ftp && settings.UseProxy && at > 0 && server.host.compare(settings.Proxy, Qt::CaseInsensitive) == 0) {
        target.host = RemoteText::decode(server.user.mid(at + 1));
        target.user = server.user.left(at);
        target.port = 0;
    }
    m_hooks.connectToServer(target);
    // The login, and the start folder after it, run on the event loop.
    MainWindowState& state = m_context.state;
    RemoteSession& session = m_context.session;
    waitUntil([&state, &session] {
        return !state.busy() && state.activityState() == ActivityState::Idle && !session.isBusy();
    });
    return state.isConnected() && session.isConnected() && server.sameAs(m_context.currentServer());
}

bool DocumentSaver::sessionFree() const
{
    return m_context.state.activityState() == ActivityState::Idle && !m_context.session.isBusy() &&
           !m_runner.isRunning() && !m_runner.isDocumentUploadActive() &&
           m_runner.waitingDocumentUploads() == 0;
}

void DocumentSaver::waitUntil(const std::function<bool()>& done)
{
    // Three time-outs at the most, as a login with its start folder or a
    // transfer's end may take.
    RunEventLoopUntil(done, qint64(qMax(m_context.settings.TimeOut, 5)) * 3000);
}

bool DocumentSaver::waitForFreeSession()
{
    if (!sessionFree())
        waitUntil([this] { return sessionFree() || !m_context.state.isConnected(); });
    return sessionFree() && m_context.state.isConnected();
}

bool DocumentSaver::checkServerCopy(DocumentRecord* doc)
{
    DocumentGuard guard(doc);
    // The check talks to the server: it cannot run beside another transfer,
    // and an upload without it could replace someone else's change.
    if (!sessionFree()) {
        m_context.writeLog(
            QStringLiteral("The save of %1 waits for the running transfer").arg(doc->FileName));
        if (!waitForFreeSession() || !guard) {
            if (guard)
                tell(QStringLiteral(
                         "Not saved: %1 (a transfer is still running; save again when it has ended)")
                         .arg(doc->FileName));
            return false;
        }
    }
    BusyScope busy(m_context.state);
    if (!m_conflicts->allowSave(doc, doc->serverPath()) || !guard)
        return false;
    keepServerVersion(doc);
    return bool(guard);
}

void DocumentSaver::keepServerVersion(DocumentRecord* doc)
{
    const DocumentSite site = m_context.currentSite();
    if (!site.BackupBeforeSave)
        return;
    QString kept, error;
    ServerBackup backup(*m_conflicts);
    if (site.BackupFolder.isEmpty())
        error = QStringLiteral("no backup folder is set for the site");
    else if (backup.keep(site.BackupFolder, m_context.currentServer().host, doc->serverPath(), &kept,
                         &error)) {
        if (!kept.isEmpty())
            m_context.writeLog(
                QStringLiteral("Kept the server's version of %1 as %2").arg(doc->FileName, native(kept)));
        return;
    }
    // The save goes on: the user's text matters more than the old version.
    tell(QStringLiteral("The server's version of %1 was not kept before the save: %2")
             .arg(doc->FileName, error));
}

bool DocumentSaver::uploadWorkingCopy(DocumentRecord* doc)
{
    MainWindowState& state = m_context.state;
    const QString path = doc->localPath();
    const QByteArray name = doc->remoteName();
    const bool free = sessionFree();
    m_unsent.uploadStarting(path, serverFile(doc));
    if (!free) {
        // Queued behind the running transfer; by then the server may be in
        // any folder, so the upload names the document's folder itself.
        m_context.writeLog(QStringLiteral("Upload of %1 waits for the running transfer").arg(doc->FileName));
        const int waiting = m_runner.waitingDocumentUploads();
        m_runner.uploadDocumentFile(path, true, name, doc->RemoteFolder, {}, knownPage(doc), true);
        // An upload of the same file already waiting takes this save along
        // (it reads the file when it starts) and reports once.
        if (m_runner.waitingDocumentUploads() == waiting)
            m_unsent.uploadMerged(path);
        return true;
    }
    if (!doc->RemoteFolder.isEmpty() && doc->RemoteFolder != state.CurrentRemoteDir) {
        DocumentGuard guard(doc);
        state.PendingRemoteDir = state.CurrentRemoteDir;
        // The folder is known: asking the server where it landed would cost
        // a round trip and tell the window it browsed there.
        const RemoteResult entered = m_context.session.enterFolder(doc->RemoteFolder);
        if (!entered) {
            // Never into whatever folder the server is in instead.
            state.PendingRemoteDir.clear();
            m_refusedBeforeUpload = entered.message();
            onUploadFinished(path, false);
            return false;
        }
        if (!guard) {
            m_refusedBeforeUpload = QStringLiteral("the document was closed");
            onUploadFinished(path, false);
            return false;
        }
    }
    m_runner.uploadDocumentFile(path, true, name, {}, doc->RemoteFolder, knownPage(doc), true);
    return true;
}

AtomicUpload::KnownPage DocumentSaver::knownPage(const DocumentRecord* doc) const
{
    AtomicUpload::KnownPage known;
    // The record of the last save holds while the check found the file as
    // recorded: that save made it a file of its own, with that mode.
    const RemoteFileStamp& record = doc->ServerStamp;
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
    if (!m_hooks.listedRow || m_context.session.capabilities().listingsMayHideLinks)
        return known;
    const std::optional<RemoteEntry> row = m_hooks.listedRow(doc->RemoteFolder, doc->remoteName());
    if (!row || !row->isFile() || PermissionBits::typeOf(row->Attributes) != u'-' ||
        row->Attributes.size() != 10)
        return known;
    known.plainFile = true;
    if (known.mode < 0)
        known.mode = PermissionBits::fromString(row->Attributes).mode;
    return known;
}

void DocumentSaver::onUploadFinished(const QString& path, bool ok)
{
    const QString key = NormalizedFilePath(path);
    if (!m_unsent.uploadEnded(path, ok)) {
        m_refusedBeforeUpload.reset();
        return; // not one of ours (a queue upload)
    }
    QList<DocumentRecord*> affected;
    for (DocumentRecord* doc : m_context.pages.openDocuments()) {
        if (NormalizedFilePath(doc->localPath()) == key)
            affected << doc;
    }
    for (DocumentRecord* doc : affected) {
        // What the server holds now is this document's text: the next save
        // compares with it. A request still running (another upload waits)
        // leaves the stamp to be taken then.
        if (ok && !m_context.session.isBusy())
            m_conflicts->recordUpload(doc, doc->serverPath(), path, m_runner.lastUploadLearnt());
        doc->UploadFailed = !ok;
        m_context.pages.showRecord(doc);
        if (!ok)
            tell(notUploadedText(doc->FileName));
        emit documentUploaded(doc, ok);
    }
    if (affected.isEmpty() && !ok)
        m_context.writeLog(QStringLiteral("Not uploaded: ") + native(path));
    m_refusedBeforeUpload.reset();
    emit workingCopyUploaded(path, ok);
}

QString DocumentSaver::notUploadedText(const QString& fileName) const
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
