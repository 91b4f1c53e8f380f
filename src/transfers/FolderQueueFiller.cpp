#include "transfers/FolderQueueFiller.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "remote/RemoteSession.h"
#include "transfers/FolderTransfers.h"
#include "transfers/OverwriteQuestion.h"
#include "transfers/ParallelFolderWalk.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/RemotePaths.h"
#include "transfers/TransferRunner.h"

#include <QDir>
#include <QFileInfo>

FolderQueueFiller::FolderQueueFiller(RemoteSession& session, MainWindowState& state, TransferRunner& runner,
                                     Log log)
    : m_session(session), m_state(state), m_runner(runner), m_log(std::move(log))
{
}

void FolderQueueFiller::log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

bool FolderQueueFiller::canWalk()
{
    if (!m_state.isConnected())
        return false;
    if (m_state.busy() || m_session.isBusy() || m_state.activityState() != ActivityState::Idle) {
        log(tr("Folders are not transferred while another command or transfer runs."));
        return false;
    }
    return true;
}

QList<TransferQueueEntry> FolderQueueFiller::downloadFolder(const QByteArray& remoteFolder,
                                                            const QString& localFolder,
                                                            OverwriteQuestion& question)
{
    if (!canWalk())
        return {};
    RemoteFolderLister lister(m_session);
    FolderTransfers::Hooks hooks;
    hooks.log = m_log;
    hooks.askReplace = [&question](const QString& name, const QString& folder) {
        return question.ask(name, folder);
    };
    FolderTransfers walk(m_session, m_state, lister, hooks);
    m_state.setBusy(true);
    listOnFurtherSessions(lister, remoteFolder);
    walk.downloadFolder(remoteFolder, localFolder);
    m_state.setBusy(false);
    return walk.cancelled() ? QList<TransferQueueEntry>() : walk.entries();
}

void FolderQueueFiller::uploadItems(const QStringList& paths, const QByteArray& remoteFolder)
{
    if (!canWalk())
        return;
    RemoteFolderLister lister(m_session);
    FolderTransfers::Hooks hooks;
    hooks.log = m_log;
    // The question downloads ask too; "all" answers hold for the rest.
    OverwriteQuestion question;
    hooks.askReplace = [&question](const QString& name, const QString& folder) {
        return question.ask(name, folder);
    };
    FolderTransfers walk(m_session, m_state, lister, hooks);
    m_state.setBusy(true);
    walk.uploadItems(paths, remoteFolder);
    m_state.setBusy(false);
    // Cancel queues nothing of this upload.
    if (walk.cancelled())
        return;
    for (const TransferQueueEntry& entry : walk.entries())
        m_runner.enqueueTransfer(entry);
}

void FolderQueueFiller::downloadRows(const QList<RemoteEntry>& rows, const QString& localFolder)
{
    const QByteArray here = m_state.CurrentRemoteDir;
    // Rows and the files below folder rows share one question; a Cancel
    // queues nothing of the drop.
    OverwriteQuestion question;
    QList<TransferQueueEntry> entries;
    for (const RemoteEntry& row : rows) {
        if (row.isParent())
            continue;
        // The name becomes part of a local path: it must stay inside the folder.
        if (!RemoteText::isSafeLocalName(row.Name)) {
            log(tr("Not downloaded: \"%1\" cannot be used as a local file name").arg(row.Name));
            continue;
        }
        const QString local = QDir(localFolder).filePath(row.Name);
        if (row.isFolder()) {
            entries << downloadFolder(RemotePaths::join(here, row.RawName), local, question);
        } else if (!QFileInfo::exists(local) ||
                   question.ask(row.Name, QDir::toNativeSeparators(localFolder)) ==
                       OverwriteQuestion::Answer::Replace) {
            entries << TransferQueueEntry::downloadRow(RemotePaths::join(here, row.RawName), local, row);
        } else if (!question.cancelled()) {
            log(tr("Skipped: %1 (already there)").arg(QDir::toNativeSeparators(local)));
        }
        if (question.cancelled())
            return;
    }
    for (const TransferQueueEntry& entry : std::as_const(entries))
        m_runner.enqueueTransfer(entry);
}

void FolderQueueFiller::listOnFurtherSessions(RemoteFolderLister& lister, const QByteArray& remoteFolder)
{
    // Only while the queue's sessions are free, and only a real folder
    // (the lister keeps the answer for the walk's own check, which logs).
    TransferSessionPool* pool = m_runner.poolForOtherWork();
    if (!pool || !lister.isRealFolder(remoteFolder, {}))
        return;
    ParallelFolderWalk::Hooks hooks;
    hooks.writeLog = m_log;
    hooks.listed = [&lister](const QByteArray& folder, const QVector<RemoteEntry>& rows) {
        lister.keep(folder, rows);
    };
    // The folders the download enters: those whose names can be local ones.
    hooks.descend = [](const QByteArray&, const RemoteEntry& row) {
        return RemoteText::isSafeLocalName(row.Name);
    };
    // No fallback: what the walk could not list, the download lists on the
    // window's session as before.
    ParallelFolderWalk tree(pool, m_runner.simultaneousLimit(), nullptr, std::move(hooks));
    tree.addFolder(remoteFolder);
    tree.run();
}
