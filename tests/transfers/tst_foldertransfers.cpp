// Download and Upload of whole folders in the real window against pyftpdlib:
// the tree is walked when the command is given, empty folders are made,
// links are not walked, and remote names that cannot be local names are
// never used as such.

#include "RemoteWindowRig.h"

#include "app/ui/MainWindowLayout.h"
#include "support/FtpServerFixture.h"
#include "support/VsftpdFixture.h"
#include "transfers/TransferRunner.h"

#include <QRegularExpression>

#include "documents/ui/LocalExplorerView.h"
#include <QAbstractItemView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// Every path below root, relative, folders with a trailing "/".
QStringList treeOf(const QString& root)
{
    QStringList out;
    // Hidden and System widen the listing to dot files and, on Unix, to dangling links, so an
    // unexpected leftover shows in the comparison. A link to a folder is listed but not entered,
    // since FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // isDir() follows links, so a link to a folder would get the "/" too. For example root/img
        // gives "img/" and root/img/logo.gif gives "img/logo.gif".
        out.append(QDir(root).relativeFilePath(path) +
                   (it.fileInfo().isDir() ? QStringLiteral("/") : QString()));
    }
    // QDirIterator promises no order. Expected lists must be written in this sort order, where
    // "img/" comes before "index.html".
    out.sort();
    return out;
}

} // namespace

class TestFolderTransfers : public QObject
{
    Q_OBJECT

private slots:
    void downloadFolderRow();
    void batchDownloadMergesIntoExistingFolder();
    void uploadExplorerFolder();
    void downloadFolderMergesIntoExistingFolder();
};

void TestFolderTransfers::downloadFolderRow()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/site/index.html", "<p>home</p>");
    server.writeFile("www/site/jquery..min.js", "js");
    server.writeFile("www/site/back\\slash.txt", "b");
    server.writeFile("www/site/cr\r.txt", "c");
    server.writeFile("www/site/img/logo.gif", "GIF89a");
    QDir().mkpath(server.absolutePath("www/site/empty/deeper"));
    QVERIFY(QFile::link(QStringLiteral("index.html"), server.absolutePath("www/site/alias.html")));
    QVERIFY(QFile::link(QStringLiteral("img"), server.absolutePath("www/site/imglink")));

    QTemporaryDir local;
    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));
    QVERIFY(rig.select({"site"}));
    // A folder row asks for the folder to download it into.
    const QString target = local.filePath(QStringLiteral("copy/site"));
    rig.dialogs.expectFolder(local.filePath(QStringLiteral("copy")));
    QTest::keyClick(rig.list(), Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.window->controllers().transfers().isRunning() && !rig.window->state().busy(), 15000);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));

    // The link to a file comes as that file; the link to a folder is not
    // walked (its download is refused by the server, so nothing is written).
    const QStringList expected = {"alias.html",   "empty/",     "empty/deeper/", "img/",
                                  "img/logo.gif", "index.html", "jquery..min.js"};
    QCOMPARE(treeOf(target), expected);
    QFile alias(target + QStringLiteral("/alias.html"));
    QVERIFY(alias.open(QIODevice::ReadOnly));
    QCOMPARE(alias.readAll(), QByteArray("<p>home</p>"));
    QVERIFY(rig.logHas(
        QStringLiteral("Not downloaded: \"back\\slash.txt\" cannot be used as a local file name")));
    QVERIFY(rig.logHas(QStringLiteral("Not downloaded: \"cr .txt\" cannot be used as a local file name")));
    QVERIFY(!rig.sent("CWD /www/site/imglink"));
    // Nothing beside the chosen folder.
    QCOMPARE(treeOf(local.filePath(QStringLiteral("copy"))).filter(QRegularExpression("^[^/]+/?$")),
             QStringList{"site/"});
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));
}

void TestFolderTransfers::batchDownloadMergesIntoExistingFolder()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/site/index.html", "<p>new</p>");
    server.writeFile("www/notes.txt", "notes");
    QTemporaryDir local;
    QVERIFY(QDir().mkpath(local.filePath(QStringLiteral("site"))));
    for (const auto& [name, bytes] :
         {std::pair{"site/index.html", "<p>old</p>"}, {"site/mine.txt", "mine"}}) {
        QFile f(local.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) > 0);
    }

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    rig.window->settings().BatchDownload = true;
    QVERIFY(rig.goTo("/www"));
    QVERIFY(rig.select({"site", "notes.txt"}));
    // The question says what happens: a merge, not a replaced folder.
    rig.dialogs.expectFolder(local.path())
        .expectAsk(QStringLiteral("The folder \"site\" already exists in"), UserDialogs::Overwrite);
    QTest::keyClick(rig.list(), Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.window->controllers().transfers().isRunning() && !rig.window->state().busy(), 15000);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    QVERIFY(rig.dialogs.allAnswered());
    QCOMPARE(treeOf(local.path()), (QStringList{"notes.txt", "site/", "site/index.html", "site/mine.txt"}));
    QFile index(local.filePath(QStringLiteral("site/index.html")));
    QVERIFY(index.open(QIODevice::ReadOnly));
    QCOMPARE(index.readAll(), QByteArray("<p>new</p>"));
}

void TestFolderTransfers::uploadExplorerFolder()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("www/site/old.txt", "already there");

    QTemporaryDir local;
    const QString site = local.filePath(QStringLiteral("site"));
    QDir().mkpath(site + QStringLiteral("/img"));
    QDir().mkpath(site + QStringLiteral("/empty"));
    for (const auto& [name, data] : {std::pair{"index.html", "<p>i</p>"}, std::pair{"img/logo.gif", "GIF"}}) {
        QFile f(site + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(data) == qint64(qstrlen(data)));
    }

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.goTo("/www"));

    MainWindowLayout& layout = rig.window->windowLayout();
    layout.pageControl()->setCurrentWidget(layout.tabExplorer());
    QFileSystemModel* files = layout.fileModel();
    layout.localExplorer()->setRootIndex(files->setRootPath(local.path()));
    QTRY_VERIFY(files->index(site).isValid());
    layout.localExplorer()->selectionModel()->select(files->index(site),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);

    rig.window->action("mUpload")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.window->controllers().transfers().isRunning() && !rig.window->state().busy(), 15000);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    QCOMPARE(server.readFile("www/site/index.html"), QByteArray("<p>i</p>"));
    QCOMPARE(server.readFile("www/site/img/logo.gif"), QByteArray("GIF"));
    QVERIFY(QFileInfo(server.absolutePath("www/site/empty")).isDir());
    QCOMPARE(server.readFile("www/site/old.txt"), QByteArray("already there"));
    QCOMPARE(rig.window->state().CurrentRemoteDir, QByteArray("/www"));
}

// Ctrl+D on a folder row whose folder is on the disk already: the chosen
// folder takes the download, the user's files there are asked about one by
// one, a server folder that cannot be entered leaves nothing behind, and the
// next download dialog starts where this one ended. vsftpd really refuses
// the CWD into a folder its session user may not enter.
void TestFolderTransfers::downloadFolderMergesIntoExistingFolder()
{
    VsftpdFixture ftpd;
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    ftpd.writeFile("incoming/site/index.html", "<p>new</p>");
    ftpd.writeFile("incoming/site/new.txt", "new");
    ftpd.writeFile("incoming/site/locked/secret.txt", "s");
    ftpd.writeFile("incoming/notes.txt", "notes");
    const QString locked = ftpd.rootPath() + QStringLiteral("/incoming/site/locked");
    QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
    QTemporaryDir local;
    const QString into = local.filePath(QStringLiteral("into"));
    QVERIFY(QDir().mkpath(into + QStringLiteral("/site")));
    for (const auto& [name, bytes] :
         {std::pair{"site/index.html", "<p>old</p>"}, {"site/mine.txt", "mine"}}) {
        QFile f(into + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) > 0);
    }

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(ftpd.port()));
    QVERIFY(rig.goTo("/incoming"));
    QVERIFY(rig.select({"site"}));
    // The local folder of the same name is chosen itself.
    rig.dialogs.expectFolder(into + QStringLiteral("/site"))
        .expectAsk(QStringLiteral("\"index.html\" already exists in"), UserDialogs::Skip);
    QTest::keyClick(rig.list(), Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.window->controllers().transfers().isRunning() && !rig.window->state().busy(), 15000);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    QVERIFY(rig.dialogs.allAnswered());
    QCOMPARE(treeOf(into), (QStringList{"site/", "site/index.html", "site/mine.txt", "site/new.txt"}));
    QFile index(into + QStringLiteral("/site/index.html"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    QCOMPARE(index.readAll(), QByteArray("<p>old</p>"));
    QVERIFY(rig.logHas(QStringLiteral("Skipped the folder \"/incoming/site/locked\"")));

    // The next download starts in the folder chosen last.
    QVERIFY(rig.select({"notes.txt"}));
    rig.dialogs.expectSaveFile(QString());
    QTest::keyClick(rig.list(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(rig.dialogs.allAnswered());
    QCOMPARE(rig.dialogs.seen().last().start, into + QStringLiteral("/notes.txt"));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

QTEST_MAIN(TestFolderTransfers)
#include "tst_foldertransfers.moc"
