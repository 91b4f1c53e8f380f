/*
 * Turns file system signals into synchronizations of one file each. start() walks the local tree
 * into m_known and watches it; folderChanged() compares a folder's listing with m_known and puts
 * files that differ into m_pending; tick() takes those that have rested and hands them to upload()
 * or removeOnServer(). New folders skip that queue and go to makeServerFolder() at once. Paths in
 * these tables are relative to the local folder, without a leading "/". m_working keeps tick()
 * from starting a second transfer inside a first.
 */
#include "sync/KeepInStep.h"

#include "common/RemoteText.h"
#include "remote/RemoteSession.h"
#include "sync/SyncRunner.h"
#include "transfers/RemoteFolderLister.h"

#include <QDir>
#include <QFileInfo>
#include <QTime>

namespace {

// With kQuietMs at 1000, a file goes up about 1000 to 1200 ms after its last noticed change, later
// while the session or window is busy.
constexpr int kTickMs = 200;

QString joined(const QString& parent, const QString& name)
{
    return parent.isEmpty() ? name : parent + u'/' + name;
}

SyncTreeRow rowOf(const QFileInfo& info)
{
    SyncTreeRow row;
    row.folder = info.isDir();
    row.size = row.folder ? -1 : info.size();
    row.modified = info.lastModified().toUTC();
    return row;
}

// Judged without reading content: only a write that alters the size or the modification time
// counts as a change. Folders carry size -1.
bool sameFile(const SyncTreeRow& a, const SyncTreeRow& b)
{
    return a.folder == b.folder && a.size == b.size && a.modified == b.modified;
}

} // namespace

// m_folders must stay declared before m_record, whose initializers read it. A hook may be left
// empty: each is tested before it is called.
KeepInStep::KeepInStep(RemoteSession& session, const SiteSynchronization::Site& site, Hooks hooks,
                       QObject* parent)
    : QObject(parent), m_session(session), m_site(site), m_hooks(std::move(hooks)),
      m_folders(site.localDir, site.remoteDir), m_excludes(site.excludes),
      m_record(site.name, m_folders.localFolder(), m_folders.serverFolder())
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &KeepInStep::tick);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &KeepInStep::folderChanged);
    // A file written in place changes no folder entry: files are watched too.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& file) { folderChanged(QFileInfo(file).absolutePath()); });
}

QString KeepInStep::absolute(const QString& path) const
{
    return m_folders.localFolder() + path;
}

void KeepInStep::log(const QString& text) const
{
    if (m_hooks.log)
        m_hooks.log(text);
}

void KeepInStep::report(const QString& text)
{
    log(text);
    emit statusChanged(
        QStringLiteral("In step: %1 (%2)").arg(text, QTime::currentTime().toString(u"HH:mm:ss")));
}

// The first walk only fills m_known, so files already there count as unchanged and only later
// writes are sent. The clock starts before the timer and the signals are let in, because
// folderChanged() and tick() both measure with it. When this returns false nothing was started.
bool KeepInStep::start(QString* problem)
{
    if (m_folders.localFolder().isEmpty() || !QFileInfo(m_folders.localFolder()).isDir()) {
        if (problem)
            *problem = QStringLiteral("The site has no local folder to keep in step with.");
        return false;
    }
    if (!m_session.isConnected()) {
        if (problem)
            *problem = QStringLiteral("Keeping the server in step needs a connection to the site.");
        return false;
    }
    m_record.load();
    m_clock.start();
    watchTree(QString());
    m_on = true;
    m_timer.start();
    report(QStringLiteral("watching %1").arg(QDir::toNativeSeparators(m_folders.localFolder())));
    return true;
}

// Does nothing when already off, so stopped() comes at most once per start. Waiting entries are
// dropped, not sent, and counted first for the message.
void KeepInStep::stop(const QString& why)
{
    if (!m_on)
        return;
    m_on = false;
    m_timer.stop();
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    const int left = int(m_pending.size());
    m_pending.clear();
    const QString text = left > 0 ? QStringLiteral("Keeping the server in step stopped: %1; %2 changed files "
                                                   "were not uploaded.")
                                        .arg(why)
                                        .arg(left)
                                  : QStringLiteral("Keeping the server in step stopped: %1.").arg(why);
    log(text);
    emit statusChanged(QStringLiteral("In step: off (%1)").arg(why));
    emit stopped(why);
}

// QFileSystemWatcher does not look into subfolders, so they are added by recursion; an empty
// relativeFolder means the local folder itself. An excluded folder is skipped with everything
// below it, and links are left out, so the walk cannot circle.
void KeepInStep::watchTree(const QString& relativeFolder)
{
    const QString folder = relativeFolder.isEmpty() ? m_folders.localFolder() : absolute(relativeFolder);
    m_watcher.addPath(folder);
    m_folderPaths.insert(relativeFolder);
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        const QString path = joined(relativeFolder, info.fileName());
        if (m_excludes.excludes(path, info.isDir()))
            continue;
        m_known.insert(path, rowOf(info));
        if (info.isDir())
            watchTree(path);
        else
            watchFile(info.absoluteFilePath());
    }
}

void KeepInStep::watchFile(const QString& path)
{
    // A file replaced by a rename is a new file to the watcher: watched
    // again. The watcher itself passes over a path it watches already.
    m_watcher.addPath(path);
}

// The signal does not say what happened in the folder, so its present listing is set against
// m_known: first new and changed entries, then missing ones. A changed file keeps its old row in
// m_known until tick() takes it.
void KeepInStep::folderChanged(const QString& folder)
{
    if (!m_on)
        return;
    // With the local folder "C:/site/" (8 characters), "C:/site/css" gives "css". "C:/site" itself
    // gives an empty text, which joined() takes as the top level.
    QString relative = QDir::fromNativeSeparators(folder).mid(m_folders.localFolder().size());
    while (relative.endsWith(u'/'))
        relative.chop(1);
    const qint64 now = m_clock.elapsed();
    QSet<QString> present;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        const QString path = joined(relative, info.fileName());
        // Noted before the filters below, so a known file they pass over is not taken for a
        // deleted one.
        present.insert(path);
        if (m_excludes.excludes(path, info.isDir()) || info.fileName().endsWith(QLatin1String(".partial")) ||
            (m_hooks.isOwnFile && m_hooks.isOwnFile(info.absoluteFilePath())))
            continue;
        const SyncTreeRow row = rowOf(info);
        if (!row.folder)
            watchFile(info.absoluteFilePath());
        if (row.folder) {
            // A folder missing from m_folderPaths is new. It is made on the server before its
            // files are queued, and watchTree() must run before the loop, which finds those files
            // in m_known.
            if (!m_folderPaths.contains(path)) {
                makeServerFolder(path);
                watchTree(path);
                // Files already in it when it was noticed go up too.
                for (auto it = m_known.constBegin(); it != m_known.constEnd(); ++it) {
                    // The added "/" keeps "css" from also matching "css-old/a.css".
                    if (!it->folder && it.key().startsWith(path + u'/'))
                        m_pending.insert(it.key(), {*it, now, false});
                }
            }
            continue;
        }
        const auto known = m_known.constFind(path);
        const auto pending = m_pending.constFind(path);
        const bool changed = known == m_known.constEnd() || !sameFile(*known, row);
        // A waiting file is compared with its waiting row, so a repeated signal without a new
        // write does not prolong the wait. Noticed at 3000 ms and signalled again unchanged at
        // 3400, it is due at 4000; with a new size at 3400 it is due at 4400.
        if (pending != m_pending.constEnd() ? !sameFile(pending->row, row) : changed)
            m_pending.insert(path, {row, now, false});
    }
    // What went from this folder.
    for (auto it = m_known.begin(); it != m_known.end();) {
        const QString& path = it.key();
        // Only direct children are judged, since the listing covers no deeper level: the parent of
        // "css/a.css" is "css", that of "a.txt" is empty.
        if (path.section(u'/', 0, -2) == relative && !present.contains(path)) {
            if (it->folder) {
                m_folderPaths.remove(path);
            } else if (m_mirrorDeletions) {
                // A deletion waits the quiet time too: a file that comes back meanwhile with
                // another size or time replaces this entry with an upload.
                m_pending.insert(path, {*it, now, true});
            } else {
                m_pending.remove(path);
                report(QStringLiteral("%1 was deleted here; the server keeps its copy").arg(path));
            }
            // path refers to the key inside this entry, so the erase has to come after its last
            // use.
            it = m_known.erase(it);
        } else {
            ++it;
        }
    }
}

void KeepInStep::tick()
{
    if (!m_on || m_working || m_session.isBusy() || (m_hooks.windowBusy && m_hooks.windowBusy()))
        return;
    const qint64 now = m_clock.elapsed();
    // A copy of the keys, because entries are erased below and folderChanged() may add some
    // between transfers; each key is therefore looked up again.
    const QStringList due = m_pending.keys();
    for (const QString& path : due) {
        if (!m_on)
            return;
        const auto it = m_pending.find(path);
        if (it == m_pending.end() || now - it->seenMs < kQuietMs)
            continue;
        Pending p = *it;
        if (p.remove) {
            m_pending.erase(it);
            m_working = true;
            if (m_hooks.setWindowBusy)
                m_hooks.setWindowBusy(true);
            removeOnServer(path);
            if (m_hooks.setWindowBusy)
                m_hooks.setWindowBusy(false);
            m_working = false;
            continue;
        }
        const QFileInfo info(absolute(path));
        // Asked again now: a working copy is written before its document
        // opens, so the first look may not have known it yet.
        if (!info.exists() || (m_hooks.isOwnFile && m_hooks.isOwnFile(info.absoluteFilePath()))) {
            m_pending.erase(it);
            m_known.insert(path, rowOf(info));
            continue;
        }
        // Size and time are read afresh, as a write may not have been signalled yet. If 2000 bytes
        // were noted and 5000 are there now, the wait starts over with the new row.
        const SyncTreeRow row = rowOf(info);
        if (!sameFile(row, p.row)) {
            // Still being written: wait for a quiet second from now.
            it->row = row;
            it->seenMs = now;
            continue;
        }
        // Taken out before the transfer, so a change noticed during it makes a new entry. As the
        // row already counts as known, an upload that fails or is declined is not repeated until
        // the file changes again.
        m_pending.erase(it);
        m_known.insert(path, row);
        m_working = true;
        if (m_hooks.setWindowBusy)
            m_hooks.setWindowBusy(true);
        upload(path, row);
        if (m_hooks.setWindowBusy)
            m_hooks.setWindowBusy(false);
        m_working = false;
        if (m_session.isBusy())
            return;
    }
}

bool KeepInStep::upload(const QString& path, const SyncTreeRow& row)
{
    const QByteArray serverPath = m_folders.serverFolder() +
                                  (m_folders.serverFolder().endsWith('/') ? "" : "/") +
                                  RemoteText::encode(path);
    // "/www/a.txt" splits into "/www" and "a.txt". For "/a.txt" the slash is at 0 and left(0)
    // would be empty, so the root is named outright.
    const qsizetype slash = serverPath.lastIndexOf('/');
    const QByteArray folder = slash == 0 ? QByteArray("/") : serverPath.left(slash);
    const auto log = [this](const QString& line) { this->log(line); };
    RemoteFolderLister lister(m_session);
    const std::optional<RemoteEntry> listed = lister.listedRow(folder, serverPath.mid(slash + 1), log);
    SyncItem item;
    item.path = path;
    item.here = true;
    item.local = row;
    item.action = SyncItem::Action::Upload;
    if (listed && listed->isFile()) {
        item.onServer = true;
        item.server.serverPath = serverPath;
        item.server.size = listed->exactSize();
        item.server.listedTime = listed->Modified;
        // The question comes up only for a file the server lists that has no record or no longer
        // matches it. Without an askReplace hook the answer counts as no.
        const SyncRecord::Entry* recorded = m_record.find(path);
        QString why;
        if (!recorded)
            why = QStringLiteral("The server has %1, which was not there at the last synchronization.");
        else if (!SyncRecord::serverMatches(*recorded, item.server))
            why = QStringLiteral("%1 changed on the server since the last synchronization.");
        if (!why.isEmpty() && !(m_hooks.askReplace && m_hooks.askReplace(path, why.arg(path)))) {
            report(QStringLiteral("%1 left alone: the server's copy changed").arg(path));
            return false;
        }
    }
    SyncRunner runner(m_session, m_folders.localFolder(), m_folders.serverFolder(), log);
    runner.run({item}, m_record);
    if (!m_site.name.isEmpty())
        m_record.save();
    if (runner.failed() > 0) {
        report(QStringLiteral("uploading %1 failed").arg(path));
        return false;
    }
    report(QStringLiteral("uploaded %1").arg(path));
    return true;
}

void KeepInStep::removeOnServer(const QString& path)
{
    SyncItem item;
    item.path = path;
    item.action = SyncItem::Action::DeleteOnServer;
    SyncRunner runner(m_session, m_folders.localFolder(), m_folders.serverFolder(),
                      [this](const QString& line) { log(line); });
    runner.run({item}, m_record);
    if (!m_site.name.isEmpty())
        m_record.save();
    report(runner.failed() > 0 ? QStringLiteral("deleting %1 on the server failed").arg(path)
                               : QStringLiteral("deleted %1 on the server").arg(path));
}

// Called straight from folderChanged(), without the quiet time files get, so the folder is tried
// before its files fall due.
void KeepInStep::makeServerFolder(const QString& path)
{
    SyncItem item;
    item.path = path;
    item.folder = true;
    item.here = true;
    item.action = SyncItem::Action::MakeServerFolder;
    SyncRunner runner(m_session, m_folders.localFolder(), m_folders.serverFolder(),
                      [this](const QString& line) { log(line); });
    runner.run({item}, m_record);
    report(runner.failed() > 0 ? QStringLiteral("making the folder %1 on the server failed").arg(path)
                               : QStringLiteral("made the folder %1 on the server").arg(path));
}
