/*
 * Carries out the commands of a local file list: opening, uploading, clipboard copy and paste,
 * renaming, deleting and making new items. The view's signals and the popup menu call the methods
 * here, which work on the folder at the view's root index; currentFolder() reads it back from
 * there rather than from a stored copy. Pasting runs through pasteItems(), copyItem() and
 * copyFile(), and ends, like deleting, in refresh(). Opening files and uploading go out through
 * the hooks, and a single item that fails to paste or delete is logged without stopping the rest.
 */
#include "documents/ui/LocalExplorerCommands.h"

#include "common/CheckedFileWriter.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/LocalFileClipboard.h"
#include "documents/ui/LocalExplorerView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

LocalExplorerCommands::LocalExplorerCommands(LocalExplorerView& view, QFileSystemModel& files,
                                             QTreeView& dirTree, QFileSystemModel& dirs, Hooks hooks,
                                             QObject* parent)
    : QObject(parent), m_view(view), m_files(files), m_dirTree(dirTree), m_dirs(dirs),
      m_hooks(std::move(hooks))
{
    assertHooksSet("LocalExplorerCommands", m_hooks.missing());
    // Names of new items are edited in place.
    m_files.setReadOnly(false);
    // The menu must exist before the last connect below, which uses it as its context object.
    buildMenu();
    connect(&m_view, &LocalExplorerView::itemActivated, this, &LocalExplorerCommands::activate);
    connect(&m_view, &LocalExplorerView::parentRequested, this, &LocalExplorerCommands::goToParent);
    connect(&m_view, &LocalExplorerView::menuRequested, m_menu,
            [this](const QPoint& at) { m_menu->popup(at); });
}

void LocalExplorerCommands::buildMenu()
{
    m_menu = new QMenu(&m_view);
    m_menu->setObjectName(QStringLiteral("LocalPopup"));
    // Items with a key work while the list has the focus, menu or not.
    auto add = [this](const QString& text, const char* name, auto slot, QKeySequence key = {}) {
        QAction* item = m_menu->addAction(text, this, slot);
        item->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            item->setShortcut(key);
            // WidgetShortcut limits the key to widgets that hold the action, hence the addAction()
            // on the view: F2 and F5 do not trigger these items while the focus is elsewhere.
            item->setShortcutContext(Qt::WidgetShortcut);
            m_view.addAction(item);
        }
        return item;
    };
    add(tr("&Open"), "popLocalOpen", &LocalExplorerCommands::openSelection);
    add(tr("&Upload"), "popLocalUpload", &LocalExplorerCommands::uploadSelection);
    m_menu->addSeparator();
    add(tr("Cu&t"), "popLocalCut", [this] { copyOrCut(true); });
    add(tr("&Copy"), "popLocalCopy", [this] { copyOrCut(false); });
    add(tr("&Paste"), "popFilePaste", &LocalExplorerCommands::paste);
    m_menu->addSeparator();
    add(tr("&Rename"), "popLocalRename", &LocalExplorerCommands::renameCurrent, QKeySequence(Qt::Key_F2));
    add(tr("&Delete"), "popLocalDelete", &LocalExplorerCommands::deleteSelection);
    m_menu->addSeparator();
    QMenu* fresh = m_menu->addMenu(tr("&New"));
    fresh->setObjectName(QStringLiteral("popNew"));
    fresh->addAction(tr("&Folder"), this, &LocalExplorerCommands::newFolder)
        ->setObjectName(QStringLiteral("popNewFolder"));
    fresh->addAction(tr("&Text file"), this, &LocalExplorerCommands::newTextFile)
        ->setObjectName(QStringLiteral("popNewTextfile"));
    add(tr("Refresh"), "popLocalRefresh", &LocalExplorerCommands::refresh, QKeySequence(Qt::Key_F5));
}

void LocalExplorerCommands::log(const QString& text) const
{
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

QString LocalExplorerCommands::currentFolder() const
{
    return m_files.filePath(m_view.rootIndex());
}

void LocalExplorerCommands::showFolder(const QString& folder)
{
    // A path that is no folder, or no longer one, leaves the list and the tree as they are.
    if (!QFileInfo(folder).isDir())
        return;
    m_view.setRootIndex(m_files.setRootPath(folder));
    const QModelIndex node = m_dirs.index(folder);
    if (node.isValid()) {
        m_dirTree.setCurrentIndex(node);
        m_dirTree.scrollTo(node);
    }
}

void LocalExplorerCommands::activate(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        showFolder(info.absoluteFilePath());
    } else if (info.isFile() && m_hooks.openLocalDocument) {
        m_hooks.openLocalDocument(AddTrailingPathSeparator(info.absolutePath()), info.fileName());
    }
}

void LocalExplorerCommands::goToParent()
{
    QDir folder(currentFolder());
    // QDir reads an empty path as the working directory, so an empty folder is ruled out before
    // going up. cdUp() fails at the root, and the list stays there.
    if (!currentFolder().isEmpty() && folder.cdUp())
        showFolder(folder.absolutePath());
}

QString LocalExplorerCommands::nextFreeName(const QString& folder, const QString& base, const QString& ext)
{
    const QDir dir(folder);
    QString name = base + ext;
    // The first numbered name takes 2: with "New Folder" and "New Folder (2)" present the result
    // is "New Folder (3)". The name is free only at this moment, so callers still handle a failure
    // to create it.
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
    return name;
}

void LocalExplorerCommands::startRenaming(const QString& path)
{
    // The model learns of the new item on its own; its row is edited once
    // it is there.
    auto tries = std::make_shared<int>(0);
    // Up to 50 attempts run 20 ms apart, about one second in all, then it gives up. The timer
    // copies the function, so the counter is shared to keep one count across the copies.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [this, path, tries, attempt] {
        const QModelIndex index = m_files.index(path);
        // The parent test keeps the editor from opening when another folder is shown by now.
        if (index.isValid() && index.parent() == m_view.rootIndex()) {
            m_view.scrollTo(index);
            m_view.setCurrentIndex(index);
            m_view.edit(index);
        } else if (++*tries < 50) {
            QTimer::singleShot(20, this, *attempt);
        }
    };
    QTimer::singleShot(0, this, *attempt);
}

void LocalExplorerCommands::newFolder()
{
    const QString folder = currentFolder();
    if (folder.isEmpty())
        return;
    const QString name = nextFreeName(folder, tr("New Folder"), QString());
    // Made through the model, the row knows at once that it is a folder, so
    // the sort puts it among the folders now rather than when the model's
    // watcher reports it.
    if (!m_files.mkdir(m_view.rootIndex(), name).isValid()) {
        log(tr("The folder \"%1\" cannot be made.")
                .arg(QDir::toNativeSeparators(QDir(folder).filePath(name))));
        return;
    }
    // The model sorts again only for another column (a new order of the same
    // column is read backwards), so it sorts by another column first; both
    // sorts cover the shown folder alone.
    const int column = m_view.header()->sortIndicatorSection();
    const Qt::SortOrder order = m_view.header()->sortIndicatorOrder();
    m_files.sort(column == 0 ? 1 : 0, order);
    m_files.sort(column, order);
    // Editing starts after the sorts, so the row is already in its place when the view scrolls to
    // it.
    startRenaming(QDir(folder).filePath(name));
}

void LocalExplorerCommands::newTextFile()
{
    const QString folder = currentFolder();
    if (folder.isEmpty())
        return;
    const QString path =
        QDir(folder).filePath(nextFreeName(folder, QStringLiteral("New Textfile"), QStringLiteral(".txt")));
    // NewOnly: an existing file is never opened for writing, so never emptied.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        log(tr("The file \"%1\" cannot be made: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    file.close();
    // The file was made without the model, unlike a new folder, so the folder is read again to
    // bring in its row.
    refresh();
    startRenaming(path);
}

void LocalExplorerCommands::paste()
{
    const QString folder = currentFolder();
    if (folder.isEmpty())
        return;
    bool cut = false;
    const QStringList paths = LocalFileClipboard::pathsIn(QApplication::clipboard()->mimeData(), &cut);
    pasteItems(paths, folder, cut);
    // Cut items are pasted once.
    if (cut)
        QApplication::clipboard()->clear();
}

void LocalExplorerCommands::pasteInto(const QMimeData* mime, const QString& folder)
{
    if (!mime || !mime->hasUrls())
        return;
    QStringList paths;
    for (const QUrl& url : mime->urls()) {
        // Web addresses among the URLs have no local path and are left out; the rest are copied,
        // never moved.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    pasteItems(paths, folder, false);
}

void LocalExplorerCommands::pasteItems(const QStringList& paths, const QString& folder, bool move)
{
    for (const QString& path : paths) {
        const QFileInfo source(path);
        if (!source.exists())
            continue;
        const QString target = QDir(folder).filePath(source.fileName());
        const QString from = source.absoluteFilePath();
        // Refuses a target equal to the source, and a folder pasted below itself, where copyItem()
        // would keep meeting its own output. The added separator makes the prefix test stop at a
        // whole name: /a/site into /a/site/old is refused, into /a/site2 it is not.
        if (NormalizedFilePath(from) == NormalizedFilePath(target) ||
            (source.isDir() &&
             NormalizedFilePath(target).startsWith(AddTrailingPathSeparator(NormalizedFilePath(from))))) {
            log(tr("Not pasted: \"%1\" cannot be copied onto itself.").arg(QDir::toNativeSeparators(from)));
            continue;
        }
        const bool exists = QFileInfo::exists(target);
        if (exists) {
            const UserDialogs::Button answer = UserDialogs::instance()->ask(
                tr("\"%1\" already exists. Overwrite it ?").arg(QDir::toNativeSeparators(target)),
                UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel, UserDialogs::Warning);
            // Cancel ends the paste but keeps what is done and still refreshes; No skips this item
            // alone.
            if (answer == UserDialogs::Cancel)
                break;
            if (answer != UserDialogs::Yes)
                continue;
        }
        // A move within one file system is a rename; elsewhere, and onto an
        // existing item, the source goes only once its copy is complete.
        if (move && !exists && QDir().rename(from, target))
            continue;
        if (!copyItem(from, target)) {
            log(tr("Not pasted: \"%1\" could not be copied completely.").arg(QDir::toNativeSeparators(from)));
            continue;
        }
        // Reached only after copyItem() returned true; it refuses links, so the recursive removal
        // is not started on a link to a folder.
        if (move && !(source.isDir() ? QDir(from).removeRecursively() : QFile::remove(from)))
            log(tr("\"%1\" was copied but cannot be removed.").arg(QDir::toNativeSeparators(from)));
    }
    refresh();
}

bool LocalExplorerCommands::copyItem(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    // A link counts as a failure, so a folder containing one is copied except for it and reported
    // incomplete, and a move by copying keeps its source.
    if (info.isSymLink())
        return false;
    if (!info.isDir())
        return copyFile(from, to);
    // mkpath() also succeeds for an existing folder, so pasting onto one merges: files of the same
    // name are replaced, others in the target stay.
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    // Hidden entries are asked for explicitly, since AllEntries leaves them out and a move would
    // delete them uncopied.
    const QFileInfoList items =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The copyItem() call stands before the test of ok, so one failure does not keep the remaining
    // entries from being copied.
    for (const QFileInfo& item : items)
        ok = copyItem(item.filePath(), QDir(to).filePath(item.fileName())) && ok;
    return ok;
}

bool LocalExplorerCommands::copyFile(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The pasted copy replaces the target whole or not at all; the source
    // still has the bytes, so no sync is needed.
    CheckedFileWriter out(to, CheckedFileWriter::NoSync);
    if (!out.open())
        return false;
    qint64 copied = 0;
    while (!in.atEnd()) {
        // Reading in 256 KiB pieces keeps memory use flat: 600 KiB goes as 256, 256 and 88. An
        // empty piece counts as a failure only with an error set.
        const QByteArray chunk = in.read(256 * 1024);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (!out.write(chunk))
            return false;
        copied += chunk.size();
    }
    // The byte count must match the source's size before the commit, so a short read does not
    // replace the target.
    return copied == in.size() && out.commit(copied);
}

void LocalExplorerCommands::openSelection()
{
    const QStringList paths = m_view.selectedPaths();
    // One folder is entered; files open, each in its tab.
    for (const QString& path : paths) {
        // With two folders and a file selected only the file opens, since the list can show one
        // folder at a time.
        if (!QFileInfo(path).isDir() || paths.size() == 1)
            activate(path);
    }
}

void LocalExplorerCommands::uploadSelection()
{
    if (m_hooks.upload && !m_view.selectedPaths().isEmpty())
        m_hooks.upload();
}

void LocalExplorerCommands::copyOrCut(bool cut)
{
    const QStringList paths = m_view.selectedPaths();
    // An empty selection leaves the clipboard as it was. Cutting only marks the items; they move
    // when pasted.
    if (!paths.isEmpty())
        QApplication::clipboard()->setMimeData(LocalFileClipboard::mimeFor(paths, cut));
}

void LocalExplorerCommands::renameCurrent()
{
    // The current cell may be in another column, but QFileSystemModel lets only the name in column
    // 0 be edited.
    const QModelIndex current = m_view.currentIndex().siblingAtColumn(0);
    if (current.isValid()) {
        m_view.scrollTo(current);
        m_view.edit(current);
    }
}

namespace {
// "2 files and 1 folder (a.txt, b.txt, site)", at most three names.
QString describeItems(const QStringList& paths)
{
    int files = 0;
    int folders = 0;
    QStringList names;
    for (const QString& path : paths) {
        // A link to a folder counts as a file here, matching the permanent deletion below, which
        // removes the link alone.
        const QFileInfo info(path);
        (info.isDir() && !info.isSymLink() ? folders : files)++;
        if (names.size() < 3)
            names.append(info.fileName());
    }
    // Five paths give three names and an ellipsis; exactly three give none.
    if (paths.size() > names.size())
        names.append(QStringLiteral("\u2026"));
    QStringList parts;
    if (files > 0)
        parts.append(files == 1 ? LocalExplorerCommands::tr("1 file")
                                : LocalExplorerCommands::tr("%1 files").arg(files));
    if (folders > 0)
        parts.append(folders == 1 ? LocalExplorerCommands::tr("1 folder")
                                  : LocalExplorerCommands::tr("%1 folders").arg(folders));
    return QStringLiteral("%1 (%2)").arg(parts.join(LocalExplorerCommands::tr(" and ")), names.join(", "));
}
} // namespace

void LocalExplorerCommands::deleteSelection()
{
    const QStringList paths = m_view.selectedPaths();
    if (paths.isEmpty())
        return;
    if (UserDialogs::instance()->ask(tr("Move %1 to the trash?").arg(describeItems(paths)),
                                     UserDialogs::Yes | UserDialogs::No,
                                     UserDialogs::Question) != UserDialogs::Yes)
        return;
    // Items the trash refuses are gathered first, so the user is asked once about all of them and
    // not once per item.
    QStringList stayed;
    for (const QString& path : paths) {
        if (!QFile::moveToTrash(path))
            stayed.append(path);
    }
    // Without a trash (or across file systems it cannot reach) the user
    // chooses whether they go for good.
    if (!stayed.isEmpty() &&
        UserDialogs::instance()->ask(
            tr("%1 cannot be moved to the trash. Delete for good?").arg(describeItems(stayed)),
            UserDialogs::Yes | UserDialogs::No, UserDialogs::Warning) == UserDialogs::Yes) {
        for (const QString& path : std::as_const(stayed)) {
            const QFileInfo info(path);
            // A link is removed as a file, for removeRecursively() on a link to a folder would
            // empty the folder it points to.
            const bool gone =
                info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (!gone)
                log(tr("\"%1\" cannot be deleted.").arg(QDir::toNativeSeparators(path)));
        }
    } else {
        for (const QString& path : std::as_const(stayed))
            log(tr("\"%1\" was not deleted.").arg(QDir::toNativeSeparators(path)));
    }
    refresh();
}

void LocalExplorerCommands::refresh()
{
    // Read first, because the empty root path below changes the index that currentFolder() depends
    // on.
    const QString root = currentFolder();
    // QFileSystemModel watches the folder; setting the root again makes it
    // read a folder whose watcher missed a change.
    m_view.setRootIndex(m_files.setRootPath(QString()));
    m_view.setRootIndex(m_files.setRootPath(root));
}
