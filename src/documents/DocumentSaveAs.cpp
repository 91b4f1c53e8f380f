/*
 * Gives a document a new name and home. The server way only rewrites the record and leaves the
 * writing and the upload to DocumentSaver::save; the local way writes the file itself and changes
 * the record once that has worked. The document may be closed while a question is open, so a
 * DocumentGuard is tested after the answer, before the record is touched again.
 */
#include "documents/DocumentSaveAs.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentPages.h"
#include "documents/DocumentSaver.h"

#include <QDir>
#include <QFileInfo>

DocumentSaveAs::DocumentSaveAs(DocumentContext& context, DocumentSaver& saver)
    : m_context(context), m_saver(saver)
{
}

bool DocumentSaveAs::saveAs(DocumentRecord* doc)
{
    if (!doc || doc->IsPicture)
        return false;
    DocumentGuard guard(doc);
    const bool connected = m_context.state.isConnected();
    if (!doc->IsRemote && connected) {
        const auto answer = UserDialogs::instance()->ask(
            QStringLiteral(
                "Do you want to save this file on the FTP server you are currently connected to ?"),
            UserDialogs::Yes | UserDialogs::No, UserDialogs::Question, QStringLiteral("Confirm"));
        if (!guard)
            return false;
        doc->IsRemote = answer == UserDialogs::Yes;
    }
    // Asked again rather than taken from connected: the session may have ended while the question
    // was open, and then even a remote document is saved as a local file.
    if (doc->IsRemote && m_context.state.isConnected())
        return saveAsOnServer(doc);
    return saveAsLocalFile(doc);
}

bool DocumentSaveAs::saveAsOnServer(DocumentRecord* doc)
{
    DocumentGuard guard(doc);
    UserDialogs* dialogs = UserDialogs::instance();
    QString text = doc->FileName;
    if (!dialogs->promptLine(QStringLiteral("Save as..."), QStringLiteral("File name"), text) || !guard)
        return false;
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    // The name becomes FileName too, so it must also work as the local name of the working copy.
    if (!RemoteText::isSafeLocalName(text)) {
        dialogs->inform(QStringLiteral("\"%1\" is not a valid file name.").arg(text), UserDialogs::Warning);
        return false;
    }
    DocumentPages& pages = m_context.pages;
    // Read before HasFile is set below, after which a new document could no longer be told from
    // one with a file.
    const bool hadFile = doc->HasFile;
    doc->ServerName = RemoteText::encode(text);
    pages.setDocumentName(doc, text);
    doc->RemoteFolder = m_context.state.CurrentRemoteDir;
    doc->ServerStamp = {}; // a stamp of the old name says nothing of the new one
    doc->Server = m_context.currentServer();
    pages.chooseSyntaxKind(doc);
    // A new document's file is the program's own; a local file the user
    // saved to the server stays where it is and is not deleted.
    if (!hadFile)
        doc->IsWorkingCopy = true;
    // Must be set before the save: save() sends a document without a file back to Save As.
    doc->HasFile = true;
    doc->UploadFailed = false;
    pages.showRecord(doc);
    return m_saver.save(doc);
}

bool DocumentSaveAs::saveAsLocalFile(DocumentRecord* doc)
{
    DocumentGuard guard(doc);
    UserDialogs* dialogs = UserDialogs::instance();
    DocumentPages& pages = m_context.pages;
    const QString start = AddTrailingPathSeparator(doc->LocalFolder) + doc->FileName;
    const QString path =
        dialogs->chooseSaveFile(QStringLiteral("Save As"), start, QStringLiteral("All files (*)"));
    // The guard is tested before settleEncoding, so a closed document is not used.
    if (path.isEmpty() || !guard || !pages.settleEncoding(doc))
        return false;
    const QFileInfo info(path);
    const std::optional<QByteArray> text = pages.textOf(doc);
    QString error = pages.isLoading(doc) ? QStringLiteral("The document is still being loaded.")
                                         : QStringLiteral("The document has no text to save.");
    // writeText runs only when there is a text, so the reason chosen above stands when there is
    // none.
    if (!text || !DocumentFiles::writeText(path, *text, doc->Encoding, &error)) {
        dialogs->inform(
            QStringLiteral("Cannot save file \"%1\".\n%2").arg(QDir::toNativeSeparators(path), error),
            UserDialogs::Error);
        return false;
    }
    pages.setDocumentName(doc, info.fileName());
    // localPath() joins without a separator: "/home/a" and "b.txt" would become "/home/ab.txt".
    doc->LocalFolder = AddTrailingPathSeparator(info.absolutePath());
    pages.markSaved(doc);
    doc->HasFile = true;
    doc->IsRemote = false;
    doc->IsWorkingCopy = false;
    doc->UploadFailed = false;
    pages.showRecord(doc);
    m_context.refresh();
    return true;
}
