/*
 * Carries out the local explorer's actions on the file system and keeps the file list and the
 * folder tree on the same folder. The view's signals lead here, and the folder they apply to is
 * not stored but read back from the view's root index, so showFolder and refresh, which set that
 * root, decide where new items and pasted files go. A new item passes through nextFreeName, is
 * created, and is then handed to startRenaming; a paste runs through pasteInto, copyItem and
 * copyFile. What cannot be made or copied is reported through the log hook.
 */
#include "documents/ui/LocalExplorerCommands.h"

#include "common/CheckedFileWriter.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/ui/LocalExplorerView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

// The view, both models and the tree are kept as references, so they must outlive this object.
// Either hook may be left empty; each is tested before it is called.
LocalExplorerCommands::LocalExplorerCommands(LocalExplorerView& view, QFileSystemModel& files,
                                             QTreeView& dirTree, QFileSystemModel& dirs, Hooks hooks,
                                             QObject* parent)
    : QObject(parent), m_view(view), m_files(files), m_dirTree(dirTree), m_dirs(dirs),
      m_hooks(std::move(hooks))
{
    // Names of new items are edited in place.
    m_files.setReadOnly(false);
    // Must come before the connections: m_menu is the context object of the last one, and connect
    // does not accept a null context.
    buildMenu();
    connect(&m_view, &LocalExplorerView::itemActivated, this, &LocalExplorerCommands::activate);
    connect(&m_view, &LocalExplorerView::parentRequested, this, &LocalExplorerCommands::goToParent);
    // popup returns at once, so the view's event handler is not held up while the menu is open.
    connect(&m_view, &LocalExplorerView::menuRequested, m_menu,
            [this](const QPoint& at) { m_menu->popup(at); });
}

void LocalExplorerCommands::buildMenu()
{
    m_menu = new QMenu(&m_view);
    m_menu->setObjectName(QStringLiteral("LocalPopup"));
    QMenu* fresh = m_menu->addMenu(tr("&New"));
    fresh->setObjectName(QStringLiteral("popNew"));
    fresh->addAction(tr("&Folder"), this, &LocalExplorerCommands::newFolder)
        ->setObjectName(QStringLiteral("popNewFolder"));
    fresh->addAction(tr("&Text file"), this, &LocalExplorerCommands::newTextFile)
        ->setObjectName(QStringLiteral("popNewTextfile"));
    m_menu->addAction(tr("&Paste"), this, &LocalExplorerCommands::paste)
        ->setObjectName(QStringLiteral("popFilePaste"));
    QAction* refreshItem = m_menu->addAction(tr("Refresh"), this, &LocalExplorerCommands::refresh);
    refreshItem->setObjectName(QStringLiteral("popLocalRefresh"));
    refreshItem->setShortcut(QKeySequence(Qt::Key_F5));
    // With this context F5 works only while a widget that holds the action has the focus. The
    // action is therefore added to the view as well; in the menu alone it would not react to the
    // key in the list.
    refreshItem->setShortcutContext(Qt::WidgetShortcut);
    m_view.addAction(refreshItem);
}

void LocalExplorerCommands::log(const QString& text) const
{
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

// Empty as long as the view has no valid root index; callers take that as "no folder" and do
// nothing.
QString LocalExplorerCommands::currentFolder() const
{
    return m_files.filePath(m_view.rootIndex());
}

void LocalExplorerCommands::showFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    // setRootPath makes the model load and watch the folder and returns its index, which the view
    // needs as its own root. Doing only one of the two would leave the view on the old folder or
    // the new one unwatched.
    m_view.setRootIndex(m_files.setRootPath(folder));
    const QModelIndex node = m_dirs.index(folder);
    // The tree has a model of its own, which may not contain the folder; the list then changes and
    // the tree stays where it is.
    if (node.isValid()) {
        m_dirTree.setCurrentIndex(node);
        m_dirTree.scrollTo(node);
    }
}

// A path that is neither a folder nor a file any more, such as one deleted since it was listed, is
// ignored.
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
    // A QDir made from an empty path means the working directory of the process, hence the test
    // for an empty folder before going up. At the top of the file system cdUp fails and the list
    // stays.
    QDir folder(currentFolder());
    if (!currentFolder().isEmpty() && folder.cdUp())
        showFolder(folder.absolutePath());
}

// With "New Textfile.txt" and "New Textfile (2).txt" present, the loop stops at n = 3 and gives
// "New Textfile (3).txt". The name is free only at the moment of the test, so the creating call
// must still cope with an existing item.
QString LocalExplorerCommands::nextFreeName(const QString& folder, const QString& base, const QString& ext)
{
    const QDir dir(folder);
    QString name = base + ext;
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
    return name;
}

// Tries at most 50 times, 20 ms apart, which is about a second; after that the item simply keeps
// the name it was made with.
void LocalExplorerCommands::startRenaming(const QString& path)
{
    // The model learns of the new item on its own; its row is edited once
    // it is there.
    auto tries = std::make_shared<int>(0);
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [this, path, tries, attempt] {
        const QModelIndex index = m_files.index(path);
        // The parent test keeps the editor from opening on an item outside the folder now shown,
        // for instance when the user has moved on meanwhile.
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
    // mkdir also fails when the name has come into use since nextFreeName looked, so an existing
    // folder is not taken for the new one.
    if (!QDir(folder).mkdir(name)) {
        log(tr("The folder \"%1\" cannot be made.")
                .arg(QDir::toNativeSeparators(QDir(folder).filePath(name))));
        return;
    }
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
    refresh();
    startRenaming(path);
}

void LocalExplorerCommands::paste()
{
    const QString folder = currentFolder();
    if (!folder.isEmpty())
        pasteInto(QApplication::clipboard()->mimeData(), folder);
}

// Each URL is handled on its own: a failure is logged and the next one follows. Cancel ends the
// loop, but items already copied stay.
void LocalExplorerCommands::pasteInto(const QMimeData* mime, const QString& folder)
{
    if (!mime || !mime->hasUrls())
        return;
    bool overwriteAll = false;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo source(url.toLocalFile());
        if (!source.exists())
            continue;
        const QString target = QDir(folder).filePath(source.fileName());
        const QString from = source.absoluteFilePath();
        // Catches the item itself and a folder pasted somewhere inside itself, where the copy
        // would keep meeting its own output. The added separator makes the prefix test stop at
        // whole names: "/a/b/c/b" lies inside "/a/b", but "/a/bc/b" does not.
        if (NormalizedFilePath(from) == NormalizedFilePath(target) ||
            (source.isDir() &&
             NormalizedFilePath(target).startsWith(AddTrailingPathSeparator(NormalizedFilePath(from))))) {
            log(tr("Not pasted: \"%1\" cannot be copied onto itself.").arg(QDir::toNativeSeparators(from)));
            continue;
        }
        // Asked for the pasted item only; a Yes for a folder also covers the files inside it,
        // since copyItem does not ask.
        if (QFileInfo::exists(target) && !overwriteAll) {
            const UserDialogs::Button answer = UserDialogs::instance()->ask(
                tr("\"%1\" already exists. Overwrite it ?").arg(QDir::toNativeSeparators(target)),
                UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel, UserDialogs::Warning);
            if (answer == UserDialogs::Cancel)
                break;
            if (answer != UserDialogs::Yes)
                continue;
        }
        if (!copyItem(from, target))
            log(tr("Not pasted: \"%1\" could not be copied completely.").arg(QDir::toNativeSeparators(from)));
    }
    refresh();
}

// Copies recursively and merges into an existing folder: mkpath accepts one that is there, and
// files found only in the target remain. A symbolic link is not followed and counts as a failure,
// so the paste is reported as incomplete.
bool LocalExplorerCommands::copyItem(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    if (info.isSymLink())
        return false;
    if (!info.isDir())
        return copyFile(from, to);
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QFileInfoList items =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // copyItem stands before "&& ok" so that it runs for the remaining items even after one has
    // failed.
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
        const QByteArray chunk = in.read(256 * 1024);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (!out.write(chunk))
            return false;
        copied += chunk.size();
    }
    // A source whose size no longer matches the bytes read is not committed, so the target keeps
    // its former content.
    return copied == in.size() && out.commit(copied);
}

void LocalExplorerCommands::refresh()
{
    // Read first, because the next step moves the view's root and currentFolder would no longer
    // give this folder. The detour over the empty path is needed since the model ignores a root
    // path equal to its present one.
    const QString root = currentFolder();
    // QFileSystemModel watches the folder; setting the root again makes it
    // read a folder whose watcher missed a change.
    m_view.setRootIndex(m_files.setRootPath(QString()));
    m_view.setRootIndex(m_files.setRootPath(root));
}
