#pragma once
// Folder downloads and uploads through the queue: the tree is walked when
// the command is given and gives one queue entry per file with absolute
// paths on both sides; every folder of the tree is made at once, empty ones
// included. Remote folders are walked by RemoteFolderLister (a folder that
// cannot be entered or listed is skipped and counted), links are never
// walked (a remote link is queued as the file it points to, a local one is
// left out), and a remote name that cannot be a local name is never used
// as one. A file that the target already has (a local file for a
// download, a server file for an upload) is asked about first; a folder
// that cannot be walked leaves no empty folder behind. The server is back
// in its folder when a walk ends; the caller queues entries() unless
// cancelled().

#include "transfers/OverwriteQuestion.h"
#include "transfers/TransferQueueEntry.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class RemoteSession;
class MainWindowState;
class RemoteFolderLister;

class FolderTransfers
{
public:
    using Existing = OverwriteQuestion::Answer;
    // All optional.
    struct Hooks
    {
        std::function<void(const QString&)> log;
        // A transfer would replace name in folder (a decoded remote path
        // or a native local one); empty: replace without asking.
        std::function<Existing(const QString& name, const QString& folder)> askReplace;
    };

    FolderTransfers(RemoteSession& session, MainWindowState& state, RemoteFolderLister& lister, Hooks hooks);

    // The remote folder (absolute path) into localFolder, made when missing.
    void downloadFolder(const QByteArray& remoteFolder, const QString& localFolder);
    // Local files and folders (their trees) into remoteFolder (absolute).
    void uploadItems(const QStringList& paths, const QByteArray& remoteFolder);

    const QList<TransferQueueEntry>& entries() const { return m_entries; }
    bool cancelled() const { return m_cancelled; }
    int skipped() const { return m_skipped; }

private:
    void downloadTree(const QByteArray& remotePath, const QString& localPath);
    void uploadTree(const QString& localPath, const QByteArray& remotePath);
    // Entries for the files among items, asking about names in existing.
    void uploadFiles(const QList<class QFileInfo>& files, const QByteArray& remoteFolder,
                     const QSet<QByteArray>& existing);
    std::optional<QSet<QByteArray>> namesIn(const QByteArray& remoteFolder);
    void returnToStart();
    // The hook's answer; a Cancel ends the walk.
    Existing replaceExisting(const QString& name, const QString& folder);
    void log(const QString& text) const;

    RemoteSession& m_session;
    MainWindowState& m_state;
    RemoteFolderLister& m_lister;
    Hooks m_hooks;
    QList<TransferQueueEntry> m_entries;
    bool m_cancelled = false;
    int m_skipped = 0;
};
