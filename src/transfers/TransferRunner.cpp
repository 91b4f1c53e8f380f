#include "transfers/TransferRunner.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "ftp/FtpClient.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"

#include <QFileInfo>
#include <QTimer>

namespace {
const QString kWaitingPrefix = QStringLiteral("Waiting to upload ");

QByteArray fileNamePart(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}
} // namespace

TransferRunner::TransferRunner(MainWindowState& state, FtpClient& ftp, TransferQueueModel& queue,
                               TransferModes& modes, const QStringList& binaryExtensionList, QObject* parent)
    : QObject(parent), m_state(state), m_ftp(ftp), m_queue(queue), m_modes(modes),
      m_binaryList(binaryExtensionList), m_atomic(ftp, [this](const QString& text) {
          if (m_hooks.writeLog)
              m_hooks.writeLog(text);
      })
{
    connect(&m_ftp, &FtpClient::requestDone, this, &TransferRunner::onRequestDone);
    // Work that waited for the client starts once the connection is free again.
    connect(&m_state, &MainWindowState::activityStateChanged, this, &TransferRunner::scheduleDeferredWork);
    connect(&m_state, &MainWindowState::connectedChanged, this, &TransferRunner::scheduleDeferredWork);
}

bool TransferRunner::IsBinaryTransfer(const QString& name) const
{
    return m_modes.IsBinaryTransfer(name, m_binaryList);
}

void TransferRunner::EnqueueTransfer(const TransferQueueEntry& entry)
{
    m_queue.append(entry);
    if (m_queue.count() >= 1 && m_hooks.queueViewShow)
        m_hooks.queueViewShow();
}

void TransferRunner::EnqueueDownload(const QByteArray& remote, const QString& localPath,
                                     const QString& sizeText)
{
    EnqueueTransfer(TransferQueueEntry::download(remote, localPath, sizeText));
}

void TransferRunner::EnqueueUpload(const QString& localPath)
{
    const QByteArray remote =
        AddTrailingSlash(m_state.CurrentRemoteDir) + RemoteText::encode(QFileInfo(localPath).fileName());
    EnqueueTransfer(TransferQueueEntry::upload(localPath, remote));
}

bool TransferRunner::clientFree() const
{
    return !m_document.active && !m_ftp.Running();
}

void TransferRunner::RunTransferQueue()
{
    if (m_queue.isEmpty())
        return;
    // A run in progress takes every entry queued behind it; a second run
    // would take the entry the first one is still transferring.
    if (m_running)
        return;
    if (!clientFree()) {
        m_runWaiting = true;
        return;
    }
    m_running = true;
    m_runWaiting = false;
    SaveStatusText();
    m_state.setActivityState(ActivityState::QueueRunning);

    bool first = true;
    bool lastBinary = true;
    bool lastWasUpload = false;
    int done = 0;
    while (!m_queue.isEmpty()) {
        // A copy: the queue may grow while the transfer waits.
        const TransferQueueEntry entry = m_queue.at(0);
        m_state.setPanelText(QueueCountPanel,
                             QStringLiteral("%1/%2 files transfered").arg(done).arg(done + m_queue.count()));
        // A failed request puts the activity back to Idle; the run is still
        // going, and Abort must keep cancelling only the file in flight.
        m_state.setActivityState(ActivityState::QueueRunning);
        const bool binary = IsBinaryTransfer(entry.Source);
        if (first || binary != lastBinary) {
            if (binary)
                m_ftp.TypeBinary();
            else
                m_ftp.TypeAscii();
            lastBinary = binary;
            first = false;
        }
        transferEntry(entry, binary);
        lastWasUpload = entry.isUpload();
        m_queue.removeFirst();
        ++done;
    }

    if (!(m_hooks.queueViewKept && m_hooks.queueViewKept()) && m_hooks.queueViewHide)
        m_hooks.queueViewHide();
    m_state.setActivityState(ActivityState::Idle);
    RestoreStatusText();
    m_state.setPanelText(QueueCountPanel, QString());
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

void TransferRunner::transferEntry(const TransferQueueEntry& entry, bool binary)
{
    // An ASCII transfer carries CRLF on the wire and this system's line
    // breaks on disk; the flag holds for this one Get or Put.
    if (entry.isUpload()) {
        m_ftp.LocalFileName = entry.Source;
        m_state.ExpectedTransferSize = LocalFileSize64(entry.Source);
        m_ftp.HostFileName = entry.hostFileName();
        m_state.setPanelText(MessagePanel, QStringLiteral("Uploading ") + m_ftp.LocalFileName +
                                               QStringLiteral(" to ") +
                                               RemoteText::decode(m_ftp.HostFileName));
        m_ftp.ConvertLineBreaks = !binary;
        m_ftp.Put();
        return;
    }
    bool ok = false;
    const qint64 size = entry.SizeText.trimmed().toLongLong(&ok);
    m_state.ExpectedTransferSize = ok ? size : 0;
    m_ftp.HostFileName = entry.hostFileName();
    m_ftp.LocalFileName = entry.Destination;
    m_state.setPanelText(MessagePanel, QStringLiteral("Downloading ") +
                                           RemoteText::decode(m_ftp.HostFileName) + QStringLiteral(" to ") +
                                           m_ftp.LocalFileName);
    m_ftp.ConvertLineBreaks = !binary;
    // The server keeps the original: a queue download is checked to the
    // last byte but not forced to disk one file at a time.
    m_ftp.SyncDownload = false;
    m_ftp.Get();
    m_ftp.SyncDownload = true;
}

void TransferRunner::SaveStatusText()
{
    m_state.SavedStatusText = m_state.panelText(MessagePanel);
}

void TransferRunner::RestoreStatusText()
{
    m_state.setPanelText(MessagePanel, m_state.SavedStatusText);
}

QString TransferRunner::waitingText(const QByteArray& hostName)
{
    return kWaitingPrefix + RemoteText::decode(fileNamePart(hostName)) + QStringLiteral("...");
}

bool TransferRunner::canStartDocumentUpload() const
{
    return !m_running && clientFree() && m_state.activityState() == ActivityState::Idle;
}

void TransferRunner::UploadDocumentFile(const QString& localPath, bool binary, const QByteArray& remoteName,
                                        const QByteArray& remoteFolder)
{
    if (!m_state.IsConnected()) {
        UserDialogs::instance()->inform(QStringLiteral("Not connected !"));
        emit documentUploadFinished(localPath, false);
        return;
    }
    DocumentUpload upload;
    upload.localPath = localPath;
    upload.binary = binary;
    upload.hostName = remoteName.isEmpty() ? RemoteText::encode(QFileInfo(localPath).fileName()) : remoteName;
    if (!remoteFolder.isEmpty())
        upload.hostName = AddTrailingSlash(remoteFolder) + upload.hostName;

    if (m_waitingDocuments.isEmpty() && canStartDocumentUpload()) {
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
    const QString current = m_state.panelText(MessagePanel);
    if (!current.startsWith(kWaitingPrefix))
        m_textBeforeWaiting = current;
    m_state.setPanelText(MessagePanel, waitingText(upload.hostName));
    scheduleDeferredWork();
}

void TransferRunner::startDocumentUpload(const DocumentUpload& upload)
{
    SaveStatusText();
    if (m_state.SavedStatusText.startsWith(kWaitingPrefix))
        m_state.SavedStatusText = m_textBeforeWaiting;
    // Marked active before the first wait, so nothing else starts meanwhile.
    m_document = upload;
    m_document.active = true;
    m_state.setActivityState(ActivityState::SingleTransfer);
    if (upload.binary)
        m_ftp.TypeBinary();
    else
        m_ftp.TypeAscii();
    // Only a binary upload can be checked by its size on the server.
    m_document.atomic = upload.binary && atomicUploadsAllowed() && m_atomic.prepare(upload.hostName);
    m_ftp.LocalFileName = upload.localPath;
    m_ftp.HostFileName = m_document.atomic ? m_atomic.uploadPath() : upload.hostName;
    m_state.ExpectedTransferSize = LocalFileSize64(upload.localPath);
    m_state.setPanelText(MessagePanel, QStringLiteral("Uploading ") + m_ftp.LocalFileName +
                                           QStringLiteral(" to ") + RemoteText::decode(upload.hostName));
    m_state.setActivityState(ActivityState::SingleTransfer);
    m_ftp.PutAsync();
}

bool TransferRunner::atomicUploadsAllowed() const
{
    return !m_hooks.atomicUploads || m_hooks.atomicUploads();
}

void TransferRunner::putDocumentDirectly()
{
    m_document.atomic = false;
    m_ftp.LocalFileName = m_document.localPath;
    m_ftp.HostFileName = m_document.hostName;
    m_state.setActivityState(ActivityState::SingleTransfer);
    m_ftp.PutAsync();
}

void TransferRunner::finishAtomicUpload()
{
    if (!m_document.active)
        return;
    if (m_atomic.finish(LocalFileSize64(m_document.localPath))) {
        finishDocumentUpload(true);
    } else if (m_atomic.fallBackToDirect()) {
        putDocumentDirectly();
    } else {
        if (!m_ftp.Connected())
            m_leftovers.append(m_atomic.uploadPath());
        finishDocumentUpload(false);
    }
}

void TransferRunner::removeLeftovers()
{
    for (const QByteArray& path : std::exchange(m_leftovers, {})) {
        m_ftp.HostFileName = path;
        if (m_ftp.Dele() && m_hooks.writeLog)
            m_hooks.writeLog(QStringLiteral("Removed the temporary file of an interrupted save: ") +
                             RemoteText::decode(path));
    }
}

void TransferRunner::onRequestDone(int kind, int error)
{
    if (kind == FtpClient::KindConnect && error == 0)
        m_atomic.newSession();
    if (kind == FtpClient::KindPut && m_document.active) {
        if (!m_document.atomic) {
            finishDocumentUpload(error == 0);
        } else if (error == 0) {
            // The waits of the size check and the rename must not run
            // inside the signal of the request that just ended.
            QTimer::singleShot(0, this, &TransferRunner::finishAtomicUpload);
            return;
        } else if (m_atomic.temporaryRefused(error)) {
            QTimer::singleShot(0, this, &TransferRunner::putDocumentDirectly);
            return;
        } else {
            // The connection went during the temporary upload: the live
            // file is whole; the partial one goes at the next connect.
            m_leftovers.append(m_atomic.uploadPath());
            finishDocumentUpload(false);
        }
    }
    scheduleDeferredWork();
}

void TransferRunner::finishDocumentUpload(bool ok)
{
    const QString path = m_document.localPath;
    m_document = {};
    RestoreStatusText();
    // Also after a failure the server goes back to the folder the list
    // shows: later commands name files relative to it.
    const bool canReturn = ok || (m_state.IsConnected() && m_ftp.Connected());
    if (!m_state.PendingRemoteDir.isEmpty() && canReturn) {
        m_ftp.HostDirName = m_state.PendingRemoteDir;
        m_ftp.Cwd();
        m_state.PendingRemoteDir.clear();
    } else if (ok && m_hooks.refreshListing) {
        m_hooks.refreshListing(-1);
    }
    m_state.setActivityState(ActivityState::Idle);
    m_state.SetBusy(false);
    emit documentUploadFinished(path, ok);
}

void TransferRunner::scheduleDeferredWork()
{
    if (m_deferredScheduled || (!m_runWaiting && m_waitingDocuments.isEmpty() && m_leftovers.isEmpty()))
        return;
    m_deferredScheduled = true;
    // Never from inside the client's signal: the request that just ended
    // is still being wound up.
    QTimer::singleShot(0, this, &TransferRunner::runDeferredWork);
}

void TransferRunner::runDeferredWork()
{
    m_deferredScheduled = false;
    if (!m_leftovers.isEmpty() && clientFree() && m_ftp.Connected() && m_state.IsConnected() &&
        m_state.activityState() == ActivityState::Idle)
        removeLeftovers();
    if (!m_waitingDocuments.isEmpty()) {
        const bool mayReconnect = m_ftp.Running() || m_state.activityState() == ActivityState::Connecting;
        if (!m_state.IsConnected() && !mayReconnect) {
            const QList<DocumentUpload> failed = std::exchange(m_waitingDocuments, {});
            if (m_state.panelText(MessagePanel).startsWith(kWaitingPrefix))
                m_state.setPanelText(MessagePanel, m_textBeforeWaiting);
            UserDialogs::instance()->inform(QStringLiteral("Not connected !"));
            for (const DocumentUpload& d : failed)
                emit documentUploadFinished(d.localPath, false);
        } else if (canStartDocumentUpload()) {
            startDocumentUpload(m_waitingDocuments.takeFirst());
            return;
        }
    }
    if (m_runWaiting && !m_running && clientFree())
        RunTransferQueue();
}
