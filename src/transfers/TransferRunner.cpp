#include "transfers/TransferRunner.h"

#include "common/EventLoopWait.h"
#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "ftp/RemoteFileStamp.h"
#include "ftp/ServerFileCheck.h"
#include "remote/RemoteSession.h"
#include "transfers/ParallelQueueRun.h"
#include "transfers/PartialDownloadCheck.h"
#include "transfers/QueueEntryWork.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <limits>

namespace {
const QString kWaitingPrefix = QStringLiteral("Waiting to upload ");

QByteArray fileNamePart(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}
} // namespace

TransferRunner::TransferRunner(MainWindowState& state, RemoteSession& session, TransferQueueModel& queue,
                               TransferModes& modes, const QStringList& binaryExtensionList, QObject* parent)
    : QObject(parent), m_state(state), m_session(session), m_queue(queue), m_modes(modes),
      m_binaryList(binaryExtensionList), m_atomic(session,
                                                  [this](const QString& text) {
                                                      if (m_hooks.writeLog)
                                                          m_hooks.writeLog(text);
                                                  }),
      m_strays(std::make_unique<StrayUploads>())
{
    AtomicUpload::Hooks choice;
    choice.remembered = [this] {
        return m_hooks.rememberedSaveWay ? m_hooks.rememberedSaveWay() : SaveWay::Ask;
    };
    choice.remember = [this](SaveWay way) {
        if (m_hooks.rememberSaveWay)
            m_hooks.rememberSaveWay(way);
    };
    m_atomic.setHooks(std::move(choice));
    connect(&m_session, &RemoteSession::finished, this, &TransferRunner::onRequestFinished);
    // What the session learnt of the server (refused commands, the mode of
    // new files) does not outlive its login.
    connect(&m_session, &RemoteSession::loggedIn, this, [this] { m_atomic.newSession(); });
    connect(&m_session, &RemoteSession::becameIdle, this, &TransferRunner::scheduleDeferredWork);
    // Whether a direct upload that failed had begun to replace the file.
    connect(&m_session, &RemoteSession::progress, this, [this](qint64 bytes, bool*) {
        if (m_document.active && !m_document.atomic)
            m_document.bytesSent = qMax(m_document.bytesSent, bytes);
    });
    // Work that waited for the session starts once it is free again.
    connect(&m_state, &MainWindowState::activityStateChanged, this, &TransferRunner::scheduleDeferredWork);
    connect(&m_state, &MainWindowState::connectedChanged, this, &TransferRunner::scheduleDeferredWork);
    // The queue's further sessions belong to the window's login.
    connect(&m_state, &MainWindowState::connectedChanged, this, [this] {
        if (m_state.isConnected())
            return;
        // A run ends with the window's connection (the user disconnected,
        // or it went): what is left runs, or fails, as on one session.
        if (m_parallel)
            QTimer::singleShot(0, this, [this] {
                if (m_parallel)
                    m_parallel->stop();
            });
        else if (m_pool)
            m_pool->closeAll();
    });
}

TransferRunner::~TransferRunner() = default;

bool TransferRunner::isBinaryTransfer(const QString& name) const
{
    return m_modes.isBinaryTransfer(name, m_binaryList);
}

void TransferRunner::enqueueTransfer(const TransferQueueEntry& entry)
{
    m_queue.append(entry);
    if (m_queue.count() >= 1 && m_hooks.queueViewShow)
        m_hooks.queueViewShow();
}

void TransferRunner::enqueueDownload(const QByteArray& remote, const QString& localPath,
                                     const QString& sizeText)
{
    enqueueTransfer(TransferQueueEntry::download(remote, localPath, sizeText));
}

void TransferRunner::enqueueUpload(const QString& localPath)
{
    const QByteArray remote =
        AddTrailingSlash(m_state.CurrentRemoteDir) + RemoteText::encode(QFileInfo(localPath).fileName());
    enqueueTransfer(TransferQueueEntry::upload(localPath, remote));
}

bool TransferRunner::sessionFree() const
{
    return !m_document.active && !m_session.isBusy();
}

void TransferRunner::runTransferQueue()
{
    // Failed entries wait for Resume or Restart; a queue of only those has
    // nothing to run.
    if (m_queue.firstWaiting() < 0)
        return;
    // A run in progress takes every entry queued behind it; a second run
    // would take the entry the first one is still transferring.
    if (m_running)
        return;
    if (!sessionFree()) {
        m_runWaiting = true;
        return;
    }
    m_running = true;
    m_runWaiting = false;
    m_reconnects = 0;
    saveStatusText();
    m_state.setActivityState(ActivityState::QueueRunning);

    bool first = true;
    bool lastBinary = true;
    bool lastWasUpload = false;
    int done = 0;
    if (parallelLimit() > 1 && m_session.isConnected())
        runParallel(done, lastWasUpload);
    for (int row = m_queue.firstWaiting(); row >= 0; row = m_queue.firstWaiting()) {
        // A copy: the queue may change while the transfer waits.
        const TransferQueueEntry entry = m_queue.at(row);
        m_state.setPanelText(
            MainWindowState::QueueFilesPanel,
            QStringLiteral("%1/%2 files transfered").arg(done).arg(done + m_queue.waitingCount()));
        // A failed request puts the activity back to Idle; the run is still
        // going, and Abort must keep cancelling only the file in flight.
        m_state.setActivityState(ActivityState::QueueRunning);
        const bool binary = entry.Synchronized || isBinaryTransfer(entry.Source);
        if (first || binary != lastBinary) {
            sendMode(binary);
            lastBinary = binary;
            first = false;
        }
        const QString failure = transferEntry(entry, binary);
        lastWasUpload = entry.isUpload();
        const int now = m_queue.rowOfId(entry.Id);
        if (failure.isEmpty())
            m_queue.removeAt(now);
        else
            m_queue.setFailed(now, failure);
        ++done;
    }

    // Failed entries keep the queue in sight, with their Resume and Restart.
    const bool keepView = (m_hooks.queueViewKept && m_hooks.queueViewKept()) || m_queue.failedCount() > 0;
    if (!keepView && m_hooks.queueViewHide)
        m_hooks.queueViewHide();
    m_state.setActivityState(ActivityState::Idle);
    restoreStatusText();
    m_state.setPanelText(MainWindowState::QueueFilesPanel, QString());
    m_running = false;
    if (lastWasUpload) {
        if (m_hooks.refreshListing)
            m_hooks.refreshListing(-1);
    } else if (m_hooks.refreshLocalExplorer) {
        m_hooks.refreshLocalExplorer();
    }
    emit runFinished();
    scheduleDeferredWork();
}

void TransferRunner::sendMode(bool binary)
{
    m_session.setTextTransfers(!binary);
}

QString TransferRunner::transferEntry(const TransferQueueEntry& entry, bool binary)
{
    if (entry.isWork()) {
        // A synchronization's work, the same as on a further session.
        QueueEntryWork work(m_session, entry, entry.hostFileName(),
                            [this](const QString& text) { log(text); });
        return failureText(work.run());
    }
    bool resume = entry.Resume;
    for (;;) {
        const bool wasConnected = m_session.isConnected();
        const QString failure =
            entry.isUpload() ? upload(entry, binary, resume) : download(entry, binary, resume);
        if (failure.isEmpty()) {
            m_reconnects = 0;
            return failure;
        }
        // Only a session lost in the middle is taken up again; a refusal,
        // a cancel or a queue run without a connection is the entry's end.
        if (!wasConnected || m_session.isConnected() || !reconnectForRun())
            return failure;
        log(QStringLiteral("Connected again: continuing %1").arg(entry.Source));
        sendMode(binary); // a new session starts in ASCII
        resume = true;
    }
}

QString TransferRunner::failureText(const RemoteResult& result)
{
    if (result)
        return QString();
    const QString message = result.serverText;
    return message.isEmpty() ? QStringLiteral("the transfer failed") : message;
}

qint64 TransferRunner::sizeOnServer(const QByteArray& name)
{
    // The size alone, by the one request for it: the run is in the binary
    // type for every transfer that can continue.
    RemoteFileInfo info;
    if (!m_session.statEachField(name, RemoteFileInfo::Size, info))
        return -1;
    return info.known & RemoteFileInfo::Size ? info.size : -1;
}

QString TransferRunner::download(const TransferQueueEntry& entry, bool binary, bool resume)
{
    // Every binary download looks for a partial file, not only a Resume:
    // an earlier run may have left one that the server's file still matches.
    const QByteArray host = entry.hostFileName();
    const auto origin =
        resume ? PartialDownloadCheck::Origin::Resume : PartialDownloadCheck::Origin::NewDownload;
    const PartialDownloadCheck::Facts facts = PartialDownloadCheck::gather(
        m_session, host, RemoteSession::partialFileName(entry.Destination), binary, origin);
    const PartialDownloadCheck::Decision decision =
        PartialDownloadCheck::decide(facts, binary, origin, entry.Source);
    log(decision.logLine);
    const RemoteResult got = getFile(entry, binary, decision.offset, facts.serverSize);
    // The user did not ask to continue this one: where the server cannot
    // continue it, it is simply downloaded whole. A refused Resume fails,
    // as the user should know.
    if (got || decision.offset == 0 || resume || got.fault != RemoteFault::Unsupported)
        return failureText(got);
    log(QStringLiteral("The server refused to continue %1 at byte %2: downloading it again from the start.")
            .arg(entry.Source)
            .arg(decision.offset));
    return failureText(getFile(entry, binary, 0, facts.serverSize));
}

RemoteResult TransferRunner::getFile(const TransferQueueEntry& entry, bool binary, qint64 offset,
                                     qint64 serverSize)
{
    bool ok = false;
    const qint64 shown = entry.SizeText.trimmed().toLongLong(&ok);
    // Progress counts against the whole file, a continued one too: the
    // display adds the bytes the partial file had.
    m_state.ExpectedTransferSize = qMax<qint64>(0, serverSize >= 0 ? serverSize : (ok ? shown : 0));
    const QByteArray host = entry.hostFileName();
    m_state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("Downloading ") +
                                                            RemoteText::decode(host) +
                                                            QStringLiteral(" to ") + entry.Destination);
    // An ASCII transfer carries CRLF on the wire and this system's line
    // breaks on disk. A binary one starts its partial file afresh at
    // offset 0, replacing what was there.
    TransferOptions options;
    options.text = !binary;
    options.keepPartial = binary;
    options.restartAt = offset;
    // A copy is complete only when it has every byte of the server's
    // file: a short one stays the partial file (or nothing, in ASCII) and
    // the entry fails.
    options.expectedSize = serverSize;
    options.verifyWhole = true;
    options.listedSize = entry.listedSize();
    // Synced only where the download replaces a local file: a new one is
    // checked to the last byte but not forced to disk, as the server keeps
    // the original.
    options.syncToDisk = true;
    return m_session.get(host, entry.Destination, options);
}

QString TransferRunner::upload(const TransferQueueEntry& entry, bool binary, bool resume)
{
    const QByteArray host = entry.hostFileName();
    const qint64 localSize = LocalFileSize64(entry.Source);
    qint64 offset = 0;
    if (resume && !binary)
        log(QStringLiteral("An ASCII transfer cannot continue where it broke off: %1 is uploaded again from "
                           "the start.")
                .arg(entry.Source));
    if (resume && binary && localSize > 0) {
        // The server's copy says where the broken upload ended.
        const qint64 have = sizeOnServer(host);
        if (have < 0)
            log(QStringLiteral("The server does not tell the size of %1: it is uploaded whole.")
                    .arg(entry.Destination));
        else if (have > localSize)
            log(QStringLiteral("%1 on the server is larger than the local file: it is uploaded whole.")
                    .arg(entry.Destination));
        else
            offset = have;
    }
    m_state.ExpectedTransferSize = localSize;
    m_state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("Uploading ") + entry.Source +
                                                            QStringLiteral(" to ") +
                                                            RemoteText::decode(host));
    TransferOptions options;
    options.text = !binary;
    options.restartAt = offset;
    if (offset > 0)
        log(QStringLiteral("Resuming the upload of %1 at byte %2").arg(entry.Source).arg(offset));
    if (const RemoteResult sent = m_session.put(entry.Source, host, options); !sent)
        return failureText(sent);
    if (offset > 0) {
        // The server joined the two parts: its copy must be as long as ours.
        const qint64 now = sizeOnServer(host);
        if (now >= 0 && now != localSize)
            return QStringLiteral(
                       "After the resumed upload the server's copy of %1 has %2 bytes, the local file %3.")
                .arg(entry.Destination)
                .arg(now)
                .arg(localSize);
    }
    return QString();
}

void TransferRunner::waitUntil(const std::function<bool()>& done)
{
    // The login runs on the event loop meanwhile; bounded by three
    // time-outs, as a login with its start folder may take.
    RunEventLoopUntil(done, qint64(qMax(m_session.timeoutSeconds(), 5)) * 3000);
}

bool TransferRunner::reconnectForRun()
{
    if (!m_hooks.reconnect)
        return false;
    const auto settled = [this] {
        return !m_state.busy() && m_state.activityState() != ActivityState::Connecting && !m_session.isBusy();
    };
    // A 421 brings its own reconnect (the connection controller's): it runs first.
    waitUntil(settled);
    while (!(m_state.isConnected() && m_session.isConnected())) {
        if (m_reconnects >= kMaxReconnects) {
            log(QStringLiteral("Gave up reconnecting after %1 attempts.").arg(kMaxReconnects));
            return false;
        }
        // Refused when the user ended the session: that is not undone.
        if (!m_hooks.reconnect())
            return false;
        ++m_reconnects;
        log(QStringLiteral(
                "The connection was lost during the queue run: connecting again (attempt %1 of %2)")
                .arg(m_reconnects)
                .arg(kMaxReconnects));
        waitUntil(settled);
    }
    m_state.setActivityState(ActivityState::QueueRunning);
    return true;
}

void TransferRunner::resumeEntry(int row)
{
    if (row < 0 || row >= m_queue.count() || !m_queue.at(row).hasFailed())
        return;
    m_queue.setWaiting(row, true);
    runTransferQueue();
}

void TransferRunner::restartEntry(int row)
{
    if (row < 0 || row >= m_queue.count() || !m_queue.at(row).hasFailed())
        return;
    const TransferQueueEntry& entry = m_queue.at(row);
    if (!entry.isUpload() && entry.isTransfer())
        removePartial(entry.Destination);
    m_queue.setWaiting(row, false);
    runTransferQueue();
}

void TransferRunner::removeEntry(int row)
{
    if (row < 0 || row >= m_queue.count() || !m_queue.at(row).hasFailed())
        return;
    // A synchronization's server work has no local file.
    if (!m_queue.at(row).isUpload() && m_queue.at(row).isTransfer())
        removePartial(m_queue.at(row).Destination);
    m_queue.removeAt(row);
}

void TransferRunner::removePartial(const QString& localPath)
{
    const QString partial = RemoteSession::partialFileName(localPath);
    if (QFileInfo::exists(partial)) {
        if (QFile::remove(partial))
            log(QStringLiteral("Removed the partial file %1").arg(partial));
        else
            log(QStringLiteral("Cannot remove the partial file %1").arg(partial));
    }
}

void TransferRunner::log(const QString& text) const
{
    if (m_hooks.writeLog && !text.isEmpty())
        m_hooks.writeLog(text);
}

void TransferRunner::saveStatusText()
{
    m_state.SavedStatusText = m_state.panelText(MainWindowState::MessagePanel);
}

void TransferRunner::restoreStatusText()
{
    m_state.setPanelText(MainWindowState::MessagePanel, m_state.SavedStatusText);
}

QString TransferRunner::waitingText(const QByteArray& hostName)
{
    return kWaitingPrefix + RemoteText::decode(fileNamePart(hostName)) + QStringLiteral("...");
}

bool TransferRunner::canStartDocumentUpload(const DocumentUpload& upload) const
{
    // A parallel run leaves the window's session to saves; one waits only
    // for the queue's transfer of the same file.
    if (m_parallel)
        return sessionFree() && !m_parallel->holdsPath(absoluteTarget(upload)) &&
               m_state.activityState() == ActivityState::Idle;
    return !m_running && sessionFree() && m_state.activityState() == ActivityState::Idle;
}

QByteArray TransferRunner::absoluteTarget(const DocumentUpload& upload)
{
    return upload.hostName.startsWith('/') || upload.serverFolder.isEmpty()
               ? upload.hostName
               : AddTrailingSlash(upload.serverFolder) + upload.hostName;
}

int TransferRunner::simultaneousTransfers() const
{
    return parallelLimit();
}

int TransferRunner::parallelLimit() const
{
    if (!m_hooks.simultaneousTransfers || !m_hooks.furtherSessions.newSession)
        return 1;
    return qBound(1, m_hooks.simultaneousTransfers(), 10);
}

void TransferRunner::runParallel(int& done, bool& lastWasUpload)
{
    if (!m_pool)
        m_pool = std::make_unique<TransferSessionPool>(m_hooks.furtherSessions);
    ParallelQueueRun::Hooks hooks;
    hooks.isBinary = [this](const TransferQueueEntry& e) { return isBinaryTransfer(e.Source); };
    hooks.baseFolder = [this] { return m_state.CurrentRemoteDir; };
    hooks.writeLog = [this](const QString& text) { log(text); };
    hooks.progressChanged = [this] {
        showParallelProgress();
        // The window's Abort, as the progress of one session would take it.
        if (m_state.AbortRequested) {
            m_state.AbortRequested = false;
            QTimer::singleShot(0, this, [this] {
                if (m_parallel)
                    m_parallel->abortRunning();
            });
        }
    };
    // A save waiting for the queue's transfer of its file may go now.
    hooks.entryEnded = [this] { scheduleDeferredWork(); };
    m_parallel = std::make_unique<ParallelQueueRun>(m_queue, *m_pool, parallelLimit(), std::move(hooks));
    // Saves meanwhile keep their own status text; the run's end shows the
    // one from before it.
    const QString before = m_state.SavedStatusText;
    m_state.setPanelText(MainWindowState::MessagePanel,
                         QStringLiteral("Transferring up to %1 files at once").arg(parallelLimit()));
    showParallelProgress();
    // The window's session is idle meanwhile: browsing, opening and saving
    // go on as without a run.
    m_state.setActivityState(ActivityState::Idle);
    emit parallelRunChanged(true);
    m_parallel->start();
    // No time limit: the run ends when its last transfer has, each bounded
    // by its session's time-out.
    RunEventLoopUntil([this] { return m_parallel->isFinished(); }, std::numeric_limits<qint64>::max() / 4);
    done += m_parallel->filesDone();
    lastWasUpload = m_parallel->lastWasUpload();
    // Said only where a further session was tried: a protocol without them
    // simply runs on the window's session.
    const bool rest = m_parallel->needsWindowSession() && m_parallel->sessionsUsed() > 0;
    m_parallel.reset();
    m_state.SavedStatusText = before;
    emit parallelRunChanged(false);
    if (!m_state.isConnected())
        m_pool->closeAll();
    if (rest)
        log(QStringLiteral("The rest of the queue runs on the window's connection."));
    m_state.setActivityState(ActivityState::QueueRunning);
}

void TransferRunner::showParallelProgress()
{
    if (!m_parallel)
        return;
    const int done = m_parallel->filesDone();
    m_state.setPanelText(MainWindowState::QueueFilesPanel,
                         QStringLiteral("%1/%2 files transfered, %3")
                             .arg(done)
                             .arg(done + m_queue.waitingCount())
                             .arg(FormatFileSize(m_parallel->bytesDone(), true)));
}

void TransferRunner::uploadDocumentFile(const QString& localPath, bool binary, const QByteArray& remoteName,
                                        const QByteArray& remoteFolder, const QByteArray& serverFolder,
                                        const AtomicUpload::KnownPage& page, bool wantRecord)
{
    if (!m_state.isConnected()) {
        UserDialogs::instance()->inform(QStringLiteral("Not connected !"));
        m_failedCopy = ServerCopy::Unchanged;
        m_failureReason = QStringLiteral("not connected");
        emit documentUploadFinished(localPath, false);
        return;
    }
    DocumentUpload upload;
    upload.localPath = localPath;
    upload.binary = binary;
    upload.hostName = remoteName.isEmpty() ? RemoteText::encode(QFileInfo(localPath).fileName()) : remoteName;
    if (!remoteFolder.isEmpty())
        upload.hostName = AddTrailingSlash(remoteFolder) + upload.hostName;
    upload.serverFolder = remoteFolder.isEmpty() ? serverFolder : remoteFolder;
    upload.page = page;
    upload.wantRecord = wantRecord;

    if (m_waitingDocuments.isEmpty() && canStartDocumentUpload(upload)) {
        startDocumentUpload(upload);
        return;
    }
    // The working copy is read when the upload starts, so a second save of
    // the same file while it waits needs no second upload.
    for (const DocumentUpload& w : std::as_const(m_waitingDocuments)) {
        if (w.localPath == upload.localPath && w.hostName == upload.hostName && w.binary == upload.binary)
            return;
    }
    m_waitingDocuments.append(upload);
    const QString current = m_state.panelText(MainWindowState::MessagePanel);
    if (!current.startsWith(kWaitingPrefix))
        m_textBeforeWaiting = current;
    m_state.setPanelText(MainWindowState::MessagePanel, waitingText(upload.hostName));
    scheduleDeferredWork();
}

void TransferRunner::startDocumentUpload(const DocumentUpload& upload)
{
    saveStatusText();
    if (m_state.SavedStatusText.startsWith(kWaitingPrefix))
        m_state.SavedStatusText = m_textBeforeWaiting;
    // Marked active before the first wait, so nothing else starts meanwhile.
    m_document = upload;
    m_document.active = true;
    m_failedCopy = ServerCopy::Unknown;
    m_failureReason.clear();
    m_learnt = {};
    m_state.setActivityState(ActivityState::SingleTransfer);
    // A change of type costs a round trip: only when the session's type
    // changes, and before the questions about the page.
    if (m_session.textTransfers() == upload.binary)
        m_session.setTextTransfers(!upload.binary);
    // Only a binary upload can be checked by its size on the server.
    if (!upload.binary || !atomicUploadsAllowed()) {
        m_document.way = QStringLiteral("in place (the site does not save through a temporary file)");
    } else {
        m_document.atomic = m_atomic.prepare(upload.hostName, upload.page);
        m_document.pageExists =
            m_document.atomic || m_atomic.wayText().startsWith(QStringLiteral("in place"));
        m_document.way = m_atomic.wayText();
    }
    if (m_document.atomic)
        recordStrayUpload();
    m_state.ExpectedTransferSize = LocalFileSize64(upload.localPath);
    m_state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("Uploading ") + upload.localPath +
                                                            QStringLiteral(" to ") +
                                                            RemoteText::decode(upload.hostName));
    m_state.setActivityState(ActivityState::SingleTransfer);
    putDocument(m_document.atomic ? m_atomic.uploadPath() : upload.hostName);
}

void TransferRunner::putDocument(const QByteArray& path)
{
    TransferOptions options;
    options.text = !m_document.binary;
    m_document.putRunning = true;
    // Only a refusal given while the request starts can be this upload's
    // as Busy; later ones are other callers' requests refused meanwhile.
    m_document.putStarting = true;
    m_session.putAsync(m_document.localPath, path, options);
    m_document.putStarting = false;
}

bool TransferRunner::atomicUploadsAllowed() const
{
    return !m_hooks.atomicUploads || m_hooks.atomicUploads();
}

void TransferRunner::putDocumentDirectly()
{
    m_document.atomic = false;
    m_document.bytesSent = 0;
    m_state.setActivityState(ActivityState::SingleTransfer);
    putDocument(m_document.hostName);
}

void TransferRunner::logSaveWay(const QString& way)
{
    log(QStringLiteral("Saved %1 %2").arg(RemoteText::decode(fileNamePart(m_document.hostName)), way));
}

StrayUploads::Entry TransferRunner::strayEntry(const QByteArray& path) const
{
    const RemoteLogin login = m_session.loginInfo();
    StrayUploads::Entry e;
    e.host = login.host;
    e.port = login.port;
    e.user = login.user;
    e.path = path.startsWith('/') || m_document.serverFolder.isEmpty()
                 ? path
                 : AddTrailingSlash(m_document.serverFolder) + path;
    return e;
}

void TransferRunner::recordStrayUpload()
{
    StrayUploads::Entry e = strayEntry(m_atomic.uploadPath());
    // Only a file named by its whole path can be found again later.
    if (!e.path.startsWith('/'))
        return;
    e.size = qMax<qint64>(0, LocalFileSize64(m_document.localPath));
    e.began = QDateTime::currentDateTimeUtc();
    QString error;
    if (!m_strays->add(e, &error))
        log(QStringLiteral("The temporary file of this save is not recorded (%1): should the save break "
                           "off, it is not removed later")
                .arg(error));
}

void TransferRunner::dropStrayRecord()
{
    const StrayUploads::Entry e = strayEntry(m_atomic.uploadPath());
    if (e.path.startsWith('/'))
        m_strays->remove(e);
}

void TransferRunner::finishAtomicUpload()
{
    if (!m_document.active)
        return;
    const AtomicUpload::Outcome outcome =
        m_atomic.finish(LocalFileSize64(m_document.localPath), m_document.wantRecord);
    if (!m_atomic.temporaryLeft())
        dropStrayRecord();
    if (outcome == AtomicUpload::Replaced) {
        m_learnt = m_atomic.learnt();
        logSaveWay(m_atomic.wayText());
        finishDocumentUpload(true);
    } else if (outcome == AtomicUpload::WriteInPlace) {
        m_document.way = m_atomic.wayText();
        putDocumentDirectly();
    } else {
        m_failedCopy = ServerCopy::Unchanged;
        m_failureReason = m_atomic.failureText();
        finishDocumentUpload(false);
    }
}

void TransferRunner::temporaryUploadRefused()
{
    if (!m_document.active)
        return;
    const AtomicUpload::Outcome outcome = m_atomic.temporaryFailed(m_refusal);
    if (!m_atomic.temporaryLeft())
        dropStrayRecord();
    if (outcome == AtomicUpload::WriteInPlace) {
        m_document.way = m_atomic.wayText();
        putDocumentDirectly();
        return;
    }
    m_failedCopy = ServerCopy::Unchanged;
    m_failureReason = m_atomic.failureText();
    finishDocumentUpload(false);
    scheduleDeferredWork();
}

bool TransferRunner::hasStrayUploadsHere()
{
    const RemoteLogin login = m_session.loginInfo();
    return !m_strays->forServer(login.host, login.port, login.user).isEmpty();
}

void TransferRunner::removeStrayUploads()
{
    const RemoteLogin login = m_session.loginInfo();
    const QList<StrayUploads::Entry> entries = m_strays->forServer(login.host, login.port, login.user);
    if (entries.isEmpty())
        return;
    MdtmSizeProbe exact(m_session);
    ListingProbe listed(m_session);
    for (const StrayUploads::Entry& e : entries) {
        if (!m_session.isConnected())
            return; // the records wait for the next session
        const QString shown = RemoteText::decode(e.path);
        RemoteFileStamp stamp = exact.probe(e.path);
        if (!stamp.known() || (stamp.exists && (stamp.size < 0 || !stamp.modified.isValid()))) {
            // Without SIZE or MDTM the listing row tells.
            const RemoteFileStamp row = listed.probe(e.path);
            if (row.known() && (!stamp.known() || !row.exists)) {
                stamp = row;
            } else if (row.known()) {
                if (stamp.size < 0)
                    stamp.size = row.size;
                stamp.listedTime = row.listedTime;
            }
        }
        if (!stamp.known()) {
            if (m_session.isConnected()) {
                log(QStringLiteral(
                        "Cannot tell whether the temporary file %1 of an interrupted save is still on "
                        "the server; it was left there")
                        .arg(shown));
                m_strays->remove(e);
            }
            continue;
        }
        if (!stamp.exists) {
            m_strays->remove(e);
            continue;
        }
        const QDate listedDate = QDate::fromString(stamp.listedTime.left(10), QStringLiteral("dd.MM.yyyy"));
        if (!e.matches(stamp.size, stamp.modified, listedDate)) {
            log(QStringLiteral(
                    "Left %1 on the server: it is not the temporary file an interrupted save wrote "
                    "there (%2 bytes, %3)")
                    .arg(shown)
                    .arg(stamp.size)
                    .arg(stamp.timeText()));
            m_strays->remove(e);
            continue;
        }
        if (const RemoteResult removed = m_session.remove(e.path); removed) {
            log(QStringLiteral("Removed the temporary file of an interrupted save: ") + shown);
            m_strays->remove(e);
        } else if (m_session.isConnected()) {
            log(QStringLiteral("Cannot remove the temporary file %1 of an interrupted save: %2")
                    .arg(shown, removed.serverText));
            m_strays->remove(e);
        }
    }
}

void TransferRunner::onRequestFinished(RemoteSession::Request request, const RemoteResult& result)
{
    if (request != RemoteSession::Request::Put || !m_document.active || !m_document.putRunning)
        return;
    if (result.fault == RemoteFault::Busy && !m_document.putStarting)
        return;
    m_document.putRunning = false;
    const bool ok = result.ok();
    if (!m_document.atomic) {
        if (ok) {
            logSaveWay(m_document.way);
        } else {
            // A refused upload wrote nothing; one that had begun, or a
            // connection that went, may have cut the file short.
            if (m_document.bytesSent > 0 || !m_session.isConnected())
                m_failedCopy = ServerCopy::MayBeIncomplete;
            else
                m_failedCopy = m_document.pageExists ? ServerCopy::Unchanged : ServerCopy::Unknown;
            m_failureReason = result.serverText;
        }
        finishDocumentUpload(ok);
    } else if (ok) {
        // The waits of the size check and the rename must not run
        // inside the signal of the request that just ended.
        QTimer::singleShot(0, this, &TransferRunner::finishAtomicUpload);
        return;
    } else if (m_session.isConnected() && !result.transient) {
        // The folder refused the file: the question this may ask, too,
        // waits until the request has been wound up.
        m_refusal = result;
        QTimer::singleShot(0, this, &TransferRunner::temporaryUploadRefused);
        return;
    } else {
        // The connection went during the temporary upload: the live
        // file is whole; the partial one is recorded for removal.
        m_atomic.temporaryFailed(result);
        m_failedCopy = ServerCopy::Unchanged;
        m_failureReason = m_atomic.failureText();
        finishDocumentUpload(false);
    }
    scheduleDeferredWork();
}

void TransferRunner::finishDocumentUpload(bool ok)
{
    const QString path = m_document.localPath;
    const QByteArray remote = m_document.hostName.startsWith('/') || m_document.serverFolder.isEmpty()
                                  ? m_document.hostName
                                  : AddTrailingSlash(m_document.serverFolder) + m_document.hostName;
    m_document = {};
    restoreStatusText();
    // Also after a failure the server goes back to the folder the list
    // shows: later commands name files relative to it.
    const bool canReturn = ok || (m_state.isConnected() && m_session.isConnected());
    if (!m_state.PendingRemoteDir.isEmpty() && canReturn) {
        // The folder is known: no need to ask the server where it landed.
        m_session.enterFolder(m_state.PendingRemoteDir);
        m_state.PendingRemoteDir.clear();
    } else if (ok && m_learnt.known() && remote.startsWith('/') && m_hooks.savedFileChanged) {
        // The save knows the file as it is now: its row changes, the
        // folder is not listed again.
        m_hooks.savedFileChanged(remote, m_learnt);
    } else if (ok && m_hooks.refreshListing) {
        m_hooks.refreshListing(-1);
    }
    m_state.setActivityState(ActivityState::Idle);
    m_state.setBusy(false);
    emit documentUploadFinished(path, ok);
}

void TransferRunner::scheduleDeferredWork()
{
    if (m_deferredScheduled || (!m_runWaiting && m_waitingDocuments.isEmpty() && !hasStrayUploadsHere()))
        return;
    m_deferredScheduled = true;
    // Never from inside the session's signal: the request that just ended
    // is still being wound up.
    QTimer::singleShot(0, this, &TransferRunner::runDeferredWork);
}

void TransferRunner::runDeferredWork()
{
    m_deferredScheduled = false;
    if (sessionFree() && m_session.isConnected() && m_state.isConnected() && !m_running &&
        m_state.activityState() == ActivityState::Idle && m_waitingDocuments.isEmpty())
        removeStrayUploads();
    if (!m_waitingDocuments.isEmpty()) {
        const bool mayReconnect = m_session.isBusy() || m_state.activityState() == ActivityState::Connecting;
        if (!m_state.isConnected() && !mayReconnect) {
            const QList<DocumentUpload> failed = std::exchange(m_waitingDocuments, {});
            if (m_state.panelText(MainWindowState::MessagePanel).startsWith(kWaitingPrefix))
                m_state.setPanelText(MainWindowState::MessagePanel, m_textBeforeWaiting);
            UserDialogs::instance()->inform(QStringLiteral("Not connected !"));
            m_failedCopy = ServerCopy::Unchanged;
            m_failureReason = QStringLiteral("not connected");
            for (const DocumentUpload& d : failed)
                emit documentUploadFinished(d.localPath, false);
        } else if (canStartDocumentUpload(m_waitingDocuments.first())) {
            startDocumentUpload(m_waitingDocuments.takeFirst());
            return;
        }
    }
    if (m_runWaiting && !m_running && sessionFree())
        runTransferQueue();
}

bool TransferRunner::abortParallelRun()
{
    if (!m_parallel)
        return false;
    m_parallel->abortRunning();
    return true;
}

TransferSessionPool* TransferRunner::poolForOtherWork()
{
    if (m_parallel || parallelLimit() < 2)
        return nullptr;
    if (!m_pool)
        m_pool = std::make_unique<TransferSessionPool>(m_hooks.furtherSessions);
    return m_pool.get();
}
