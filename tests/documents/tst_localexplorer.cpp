// The local explorer in the real window: items open or are entered,
// Backspace goes up, the size and date columns, and its menu's new folder,
// new text file and paste, its other commands; sizes as the remote list
// writes them; the folder tree watches only what it shows.

#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "common/TextPathSizeHelpers.h"
#include "documents/LocalFileClipboard.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/FolderTreeView.h"
#include "documents/ui/LocalExplorerCommands.h"
#include "documents/ui/LocalExplorerView.h"
#include "support/InotifyWatches.h"
#include "support/LocalFiles.h"
#include "support/MainWindowRig.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <memory>

// Each test, and each data row, runs in a main window that init() has just started, with an empty
// temporary folder of its own and the explorer tab in front. The tests act through the view with
// keys and mouse, through commands() to go to a folder, and through the menu's actions by object
// name.
class TestLocalExplorer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsNothingUntilShown();
    void itemsOpenOrAreEntered();
    void newItemsNeverReplaceExistingOnes();
    void pasteAsksBeforeOverwriting();
    void treeWatchesOnlyShownFolders();
    void sizesAsTheRemoteListWritesThem_data();
    void sizesAsTheRemoteListWritesThem();
    void menuRenamesDeletesMovesAndSortsNewFolders();

private:
    LocalExplorerView* view() const { return m_rig.window().windowLayout().localExplorer(); }
    LocalExplorerCommands& commands() const { return m_rig.window().controllers().explorer(); }
    // The model lists folders in the background, so an index can be invalid for a while after
    // showFolder(), and callers wait with QTRY_VERIFY where that matters. Indexes are looked up
    // anew at each use instead of being kept, because a plain QModelIndex is not updated when rows
    // come or go.
    QModelIndex indexOf(const QString& path) const
    {
        return m_rig.window().windowLayout().fileModel()->index(path);
    }
    // findChild() searches the menu's children at any depth, so an action of a submenu is found
    // like one of the menu itself. An unknown name gives a null pointer, so the names used here
    // must match the menu's object names exactly.
    QAction* menuItem(const char* name) const
    {
        return commands().menu()->findChild<QAction*>(QLatin1String(name));
    }

    MainWindowRig m_rig;
    // Replaced by init() and not cleared in cleanup(), so the folder is still there while the
    // window that shows it is shut down.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLocalExplorer::init()
{
    m_rig.begin();
    m_dir = std::make_unique<QTemporaryDir>();
    MainWindow& w = m_rig.start();
    // Keys and focus need an active window. The work tied to the first activation is waited for
    // too, so that it cannot run in the middle of a test; the explorer tab comes to the front only
    // after that.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.firstActivationDone());
    MainWindowLayout& layout = w.windowLayout();
    layout.pageControl()->setCurrentWidget(layout.tabExplorer());
}

void TestLocalExplorer::cleanup()
{
    m_rig.end();
}

// init() has already shown the explorer, and showing it reads the home folder. That window is
// therefore ended and a second one started, whose explorer tab stays in the background for the
// first half of the test; cleanup() ends the second one.
void TestLocalExplorer::readsNothingUntilShown()
{
    // A window that opens on its untitled document has listed no folder.
    m_rig.end();
    m_rig.begin();
    MainWindow& w = m_rig.start();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.firstActivationDone());
    MainWindowLayout& layout = w.windowLayout();
    QVERIFY(layout.pageControl()->currentWidget() != layout.tabExplorer());
    // Queued work gets its chance to run first, so the checks below cannot pass merely because a
    // listing was late.
    QCoreApplication::processEvents();
    QVERIFY(!view()->rootIndex().isValid());
    QVERIFY(!layout.dirTree()->currentIndex().isValid());
    QVERIFY(layout.fileModel()->rootPath() != QDir::homePath());

    // Shown, it starts where it always did: the home folder, in the list and in the tree.
    layout.pageControl()->setCurrentWidget(layout.tabExplorer());
    QTRY_COMPARE(commands().currentFolder(), QDir::homePath());
    QCOMPARE(layout.dirModel()->filePath(layout.dirTree()->currentIndex()), QDir::homePath());
    QCOMPARE(layout.fileModel()->rootPath(), QDir::homePath());
}

void TestLocalExplorer::itemsOpenOrAreEntered()
{
    const QString root = m_dir->path();
    QVERIFY(writeLocal(root + "/sub/a.txt", "text\n"));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // QImage::save() makes no folders. It relies on writeLocal() having created "sub" for a.txt
    // just above.
    QVERIFY(picture.save(root + "/sub/pic.png"));

    commands().showFolder(root);
    QCOMPARE(commands().currentFolder(), root);
    // Size and date beside the name; the type column is not shown.
    QVERIFY(!view()->isColumnHidden(1));
    // The numbers are the columns of QFileSystemModel: 0 name, 1 size, 2 type, 3 date modified.
    QVERIFY(!view()->isColumnHidden(3));
    QVERIFY(view()->isColumnHidden(2));

    // A valid index is not enough for a click. Until the row is laid out visualRect() is empty,
    // and its centre would not lie on the row.
    QTRY_VERIFY(indexOf(root + "/sub").isValid() && view()->visualRect(indexOf(root + "/sub")).isValid());
    const QPoint at = view()->visualRect(indexOf(root + "/sub")).center();
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(commands().currentFolder(), root + "/sub");

    // Enter on a text file opens it; a double-click on a picture opens a picture tab.
    QTRY_VERIFY(indexOf(root + "/sub/a.txt").isValid());
    view()->setFocus();
    view()->setCurrentIndex(indexOf(root + "/sub/a.txt"));
    QTest::keyClick(view(), Qt::Key_Return);
    // The window already has a document, so a current one proves nothing; the wait is for its name
    // to be a.txt.
    QTRY_VERIFY(m_rig.window().documents().current() &&
                m_rig.window().documents().current()->FileName == "a.txt");
    QVERIFY(!m_rig.window().documents().current()->IsPicture);

    // The document just opened may cover the explorer, so its tab is brought back before the view
    // is clicked.
    m_rig.window().windowLayout().pageControl()->setCurrentWidget(
        m_rig.window().windowLayout().tabExplorer());
    QTRY_VERIFY(view()->visualRect(indexOf(root + "/sub/pic.png")).isValid());
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {},
                       view()->visualRect(indexOf(root + "/sub/pic.png")).center());
    QTRY_VERIFY(m_rig.window().documents().current() &&
                m_rig.window().documents().current()->FileName == "pic.png");
    QVERIFY(m_rig.window().documents().current()->IsPicture);

    // Backspace goes up again.
    m_rig.window().windowLayout().pageControl()->setCurrentWidget(
        m_rig.window().windowLayout().tabExplorer());
    // Opening the two files left the explorer in "sub", so a single Backspace leads to the root.
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Backspace);
    QCOMPARE(commands().currentFolder(), root);
}

// A taken name gets a number in brackets before its extension, starting at 2: with "New
// Textfile.txt" there, the next two files become "New Textfile (2).txt" and "New Textfile
// (3).txt". The existing file's text shows that it was neither replaced nor emptied.
void TestLocalExplorer::newItemsNeverReplaceExistingOnes()
{
    const QString root = m_dir->path();
    QVERIFY(writeLocal(root + "/New Textfile.txt", "keep me"));
    commands().showFolder(root);

    menuItem("popNewTextfile")->trigger();
    QCOMPARE(readLocalOrEmpty(root + "/New Textfile.txt"), QByteArray("keep me"));
    QVERIFY(QFileInfo(root + "/New Textfile (2).txt").isFile());
    QCOMPARE(QFileInfo(root + "/New Textfile (2).txt").size(), 0);
    // Its name is being edited in place.
    QTRY_VERIFY(view()->findChild<QLineEdit*>() && view()->findChild<QLineEdit*>()->isVisible());
    QCOMPARE(view()->findChild<QLineEdit*>()->text(), QStringLiteral("New Textfile (2).txt"));
    // Escape leaves the editor without renaming, so (2) stays taken and the next new file has to
    // be (3).
    QTest::keyClick(view()->findChild<QLineEdit*>(), Qt::Key_Escape);

    menuItem("popNewTextfile")->trigger();
    QVERIFY(QFileInfo(root + "/New Textfile (3).txt").isFile());
    menuItem("popNewFolder")->trigger();
    // No "New Folder" exists yet, so the first one gets the plain name without a number.
    QVERIFY(QFileInfo(root + "/New Folder").isDir());
}

// Pastes the same two items twice. The first time only index.html is in the way, the second time
// the folder is as well, which the first paste brought along.
void TestLocalExplorer::pasteAsksBeforeOverwriting()
{
    QTemporaryDir source;
    QVERIFY(writeLocal(source.path() + "/index.html", "new index"));
    QVERIFY(writeLocal(source.path() + "/site/img/logo.gif", "GIF"));
    const QString root = m_dir->path();
    QVERIFY(writeLocal(root + "/index.html", "old index"));
    commands().showFolder(root);

    // The clipboard takes ownership of the mime data, so a new object is made for each call and
    // never deleted here. Filling it again before the second paste makes that one independent of
    // what the first left there.
    auto copyToClipboard = [&] {
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(source.path() + "/index.html"),
                       QUrl::fromLocalFile(source.path() + "/site")});
        QApplication::clipboard()->setMimeData(mime);
    };
    copyToClipboard();
    // One question is scripted, since only index.html exists at the target. No skips that file
    // alone: the folder "site" is still copied, with its subfolder and the file inside.
    m_rig.dialogs().expectAsk(QStringLiteral("already exists. Overwrite it ?"), UserDialogs::No);
    menuItem("popFilePaste")->trigger();
    QVERIFY(m_rig.dialogs().allAnswered());
    QCOMPARE(readLocalOrEmpty(root + "/index.html"), QByteArray("old index"));
    QCOMPARE(readLocalOrEmpty(root + "/site/img/logo.gif"), QByteArray("GIF"));

    copyToClipboard();
    // Both items exist now, so each is asked about once, in the order they have on the clipboard.
    // The file inside "site" gets no question of its own.
    m_rig.dialogs().expectAsk(QStringLiteral("index.html"), UserDialogs::Yes);
    m_rig.dialogs().expectAsk(QStringLiteral("site"), UserDialogs::Yes);
    menuItem("popFilePaste")->trigger();
    QVERIFY(m_rig.dialogs().allAnswered());
    QCOMPARE(readLocalOrEmpty(root + "/index.html"), QByteArray("new index"));
    // The source stays as it was.
    QCOMPARE(readLocalOrEmpty(source.path() + "/index.html"), QByteArray("new index"));
}

void TestLocalExplorer::treeWatchesOnlyShownFolders()
{
    if (!InotifyWatches::available())
        QSKIP("needs /proc/self/fdinfo");
    const QString root = m_dir->path();
    for (const char* folder : {"/a/b", "/c"})
        QVERIFY(QDir().mkpath(root + folder));
    // The folders are a with b inside it, and c beside a. The list shows c, which leaves a and b
    // free to be opened and closed in the tree alone.
    QTreeView* tree = m_rig.window().windowLayout().dirTree();
    QFileSystemModel* dirs = m_rig.window().windowLayout().dirModel();
    // Gives a fresh index at each call, because the model's rows change while the test runs.
    auto node = [&](const char* rel) { return dirs->index(root + rel); };
    // The rows under a node; index() of a path would make a row for it.
    auto subfolders = [&](const char* rel) {
        QStringList names;
        for (int row = 0; row < dirs->rowCount(node(rel)); ++row)
            names.append(dirs->index(row, 0, node(rel)).data().toString());
        return names;
    };

    // The list shows c; the tree opens the road to it, root included.
    commands().showFolder(root + "/c");
    QTRY_VERIFY(tree->isExpanded(dirs->index(root)));
    QTRY_VERIFY(InotifyWatches::isWatched(root));
    QTRY_VERIFY(node("/a").isValid());
    // a has a row by now but is collapsed. Waiting for that row first gives the check its meaning:
    // the model knows the folder and still does not watch it.
    QVERIFY(!InotifyWatches::isWatched(root + "/a"));

    tree->expand(node("/a"));
    QTRY_VERIFY(InotifyWatches::isWatched(root + "/a"));
    QTRY_VERIFY(node("/a/b").isValid());
    QVERIFY(!InotifyWatches::isWatched(root + "/a/b"));
    tree->collapse(node("/a"));
    // A watch may be dropped a little after the collapse, so its end is waited for like its
    // beginning.
    QTRY_VERIFY(!InotifyWatches::isWatched(root + "/a"));

    // A collapsed parent hides its open subfolders: none of them is watched.
    tree->expand(node("/a"));
    tree->expand(node("/a/b"));
    QTRY_VERIFY(InotifyWatches::isWatched(root + "/a/b"));
    tree->collapse(dirs->index(root));
    QTRY_VERIFY(!InotifyWatches::isWatched(root + "/a/b"));
    // Checked without another wait: once the watch on b is gone, those on a and on the root must
    // be gone too.
    QVERIFY(!InotifyWatches::isWatched(root + "/a"));
    QVERIFY(!InotifyWatches::isWatched(root));
    QVERIFY(InotifyWatches::isWatched(root + "/c")); // the list's folder

    // Opened again, they are watched again, and a new subfolder shows.
    tree->expand(dirs->index(root));
    // QTreeView remembers that a and b were expanded while their parent was closed, so opening the
    // root alone brings back the watches on both.
    QTRY_VERIFY(InotifyWatches::isWatched(root + "/a/b"));
    QVERIFY(InotifyWatches::isWatched(root + "/a"));
    QVERIFY(QDir().mkpath(root + "/a/new"));
    QTRY_VERIFY(subfolders("/a").contains("new"));
    QVERIFY(QDir(root + "/a/new").removeRecursively());
    // A folder just read again rests before its next look.
    QTRY_VERIFY_WITH_TIMEOUT(!subfolders("/a").contains("new"),
                             FolderTreeView::kRestAfterReadMs + FolderTreeView::kRecheckMs + 5000);
    // Only the removed folder has left the tree; b, which was there before, keeps its row.
    QCOMPARE(subfolders("/a"), QStringList{"b"});
}

void TestLocalExplorer::sizesAsTheRemoteListWritesThem_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << qint64(0) << "0";
    QTest::newRow("below a KB") << qint64(1023) << "1023";
    QTest::newRow("KB, halves to even") << qint64(2560) << "2 KB";
    QTest::newRow("MB, three digits") << qint64(200000000) << "191 MB";
    // The shift is done in qint64, since 5 << 30 does not fit into an int.
    QTest::newRow("beyond 4 GiB") << (qint64(5) << 30) << "5.12E3 MB";
}

void TestLocalExplorer::sizesAsTheRemoteListWritesThem()
{
    QFETCH(qint64, size);
    QFETCH(QString, shown);
    const QString path = m_dir->filePath("f.bin");
    QFile f(path);
    // resize() sets the length without writing data, so even the 5 GiB row is quick and takes
    // hardly any room on the disk.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(size)); // sparse
    f.close();
    QVERIFY(QDir().mkpath(m_dir->filePath("folder")));
    commands().showFolder(m_dir->path());
    // The model learns the size in the background; sizeText() is compared only once the model has
    // the right number.
    QTRY_COMPARE(m_rig.window().windowLayout().fileModel()->size(indexOf(path)), size);
    QCOMPARE(view()->sizeText(indexOf(path)), shown);
    // The same text as the remote list's for the same size.
    QCOMPARE(view()->sizeText(indexOf(path)), FormatFileSize(size, false));
    // A folder shows an empty text and not "0", which is what an empty file shows.
    QCOMPARE(view()->sizeText(indexOf(m_dir->filePath("folder"))), QString());
}

void TestLocalExplorer::menuRenamesDeletesMovesAndSortsNewFolders()
{
    const QString root = m_dir->path();
    QVERIFY(writeLocal(root + "/index.html", "page"));
    QVERIFY(writeLocal(root + "/b.txt", "b"));
    QVERIFY(QDir().mkpath(root + "/a"));
    QVERIFY(QDir().mkpath(root + "/z"));
    commands().showFolder(root);
    // The four entries have to be listed before the new folder comes, or its row number would say
    // nothing about the sorting.
    QTRY_COMPARE(m_rig.window().windowLayout().fileModel()->rowCount(view()->rootIndex()), 4);

    QStringList items;
    // Separators are left out, and an entry that opens a submenu is listed under the name of that
    // menu, as "popNew" is.
    for (QAction* a : commands().menu()->actions()) {
        if (!a->isSeparator())
            items << (a->menu() ? a->menu()->objectName() : a->objectName());
    }
    QCOMPARE(items,
             QStringList({"popLocalOpen", "popLocalUpload", "popLocalCut", "popLocalCopy", "popFilePaste",
                          "popLocalRename", "popLocalDelete", "popNew", "popLocalRefresh"}));

    // A new folder sorts among the folders at once: a, New Folder, z, then the files.
    menuItem("popNewFolder")->trigger();
    const QModelIndex fresh = indexOf(root + "/New Folder");
    QVERIFY(fresh.isValid());
    QCOMPARE(fresh.row(), 1);
    QTRY_VERIFY(view()->findChild<QLineEdit*>() && view()->findChild<QLineEdit*>()->isVisible());
    QTest::keyClick(view()->findChild<QLineEdit*>(), Qt::Key_Escape);

    // F2 edits the name with the base name selected.
    view()->setFocus();
    view()->setCurrentIndex(indexOf(root + "/index.html"));
    QTest::keyClick(view(), Qt::Key_F2);
    // The editor of the folder's name may not be deleted yet.
    auto nameEditor = [this]() -> QLineEdit* {
        for (QLineEdit* line : view()->findChildren<QLineEdit*>()) {
            if (line->isVisible() && line->text() == QStringLiteral("index.html"))
                return line;
        }
        return nullptr;
    };
    QTRY_VERIFY(nameEditor());
    QLineEdit* editor = nameEditor();
    // Only "index" is selected, so the typing replaces the base name and leaves the extension:
    // index.html becomes home.html. The wait is needed because the selection may be set after the
    // editor has appeared.
    QTRY_COMPARE(editor->selectedText(), QStringLiteral("index"));
    QTest::keyClicks(editor, "home");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(QFileInfo::exists(root + "/home.html"));
    QVERIFY(!QFileInfo::exists(root + "/index.html"));

    // Delete asks, naming what goes, and moves it to the trash.
    QTRY_VERIFY(indexOf(root + "/home.html").isValid());
    view()->setCurrentIndex(indexOf(root + "/home.html"));
    // The same question is answered twice. No must leave the file where it is, so that the Yes
    // that follows still finds it.
    m_rig.dialogs().expectAsk(QStringLiteral("Move 1 file (home.html) to the trash?"), UserDialogs::No);
    menuItem("popLocalDelete")->trigger();
    QVERIFY(QFileInfo::exists(root + "/home.html"));
    m_rig.dialogs().expectAsk(QStringLiteral("Move 1 file (home.html) to the trash?"), UserDialogs::Yes);
    menuItem("popLocalDelete")->trigger();
    QVERIFY(m_rig.dialogs().allAnswered());
    QVERIFY(!QFileInfo::exists(root + "/home.html"));
    // The trash lies below the rig's own settings folder, not in the user's. Finding the text
    // there shows that the file was moved and not deleted.
    QCOMPARE(readLocalOrEmpty(m_rig.settings().path() + "/data/Trash/files/home.html"), QByteArray("page"));

    // Cut and paste moves; Copy leaves the clipboard holding the file, not cut.
    view()->setCurrentIndex(indexOf(root + "/b.txt"));
    menuItem("popLocalCopy")->trigger();
    // Starts as true, so the check below passes only if pathsIn() really writes false for a copy.
    bool cut = true;
    QCOMPARE(LocalFileClipboard::pathsIn(QApplication::clipboard()->mimeData(), &cut),
             QStringList{root + "/b.txt"});
    QVERIFY(!cut);
    // Cut alone moves nothing. The file goes when it is pasted, into the folder shown by then,
    // which is why the list changes to z in between.
    menuItem("popLocalCut")->trigger();
    commands().showFolder(root + "/z");
    menuItem("popFilePaste")->trigger();
    QCOMPARE(readLocalOrEmpty(root + "/z/b.txt"), QByteArray("b"));
    QVERIFY(!QFileInfo::exists(root + "/b.txt"));
}

QTEST_MAIN(TestLocalExplorer)
#include "tst_localexplorer.moc"
