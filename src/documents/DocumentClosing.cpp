/*
 * Decides what becomes of unsaved edits and of working copies on disk when documents close. The
 * questions return true when closing may go on and false when the document must stay open. Removal
 * of a file is a separate step: a working copy still in use is put on m_pendingDeletions, and
 * uploadFinished settles it once the result for that path is known. Saving, uploading and logging
 * go through optional hooks.
 */
#include "documents/DocumentClosing.h"

#include "common/MainWindowState.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DocumentClosing::DocumentClosing(MainWindowState& state, DocumentPages& pages)
    : m_state(state), m_pages(pages)
{
}

void DocumentClosing::writeLog(const QString& text) const
{
    if (m_hooks.log)
        m_hooks.log(text);
}

// Without the hook the result is empty, which keepNotUploaded treats as having no recovery copy.
QString DocumentClosing::recoveryCopy(const QString& path) const
{
    return m_hooks.recoveryCopy ? m_hooks.recoveryCopy(path) : QString();
}

// True means the caller may go on, either because the changes were saved or because the user gave
// them up with No. A null document has nothing to lose and also gives true.
bool DocumentClosing::askSaveChanges(DocumentRecord* doc)
{
    if (!doc)
        return true;
    DocumentGuard guard(doc);
    const auto answer = UserDialogs::instance()->ask(QStringLiteral("Save changes to %1?").arg(doc->FileName),
                                                     UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel,
                                                     UserDialogs::Question, QStringLiteral("Confirm"));
    if (answer == UserDialogs::No)
        return true;
    // Any answer but Yes counts as Cancel here. The guard is tested after the dialog and before
    // doc is used again.
    if (answer != UserDialogs::Yes || !guard)
        return false;
    // A save that did not happen must not let the caller throw the changes away.
    return m_hooks.save && m_hooks.save(doc);
}

// The connection state is read at the moment of asking: connected saves through the save hook,
// offline offers a local file instead.
bool DocumentClosing::askAboutChanges(DocumentRecord* doc)
{
    return m_state.isConnected() ? askSaveChanges(doc) : saveModifiedWhileOffline(doc);
}

bool DocumentClosing::saveModifiedWhileOffline(DocumentRecord* doc)
{
    UserDialogs* dialogs = UserDialogs::instance();
    DocumentGuard guard(doc);
    const auto answer = dialogs->ask(
        QStringLiteral("This file has been modified, but can't be saved to the server - no connection.\n"
                       "Do you want to save it locally instead ?"),
        UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel, UserDialogs::Question);
    if (answer == UserDialogs::No)
        return true;
    if (answer != UserDialogs::Yes || !guard)
        return false;
    const QString localDir = m_hooks.siteLocalDir ? m_hooks.siteLocalDir() : QString();
    // The suggested name starts in the site's local folder if there is one: "/home/site" and
    // "a.txt" give "/home/site/a.txt". Otherwise it is the bare file name.
    const QString start =
        localDir.isEmpty() ? doc->FileName : AddTrailingPathSeparator(localDir) + doc->FileName;
    const QString path =
        dialogs->chooseSaveFile(QStringLiteral("Save As"), start, QStringLiteral("All files (*)"));
    // Cancelling the file dialog keeps the document open with its changes.
    if (path.isEmpty() || !guard)
        return false;
    QString error;
    const std::optional<QByteArray> text = m_pages.textOf(doc);
    // Having no text to write and failing to write it end alike: the user is told and false keeps
    // the document open.
    if (!text || !DocumentText::save(path, *text, doc->Encoding, &error)) {
        dialogs->inform(
            QStringLiteral("Cannot save file \"%1\".\n%2").arg(QDir::toNativeSeparators(path), error),
            UserDialogs::Error);
        return false;
    }
    return true;
}

// An upload still using the working copy may yet deliver the edit, so the failure counts only when
// none is. A missing workingCopyInUse hook means not in use.
bool DocumentClosing::hasUnsentEdit(const DocumentRecord* doc) const
{
    return doc && doc->IsRemote && doc->UploadFailed &&
           !(m_hooks.workingCopyInUse && m_hooks.workingCopyInUse(doc));
}

bool DocumentClosing::askUnsentEdit(DocumentRecord* doc)
{
    if (!hasUnsentEdit(doc))
        return true;
    DocumentGuard guard(doc);
    const QString server = doc->Server.isEmpty() ? QStringLiteral("its server") : doc->Server.displayText();
    const auto answer = UserDialogs::instance()->ask(
        QStringLiteral("%1 is not on the server: its last upload did not reach %2.\n"
                       "Yes: upload it now.\n"
                       "No: keep it on this computer; Quillmark offers it again at its next start.")
            .arg(doc->FileName, server),
        UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel, UserDialogs::Warning);
    // No loses nothing: UploadFailed stays set, so removeWorkingCopy later takes the
    // keepNotUploaded path.
    if (answer == UserDialogs::No)
        return true;
    if (answer != UserDialogs::Yes || !guard)
        return false;
    // An upload that could not start keeps the window open: the user
    // decides again.
    return m_hooks.upload && m_hooks.upload(doc);
}

// The file at path is removed only after a recovery copy is found on disk. If the hook names none,
// or names one that does not exist, path may be the only place holding the edit and stays.
void DocumentClosing::keepNotUploaded(const QString& name, const QString& path)
{
    const QString kept = recoveryCopy(path);
    if (kept.isEmpty() || !QFileInfo::exists(kept)) {
        writeLog(QStringLiteral("Kept (not on server): ") + QDir::toNativeSeparators(path));
        return;
    }
    // The recovery folder holds the edit; the temporary copy can go.
    writeLog(QStringLiteral("The edit of %1 that is not on the server is kept in %2")
                 .arg(name, QDir::toNativeSeparators(kept)));
    QFile::remove(path);
}

void DocumentClosing::removeWorkingCopy(const DocumentRecord* doc)
{
    // Only files the program placed itself; a file the user opened or saved
    // locally stays, also after Save As sent it to the server.
    if (!doc->IsRemote || !doc->IsWorkingCopy || !doc->HasFile)
        return;
    const QString path = doc->localPath();
    if (!QFileInfo::exists(path) || (m_hooks.siteKeepsCopies && m_hooks.siteKeepsCopies()))
        return;
    // The failed upload is tested before the in-use check, so such a document never enters the
    // pending list and its file is not deleted outright.
    if (doc->UploadFailed) {
        keepNotUploaded(doc->FileName, path);
        return;
    }
    if (m_hooks.workingCopyInUse && m_hooks.workingCopyInUse(doc)) {
        // The path is stored normalized because uploadFinished looks it up in that form.
        m_pendingDeletions << NormalizedFilePath(path);
        return;
    }
    deleteFileLogged(path);
}

void DocumentClosing::uploadFinished(const QString& path, bool ok)
{
    // Results for paths that are not waiting for deletion are ignored here.
    const qsizetype index = m_pendingDeletions.indexOf(NormalizedFilePath(path));
    if (index < 0)
        return;
    // The entry goes before the outcome is examined, so every branch below settles it and a later
    // result for this path does not act on it again.
    m_pendingDeletions.removeAt(index);
    if (!ok) {
        keepNotUploaded(QFileInfo(path).fileName(), path);
        return;
    }
    // The same file may have been opened again meanwhile.
    for (DocumentRecord* doc : m_pages.openDocuments()) {
        // The reopened document now relies on this file, so it stays; closing that document runs
        // removeWorkingCopy afresh.
        if (NormalizedFilePath(doc->localPath()) == NormalizedFilePath(path))
            return;
    }
    deleteFileLogged(path);
}

// The log line is written before the removal and records the attempt, not its outcome.
void DocumentClosing::deleteFileLogged(const QString& path)
{
    writeLog(QStringLiteral("Delete: ") + QDir::toNativeSeparators(path));
    QFile::remove(path);
}
