// Drag and drop between the panes of the real window against pyftpdlib,
// with the drag events synthesised: what each drop does on the server and
// on the disk, and where a drop is refused.

#include "RemoteWindowRig.h"

#include "app/ui/MainWindowLayout.h"
#include "common/PaneMime.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/LocalExplorerCommands.h"
#include "documents/ui/LocalExplorerView.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "transfers/TransferRunner.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <memory>

namespace {

// Enter, move and (when the move was accepted) drop at pos of target, as
// a drag from another pane would. Returns whether the move was accepted.
bool dragTo(QWidget* target, const QPoint& pos, QMimeData* mimeData, bool dropIt = true)
{
    std::unique_ptr<QMimeData> mime(mimeData);
    QDragEnterEvent enter(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return false;
    }
    if (dropIt) {
        QDropEvent drop(QPointF(pos), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    return true;
}

} // namespace

class TestPaneDrops : public QObject
{
    Q_OBJECT

private slots:
    // One window (and one scripted dialogs port) at a time.
    void cleanup() { m_rig.reset(); }
    void remoteRowsOntoFolderRowsMoveThem();
    void remoteRowsOntoExplorerAndTreeDownload();
    void localItemsOntoRemoteListUpload();
    void explorerItemsMoveOnTheDisk();
    void documentAreaAndFilesFromOutside();
    void downloadsAskBeforeReplacingLocalFiles_data();
    void downloadsAskBeforeReplacingLocalFiles();
    void everyUploadAsksBeforeReplacing_data();
    void everyUploadAsksBeforeReplacing();

private:
    bool start(const FtpServerFixture& server)
    {
        m_rig = std::make_unique<RemoteWindowRig>();
        return m_rig->connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword) &&
               m_rig->goTo("/www");
    }
    QPoint rowPoint(const QString& name) const
    {
        const QModelIndex index = m_rig->model()->index(m_rig->rowOf(name), 0);
        // The view lays its rows out late; the point must be the row's now.
        m_rig->list()->doItemsLayout();
        m_rig->list()->scrollTo(index);
        return m_rig->list()->visualRect(index).center();
    }
    QWidget* listViewport() const { return m_rig->list()->viewport(); }
    MainWindowLayout& layout() const { return m_rig->window->windowLayout(); }
    bool queueDone() const
    {
        return QTest::qWaitFor(
            [this] {
                return !m_rig->window->controllers().transfers().isRunning() &&
                       !m_rig->window->state().busy();
            },
            15000);
    }
    // The point of a local item in the explorer, once it is shown.
    QPoint explorerPoint(const QString& path) const
    {
        const QModelIndex index = layout().fileModel()->index(path);
        if (!QTest::qWaitFor([&] { return layout().localExplorer()->visualRect(index).isValid(); }))
            qWarning("%s is not shown in the explorer", qPrintable(path));
        return layout().localExplorer()->visualRect(index).center();
    }
    // The point of a folder's node in the tree, once the tree shows it.
    QPoint treePoint(const QString& folder) const
    {
        QTreeView* tree = layout().dirTree();
        const QModelIndex node = layout().dirModel()->index(folder);
        if (!QTest::qWaitFor([&] {
                tree->scrollTo(node);
                return tree->visualRect(node).isValid();
            }))
            qWarning("%s is not shown in the folder tree", qPrintable(folder));
        // Deep folders are indented past the narrow tree's right edge; the
        // row is the node's all the same.
        return QPoint(tree->viewport()->width() / 2, tree->visualRect(node).center().y());
    }
    void showExplorer(const QString& folder)
    {
        layout().pageControl()->setCurrentWidget(layout().tabExplorer());
        m_rig->window->controllers().explorer().showFolder(folder);
    }

    std::unique_ptr<RemoteWindowRig> m_rig;
};

void TestPaneDrops::remoteRowsOntoFolderRowsMoveThem()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/a.txt", "a");
    server.writeFile("www/b.txt", "b");
    server.writeFile("www/c.txt", "c");
    QDir().mkpath(server.absolutePath("www/archive"));
    QVERIFY(start(server));

    // Over a file row: no drop.
    QVERIFY(!dragTo(listViewport(), rowPoint("b.txt"), PaneMime::remoteRows({"a.txt"})));
    // Over a folder row: the hint names it; the drop asks, then moves.
    QVERIFY(dragTo(listViewport(), rowPoint("archive"), PaneMime::remoteRows({"a.txt", "b.txt"}), false));
    QCOMPARE(m_rig->window->state().panelText(MainWindowState::MessagePanel),
             QStringLiteral("Move selected file(s) to /www/archive"));
    m_rig->dialogs.expectAsk(QStringLiteral("Move selected file(s) to \"/www/archive\" ?"), UserDialogs::Yes);
    QVERIFY(dragTo(listViewport(), rowPoint("archive"), PaneMime::remoteRows({"a.txt", "b.txt", "archive"})));
    QTRY_VERIFY(!m_rig->window->state().busy());
    QCOMPARE(server.readFile("www/archive/a.txt"), QByteArray("a"));
    QCOMPARE(server.readFile("www/archive/b.txt"), QByteArray("b"));
    QVERIFY(!m_rig->listed("a.txt"));

    // Onto "..": one level up.
    m_rig->dialogs.expectAsk(QStringLiteral("Move selected file(s)"), UserDialogs::Yes);
    QVERIFY(dragTo(listViewport(), rowPoint(".."), PaneMime::remoteRows({"c.txt"})));
    QTRY_VERIFY(!m_rig->window->state().busy());
    QCOMPARE(server.readFile("c.txt"), QByteArray("c"));
    QVERIFY2(m_rig->failures().isEmpty(), qPrintable(m_rig->failures()));
}

void TestPaneDrops::remoteRowsOntoExplorerAndTreeDownload()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/f.txt", "f");
    server.writeFile("www/dir/g.txt", "g");
    QDir().mkpath(server.absolutePath("www/dir/empty"));
    QTemporaryDir local;
    QDir().mkpath(local.filePath("into"));
    QVERIFY(start(server));
    showExplorer(local.path());

    // Onto the explorer's empty space: into the folder it shows.
    LocalExplorerView* explorer = layout().localExplorer();
    const QPoint empty(explorer->viewport()->width() / 2, explorer->viewport()->height() - 5);
    QVERIFY(dragTo(explorer->viewport(), empty, PaneMime::remoteRows({"f.txt", "dir"})));
    QVERIFY(queueDone());
    QCOMPARE(readLocalOrEmpty(local.filePath("f.txt")), QByteArray("f"));
    QCOMPARE(readLocalOrEmpty(local.filePath("dir/g.txt")), QByteArray("g"));
    QVERIFY(QFileInfo(local.filePath("dir/empty")).isDir());
    QCOMPARE(m_rig->window->state().CurrentRemoteDir, QByteArray("/www"));

    // Onto a folder item of the explorer: into that folder.
    QVERIFY(
        dragTo(explorer->viewport(), explorerPoint(local.filePath("into")), PaneMime::remoteRows({"f.txt"})));
    QVERIFY(queueDone());
    QCOMPARE(readLocalOrEmpty(local.filePath("into/f.txt")), QByteArray("f"));

    // Onto a node of the folder tree.
    QTreeView* tree = layout().dirTree();
    QVERIFY(dragTo(tree->viewport(), treePoint(local.filePath("dir")), PaneMime::remoteRows({"f.txt"})));
    QVERIFY(queueDone());
    QCOMPARE(readLocalOrEmpty(local.filePath("dir/f.txt")), QByteArray("f"));
    QVERIFY2(m_rig->failures().isEmpty(), qPrintable(m_rig->failures()));
}

void TestPaneDrops::localItemsOntoRemoteListUpload()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/up/x.txt", "old x");
    server.writeFile("www/up/site/index.html", "old i");
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath("site/index.html"), "i"));
    QVERIFY(writeLocal(local.filePath("site/img/logo.gif"), "GIF"));
    QVERIFY(writeLocal(local.filePath("x.txt"), "x"));
    QVERIFY(start(server));

    const QStringList items = {local.filePath("site"), local.filePath("x.txt")};
    // Refused while a queue runs.
    m_rig->window->state().setActivityState(ActivityState::QueueRunning);
    QVERIFY(!dragTo(listViewport(), rowPoint("up"),
                    PaneMime::localItems(items, PaneMime::Source::LocalExplorer)));
    m_rig->window->state().setActivityState(ActivityState::Idle);

    // Names the server has already are asked about; Cancel queues nothing.
    m_rig->dialogs.expectAsk(QStringLiteral("\"x.txt\" already exists in /www/up"), UserDialogs::Cancel);
    QVERIFY(
        dragTo(listViewport(), rowPoint("up"), PaneMime::localItems(items, PaneMime::Source::LocalExplorer)));
    QVERIFY(queueDone());
    QVERIFY(!server.exists("www/up/site/img/logo.gif"));
    QVERIFY(!m_rig->sent("STOR"));

    // Onto a folder row: into that folder (also into its subfolder already
    // there); the list stays where it was.
    m_rig->dialogs.expectAsk(QStringLiteral("\"x.txt\" already exists"), UserDialogs::Skip);
    m_rig->dialogs.expectAsk(QStringLiteral("\"index.html\" already exists in /www/up/site"),
                             UserDialogs::Overwrite);
    QVERIFY(
        dragTo(listViewport(), rowPoint("up"), PaneMime::localItems(items, PaneMime::Source::LocalExplorer)));
    QVERIFY(queueDone());
    QVERIFY(m_rig->dialogs.allAnswered());
    QCOMPARE(server.readFile("www/up/site/index.html"), QByteArray("i"));
    QCOMPARE(server.readFile("www/up/site/img/logo.gif"), QByteArray("GIF"));
    QCOMPARE(server.readFile("www/up/x.txt"), QByteArray("old x"));
    QCOMPARE(m_rig->window->state().CurrentRemoteDir, QByteArray("/www"));

    // The tree's folder onto the list's empty space: into the list's folder.
    const QPoint below(listViewport()->width() / 2, listViewport()->height() - 5);
    QVERIFY(dragTo(listViewport(), below,
                   PaneMime::localItems({local.filePath("site")}, PaneMime::Source::FolderTree)));
    QVERIFY(queueDone());
    QCOMPARE(server.readFile("www/site/img/logo.gif"), QByteArray("GIF"));
    QVERIFY2(m_rig->failures().isEmpty(), qPrintable(m_rig->failures()));
}

void TestPaneDrops::explorerItemsMoveOnTheDisk()
{
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath("a.txt"), "a"));
    QVERIFY(writeLocal(local.filePath("b.txt"), "b"));
    QDir().mkpath(local.filePath("box/inner"));
    m_rig = std::make_unique<RemoteWindowRig>();
    m_rig->window = std::make_unique<MainWindow>();
    m_rig->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_rig->window.get()));
    showExplorer(local.path());
    LocalExplorerView* explorer = layout().localExplorer();

    const auto fromExplorer = [](const QStringList& p) {
        return PaneMime::localItems(p, PaneMime::Source::LocalExplorer);
    };
    QVERIFY(dragTo(explorer->viewport(), explorerPoint(local.filePath("box")),
                   fromExplorer({local.filePath("a.txt")})));
    QVERIFY(QFileInfo(local.filePath("box/a.txt")).isFile());
    QVERIFY(!QFileInfo::exists(local.filePath("a.txt")));

    // Onto a tree node; a folder never goes into itself.
    QTreeView* tree = layout().dirTree();
    QVERIFY(dragTo(tree->viewport(), treePoint(local.filePath("box/inner")),
                   fromExplorer({local.filePath("b.txt"), local.filePath("box")})));
    QVERIFY(QFileInfo(local.filePath("box/inner/b.txt")).isFile());
    QVERIFY(QFileInfo(local.filePath("box/inner")).isDir());
    // Not connected: a file from a file manager dropped on the remote list opens.
    QVERIFY(dragTo(listViewport(), QPoint(5, 5),
                   PaneMime::localItems({local.filePath("box/a.txt")}, PaneMime::Source::Outside)));
    QTRY_VERIFY(m_rig->window->documents().current() &&
                m_rig->window->documents().current()->FileName == QStringLiteral("a.txt"));
    showExplorer(local.path());
    // The tree's own drags are not taken by the explorer.
    QVERIFY(!dragTo(explorer->viewport(), explorerPoint(local.filePath("box")),
                    PaneMime::localItems({local.filePath("box/inner")}, PaneMime::Source::FolderTree)));
}

void TestPaneDrops::documentAreaAndFilesFromOutside()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/page.html", "<p>remote</p>\n");
    QDir().mkpath(server.absolutePath("www/folder"));
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath("notes.txt"), "notes\n"));
    QVERIFY(writeLocal(local.filePath("up.txt"), "up\n"));
    QVERIFY(start(server));
    QTabWidget* pages = layout().pageControl();
    QTabBar* strip = pages->tabBar();
    const QPoint onStrip = strip->tabRect(strip->count() - 1).center();

    // A remote folder row is not taken by the document area; a file row opens.
    QVERIFY(m_rig->select({"folder"}));
    QVERIFY(!dragTo(strip, onStrip, PaneMime::remoteRows({"folder"})));
    QVERIFY(m_rig->select({"page.html"}));
    QVERIFY(dragTo(strip, onStrip, PaneMime::remoteRows({"page.html"})));
    QTRY_VERIFY(m_rig->window->documents().current() &&
                m_rig->window->documents().current()->FileName == QStringLiteral("page.html"));

    // Files from a file manager: opened on the document area ...
    QVERIFY(dragTo(strip, onStrip,
                   PaneMime::localItems({local.filePath("notes.txt")}, PaneMime::Source::Outside)));
    QTRY_VERIFY(m_rig->window->documents().current() &&
                m_rig->window->documents().current()->FileName == QStringLiteral("notes.txt"));
    QVERIFY(!m_rig->window->documents().current()->IsRemote);
    // ... uploaded on the remote list while connected. Sent to the window, as
    // a real drag's events are (the panes take none themselves).
    MainWindow* window = m_rig->window.get();
    const QPoint below =
        listViewport()->mapTo(window, QPoint(listViewport()->width() / 2, listViewport()->height() - 5));
    QVERIFY(
        dragTo(window, below, PaneMime::localItems({local.filePath("up.txt")}, PaneMime::Source::Outside)));
    QVERIFY(queueDone());
    QCOMPARE(server.readFile("www/up.txt"), QByteArray("up\n"));
    QVERIFY2(m_rig->failures().isEmpty(), qPrintable(m_rig->failures()));
}

// The local files below are the user's own edits: a drop of the server's
// rows onto them asks per file, as an upload does, and "All" answers hold
// for the rest of the drop.
void TestPaneDrops::downloadsAskBeforeReplacingLocalFiles_data()
{
    QTest::addColumn<QList<QByteArray>>("dragged");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("result"); // f.txt dir/g.txt dir/h.txt dir/new.txt afterwards

    QTest::newRow("file skipped") << QList<QByteArray>{"f.txt"} << QList<int>{UserDialogs::Skip}
                                  << "mine mine mine -";
    QTest::newRow("file replaced") << QList<QByteArray>{"f.txt"} << QList<int>{UserDialogs::Overwrite}
                                   << "server mine mine -";
    QTest::newRow("folder, per file")
        << QList<QByteArray>{"dir"} << QList<int>{UserDialogs::Overwrite, UserDialogs::Skip}
        << "mine server mine server";
    QTest::newRow("overwrite all") << QList<QByteArray>{"f.txt", "dir"}
                                   << QList<int>{UserDialogs::OverwriteAll} << "server server server server";
    QTest::newRow("skip all") << QList<QByteArray>{"f.txt", "dir"} << QList<int>{UserDialogs::SkipAll}
                              << "mine mine mine server";
    QTest::newRow("cancel") << QList<QByteArray>{"f.txt", "dir"}
                            << QList<int>{UserDialogs::Skip, UserDialogs::Cancel} << "mine mine mine -";
}

void TestPaneDrops::downloadsAskBeforeReplacingLocalFiles()
{
    QFETCH(QList<QByteArray>, dragged);
    QFETCH(QList<int>, answers);
    QFETCH(QString, result);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    for (const char* name : {"www/f.txt", "www/dir/g.txt", "www/dir/h.txt", "www/dir/new.txt"})
        server.writeFile(QString::fromLatin1(name), "server");
    QTemporaryDir local;
    for (const char* name : {"f.txt", "dir/g.txt", "dir/h.txt"})
        QVERIFY(writeLocal(local.filePath(QString::fromLatin1(name)), "mine"));
    QVERIFY(start(server));
    showExplorer(local.path());

    const QStringList asked{"\"f.txt\" already exists in", "\"g.txt\" already exists in",
                            "\"h.txt\" already exists in"};
    // The dragged rows decide which question comes first.
    const int first = dragged.first() == "f.txt" ? 0 : 1;
    for (int i = 0; i < answers.size(); ++i)
        m_rig->dialogs.expectAsk(asked.at(first + i), UserDialogs::Button(answers.at(i)));
    LocalExplorerView* explorer = layout().localExplorer();
    const QPoint empty(explorer->viewport()->width() / 2, explorer->viewport()->height() - 5);
    QVERIFY(dragTo(explorer->viewport(), empty, PaneMime::remoteRows(dragged)));
    QVERIFY(queueDone());
    QVERIFY2(m_rig->failures().isEmpty(), qPrintable(m_rig->failures()));
    QVERIFY(m_rig->dialogs.allAnswered());
    const auto questions =
        std::count_if(m_rig->dialogs.seen().cbegin(), m_rig->dialogs.seen().cend(),
                      [](const auto& seen) { return seen.kind == ScriptedDialogs::Kind::Ask; });
    QCOMPARE(int(questions), answers.size());

    QStringList got;
    for (const char* name : {"f.txt", "dir/g.txt", "dir/h.txt", "dir/new.txt"}) {
        const QString path = local.filePath(QString::fromLatin1(name));
        got << (QFile::exists(path) ? QString::fromLatin1(readLocalOrEmpty(path)) : QStringLiteral("-"));
    }
    QCOMPARE(got.join(u' '), result);
    // Cancel queues nothing of the drop.
    if (answers.last() == UserDialogs::Cancel)
        QVERIFY(!m_rig->sent("RETR"));
}

// However a local file reaches the remote list, a name the server has
// already is asked about first, with the same question.
void TestPaneDrops::everyUploadAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("onServer");
    for (const char* road : {"Ctrl+U", "explorer drop", "file manager drop"}) {
        QTest::addRow("%s, skip", road)
            << QString::fromLatin1(road) << int(UserDialogs::Skip) << QByteArray("server");
        QTest::addRow("%s, overwrite", road)
            << QString::fromLatin1(road) << int(UserDialogs::Overwrite) << QByteArray("mine");
    }
}

void TestPaneDrops::everyUploadAsksBeforeReplacing()
{
    QFETCH(QString, road);
    QFETCH(int, answer);
    QFETCH(QByteArray, onServer);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/x.txt", "server");
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath("x.txt"), "mine"));
    QVERIFY(start(server));

    const QString question = QStringLiteral("\"x.txt\" already exists in /www");
    const QPoint below(listViewport()->width() / 2, listViewport()->height() - 5);
    if (road == QLatin1String("Ctrl+U")) {
        m_rig->dialogs.expectOpenFile(local.filePath("x.txt"))
            .expectAsk(question, UserDialogs::Button(answer));
        QTest::keyClick(m_rig->list(), Qt::Key_U, Qt::ControlModifier);
    } else {
        m_rig->dialogs.expectAsk(question, UserDialogs::Button(answer));
        const auto source = road == QLatin1String("explorer drop") ? PaneMime::Source::LocalExplorer
                                                                   : PaneMime::Source::Outside;
        QVERIFY(dragTo(listViewport(), below, PaneMime::localItems({local.filePath("x.txt")}, source)));
    }
    QVERIFY(queueDone());
    QVERIFY2(m_rig->failures().isEmpty(), qPrintable(m_rig->failures()));
    QVERIFY(m_rig->dialogs.allAnswered());
    QCOMPARE(server.readFile("www/x.txt"), onServer);
}

QTEST_MAIN(TestPaneDrops)
#include "tst_panedrops.moc"
