#pragma once
// The save of a document, from the key press to the record taken after it.
// A remote document is saved on its own server only: connected elsewhere,
// the user is asked whether to connect there again or keep a local file.
// Before the working copy is written, the server is asked whether its file
// changed since the document last matched it (SaveConflictGuard), and the
// server's version is kept where the site asks for it; then the working
// copy is written and read back, the upload starts (through a temporary
// name where the server allows it), and its end either takes the new
// record of the server file or leaves the document marked as not on the
// server, its edit kept on this computer (UnsentEdits). A document that has
// no file of its own goes to Save As. Questions go through UserDialogs.

#include "documents/DocumentContext.h"
#include "documents/UnsentEdits.h"
#include "remote/RemoteEntry.h"
#include "transfers/AtomicUpload.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DocumentSaveAs;
class SaveConflictGuard;
class TransferRunner;

class DocumentSaver : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Starts a connection to the server (the connection controller's
        // connect); the save waits for the login itself.
        std::function<void(const DocumentServer&)> connectToServer;
        // The remote list's row of name in folder where the list shows that
        // folder; may be unset or give none (the upload then asks).
        std::function<std::optional<RemoteEntry>(const QByteArray& folder, const QByteArray& name)> listedRow;
    };

    DocumentSaver(DocumentContext& context, TransferRunner& runner, Hooks hooks, QObject* parent = nullptr);
    ~DocumentSaver() override;

    // Where documents without a file of their own are sent.
    void setSaveAs(DocumentSaveAs* saveAs) { m_saveAs = saveAs; }

    // True when the document was written (and, for a remote document while
    // connected, its upload started or queued).
    bool save(DocumentRecord* doc);
    // Uploads a document to its own server now, connecting there first when
    // needed: true when the upload started.
    bool uploadNow(DocumentRecord* doc);

    // True while an upload of the document's working copy runs or waits.
    bool isUploading(const DocumentRecord* doc) const;
    bool isUploading(const QString& workingCopy) const;
    // Where the copy of a working copy the server did not get is kept.
    QString recoveryCopy(const QString& workingCopy) const { return m_unsent.recoveryCopy(workingCopy); }

    SaveConflictGuard& conflicts() { return *m_conflicts; }
    UnsentEdits& unsentEdits() { return m_unsent; }

signals:
    // A save of the document starts, before its file is written or anything
    // is sent.
    void saveStarting(DocumentRecord* doc);
    // An upload of a document ended (after its mark was updated).
    void documentUploaded(DocumentRecord* doc, bool ok);
    // An upload of a local file ended, whether a document shows it or not.
    void workingCopyUploaded(const QString& path, bool ok);

private:
    using ServerFile = UnsentEdits::ServerFile;

    bool checkServerCopy(DocumentRecord* doc);
    // Keeps the server's version before the save replaces it, when the site asks.
    void keepServerVersion(DocumentRecord* doc);
    bool saveForItsOwnServer(DocumentRecord* doc);
    bool reconnectTo(const DocumentServer& server);
    bool uploadWorkingCopy(DocumentRecord* doc);
    // What the save already knows of the server file it replaces.
    AtomicUpload::KnownPage knownPage(const DocumentRecord* doc) const;
    void onUploadFinished(const QString& path, bool ok);
    QString notUploadedText(const QString& fileName) const;
    ServerFile serverFile(const DocumentRecord* doc) const;
    bool inTemporaryFolder(const QString& path) const;
    bool sessionFree() const;
    // Waits (bounded) until a running transfer ends; true when the session is free.
    bool waitForFreeSession();
    // Runs the event loop until done() holds or the wait's limit has passed.
    void waitUntil(const std::function<bool()>& done);
    void tell(const QString& text);
    bool saveAsLocalFile(DocumentRecord* doc);
    bool saveAs(DocumentRecord* doc);

    DocumentContext& m_context;
    TransferRunner& m_runner;
    Hooks m_hooks;
    DocumentSaveAs* m_saveAs = nullptr;
    std::unique_ptr<SaveConflictGuard> m_conflicts;
    UnsentEdits m_unsent;
    // Why an upload failed before the runner had it (none: it had it).
    std::optional<QString> m_refusedBeforeUpload;
};
