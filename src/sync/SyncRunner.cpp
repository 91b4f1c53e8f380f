#include "sync/SyncRunner.h"

#include "common/RemoteText.h"
#include "ftp/TemporaryUploadName.h"
#include "remote/RemoteSession.h"
#include "sync/SyncRecord.h"
#include "transfers/AtomicUpload.h"
#include "transfers/RemoteFolderLister.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

using Action = SyncItem::Action;

int depthOf(const QString& path)
{
    return int(path.count(u'/'));
}

SyncTreeRow localRow(const QString& path)
{
    const QFileInfo info(path);
    SyncTreeRow row;
    row.folder = info.isDir();
    row.size = info.size();
    row.modified = info.lastModified().toUTC();
    return row;
}

} // namespace

SyncRunner::SyncRunner(RemoteSession& session, const QString& localFolder, const QByteArray& serverFolder,
                       Log log)
    : m_session(session), m_localFolder(QDir::fromNativeSeparators(localFolder)),
      m_serverFolder(serverFolder), m_log(std::move(log))
{
    if (!m_localFolder.endsWith(u'/'))
        m_localFolder += u'/';
    if (!m_serverFolder.endsWith('/'))
        m_serverFolder += '/';
}

QByteArray SyncRunner::serverPathOf(const SyncItem& item) const
{
    if (item.onServer)
        return item.server.serverPath;
    return m_serverFolder + RemoteText::encode(item.path);
}

QString SyncRunner::localPathOf(const SyncItem& item) const
{
    return m_localFolder + item.path;
}

bool SyncRunner::fail(const QString& what, const RemoteResult& result)
{
    // An abort of the user's, or a connection gone: the rest waits for
    // another run rather than fail one by one.
    if (result.fault == RemoteFault::Aborted || result.fault == RemoteFault::ConnectionLost) {
        if (!m_stopped)
            m_log(QStringLiteral("Synchronization stopped: %1").arg(result.message()));
        m_stopped = true;
    }
    return fail(what, result.message());
}

bool SyncRunner::fail(const QString& what, const QString& why)
{
    ++m_failed;
    m_log(QStringLiteral("%1 failed: %2").arg(what, why));
    return false;
}

bool SyncRunner::upload(const SyncItem& item, const QByteArray& target)
{
    const QString local = localPathOf(item);
    const QString shown = RemoteText::decode(target);
    const RemoteCapabilities caps = m_session.capabilities();
    const qint64 localSize = QFileInfo(local).size();
    const auto inPlace = [&](const QString& why) {
        m_log(QStringLiteral("Uploading %1 in place: %2").arg(shown, why));
        const RemoteResult r = m_session.put(local, target, {});
        return r ? true : fail(QStringLiteral("Uploading ") + shown, r);
    };
    if (item.onServer)
        return replace(item, target, local, localSize);

    const QByteArray temporary = TemporaryUploadName::forTarget(target);
    const RemoteResult sent = m_session.put(local, temporary, {});
    if (sent.fault == RemoteFault::Aborted || sent.fault == RemoteFault::ConnectionLost)
        return fail(QStringLiteral("Uploading ") + shown, sent);
    if (!sent) {
        m_session.remove(temporary);
        if (sent.fault == RemoteFault::PermissionDenied || sent.fault == RemoteFault::Refused)
            return inPlace(QStringLiteral("the folder refuses the temporary file (%1).").arg(sent.message()));
        return fail(QStringLiteral("Uploading ") + shown, sent);
    }
    if (caps.exactSizes) {
        RemoteFileInfo info;
        if (m_session.stat(temporary, RemoteFileInfo::Size, info) && info.size >= 0 &&
            info.size != localSize) {
            m_session.remove(temporary);
            return fail(QStringLiteral("Uploading ") + shown,
                        QStringLiteral("the server has %1 bytes of %2").arg(info.size).arg(localSize));
        }
    }
    const RemoteResult renamed = m_session.rename(temporary, target, false);
    if (renamed.fault == RemoteFault::Aborted || renamed.fault == RemoteFault::ConnectionLost)
        return fail(QStringLiteral("Uploading ") + shown, renamed);
    if (!renamed) {
        m_session.remove(temporary);
        return inPlace(
            QStringLiteral("the server refused to rename the temporary file (%1).").arg(renamed.message()));
    }
    return true;
}

bool SyncRunner::replace(const SyncItem& item, const QByteArray& target, const QString& local,
                         qint64 localSize)
{
    // A file the server has goes the way a save replaces a page: its
    // permissions kept, and a question where they cannot be or the
    // temporary file cannot be used.
    const QString shown = RemoteText::decode(target);
    AtomicUpload atomic(m_session, m_log);
    KnownRemotePage known;
    if (item.server.mode >= 0) {
        known.mode = item.server.mode;
        known.plainFile = true; // the walk lists links as links, and they are left out
    }
    if (atomic.prepare(target, known)) {
        const RemoteResult sent = m_session.put(local, atomic.uploadPath(), {});
        const AtomicUpload::Outcome outcome = sent ? atomic.finish(localSize) : atomic.temporaryFailed(sent);
        if (outcome == AtomicUpload::Replaced)
            return true;
        if (outcome == AtomicUpload::NotSaved) {
            if (!sent)
                return fail(QStringLiteral("Uploading ") + shown, sent);
            return fail(QStringLiteral("Uploading ") + shown, atomic.failureText());
        }
        m_log(QStringLiteral("Uploading %1 in place: %2").arg(shown, atomic.wayText()));
    }
    const RemoteResult r = m_session.put(local, target, {});
    return r ? true : fail(QStringLiteral("Uploading ") + shown, r);
}

bool SyncRunner::download(const SyncItem& item)
{
    const QString local = localPathOf(item);
    QDir().mkpath(QFileInfo(local).absolutePath());
    TransferOptions options;
    options.expectedSize = item.server.size;
    const RemoteResult r = m_session.get(item.server.serverPath, local, options);
    return r ? true : fail(QStringLiteral("Downloading ") + item.path, r);
}

bool SyncRunner::deleteHere(const SyncItem& item)
{
    const QString local = localPathOf(item);
    const bool ok = item.folder ? QDir().rmdir(local) : QFile::remove(local);
    return ok ? true : fail(QStringLiteral("Deleting ") + local, QStringLiteral("it could not be removed"));
}

void SyncRunner::run(const QList<SyncItem>& items, SyncRecord& record)
{
    QList<SyncItem> folders, files, deletions;
    for (const SyncItem& item : items) {
        if (item.action == Action::DeleteOnServer || item.action == Action::DeleteHere)
            deletions.append(item);
        else if (item.action == Action::MakeServerFolder || item.action == Action::MakeLocalFolder)
            folders.append(item);
        else if (item.action != Action::None)
            files.append(item);
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const SyncItem& a, const SyncItem& b) { return depthOf(a.path) < depthOf(b.path); });
    std::stable_sort(deletions.begin(), deletions.end(), [](const SyncItem& a, const SyncItem& b) {
        if (a.folder != b.folder)
            return !a.folder;
        return depthOf(a.path) > depthOf(b.path);
    });

    for (const SyncItem& item : std::as_const(folders)) {
        if (m_stopped)
            return;
        bool ok = false;
        if (item.action == Action::MakeServerFolder) {
            const RemoteResult r = m_session.makeFolder(serverPathOf(item));
            ok = r ? true : fail(QStringLiteral("Making the folder ") + item.path, r);
        } else {
            ok = QDir().mkpath(localPathOf(item))
                     ? true
                     : fail(QStringLiteral("Making the folder ") + localPathOf(item),
                            QStringLiteral("it could not be made"));
        }
        if (ok)
            ++m_done;
    }
    QList<SyncItem> transferred;
    QList<QPair<QString, QDateTime>> uploadEnds;
    for (const SyncItem& item : std::as_const(files)) {
        if (m_stopped)
            break;
        bool ok = false;
        if (item.action == Action::Upload) {
            m_log(QStringLiteral("Uploading %1").arg(item.path));
            ok = upload(item, serverPathOf(item));
            if (ok)
                uploadEnds.append({item.path, QDateTime::currentDateTimeUtc()});
        } else {
            m_log(QStringLiteral("Downloading %1").arg(item.path));
            ok = download(item);
        }
        if (ok) {
            ++m_done;
            transferred.append(item);
        }
    }
    for (const SyncItem& item : std::as_const(deletions)) {
        if (m_stopped)
            break;
        bool ok = false;
        if (item.action == Action::DeleteHere) {
            ok = deleteHere(item);
        } else {
            const QByteArray path = serverPathOf(item);
            const RemoteResult r = item.folder ? m_session.removeFolder(path) : m_session.remove(path);
            ok = r ? true : fail(QStringLiteral("Deleting ") + RemoteText::decode(path), r);
        }
        if (ok) {
            ++m_done;
            record.remove(item.path);
        }
    }
    learnServerRows(transferred, record, uploadEnds);
}

void SyncRunner::learnServerRows(const QList<SyncItem>& files, SyncRecord& record,
                                 const QList<QPair<QString, QDateTime>>& uploadEnds)
{
    // One listing per folder tells the new server rows of all its files.
    QHash<QByteArray, QList<SyncItem>> byFolder;
    for (const SyncItem& item : files) {
        const QByteArray path = serverPathOf(item);
        byFolder[path.left(qMax<qsizetype>(1, path.lastIndexOf('/')))].append(item);
    }
    QHash<QString, QDateTime> ended;
    for (const auto& [path, when] : uploadEnds)
        ended.insert(path, when);
    RemoteFolderLister lister(m_session);
    for (auto it = byFolder.constBegin(); it != byFolder.constEnd(); ++it) {
        const std::optional<QVector<RemoteEntry>> rows = lister.list(it.key(), m_log);
        if (!rows)
            continue;
        QHash<QByteArray, const RemoteEntry*> byName;
        for (const RemoteEntry& row : *rows)
            byName.insert(row.RawName, &row);
        for (const SyncItem& item : it.value()) {
            const QByteArray path = serverPathOf(item);
            const RemoteEntry* row = byName.value(path.mid(path.lastIndexOf('/') + 1));
            if (!row || !row->isFile())
                continue;
            SyncTreeRow server;
            server.serverPath = path;
            server.size = row->exactSize();
            server.listedTime = row->Modified;
            record.put(item.path, localRow(localPathOf(item)), server);
            if (ended.contains(item.path))
                m_uploadTimes.append({ended.value(item.path), row->Modified});
        }
    }
}
