#pragma once
// The main road of a remote edit: the remote list's open action (folders are
// entered, binary files offered for download, pictures dropped on an HTML
// document become image tags, everything else opens), the retrieval of a
// server file into its working copy and the tab that shows it, and Save /
// Save As, which write the working copy and upload it under the name the
// server gave it. A retrieval goes to a temporary name and replaces the
// working copy only when it succeeded, so a failed open never shows or
// destroys anything. Local files open and save through the same commands.

#include "common/RequiredHooks.h"
#include "documents/UnsavedJournal.h"
#include "documents/UnsentEdits.h"
#include "documents/WorkingFolder.h"
#include "documents/ui/DocumentTab.h" // complete for connections to documentUploaded
#include "ftp/RemoteEntry.h"
#include "transfers/AtomicUpload.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class DisplayLineProcessor;
class SaveConflictGuard;
class DocumentTabs;
class MainWindowState;
class FtpClient;
class RemoteSession;
class TransferRunner;
struct AppSettings;

class DocumentOpener : public QObject
{
    Q_OBJECT
public:
    // What the opener needs of the current site (the site manager's boxes).
    struct Site
    {
        QString LocalDir;
        QString RemoteDir;
        bool LocalBackup = false;
        // The server's version of a file is kept in BackupFolder before a
        // save replaces it.
        bool BackupBeforeSave = false;
        QString BackupFolder;
    };

    // What the opener asks of parts it does not own.
    struct Hooks
    {
        std::function<Site()> site;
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
        // connect); the opener waits for the login itself.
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
                .need(remoteListHasRows, "remoteListHasRows")
                .need(selectedRemoteRows, "selectedRemoteRows")
                .need(changeRemoteDir, "changeRemoteDir")
                .need(downloadSelection, "downloadSelection")
                .need(connectToServer, "connectToServer")
                .missing();
        }
    };

    // log may be null (then nothing is logged).
    DocumentOpener(MainWindowState& state, FtpClient& ftp, RemoteSession& session, DocumentTabs& tabs,
                   TransferRunner& runner, const AppSettings& settings, DisplayLineProcessor* log,
                   Hooks hooks = {}, QObject* parent = nullptr);

    ~DocumentOpener() override;

    Hooks& hooks() { return m_hooks; }

    // folder is the server folder (remote) or the local folder; name the
    // file's name in it. Returns the document's tab, or null when nothing
    // was opened.
    DocumentTab* openRemoteDocument(const QByteArray& folder, const QByteArray& name);
    DocumentTab* openLocalDocument(const QString& folder, const QString& name);
    // A file named by an ftp:// address on the command line, after its login.
    DocumentTab* openRemoteFile(const QByteArray& folder, const QByteArray& name);
    // Local files named on the command line, first to last.
    void openCommandLineFiles(const QStringList& paths);

    void OpenRemoteSelection();
    // The same for rows the caller chose (for example those a double-click
    // handed over), first to last.
    void OpenRemoteRows(const QList<RemoteEntry>& rows);
    void openFileOrSelection();

    // Save and Save As of the current document; true when it was written
    // (and, for a remote document while connected, its upload started or
    // queued). saveTab is the handler DocumentTabs calls.
    bool SaveDocument();
    bool SaveDocumentAs();
    bool saveTab(DocumentTab* tab);

    // The name the document has on the server (the server's bytes).
    QByteArray remoteName(const DocumentTab* tab) const;
    // True while an upload of the tab's working copy runs or waits.
    bool isUploading(DocumentTab* tab) const;
    bool isUploading(const QString& workingCopy) const;

    // Opens a text kept after a crash as a modified document of its origin;
    // it reaches the file or the server only when the user saves it.
    DocumentTab* restoreDocument(const UnsavedJournal::Entry& entry);

    static QString binaryQuestion();
    // The server the client is logged in to now.
    DocumentServer currentServer() const;

signals:
    // An upload of a document ended (after the tab's mark was updated).
    void documentUploaded(DocumentTab* tab, bool ok);
    // A save of the document starts, before its file is written or anything
    // is sent.
    void saveStarting(DocumentTab* tab);

private:
    class BusyScope;
    using ServerFile = UnsentEdits::ServerFile;

    void writeLog(const QString& text);
    void refreshWindowState();
    Site site() const;
    // The tab of a local file, or of a server file: the same server,
    // folder and name; null when none is open.
    DocumentTab* findOpen(const QString& fileName, const QString& localFolder) const;
    DocumentTab* findOpen(const DocumentServer& server, const QByteArray& remoteFolder,
                          const QByteArray& name) const;
    // folder, unless an open document's file is folder + name already (a
    // file of that name from another server or folder): then a folder of
    // its own below the temporary folder. Empty when none can be made.
    QString freeWorkingFolder(const QString& folder, const QString& name) const;
    bool retrieve(const QByteArray& folder, const QByteArray& name, const QString& workingCopy);
    DocumentTab* showDocument(const QString& name, const QString& localFolder, const QByteArray& remoteFolder,
                              bool remote);
    bool uploadTab(DocumentTab* tab);
    // What the save already knows of the server file it replaces.
    AtomicUpload::KnownPage knownPage(const DocumentTab* tab) const;
    bool clientFree() const;
    // Waits (bounded) until a running transfer ends; true when the client is free.
    bool waitForFreeClient();
    // Runs the event loop until done() holds or the wait's limit has passed.
    void waitUntil(const std::function<bool()>& done);
    // The server file of a tab, absolute where its folder is known.
    QByteArray serverPath(const DocumentTab* tab) const;
    bool checkServerCopy(DocumentTab* tab);
    // Keeps the server's version before the save replaces it, when the site asks.
    void keepServerVersion(DocumentTab* tab);
    bool saveForItsOwnServer(DocumentTab* tab);
    bool reconnectTo(const DocumentServer& server);
    bool saveAsOnServer(DocumentTab* tab);
    bool saveAsLocalFile(DocumentTab* tab);
    void onUploadFinished(const QString& path, bool ok);
    QString notUploadedText(const QString& fileName) const;
    void setRemoteName(DocumentTab* tab, const QByteArray& name);
    ServerFile serverFile(const DocumentTab* tab) const;
    bool inTemporaryFolder(const QString& path) const;
    // Reconnects to the document's own server when needed, then saves it.
    bool uploadNow(DocumentTab* tab);

    MainWindowState& m_state;
    FtpClient& m_ftp;
    DocumentTabs& m_tabs;
    TransferRunner& m_runner;
    const AppSettings& m_settings;
    DisplayLineProcessor* m_log;
    Hooks m_hooks;
    QHash<const DocumentTab*, QByteArray> m_remoteNames;
    QString m_fetchFailure; // the server's reply when the last fetch of a document failed
    std::unique_ptr<SaveConflictGuard> m_conflicts;
    UnsentEdits m_unsent;
    // Why an upload failed before the runner had it (none: it had it).
    std::optional<QString> m_refusedBeforeUpload;
    // The exact size the remote list shows for the file being opened (-1:
    // none); the retrieval is measured by it.
    qint64 m_listedSize = -1;
    QByteArray m_fetchedHash; // of the bytes the last fetch of a document received
    qint64 m_fetchedSize = -1;
};
