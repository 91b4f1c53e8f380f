#pragma once
// Folder downloads and uploads through the queue: the tree is walked when
// the command is given and the queue gets one entry per file with absolute
// paths on both sides; every folder of the tree is made at once, empty ones
// included. Remote folders are walked by RemoteFolderLister (a folder that
// cannot be entered or listed is skipped and counted), links are never
// walked (a remote link is queued as the file it points to, a local one is
// left out), and a remote name that cannot be a local name is never used
// as one. The server is back in its folder when a walk ends.

#include <QByteArray>
#include <QString>
#include <functional>

class FtpClient;
class MainWindowState;
class RemoteFolderLister;
class TransferRunner;

class FolderTransfers
{
public:
    FolderTransfers(FtpClient& ftp, MainWindowState& state, TransferRunner& runner, RemoteFolderLister& lister,
                    std::function<void(const QString&)> log);

    // The remote folder (absolute path) into localFolder, made when missing.
    void downloadFolder(const QByteArray& remoteFolder, const QString& localFolder);
    // localFolder into remoteParent/<its name>.
    void uploadFolder(const QString& localFolder, const QByteArray& remoteParent);

    int filesQueued() const { return m_queued; }
    int skipped() const { return m_skipped; }

private:
    void downloadTree(const QByteArray& remotePath, const QString& localPath);
    void uploadTree(const QString& localPath, const QByteArray& remotePath);
    void returnToStart();
    void log(const QString& text) const;

    FtpClient& m_ftp;
    MainWindowState& m_state;
    TransferRunner& m_runner;
    RemoteFolderLister& m_lister;
    std::function<void(const QString&)> m_log;
    int m_queued = 0;
    int m_skipped = 0;
};
