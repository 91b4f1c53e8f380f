/*
 * Turns a journal entry back into an open page in one of three ways: a local file that still
 * exists is opened, a server file gets its record rebuilt around a working folder, and anything
 * else starts untitled. The ways meet again where the kept text replaces the page's text, and the
 * page is then made current.
 */
#include "documents/DocumentRestorer.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "config/AppSettings.h"
#include "documents/DocumentOpening.h"
#include "documents/DocumentPages.h"
#include "documents/UnsentEdits.h"
#include "documents/WorkingFolder.h"

#include "remote/RemoteProtocol.h"

#include <QDir>
#include <QFileInfo>

DocumentRestorer::DocumentRestorer(DocumentContext& context, DocumentOpening& opening, UnsentEdits& unsent)
    : m_context(context), m_opening(opening), m_unsent(unsent)
{
}

DocumentRecord* DocumentRestorer::restore(const UnsavedJournal::Entry& entry)
{
    const UnsavedJournal::Origin& o = entry.origin;
    DocumentPages& pages = m_context.pages;
    DocumentRecord* doc = nullptr;
    bool hasText = false;
    // A local origin whose file is gone is not remote either, so it ends in the untitled branch
    // and its text is still restored.
    if (!o.remote && !o.localPath.isEmpty() && QFileInfo::exists(o.localPath)) {
        // The file as it is now, then the kept text over it: undo leads back
        // to the file.
        const QFileInfo info(o.localPath);
        doc = m_opening.openLocal(info.absolutePath(), info.fileName());
        hasText = doc != nullptr;
    } else if (o.remote) {
        WorkingFolder::Inputs in;
        in.TempFolder = m_context.tempFolder();
        const DocumentSite site = m_context.currentSite();
        in.LocalBackup = site.LocalBackup;
        in.LocalDir = site.LocalDir;
        in.RemoteDir = site.RemoteDir;
        in.CurrentRemoteDir = o.remoteFolder;
        const WorkingFolder::Result working = WorkingFolder::compute(in);
        // Checked before the page is added, so an unusable folder or name leaves no empty page
        // behind.
        if (working.folder.isEmpty() || !QDir().mkpath(working.folder) ||
            !RemoteText::isSafeLocalName(o.fileName))
            return nullptr;
        doc = pages.addDocument(o.fileName);
        doc->RemoteFolder = o.remoteFolder;
        doc->LocalFolder = working.folder;
        doc->IsRemote = doc->IsWorkingCopy = doc->HasFile = true;
        doc->Server = DocumentServer{o.host, o.port, o.user, protocolScheme(o.protocol)};
        doc->ServerStamp = o.stamp;
        doc->ServerName = o.remoteName;
        // Needs LocalFolder set above, since localPath() is joined from it.
        m_unsent.adoptRecoveryCopy(doc->localPath(), o.keptCopy);
    } else {
        doc = pages.addUntitledDocument();
        hasText = doc != nullptr;
    }
    if (!doc)
        return nullptr;
    // Only a server document gets in here: the other two branches set hasText and keep the
    // encoding their page already has.
    if (!hasText) {
        // The view takes its highlighting when it is made, as an open does.
        if (m_context.settings.SyntaxHighlighting)
            pages.chooseSyntaxKind(doc);
        doc->Encoding = DocumentEncoding{o.utf8, o.bom, DocumentText::detectLineBreak(entry.text)};
    }
    if (!pages.replaceText(doc, entry.text))
        return nullptr;
    pages.showRecord(doc);
    pages.makeCurrent(doc);
    m_context.writeLog(
        QStringLiteral("Restored the unsaved text of %1 (%2)").arg(o.fileName, o.displayText()));
    m_context.refresh();
    return doc;
}
