#pragma once
// The document commands of the window: the remote list's open action
// (folders are entered, binary files offered for download, pictures dropped
// on an HTML document become image tags, everything else opens), Open, Save
// and Save As, and the restore of kept texts. The work itself is done by the
// roads without widgets, which this object builds and wires to the pages:
// DocumentOpening (open), DocumentSaver (save, upload and its end),
// DocumentSaveAs and DocumentRestorer.

#include "common/RequiredHooks.h"
#include "documents/DocumentContext.h"
#include "documents/UnsavedJournal.h"
#include "documents/ui/DocumentTab.h" // complete for connections to documentUploaded
#include "remote/RemoteEntry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class DisplayLineProcessor;
class DocumentOpening;
class DocumentRestorer;
class DocumentSaveAs;
class DocumentSaver;
class DocumentTabs;
class MainWindowState;
class RemoteSession;
class TransferRunner;
struct AppSettings;

class DocumentOpener : public QObject
{
    Q_OBJECT
public:
    using Site = DocumentSite;

    // What the opener asks of parts it does not own.
    struct Hooks
    {
        std::function<Site()> site;
        // The server the session is logged in to now.
        std::function<DocumentServer()> currentServer;
        std::function<void()> refreshWindowState;
        std::function<bool()> remoteListHasRows;
        // The selected rows of the remote list, first to last, as values:
        // the open waits for the server, and the list may change meanwhile.
        std::function<QList<RemoteEntry>()> selectedRemoteRows;
        std::function<bool(const QByteArray&)> changeRemoteDir;
        std::function<void()> downloadSelection; // the Download command
        // False when no tag went in (a picture that could not be read):
        // the open action stops there.
        std::function<bool(const RemoteEntry&)> insertImageTag;
        // Starts a connection to the server (the connection controller's
        // connect); the save waits for the login itself.
        std::function<void(const DocumentServer&)> connectToServer;
        // The remote list's row of name in folder where the list shows that
        // folder; may stay empty (a save then lists the file itself).
        std::function<std::optional<RemoteEntry>(const QByteArray& folder, const QByteArray& name)> listedRow;

        // Required: all but refreshWindowState, insertImageTag and listedRow,
        // which are optional (no refresh; no tags for pictures; see above).
        QStringList missing() const
        {
            return RequiredHooks()
                .need(site, "site")
                .need(currentServer, "currentServer")
                .need(remoteListHasRows, "remoteListHasRows")
                .need(selectedRemoteRows, "selectedRemoteRows")
                .need(changeRemoteDir, "changeRemoteDir")
                .need(downloadSelection, "downloadSelection")
                .need(connectToServer, "connectToServer")
                .missing();
        }
    };

    // log may be null (then nothing is logged).
    DocumentOpener(MainWindowState& state, RemoteSession& session, DocumentTabs& tabs, TransferRunner& runner,
                   const AppSettings& settings, DisplayLineProcessor* log, Hooks hooks = {},
                   QObject* parent = nullptr);
    ~DocumentOpener() override;

    Hooks& hooks() { return m_hooks; }
    DocumentSaver& saver() const { return *m_saver; }

    // folder is the server folder (remote) or the local folder; name the
    // file's name in it. Returns the document's tab, or null when nothing
    // was opened.
    DocumentTab* openRemoteDocument(const QByteArray& folder, const QByteArray& name);
    DocumentTab* openLocalDocument(const QString& folder, const QString& name);
    // A file named by an ftp:// address on the command line, after its login.
    DocumentTab* openRemoteFile(const QByteArray& folder, const QByteArray& name);
    // Local files named on the command line, first to last.
    void openCommandLineFiles(const QStringList& paths);

    void openRemoteSelection();
    // The same for rows the caller chose (for example those a double-click
    // handed over), first to last.
    void openRemoteRows(const QList<RemoteEntry>& rows);
    void openFileOrSelection();

    // Save and Save As of the current document; true when it was written
    // (and, for a remote document while connected, its upload started or
    // queued). saveTab is the handler DocumentTabs calls.
    bool saveDocument();
    bool saveDocumentAs();
    bool saveTab(DocumentTab* tab);

    // True while an upload of the tab's working copy runs or waits.
    bool isUploading(DocumentTab* tab) const;
    bool isUploading(const QString& workingCopy) const;

    // Opens a text kept after a crash as a modified document of its origin;
    // it reaches the file or the server only when the user saves it.
    DocumentTab* restoreDocument(const UnsavedJournal::Entry& entry);

    static QString binaryQuestion();
    // The server the session is logged in to now.
    DocumentServer currentServer() const;

signals:
    // An upload of a document ended (after the tab's mark was updated).
    void documentUploaded(DocumentTab* tab, bool ok);
    // A save of the document starts, before its file is written or anything
    // is sent.
    void saveStarting(DocumentTab* tab);

private:
    DocumentTab* openRemoteDocument(const QByteArray& folder, const QByteArray& name, qint64 listedSize);

    MainWindowState& m_state;
    DocumentTabs& m_tabs;
    const AppSettings& m_settings;
    Hooks m_hooks;
    DocumentContext m_context;
    std::unique_ptr<DocumentSaver> m_saver;
    std::unique_ptr<DocumentSaveAs> m_saveAs;
    std::unique_ptr<DocumentOpening> m_opening;
    std::unique_ptr<DocumentRestorer> m_restorer;
};
