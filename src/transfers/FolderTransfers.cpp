/*
 * Walks a folder tree depth first, on the server for a download and on the disk for an upload, and
 * collects a queue entry for each file to transfer. No file is moved here, but folders are made as
 * the walk reaches them, so a cancelled walk can leave some behind. A Cancel sets m_cancelled,
 * which the loops test so that the whole recursion unwinds; entries gathered before it stay in the
 * list, so the caller has to look at cancelled() before using entries(). Nothing resets the
 * entries, the flag or the skip count, so an object serves one command.
 */
#include "transfers/FolderTransfers.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "remote/RemoteSession.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/RemotePaths.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString shownName(const QString& name)
{
    // A line break or a null character in a server's file name would split or cut the log line, so
    // each becomes a blank; "a\nb" is shown as "a b". The result is for display only, paths are
    // built from the unchanged name.
    return QString(name).replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(0), u' ');
}
} // namespace

FolderTransfers::FolderTransfers(RemoteSession& session, MainWindowState& state, RemoteFolderLister& lister,
                                 Hooks hooks)
    : m_session(session), m_state(state), m_lister(lister), m_hooks(std::move(hooks))
{
}

void FolderTransfers::log(const QString& text) const
{
    if (m_hooks.log)
        m_hooks.log(text);
}

void FolderTransfers::returnToStart()
{
    // Without a known folder there is nowhere to go back to, and on a lost connection the request
    // would be pointless.
    if (m_state.CurrentRemoteDir.isEmpty() || !m_session.isConnected())
        return;
    m_session.enterFolder(m_state.CurrentRemoteDir);
}

void FolderTransfers::downloadFolder(const QByteArray& remoteFolder, const QString& localFolder)
{
    // The row the user chose may be a link that its listing showed as a folder.
    if (!m_lister.isRealFolder(remoteFolder, m_hooks.log)) {
        ++m_skipped;
        returnToStart();
        return;
    }
    downloadTree(remoteFolder, localFolder);
    returnToStart();
}

FolderTransfers::Existing FolderTransfers::replaceExisting(const QString& name, const QString& folder)
{
    if (!m_hooks.askReplace)
        return Existing::Replace;
    const Existing answer = m_hooks.askReplace(name, folder);
    if (answer == Existing::Cancel)
        m_cancelled = true;
    return answer;
}

void FolderTransfers::downloadTree(const QByteArray& remotePath, const QString& localPath)
{
    // Listed before the local folder is made: a folder the server does not
    // let us into leaves nothing on the disk.
    const auto rows = m_lister.list(remotePath, m_hooks.log);
    // No value means the listing failed, while an empty folder gives an empty list and is still
    // made on the disk. The failed folder counts as one skip, whatever it holds, and its siblings
    // are still walked.
    if (!rows) {
        ++m_skipped;
        return;
    }
    // mkpath also makes missing parents and succeeds when the folder exists, so a repeated
    // download merges into the tree that is there.
    if (!QDir().mkpath(localPath)) {
        log(QStringLiteral("Not downloaded: the folder \"%1\" cannot be made")
                .arg(QDir::toNativeSeparators(localPath)));
        ++m_skipped;
        return;
    }
    for (const RemoteEntry& row : *rows) {
        if (m_cancelled)
            return;
        // One check for every name that becomes part of a local path.
        if (!RemoteText::isSafeLocalName(row.Name)) {
            log(QStringLiteral("Not downloaded: \"%1\" cannot be used as a local file name")
                    .arg(shownName(row.Name)));
            ++m_skipped;
            continue;
        }
        // The remote path keeps the server's own bytes (RawName), since encoding the decoded name
        // again might not give them back; only the local path uses the decoded Name.
        const QByteArray remote = RemotePaths::join(remotePath, row.RawName);
        const QString local = QDir(localPath).filePath(row.Name);
        if (row.isFolder()) {
            // A Cancel given inside the subfolder is noticed by the check at the top of the loop,
            // before the next row is handled.
            downloadTree(remote, local);
            continue;
        }
        // A link is fetched as the file it points to; it is never walked.
        // A link the session knows to point to a folder (its target ends
        // in "/") has no file to fetch.
        if (row.isLink() && row.LinkTarget.endsWith(u'/')) {
            log(QStringLiteral("Not downloaded: \"%1\" is a link to a folder").arg(shownName(row.Name)));
            ++m_skipped;
            continue;
        }
        if (QFileInfo::exists(local)) {
            const Existing answer = replaceExisting(row.Name, QDir::toNativeSeparators(localPath));
            if (answer == Existing::Cancel)
                return;
            if (answer == Existing::Skip) {
                log(QStringLiteral("Skipped: %1 (already there)").arg(QDir::toNativeSeparators(local)));
                ++m_skipped;
                continue;
            }
        }
        m_entries.append(TransferQueueEntry::downloadRow(remote, local, row));
    }
}

// The names are kept as raw bytes, to be compared with encoded local names. No value (the folder
// could not be listed) differs from an empty set (nothing there to replace): callers then queue
// nothing, as they could not tell what would be overwritten.
std::optional<QSet<QByteArray>> FolderTransfers::namesIn(const QByteArray& remoteFolder)
{
    const auto rows = m_lister.list(remoteFolder, m_hooks.log);
    if (!rows)
        return std::nullopt;
    QSet<QByteArray> names;
    for (const RemoteEntry& row : *rows)
        names.insert(row.RawName);
    return names;
}

void FolderTransfers::uploadItems(const QStringList& paths, const QByteArray& remoteFolder)
{
    QList<QFileInfo> files;
    QList<QFileInfo> folders;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // An archive that a file manager presents as a folder goes as one file.
        if (info.isDir() && !info.isSymLink() && info.suffix() != QLatin1String("zip"))
            folders.append(info);
        else if (info.isFile())
            files.append(info);
    }
    if (!files.isEmpty()) {
        // One listing serves all the chosen files. If it fails, each of them counts as skipped,
        // but the chosen folders are still tried.
        const auto existing = namesIn(remoteFolder);
        if (!existing) {
            m_skipped += int(files.size());
        } else {
            uploadFiles(files, remoteFolder, *existing);
        }
    }
    for (const QFileInfo& folder : folders) {
        if (m_cancelled)
            break;
        uploadTree(folder.absoluteFilePath(),
                   RemotePaths::join(remoteFolder, RemoteText::encode(folder.fileName())));
    }
    returnToStart();
}

void FolderTransfers::uploadFiles(const QList<QFileInfo>& files, const QByteArray& remoteFolder,
                                  const QSet<QByteArray>& existing)
{
    for (const QFileInfo& file : files) {
        if (m_cancelled)
            return;
        const QByteArray name = RemoteText::encode(file.fileName());
        // The queue stores blanks as "_": that is the name the server gets.
        const QByteArray stored = QByteArray(name).replace(' ', '_');
        // A local "my page.html" is looked up as "my_page.html", and the question shows that name
        // too. Comparing the name with its blank would miss the server's file and replace it
        // without asking.
        if (existing.contains(stored)) {
            const Existing answer =
                replaceExisting(RemoteText::decode(stored), RemoteText::decode(remoteFolder));
            if (answer == Existing::Cancel)
                return;
            if (answer == Existing::Skip) {
                log(QStringLiteral("Skipped: %1 (already on the server)")
                        .arg(QDir::toNativeSeparators(file.filePath())));
                ++m_skipped;
                continue;
            }
        }
        m_entries.append(
            TransferQueueEntry::upload(file.absoluteFilePath(), RemotePaths::join(remoteFolder, name)));
    }
}

void FolderTransfers::uploadTree(const QString& localPath, const QByteArray& remotePath)
{
    // A new folder is empty; a folder that was there already (making it
    // was refused) is listed, so that files it holds are not replaced
    // without a question.
    QSet<QByteArray> existing;
    // Success means the folder is new, so existing stays empty and no file in it is asked about.
    // The change into it then proves that it can be used before anything is queued for it.
    if (m_session.makeFolder(remotePath)) {
        if (!m_session.enterFolder(remotePath)) {
            log(QStringLiteral("Skipped the folder \"%1\": the server did not change into it.")
                    .arg(RemoteText::decode(remotePath)));
            ++m_skipped;
            return;
        }
    } else if (const auto names = namesIn(remotePath)) {
        existing = *names;
    } else {
        ++m_skipped;
        return;
    }
    // Hidden entries are asked for explicitly, as Qt leaves them out otherwise and files such as
    // .htaccess would be missing from the upload.
    const QFileInfoList items =
        QDir(localPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    QList<QFileInfo> files;
    QList<QFileInfo> folders;
    for (const QFileInfo& item : items) {
        // Tested before isDir() and isFile(), which follow links: a link to a parent folder would
        // otherwise be walked without end.
        if (item.isSymLink()) {
            log(QStringLiteral("Not uploaded: \"%1\" is a link")
                    .arg(QDir::toNativeSeparators(item.filePath())));
            ++m_skipped;
        } else if (item.isDir()) {
            folders.append(item);
        } else if (item.isFile()) {
            files.append(item);
        }
    }
    // Files come before subfolders, so a Cancel at one of their questions ends the walk before any
    // folder below this one is made on the server.
    uploadFiles(files, remotePath, existing);
    for (const QFileInfo& folder : folders) {
        if (m_cancelled)
            return;
        uploadTree(folder.filePath(), RemotePaths::join(remotePath, RemoteText::encode(folder.fileName())));
    }
}
