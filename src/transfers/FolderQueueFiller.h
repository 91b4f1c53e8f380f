#pragma once
// Fills the transfer queue from what a command or a drop names: rows of the
// remote list (files, and folders with everything below them) to download,
// local files and folders to upload. Folders are walked at once
// (FolderTransfers) through the session given, so the queue gets one entry
// per file. Files the target has already are asked about through one
// OverwriteQuestion per command, so that an "All" answer holds for the rest
// of it; a Cancel queues nothing of the command. A walk sends requests of
// its own: it is refused, with a log line, while the session or the window
// is busy.

#include "remote/RemoteEntry.h"
#include "transfers/TransferQueueEntry.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class MainWindowState;
class OverwriteQuestion;
class RemoteFolderLister;
class RemoteSession;
class TransferRunner;

class FolderQueueFiller
{
    Q_DECLARE_TR_FUNCTIONS(FolderQueueFiller)
public:
    using Log = std::function<void(const QString&)>;

    // Entries go into runner's queue; state says whether the window is busy
    // and which remote folder rows belong to.
    FolderQueueFiller(RemoteSession& session, MainWindowState& state, TransferRunner& runner, Log log);

    // Connected and idle; otherwise false, logged when only busy.
    bool canWalk();
    // The entries for the files below remoteFolder (absolute), to go into
    // localFolder (the folder itself); none when the question was cancelled.
    QList<TransferQueueEntry> downloadFolder(const QByteArray& remoteFolder, const QString& localFolder,
                                             OverwriteQuestion& question);
    // Queues local files and folders (their trees) into remoteFolder (absolute).
    void uploadItems(const QStringList& paths, const QByteArray& remoteFolder);
    // Queues rows of the current remote folder, into localFolder.
    void downloadRows(const QList<RemoteEntry>& rows, const QString& localFolder);

private:
    void log(const QString& text) const;
    // The folder's tree listed over the queue's further sessions where they
    // are free, into lister, so that the walk on the window's session reads
    // it from there instead of listing each folder itself.
    void listOnFurtherSessions(RemoteFolderLister& lister, const QByteArray& remoteFolder);

    RemoteSession& m_session;
    MainWindowState& m_state;
    TransferRunner& m_runner;
    Log m_log;
};
