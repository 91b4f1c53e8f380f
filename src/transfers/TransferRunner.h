#pragma once
// Works the transfer queue off from the top, one file at a time, with the
// waiting requests of the remote session it is given, and makes the
// asynchronous upload of a saved document. The runner talks to that session
// only (never to the window's, unless it is the one given), so that more
// runners may each work on a session of their own. Everything runs on the
// GUI thread: the waits dispatch
// events, so commands may enqueue (and call runTransferQueue) while a run
// is going; their entries join that run instead of starting a second one.
//
// Document uploads never overlap another transfer: one asked for while the
// session is busy waits (the message panel says so) and starts when it is free.
// documentUploadFinished reports every document upload, also one that could
// not start.
//
// A document upload that replaces a server file goes through AtomicUpload;
// its temporary file is recorded in StrayUploads before the bytes go out,
// and one that a broken save left is removed once the session is next idle
// on that server (also after a restart), when it still matches the record.
//
// The runner learns of a document upload's end from the session's
// finished(), which reports after the window's handling of the same end
// (its failure handling has run first).
//
// A transfer that fails stays in the queue, marked, for resumeEntry (go on
// from the partial file or the server's size; binary transfers only),
// restartEntry (from byte 0, dropping a partial download) or RemoveEntry.
// A binary download keeps what arrived in the partial file beside its
// target (RemoteSession::partialFileName), and any binary download that finds
// one continues it where PartialDownloadCheck finds that safe. When the connection is lost in the
// middle of a run, the runner reconnects (kMaxReconnects in a row without a
// transfer that succeeded) and resumes the broken entry.

#include "common/RequiredHooks.h"
#include "remote/RemoteResult.h"
#include "remote/RemoteSession.h"
#include "transfers/AtomicUpload.h"
#include "transfers/StrayUploads.h"
#include "transfers/TransferQueueEntry.h"
#include "transfers/TransferSessionPool.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class MainWindowState;
class ParallelQueueRun;
class TransferModes;
class TransferQueueModel;

class TransferRunner : public QObject
{
    Q_OBJECT
public:
    // Reconnects in a row, without a transfer that succeeded, before a run
    // gives up on a lost connection (as many as after a 421).
    static constexpr int kMaxReconnects = 3;

    // What the runner asks of parts it does not own.
    struct Hooks
    {
        std::function<void(int focusIndex)> refreshListing;
        std::function<void()> refreshLocalExplorer;
        std::function<void()> queueViewShow; // show the queue when it is hidden
        std::function<void()> queueViewHide; // remember its height and hide it
        std::function<bool()> queueViewKept; // the "keep the queue open" item is checked
        std::function<void(const QString&)> writeLog;
        // The site lets saves replace files through a temporary file
        // (AtomicUpload); empty: it does.
        std::function<bool()> atomicUploads;
        // Starts a connect to the server of the session that was lost and
        // back to its folder; false when it cannot start (the user
        // disconnected). The runner waits for the login itself.
        std::function<bool()> reconnect;
        // The answer remembered for the server the session is on when a save
        // cannot use its temporary file as it should, and where a new one
        // is kept (AtomicUpload::Hooks); empty: every such save asks.
        std::function<SaveWay()> rememberedSaveWay;
        std::function<void(SaveWay)> rememberSaveWay;
        // A save replaced the file at path (absolute) and found it to be
        // now; the remote list updates that row instead of listing the
        // folder again. Empty: the listing is refreshed.
        std::function<void(const QByteArray& path, const RemoteFileStamp& now)> savedFileChanged;
        // How many queue transfers may run at once (the option, lowered by
        // the site's value), and where the further sessions come from. With
        // more than one, a run moves the queue on sessions of its own
        // (ParallelQueueRun) and the session given stays free for browsing
        // and saves; empty or 1: everything goes through the session given.
        std::function<int()> simultaneousTransfers;
        TransferSessionPool::Hooks furtherSessions;

        // Required: the refreshes after a run and the reconnect after a lost
        // session. The queue view's hooks, writeLog, savedFileChanged and the
        // save way ones are optional (their comments say what happens without them).
        QStringList missing() const
        {
            return RequiredHooks()
                .need(refreshListing, "refreshListing")
                .need(refreshLocalExplorer, "refreshLocalExplorer")
                .need(reconnect, "reconnect")
                .missing();
        }
    };

    // What the server's file is after a document upload that failed.
    enum class ServerCopy { Unchanged, MayBeIncomplete, Unknown };

    // binaryExtensionList is the settings' list; it is read at each decision.
    // session is the one every transfer of this runner goes through.
    TransferRunner(MainWindowState& state, RemoteSession& session, TransferQueueModel& queue,
                   TransferModes& modes, const QStringList& binaryExtensionList, QObject* parent = nullptr);
    ~TransferRunner() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    Hooks& hooks() { return m_hooks; }

    bool isBinaryTransfer(const QString& name) const;

    void enqueueTransfer(const TransferQueueEntry& entry);
    // Download of a remote file (bare name or absolute path) into localPath.
    void enqueueDownload(const QByteArray& remote, const QString& localPath, const QString& sizeText);
    // Upload of a local file into the current remote directory, fixed now.
    void enqueueUpload(const QString& localPath);
    void runTransferQueue();
    bool isRunning() const { return m_running; }
    // The run moves the queue on further sessions now.
    bool isRunningParallel() const { return m_parallel != nullptr; }
    // How many transfers a run would move at once: 1 runs on the session given.
    int simultaneousTransfers() const;
    // Stops the transfers in flight of a parallel run (they fail as
    // aborted, the run goes on); false when none runs.
    bool abortParallelRun();
    // The queue's further sessions for other work spread over them (a
    // tree's delete) and how many may run at once; null where only one may,
    // the protocol has none, or a run of the queue holds them.
    TransferSessionPool* poolForOtherWork();
    int simultaneousLimit() const { return parallelLimit(); }
    // A failed entry (row of the queue) back into the run; each runs the queue.
    void resumeEntry(int row);
    void restartEntry(int row);
    // Drops a failed entry and its partial download.
    void removeEntry(int row);

    // Uploads a document's working copy as remoteName. With remoteFolder the
    // file goes to that folder by its absolute path (no change of directory);
    // without it, into the server's current directory. binary false sends
    // it as text. Returns at once; see documentUploadFinished.
    // serverFolder names the folder the server is in when remoteName is
    // relative (a temporary file left there is recorded by it).
    // page: what the caller knows of the file it replaces (see AtomicUpload);
    // wantRecord: the caller keeps a record of the new file, so its time is
    // asked too where one question does not give it anyway.
    void uploadDocumentFile(const QString& localPath, bool binary, const QByteArray& remoteName,
                            const QByteArray& remoteFolder = {}, const QByteArray& serverFolder = {},
                            const AtomicUpload::KnownPage& page = {}, bool wantRecord = false);
    bool isDocumentUploadActive() const { return m_document.active; }
    int waitingDocumentUploads() const { return int(m_waitingDocuments.size()); }

    void saveStatusText();
    void restoreStatusText();

    // After documentUploadFinished(..., false): what became of the server's
    // file and why, for the message the document gets.
    ServerCopy lastFailedServerCopy() const { return m_failedCopy; }
    QString lastFailureReason() const { return m_failureReason; }
    // During documentUploadFinished(..., true): the file as the upload left
    // it, where it learnt that (unknown source otherwise).
    RemoteFileStamp lastUploadLearnt() const { return m_learnt; }

signals:
    void documentUploadFinished(const QString& localPath, bool ok);
    void runFinished();
    // A run on further sessions began (true) or ended: the window's Abort
    // is for its files meanwhile.
    void parallelRunChanged(bool running);

private:
    struct DocumentUpload
    {
        QString localPath;
        QByteArray hostName;
        bool binary = false;
        bool active = false;
        bool atomic = false; // the bytes go to m_atomic's temporary file
        QByteArray serverFolder;
        QString way; // for the log, once the upload succeeded
        bool pageExists = false;
        qint64 bytesSent = 0; // of a direct upload
        AtomicUpload::KnownPage page;
        bool wantRecord = false;
        bool putRunning = false;  // its put has been started and not reported
        bool putStarting = false; // inside the call that starts it
    };

    // Each returns why the transfer failed, empty when it succeeded.
    QString transferEntry(const TransferQueueEntry& entry, bool binary);
    QString download(const TransferQueueEntry& entry, bool binary, bool resume);
    RemoteResult getFile(const TransferQueueEntry& entry, bool binary, qint64 offset, qint64 serverSize);
    QString upload(const TransferQueueEntry& entry, bool binary, bool resume);
    static QString failureText(const RemoteResult& result);
    void removePartial(const QString& localPath);
    qint64 sizeOnServer(const QByteArray& name);
    bool reconnectForRun();
    void waitUntil(const std::function<bool()>& done);
    void sendMode(bool binary);
    void log(const QString& text) const;
    bool sessionFree() const;
    bool canStartDocumentUpload(const DocumentUpload& upload) const;
    int parallelLimit() const;
    void runParallel(int& done, bool& lastWasUpload);
    void showParallelProgress();
    static QByteArray absoluteTarget(const DocumentUpload& upload);
    void startDocumentUpload(const DocumentUpload& upload);
    void putDocument(const QByteArray& path);
    void onRequestFinished(RemoteSession::Request request, const RemoteResult& result);
    void finishDocumentUpload(bool ok);
    void finishAtomicUpload();
    void temporaryUploadRefused();
    void putDocumentDirectly();
    bool atomicUploadsAllowed() const;
    void removeStrayUploads();
    void recordStrayUpload();
    void dropStrayRecord();
    StrayUploads::Entry strayEntry(const QByteArray& path) const;
    bool hasStrayUploadsHere();
    void logSaveWay(const QString& way);
    void scheduleDeferredWork();
    void runDeferredWork();
    static QString waitingText(const QByteArray& hostName);

    MainWindowState& m_state;
    RemoteSession& m_session;
    TransferQueueModel& m_queue;
    TransferModes& m_modes;
    const QStringList& m_binaryList;
    Hooks m_hooks;

    bool m_running = false;
    bool m_runWaiting = false;
    bool m_deferredScheduled = false;
    int m_reconnects = 0; // in a row during this run
    AtomicUpload m_atomic;
    std::unique_ptr<StrayUploads> m_strays; // temporary files saves may have left on servers
    ServerCopy m_failedCopy = ServerCopy::Unknown;
    RemoteResult m_refusal; // of a refused temporary upload
    QString m_failureReason;
    RemoteFileStamp m_learnt;
    DocumentUpload m_document;
    QList<DocumentUpload> m_waitingDocuments;
    QString m_textBeforeWaiting;
    std::unique_ptr<TransferSessionPool> m_pool;  // made at the first parallel run
    std::unique_ptr<ParallelQueueRun> m_parallel; // while one runs
};
