#include "documents/ui/FolderTreeView.h"

#include "common/PaneMime.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QFileSystemModel>

#include <limits>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

FolderTreeView::FolderTreeView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("DirTree"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    m_recheck.setSingleShot(true);
    m_clock.start();
    connect(&m_recheck, &QTimer::timeout, this, &FolderTreeView::recheckChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderTreeView::folderChanged);
    connect(this, &QTreeView::expanded, this, &FolderTreeView::updateWatches);
    connect(this, &QTreeView::collapsed, this, &FolderTreeView::updateWatches);
}

void FolderTreeView::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    m_dirs = qobject_cast<QFileSystemModel*>(model);
    if (m_dirs) {
        m_dirs->setOption(QFileSystemModel::DontWatchForChanges, true);
        m_dirs->setIconProvider(&m_icons);
        // Rows that go (a folder deleted, the filter changed) take their
        // expanded state with them without a collapsed signal.
        connect(m_dirs, &QAbstractItemModel::rowsRemoved, this, &FolderTreeView::updateWatches);
        connect(m_dirs, &QAbstractItemModel::modelReset, this, &FolderTreeView::updateWatches);
    }
    updateWatches();
}

QIcon FolderTreeView::TypeIcons::icon(const QFileInfo& info) const
{
    return icon(info.isDir() ? Folder : File);
}

QString FolderTreeView::TypeIcons::type(const QFileInfo& info) const
{
    return info.isDir() ? tr("Folder") : tr("File");
}

QString FolderTreeView::folderOf(const QModelIndex& index) const
{
    return m_dirs && index.isValid() ? m_dirs->filePath(index) : QString();
}

QStringList FolderTreeView::watchedFolders() const
{
    QStringList folders = m_watcher.directories();
    folders.sort();
    return folders;
}

void FolderTreeView::collectShown(const QModelIndex& parent, QStringList& out) const
{
    const int rows = m_dirs->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = m_dirs->index(row, 0, parent);
        if (!isExpanded(child))
            continue;
        out.append(m_dirs->filePath(child));
        collectShown(child, out);
    }
}

void FolderTreeView::updateWatches()
{
    QStringList wanted;
    if (m_dirs)
        collectShown(rootIndex(), wanted);
    const QSet<QString> want(wanted.cbegin(), wanted.cend());
    const QStringList watched = m_watcher.directories();
    const QSet<QString> have(watched.cbegin(), watched.cend());
    QStringList gone;
    for (const QString& folder : have) {
        if (!want.contains(folder))
            gone.append(folder);
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    QStringList added;
    for (const QString& folder : want) {
        // A folder waiting for its second look is watched again after it.
        if (!have.contains(folder) && !m_changed.contains(folder))
            added.append(folder);
    }
    if (!added.isEmpty())
        m_watcher.addPaths(added);
    for (auto it = m_changed.begin(); it != m_changed.end();)
        it = want.contains(it.key()) ? std::next(it) : m_changed.erase(it);
}

void FolderTreeView::folderChanged(const QString& folder)
{
    m_watcher.removePath(folder);
    if (!m_changed.contains(folder))
        m_changed.insert(folder, m_clock.elapsed() + kRecheckMs);
    scheduleRecheck();
}

void FolderTreeView::scheduleRecheck()
{
    if (m_changed.isEmpty()) {
        m_recheck.stop();
        return;
    }
    qint64 next = std::numeric_limits<qint64>::max();
    for (const qint64 due : std::as_const(m_changed))
        next = qMin(next, due);
    m_recheck.start(int(qBound<qint64>(0, next - m_clock.elapsed(), qint64(kRestAfterReadMs))));
}

void FolderTreeView::recheckChanged()
{
    QStringList stillShown;
    if (m_dirs)
        collectShown(rootIndex(), stillShown);
    const qint64 now = m_clock.elapsed();
    for (auto it = m_changed.begin(); it != m_changed.end();) {
        const QString folder = it.key();
        if (it.value() > now) {
            ++it;
        } else if (!stillShown.contains(folder) || !QFileInfo(folder).isDir()) {
            it = m_changed.erase(it);
        } else {
            // Watched again before the look, so a change during it is not missed.
            m_watcher.addPath(folder);
            if (!subfoldersDiffer(folder)) {
                it = m_changed.erase(it);
                continue;
            }
            m_watcher.removePath(folder);
            relist(folder);
            it.value() = now + kRestAfterReadMs;
            ++it;
        }
    }
    scheduleRecheck();
}

namespace {

// The names of a folder's subfolders (links to folders included), with or
// without the hidden ones. A busy folder such as /tmp holds thousands of
// files: on Unix the entry types come from readdir alone, with no stat
// for anything but links, which keeps the second look cheap.
QStringList subfolderNames(const QString& folder, bool hidden)
{
    QStringList names;
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (!hidden || name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            isDir = QFileInfo(folder + u'/' + QFile::decodeName(name)).isDir();
        if (isDir)
            names.append(QFile::decodeName(name));
    }
    ::closedir(dir);
#else
    names = QDir(folder).entryList(
        QDir::AllDirs | QDir::NoDotAndDotDot | (hidden ? QDir::Hidden : QDir::Filters()), QDir::NoSort);
#endif
    return names;
}

} // namespace

bool FolderTreeView::subfoldersDiffer(const QString& folder) const
{
    const QModelIndex node = m_dirs->index(folder);
    if (!node.isValid())
        return false;
    QStringList onDisk = subfolderNames(folder, m_dirs->filter().testFlag(QDir::Hidden));
    QStringList shown;
    const int rows = m_dirs->rowCount(node);
    shown.reserve(rows);
    for (int row = 0; row < rows; ++row)
        shown.append(m_dirs->fileName(m_dirs->index(row, 0, node)));
    onDisk.sort();
    shown.sort();
    return onDisk != shown;
}

void FolderTreeView::relist(const QString& folder)
{
    // The model reads a folder again only once it no longer counts as read,
    // and moving its root path away from a folder is the one public way to
    // clear that mark; the root path goes back at once.
    const QString root = m_dirs->rootPath();
    if (folder == root) {
        m_dirs->setRootPath(QString());
        m_dirs->setRootPath(root);
        return;
    }
    m_dirs->setRootPath(folder);
    m_dirs->setRootPath(root);
    m_dirs->fetchMore(m_dirs->index(folder));
}

void FolderTreeView::startDrag(Qt::DropActions supportedActions)
{
    const QString folder = folderOf(currentIndex());
    if (folder.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(PaneMime::localItems({folder}, PaneMime::Source::FolderTree));
    drag->exec(supportedActions | Qt::CopyAction, Qt::CopyAction);
}
