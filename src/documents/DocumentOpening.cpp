#include "documents/DocumentOpening.h"

#include "common/LocalWriteMessage.h"
#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "documents/DocumentPages.h"
#include "documents/ReceivedBytes.h"
#include "documents/SaveConflictGuard.h"
#include "documents/UnsentEdits.h"
#include "documents/WorkingFolder.h"
#include "remote/RemoteSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

DocumentOpening::DocumentOpening(DocumentContext& context, SaveConflictGuard& conflicts, UnsentEdits& unsent)
    : m_context(context), m_conflicts(conflicts), m_unsent(unsent)
{
}

DocumentRecord* DocumentOpening::findOpen(const QString& fileName, const QString& localFolder) const
{
    const QString folder = NormalizedFilePath(localFolder);
    for (DocumentRecord* doc : m_context.pages.openDocuments()) {
        if (!doc->IsRemote && doc->FileName == fileName && NormalizedFilePath(doc->LocalFolder) == folder)
            return doc;
    }
    return nullptr;
}

DocumentRecord* DocumentOpening::findOpen(const DocumentServer& server, const QByteArray& remoteFolder,
                                          const QByteArray& name) const
{
    const auto same = [](const QByteArray& a, const QByteArray& b) {
        return (a.isEmpty() || b.isEmpty()) ? a == b : AddTrailingSlash(a) == AddTrailingSlash(b);
    };
    for (DocumentRecord* doc : m_context.pages.openDocuments()) {
        if (doc->IsRemote && doc->Server.sameAs(server) && same(doc->RemoteFolder, remoteFolder) &&
            doc->remoteName() == name)
            return doc;
    }
    return nullptr;
}

QString DocumentOpening::freeWorkingFolder(const QString& folder, const QString& name) const
{
    const auto taken = [this, &name](const QString& candidate) {
        const QString path = NormalizedFilePath(candidate + name);
        for (DocumentRecord* doc : m_context.pages.openDocuments()) {
            if (NormalizedFilePath(doc->localPath()) == path)
                return true;
        }
        return false;
    };
    if (!taken(folder))
        return folder;
    // Never a second folder inside a site's mirror: the mirror holds the
    // site's own files only.
    const QString documents = WorkingFolder::documentsFolder(m_context.tempFolder());
    for (int n = 2; n < 1000; ++n) {
        const QString candidate = documents + QString::number(n) + u'/';
        // A server file may carry the number as its name: then it is a file.
        if (!taken(candidate) && QDir().mkpath(candidate) && QFileInfo(candidate).isDir())
            return candidate;
    }
    return QString();
}

DocumentRecord* DocumentOpening::openLocal(const QString& folder, const QString& name)
{
    BusyScope busy(m_context.state);
    const QString localFolder = AddTrailingPathSeparator(QDir::fromNativeSeparators(folder));
    if (DocumentRecord* open = findOpen(name, localFolder)) {
        m_context.pages.makeCurrent(open);
        m_context.refresh();
        return open;
    }
    return show(name, localFolder, {}, false);
}

DocumentRecord* DocumentOpening::openRemote(const QByteArray& folder, const QByteArray& name,
                                            qint64 listedSize)
{
    BusyScope busy(m_context.state);
    MainWindowState& state = m_context.state;
    UserDialogs* dialogs = UserDialogs::instance();
    const QString shown = RemoteText::decode(name);
    // The name becomes a local file: one that could climb out of the
    // working folder, or that no command can carry, is not opened at all.
    if (!RemoteText::isSendable(name) || !RemoteText::isSafeLocalName(shown)) {
        m_context.writeLog(
            QStringLiteral("Not opened: \"%1\" is not a name that can be stored as a local file").arg(shown));
        return nullptr;
    }

    const DocumentSite site = m_context.currentSite();
    WorkingFolder::Inputs in;
    in.TempFolder = m_context.tempFolder();
    in.LocalBackup = site.LocalBackup;
    in.LocalDir = site.LocalDir;
    in.RemoteDir = site.RemoteDir;
    in.CurrentRemoteDir = folder;
    const WorkingFolder::Result working = WorkingFolder::compute(in);
    if (!working.refusal.isEmpty())
        m_context.writeLog(working.refusal);
    if (working.folder.isEmpty() || !QDir().mkpath(working.folder)) {
        dialogs->inform(QStringLiteral("Cannot create folder \"%1\".").arg(native(working.folder)),
                        UserDialogs::Error);
        return nullptr;
    }

    if (DocumentRecord* open = findOpen(m_context.currentServer(), folder, name)) {
        m_context.pages.makeCurrent(open);
        m_context.refresh();
        return open;
    }
    const QString copyFolder = freeWorkingFolder(working.folder, shown);
    if (copyFolder.isEmpty()) {
        dialogs->inform(
            QStringLiteral("Cannot create a folder for \"%1\" in \"%2\".").arg(shown, native(working.folder)),
            UserDialogs::Error);
        return nullptr;
    }
    m_fetchFailure.clear();
    ReceivedBytes received;
    if (!retrieve(folder, name, copyFolder + shown, listedSize, received)) {
        m_context.writeLog(QStringLiteral("Could not open ") + shown);
        // A refusal of the server is otherwise only in the log.
        if (!m_fetchFailure.isEmpty()) {
            state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("Could not open ") + shown);
            dialogs->inform(QStringLiteral("Could not open \"%1\".\n%2").arg(shown, m_fetchFailure),
                            UserDialogs::Error);
        }
        return nullptr;
    }
    const DocumentServer server = m_context.currentServer();
    DocumentRecord* doc = show(shown, copyFolder, folder, true);
    if (doc) {
        doc->ServerName = name;
        doc->Server = server;
        m_context.pages.showRecord(doc); // its hint names the server's port too
        m_conflicts.recordOpen(doc, doc->serverPath(), received);
    }
    return doc;
}

bool DocumentOpening::retrieve(const QByteArray& folder, const QByteArray& name, const QString& workingCopy,
                               qint64 listedSize, ReceivedBytes& received)
{
    MainWindowState& state = m_context.state;
    RemoteSession& session = m_context.session;
    if (state.activityState() != ActivityState::Idle || session.isBusy()) {
        m_context.writeLog(QStringLiteral("Another transfer is running"));
        return false;
    }
    // Into a name of its own first: a retrieval that fails half-way must
    // neither be shown as the server's file nor destroy an earlier copy.
    const QFileInfo target(workingCopy);
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.quillmark-XXXXXX.part"));
    if (!part.open()) {
        m_context.writeLog(
            QStringLiteral("Cannot write in %1: %2").arg(native(target.absolutePath()), part.errorString()));
        return false;
    }
    part.close();

    // Always binary: the editor holds the server's own bytes, line breaks
    // included, whatever a server would rewrite in ASCII mode.
    TransferOptions options;
    // A copy cut short is never shown as the file: it is measured by the
    // listed size, and the server is asked where that falls short.
    options.verifyWhole = true;
    options.listedSize = listedSize;
    // The server keeps the file, and the working copy it replaces holds
    // nothing that is not there (an edit that never reached the server is
    // set aside first): nothing to wait for the disk for.
    options.syncToDisk = false;
    // The digest of the record taken at open is fed while the bytes arrive.
    options.digest = received.stream();
    const QByteArray path =
        folder == state.CurrentRemoteDir || folder.isEmpty() ? name : AddTrailingSlash(folder) + name;
    state.setActivityState(ActivityState::SingleTransfer);
    const RemoteResult got = session.get(path, part.fileName(), options);
    state.setActivityState(ActivityState::Idle);
    if (!got) {
        // A file this computer could not write is said here; a refusal of
        // the server is told by openRemote.
        if (got.fault == RemoteFault::LocalFileError) {
            const QString reason = LocalWriteMessage::text(workingCopy, got.localError);
            state.setPanelText(MainWindowState::MessagePanel, reason);
            UserDialogs::instance()->inform(reason, UserDialogs::Error);
        } else {
            m_fetchFailure = got.message();
        }
        return false;
    }
    // The record taken at open needs the bytes' digest; a transfer that fed
    // none leaves it to be taken from the file.
    received.takeFile(part.fileName());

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

DocumentRecord* DocumentOpening::show(const QString& name, const QString& localFolder,
                                      const QByteArray& remoteFolder, bool remote)
{
    DocumentPages& pages = m_context.pages;
    DocumentRecord* doc = pages.addDocument(name);
    doc->RemoteFolder = remoteFolder;
    doc->LocalFolder = localFolder;
    doc->IsRemote = remote;
    doc->IsWorkingCopy = remote;
    doc->HasFile = true;
    pages.showRecord(doc);
    pages.makeCurrent(doc);
    if (m_context.settings.SyntaxHighlighting)
        pages.chooseSyntaxKind(doc);
    // A long text loads while the event loop turns: the tab may be gone
    // afterwards, and another page may be current.
    DocumentGuard guard(doc);
    const bool loaded = pages.showFile(doc);
    if (!guard) {
        m_context.refresh();
        return nullptr;
    }
    if (!loaded) {
        // The user was told why; no empty page stays behind.
        pages.discard(doc);
        m_context.refresh();
        return nullptr;
    }
    m_context.refresh();
    return doc;
}
