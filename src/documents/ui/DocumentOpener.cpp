/*
 * Turns the window's open, save and restore commands into calls on four workers that share one
 * DocumentContext. The workers deal in DocumentRecord, and pageOf turns what they return or signal
 * back into a tab. A remote selection passes from openRemoteSelection to openRemoteRows, which
 * decides row by row between entering a folder, inserting an image tag, offering a download and
 * opening. An open can wait for the server, so the connection is tested again after each one.
 * DocumentTabs calls back into this object for saving and uploading.
 */
#include "documents/ui/DocumentOpener.h"

#include "common/FileKinds.h"
#include "common/MainWindowState.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "documents/DocumentOpening.h"
#include "documents/DocumentRestorer.h"
#include "documents/DocumentSaveAs.h"
#include "documents/DocumentSaver.h"
#include "documents/ui/DocumentTabs.h"

#include <QFileInfo>
#include <QTabWidget>

DocumentOpener::DocumentOpener(MainWindowState& state, RemoteSession& session, DocumentTabs& tabs,
                               TransferRunner& runner, const AppSettings& settings, DisplayLineProcessor* log,
                               Hooks hooks, QObject* parent)
    : QObject(parent), m_state(state), m_tabs(tabs), m_settings(settings),
      m_hooks(std::move(hooks)), m_context{state, session, tabs, settings, log, {}, {}, {}}
{
    assertHooksSet("DocumentOpener", m_hooks.missing());
    // Through the hooks at each use: the window sets some of them later.
    m_context.site = [this] { return m_hooks.site ? m_hooks.site() : Site{}; };
    m_context.currentServer = [this] { return currentServer(); };
    m_context.refreshWindowState = [this] {
        if (m_hooks.refreshWindowState)
            m_hooks.refreshWindowState();
    };
    DocumentSaver::Hooks saveHooks;
    saveHooks.connectToServer = [this](const DocumentServer& server) {
        if (m_hooks.connectToServer)
            m_hooks.connectToServer(server);
    };
    saveHooks.listedRow = [this](const QByteArray& folder,
                                 const QByteArray& name) -> std::optional<RemoteEntry> {
        return m_hooks.listedRow ? m_hooks.listedRow(folder, name) : std::nullopt;
    };
    // The saver comes first: the other three take it, or its conflicts and unsent edits, in their
    // constructors. Saver and DocumentSaveAs need each other, so one half of that pair is set
    // afterwards. The members are declared in the same order and so destroyed in reverse, which
    // keeps each worker alive as long as those built on it.
    m_saver = std::make_unique<DocumentSaver>(m_context, runner, saveHooks);
    m_saveAs = std::make_unique<DocumentSaveAs>(m_context, *m_saver);
    m_saver->setSaveAs(m_saveAs.get());
    m_opening = std::make_unique<DocumentOpening>(m_context, m_saver->conflicts(), m_saver->unsentEdits());
    m_restorer = std::make_unique<DocumentRestorer>(m_context, *m_opening, m_saver->unsentEdits());

    connect(m_saver.get(), &DocumentSaver::saveStarting, this,
            [this](DocumentRecord* doc) { emit saveStarting(pageOf(doc)); });
    connect(m_saver.get(), &DocumentSaver::documentUploaded, this,
            [this](DocumentRecord* doc, bool ok) { emit documentUploaded(pageOf(doc), ok); });
    connect(m_saver.get(), &DocumentSaver::workingCopyUploaded, &m_tabs, &DocumentTabs::uploadFinished);
    // These callbacks capture this without a guard, so the tabs may call them only while this
    // object lives.
    m_tabs.setSaveHandler([this](DocumentTab* tab) { return saveTab(tab); });
    m_tabs.setWorkingCopyInUse([this](DocumentTab* tab) { return isUploading(tab); });
    m_tabs.setUploadHandler([this](DocumentTab* tab) { return m_saver->uploadNow(tab); });
    m_tabs.setRecoveryCopy([this](const QString& path) { return m_saver->recoveryCopy(path); });
}

// Defined here, where the worker classes are complete, because unique_ptr needs the full type to
// delete and the header only declares them.
DocumentOpener::~DocumentOpener() = default;

QString DocumentOpener::binaryQuestion()
{
    return QStringLiteral(
        "Binary files can't be edited with Quillmark.\nDo you want to download the selected "
        "file(s) instead ?");
}

DocumentServer DocumentOpener::currentServer() const
{
    return m_hooks.currentServer ? m_hooks.currentServer() : DocumentServer{};
}

bool DocumentOpener::isUploading(DocumentTab* tab) const
{
    return m_saver->isUploading(tab);
}

bool DocumentOpener::isUploading(const QString& workingCopy) const
{
    return m_saver->isUploading(workingCopy);
}

DocumentTab* DocumentOpener::openRemoteFile(const QByteArray& folder, const QByteArray& name)
{
    // There is no list row to take a size from, so a size left by an earlier open is cleared.
    m_state.ExpectedTransferSize = 0;
    return openRemoteDocument(folder, name);
}

void DocumentOpener::openCommandLineFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        // A relative path is resolved against the process's current directory, so notes.txt
        // becomes that directory and the name notes.txt.
        const QFileInfo info(path);
        openLocalDocument(info.absolutePath(), info.fileName());
    }
}

DocumentTab* DocumentOpener::openLocalDocument(const QString& folder, const QString& name)
{
    return pageOf(m_opening->openLocal(folder, name));
}

DocumentTab* DocumentOpener::openRemoteDocument(const QByteArray& folder, const QByteArray& name)
{
    return openRemoteDocument(folder, name, -1);
}

DocumentTab* DocumentOpener::openRemoteDocument(const QByteArray& folder, const QByteArray& name,
                                                qint64 listedSize)
{
    return pageOf(m_opening->openRemote(folder, name, listedSize));
}

DocumentTab* DocumentOpener::restoreDocument(const UnsavedJournal::Entry& entry)
{
    return pageOf(m_restorer->restore(entry));
}

void DocumentOpener::openRemoteSelection()
{
    if (!m_state.isConnected() || !m_hooks.remoteListHasRows || !m_hooks.remoteListHasRows())
        return;
    openRemoteRows(m_hooks.selectedRemoteRows ? m_hooks.selectedRemoteRows() : QList<RemoteEntry>());
}

void DocumentOpener::openRemoteRows(const QList<RemoteEntry>& rows)
{
    if (!m_state.isConnected())
        return;
    BusyScope busy(m_state);
    bool downloadChosen = false;
    for (const RemoteEntry& row : rows) {
        // A folder ends the whole action: rows before it have been handled, rows after it are
        // dropped. Those would otherwise be looked up in CurrentRemoteDir, which entering the
        // folder may have changed.
        const bool folder = !row.countsAsFile();
        if (folder) {
            if (m_hooks.changeRemoteDir)
                m_hooks.changeRemoteDir(row.RawName);
            return;
        }
        // In lower case because the comparisons with ImageExtensionList below are exact, so its
        // entries must be in lower case too.
        const QString ext = FileExtension(row.Name).toLower();

        // Read afresh for each row, since opening an earlier row may have changed the current
        // page.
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
            // After a No the flag stays false, so the next binary row asks again; after a Yes
            // later binary rows are skipped while the other rows still open.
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
        // A size text that is no number counts as 0: "1024" gives 1024, "abc" gives 0.
        const qint64 size = row.RawSize.toLongLong(&numeric);
        m_state.ExpectedTransferSize = numeric ? size : 0;
        openRemoteDocument(m_state.CurrentRemoteDir, row.RawName, row.exactSize());
        // The wait may have ended the session.
        if (!m_state.isConnected())
            return;
    }
}

void DocumentOpener::openFileOrSelection()
{
    // Selected rows of the remote list take precedence over the file dialog, but only while
    // connected.
    if (m_state.isConnected() && m_hooks.selectedRemoteRows && !m_hooks.selectedRemoteRows().isEmpty()) {
        openRemoteSelection();
        return;
    }
    const QString path = UserDialogs::instance()->chooseOpenFile(
        QStringLiteral("Open"), m_context.currentSite().LocalDir, QStringLiteral("All files (*)"));
    // A cancelled dialog gives an empty path. A binary file that is no picture is passed over
    // without a question, unlike a binary row of the remote list.
    if (path.isEmpty() ||
        (!IsPictureExtension(path) && IsBinaryExtension(FileExtension(path), m_settings.BinaryExtensionList)))
        return;
    const QFileInfo info(path);
    openLocalDocument(info.absolutePath(), info.fileName());
}

bool DocumentOpener::saveDocument()
{
    return saveTab(m_tabs.current());
}

bool DocumentOpener::saveDocumentAs()
{
    return m_saveAs->saveAs(m_tabs.current());
}

bool DocumentOpener::saveTab(DocumentTab* tab)
{
    return m_saver->save(tab);
}
