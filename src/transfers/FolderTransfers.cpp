#include "transfers/FolderTransfers.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "ftp/FtpClient.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/RemotePaths.h"
#include "transfers/TransferQueueEntry.h"
#include "transfers/TransferRunner.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString shownName(const QString& name) { return QString(name).replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(0), u' '); }
} // namespace

FolderTransfers::FolderTransfers(FtpClient& ftp, MainWindowState& state, TransferRunner& runner,
                                 RemoteFolderLister& lister, std::function<void(const QString&)> log)
    : m_ftp(ftp), m_state(state), m_runner(runner), m_lister(lister), m_log(std::move(log))
{
}

void FolderTransfers::log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

void FolderTransfers::returnToStart()
{
    if (m_state.CurrentRemoteDir.isEmpty() || !m_ftp.Connected())
        return;
    m_ftp.HostDirName = m_state.CurrentRemoteDir;
    m_ftp.Cwd();
}

void FolderTransfers::downloadFolder(const QByteArray& remoteFolder, const QString& localFolder)
{
    downloadTree(remoteFolder, localFolder);
    returnToStart();
}

void FolderTransfers::downloadTree(const QByteArray& remotePath, const QString& localPath)
{
    if (!QDir().mkpath(localPath)) {
        log(QStringLiteral("Not downloaded: the folder \"%1\" cannot be made").arg(QDir::toNativeSeparators(localPath)));
        ++m_skipped;
        return;
    }
    const auto rows = m_lister.list(remotePath, m_log);
    if (!rows) {
        ++m_skipped;
        return;
    }
    for (const RemoteEntry& row : *rows) {
        // One check for every name that becomes part of a local path.
        if (!RemoteText::isSafeLocalName(row.Name)) {
            log(QStringLiteral("Not downloaded: \"%1\" cannot be used as a local file name").arg(shownName(row.Name)));
            ++m_skipped;
            continue;
        }
        const QByteArray remote = RemotePaths::join(remotePath, row.RawName);
        const QString local = QDir(localPath).filePath(row.Name);
        if (row.isFolder()) {
            downloadTree(remote, local);
        } else {
            // A link is fetched as the file it points to; it is never walked.
            m_runner.EnqueueDownload(remote, local, row.RawSize);
            ++m_queued;
        }
    }
}

void FolderTransfers::uploadFolder(const QString& localFolder, const QByteArray& remoteParent)
{
    const QFileInfo info(localFolder);
    uploadTree(info.absoluteFilePath(), RemotePaths::join(remoteParent, RemoteText::encode(info.fileName())));
    returnToStart();
}

void FolderTransfers::uploadTree(const QString& localPath, const QByteArray& remotePath)
{
    // A refused MKD (the folder may exist) is only logged; the CWD after it
    // tells whether the folder is there to take the files.
    m_ftp.HostFileName = remotePath;
    m_ftp.Mkd();
    m_ftp.HostDirName = remotePath;
    if (!m_ftp.Cwd()) {
        log(QStringLiteral("Skipped the folder \"%1\": the server did not change into it.")
                .arg(RemoteText::decode(remotePath)));
        ++m_skipped;
        return;
    }
    const QFileInfoList items =
        QDir(localPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& item : items) {
        const QByteArray remote = RemotePaths::join(remotePath, RemoteText::encode(item.fileName()));
        if (item.isSymLink()) {
            log(QStringLiteral("Not uploaded: \"%1\" is a link").arg(QDir::toNativeSeparators(item.filePath())));
            ++m_skipped;
        } else if (item.isDir()) {
            uploadTree(item.filePath(), remote);
        } else if (item.isFile()) {
            m_runner.EnqueueTransfer(TransferQueueEntry::upload(item.filePath(), remote));
            ++m_queued;
        }
    }
}
