// Synchronize and View on the web in the real window offscreen, against
// pyftpdlib: the review shows each row with its reason, unticked rows are
// not touched, deletions happen only when "delete what is missing on the
// other side" is ticked and the question naming the count is answered; the
// run goes through the transfer queue on its further sessions; the web address of a document, a remote row,
// and a file outside the web root.

#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "config/SiteStore.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "remote/ui/RemoteListView.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/MainWindowRig.h"
#include "support/RemoteListClicks.h"
#include "sync/KeepInStep.h"
#include "sync/WebBrowser.h"
#include "sync/ui/SyncCommands.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the web browser during a test: addresses the window wants to open land in opened,
// in order, and nothing leaves the process. The constructor makes it the installed browser and the
// destructor installs nullptr, so a local variable covers exactly one test and is not left
// installed after its scope ends.
class RecordingBrowser : public WebBrowser
{
public:
    RecordingBrowser() { WebBrowser::install(this); }
    ~RecordingBrowser() override { WebBrowser::install(nullptr); }
    bool open(const QUrl& address) override
    {
        // Stored fully percent-encoded, so a test compares the exact form of the address, with é
        // as %C3%A9, and not a decoded display form.
        opened << address.toString(QUrl::FullyEncoded);
        return true;
    }
    QStringList opened;
};

// Looks the action up by object name in the row menu of the remote list. Callers trigger it
// without popping the menu up, so they first make the wanted row the current one.
QAction* rowMenuAction(MainWindow& w, const char* name)
{
    return w.controllers().remoteRowMenu()->findChild<QAction*>(QLatin1String(name));
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each, so
// each test gets a freshly started window. The tests share only the rig and the server pointer.
// Each one follows the same order: start the server, prepare files on both sides, start the window
// on a saved site, wait for the login, queue the expected dialog answers, and only then trigger
// the action that asks.
class TestSyncWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_rig.begin(); }
    void cleanup() { m_rig.end(); }
    void reviewedRowsAndDeletions();
    void viewOnWeb();
    void keepInStep();
    void siteButtonSynchronizes();
    void keepInStepLeavesWorkingCopies();
    void runsThroughTheQueue();

private:
    MainWindow& startOnSite(const QString& localDir);
    // Runs Synchronize and waits (bounded) until its questions are answered
    // and the window is idle again.
    bool synchronize(MainWindow& w);

    MainWindowRig m_rig;
    // Each test replaces the fixture with its own. The previous one is destroyed by that
    // assignment, thus after cleanup() has ended the window that was connected to it.
    std::unique_ptr<FtpServerFixture> m_server;
};

MainWindow& TestSyncWindow::startOnSite(const QString& localDir)
{
    SiteProfile site;
    site.Name = QStringLiteral("web site");
    site.Host = m_server->host();
    site.Port = m_server->port();
    site.User = QString::fromLatin1(FtpServerFixture::kUser);
    site.Password = QString::fromLatin1(FtpServerFixture::kPassword);
    site.SavePw = true;
    // The slash is appended here, so callers pass the folder without one, as QTemporaryDir::path()
    // gives it.
    site.LocalDir = localDir + u'/';
    site.RemoteDir = QStringLiteral("/site$");
    site.WebAddress = QStringLiteral("https://example.org/");
    site.WebRoot = QStringLiteral("/site/public");
    // QVERIFY cannot be used in a function that returns a reference, because on failure it returns
    // without a value. qFatal ends the run instead.
    if (!SiteStore::saveSite(site))
        qFatal("cannot save the site");
    MainWindow& w = m_rig.startWith({QStringLiteral("--site"), site.Name});
    return w;
}

bool TestSyncWindow::synchronize(MainWindow& w)
{
    m_rig.act("mSynchronize")->trigger();
    // The wait keeps the event loop running, so dialogs and network replies are handled meanwhile.
    // The result is false when 20 seconds pass first; callers wrap it in QVERIFY so that the test
    // stops there.
    return QTest::qWaitFor([&] { return m_rig.dialogs().allAnswered() && !w.state().busy(); }, 20000);
}

void TestSyncWindow::reviewedRowsAndDeletions()
{
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath(QStringLiteral("a.html")), "a"));
    QVERIFY(writeLocal(local.filePath(QStringLiteral("b page.html")), "b"));
    m_server->writeFile(QStringLiteral("site/s.html"), "s");
    MainWindow& w = startOnSite(local.path());
    // The login and the first listing run in the event loop after startup; the menu action is
    // triggered only once the window is connected and idle.
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 15000);

    // First run: b is unticked; the box stays off.
    m_rig.dialogs().expectReview(QStringLiteral("2 to upload, 1 to download"),
                                 {QStringLiteral("b page.html")}, false);
    QVERIFY(synchronize(w));
    // One run shows one review; its rows were recorded when the dialog was answered and can be
    // inspected afterwards.
    QCOMPARE(m_rig.dialogs().reviewedRows().size(), 1);
    const QList<UserDialogs::ReviewRow> rows = m_rig.dialogs().reviewedRows().first();
    QStringList texts;
    // Text, reason and option are joined into one string per row, so that a single lookup checks
    // that they belong together. The option number ties a row to the deletion box: 0 is shown
    // either way, -1 only while the box is off, 1 only while it is on. s.html therefore has two
    // rows, a download and a deletion, of which one applies at a time.
    for (const UserDialogs::ReviewRow& row : rows)
        texts << row.text + QStringLiteral(" | ") + row.detail + QStringLiteral(" | ") +
                     QString::number(row.withOption);
    QVERIFY2(texts.contains(QStringLiteral("Upload a.html | new here: not on the server | 0")),
             qPrintable(texts.join(u'\n')));
    QVERIFY2(texts.contains(QStringLiteral("Download s.html | new on the server: not here | -1")),
             qPrintable(texts.join(u'\n')));
    QVERIFY2(texts.contains(QStringLiteral("Delete on the server s.html | new on the server: not here | 1")),
             qPrintable(texts.join(u'\n')));
    QCOMPARE(m_server->readFile(QStringLiteral("site/a.html")), QByteArray("a"));
    // The unticked row must leave no trace on the server. The file stays local only, so the second
    // run offers it again and uploads it.
    QVERIFY(!m_server->exists(QStringLiteral("site/b page.html")));
    QVERIFY(m_server->exists(QStringLiteral("site/s.html"))); // not deleted: the box was off
    QCOMPARE(readLocal(local.filePath(QStringLiteral("s.html"))), QByteArray("s"));

    // Second run: a.html was deleted here since; t.html is new on the
    // server. The box is ticked, the deletion of t.html unticked: only
    // a.html goes, after the question that names the count.
    QVERIFY(QFile::remove(local.filePath(QStringLiteral("a.html"))));
    m_server->writeFile(QStringLiteral("site/t.html"), "t");
    // s.html came down in the first run, so both sides were equal then. Editing only the local
    // copy makes it an upload in the second run.
    QVERIFY(writeLocal(local.filePath(QStringLiteral("s.html")), "s, edited here"));
    // Both answers are queued before the run, in the order the dialogs appear. Two deletions are
    // on offer, a.html and t.html; with t.html unticked one remains, which is why the question
    // must say 1.
    m_rig.dialogs()
        .expectReview(QStringLiteral("Synchronize"), {QStringLiteral("t.html")}, true)
        .expectAsk(QStringLiteral("Delete 1 files"), UserDialogs::Yes);
    QVERIFY(synchronize(w));
    QVERIFY(!m_server->exists(QStringLiteral("site/a.html")));
    QVERIFY(m_server->exists(QStringLiteral("site/t.html")));
    QVERIFY(!QFileInfo::exists(local.filePath(QStringLiteral("t.html")))); // its download row was hidden
    QCOMPARE(m_server->readFile(QStringLiteral("site/b page.html")), QByteArray("b")); // blank kept
    // Changed here since: it replaced the server's copy the way a save does.
    QCOMPARE(m_server->readFile(QStringLiteral("site/s.html")), QByteArray("s, edited here"));
    // No temporary upload file is left beside the pages.
    const QStringList left = QDir(m_server->absolutePath(QStringLiteral("site")))
                                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // The comparison is exact, so a stray file fails it as well as a missing page. QDir::Hidden
    // includes names that begin with a dot, and entryList() sorts by name, which fixes the order
    // expected here.
    QCOMPARE(left, (QStringList{QStringLiteral("b page.html"), QStringLiteral("s.html"),
                                QStringLiteral("t.html")}));
}

void TestSyncWindow::viewOnWeb()
{
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    RecordingBrowser browser;
    QTemporaryDir local;
    const QString page = local.filePath(QStringLiteral("public/news/caf\u00e9.html"));
    QVERIFY(writeLocal(page, "<p>news</p>"));
    m_server->writeFile(QStringLiteral("site/public/index.html"), "<p>home</p>");
    m_server->writeFile(QStringLiteral("site/private.txt"), "x");
    MainWindow& w = startOnSite(local.path());
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 15000);

    // A local document inside the site's local folder.
    w.hooks().openLocalDocument(QFileInfo(page).absolutePath() + u'/', QFileInfo(page).fileName());
    QTRY_VERIFY(w.documents().current() &&
                w.documents().current()->FileName == QStringLiteral("caf\u00e9.html"));
    QVERIFY(m_rig.act("mViewOnWeb")->isEnabled());
    QCOMPARE(m_rig.act("mViewOnWeb")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    m_rig.act("mViewOnWeb")->trigger();
    QCOMPARE(browser.opened, QStringList{QStringLiteral("https://example.org/news/caf%C3%A9.html")});

    // Rows of the remote list: one below the web root, one outside it.
    w.windowLayout().pageControl()->setCurrentIndex(0);
    RemoteListView* list = m_rig.remoteList();
    QTRY_VERIFY(rowOf(list, QStringLiteral("public")) >= 0);
    QVERIFY(doubleClickRow(list, QStringLiteral("public")));
    QTRY_VERIFY(rowOf(list, QStringLiteral("index.html")) >= 0);
    // The row menu action works on the current row, so the row is selected before the trigger.
    list->setCurrentIndex(list->model()->index(rowOf(list, QStringLiteral("index.html")), 0));
    rowMenuAction(w, "popViewOnWeb")->trigger();
    QCOMPARE(browser.opened.last(), QStringLiteral("https://example.org/index.html"));

    // After a save the status bar offers the page's address.
    auto* link = w.findChild<QLabel*>(QStringLiteral("WebLink"));
    QVERIFY(link);
    // Nothing has been saved yet, so no address is on offer. This makes the later check for a
    // visible link prove that the save caused it.
    QVERIFY(!link->isVisible());
    QVERIFY(doubleClickRow(list, QStringLiteral("index.html")));
    QTRY_VERIFY(w.documents().current() && w.documents().current()->FileName == QStringLiteral("index.html"));
    DocumentTab* tab = w.documents().current();
    // The tab can exist before its editor does, so the editor is waited for before keys are sent
    // to it.
    QTRY_VERIFY(tab->Editor);
    tab->Editor->setFocus();
    QTest::keyClicks(tab->Editor, "new ");
    m_rig.act("mSave")->trigger();
    // The typed text goes in at the start of the document, so the prefix on the server shows that
    // the edited version has arrived, not just the old file.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->readFile(QStringLiteral("site/public/index.html")).startsWith("new "),
                             15000);
    QTRY_VERIFY(link->isVisible());
    QVERIFY2(link->text().contains(QStringLiteral("href=\"https://example.org/index.html\"")),
             qPrintable(link->text()));
    // Emits the label's signal directly, as a click on the link would. It is the third address
    // recorded, after the one of the document and the one of the row.
    emit link->linkActivated(QStringLiteral("https://example.org/index.html"));
    QCOMPARE(browser.opened.size(), 3);
    w.windowLayout().pageControl()->setCurrentIndex(0);

    // Goes up from /site/public to /site, where private.txt lies beside the web root and so has no
    // web address.
    QVERIFY(doubleClickRow(list, QStringLiteral("..")));
    QTRY_VERIFY(rowOf(list, QStringLiteral("private.txt")) >= 0);
    list->setCurrentIndex(list->model()->index(rowOf(list, QStringLiteral("private.txt")), 0));
    m_rig.dialogs().expectInform(QStringLiteral("is outside the web root /site/public"));
    rowMenuAction(w, "popViewOnWeb")->trigger();
    // Still three: the message replaces the opening of the browser.
    QCOMPARE(browser.opened.size(), 3);
}

void TestSyncWindow::keepInStep()
{
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath(QStringLiteral("page.html")), "v1"));
    // The site starts in this folder, and no file is written there that would create it, so it is
    // made by hand.
    QVERIFY(QDir().mkpath(m_server->absolutePath(QStringLiteral("site"))));
    MainWindow& w = startOnSite(local.path());
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 15000);
    // This first run sets the state that later changes are measured against. The question about
    // page.html further down depends on it.
    m_rig.dialogs().expectReview(QStringLiteral("1 to upload"), {}, false);
    QVERIFY(synchronize(w));
    QCOMPARE(m_server->readFile(QStringLiteral("site/page.html")), QByteArray("v1"));

    QAction* keep = m_rig.act("mKeepInStep");
    keep->trigger();
    QVERIFY(keep->isChecked());
    auto* status = w.findChild<QLabel*>(QStringLiteral("KeepInStepStatus"));
    QVERIFY(status);
    QTRY_VERIFY(status->isVisible() && status->text().contains(QStringLiteral("watching")));

    // Files written by another program, in a new folder too.
    QVERIFY(writeLocal(local.filePath(QStringLiteral("news.html")), "n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->readFile(QStringLiteral("site/news.html")), QByteArray("n"), 15000);
    QVERIFY(QDir(local.path()).mkdir(QStringLiteral("blog")));
    // Lets the event loop run between the two steps, so the new folder can be noticed before a
    // file appears in it.
    QTest::qWait(50);
    QVERIFY(writeLocal(local.filePath(QStringLiteral("blog/post 1.html")), "p"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->readFile(QStringLiteral("blog/post 1.html").prepend("site/")),
                              QByteArray("p"), 15000);
    QVERIFY(status->text().contains(QStringLiteral("uploaded blog/post 1.html")));

    // Written in place, while the server's copy changed since the last
    // synchronization: the user is asked, and No leaves it.
    m_server->writeFile(QStringLiteral("site/page.html"), "edited on the server");
    m_rig.dialogs().expectAsk(
        QStringLiteral("page.html changed on the server since the last synchronization"), UserDialogs::No);
    QVERIFY(writeLocal(local.filePath(QStringLiteral("page.html")), "v2 here"));
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered(), 15000);
    QTRY_VERIFY(status->text().contains(QStringLiteral("page.html left alone")));
    QCOMPARE(m_server->readFile(QStringLiteral("site/page.html")), QByteArray("edited on the server"));

    // A disconnect stops it and says so.
    m_rig.act("mDisconnect")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.state().isConnected(), 15000);
    QTRY_VERIFY(!keep->isChecked());
    QVERIFY2(status->text().contains(QStringLiteral("off (the connection ended)")),
             qPrintable(status->text()));
    QVERIFY(writeLocal(local.filePath(QStringLiteral("late.html")), "l"));
    // That something does not happen cannot be polled for. The test waits out the quiet time plus
    // half a second, by which an upload of late.html would have had time to start.
    QTest::qWait(KeepInStep::kQuietMs + 500);
    QVERIFY(!m_server->exists(QStringLiteral("site/late.html")));
}

void TestSyncWindow::siteButtonSynchronizes()
{
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QTemporaryDir local;
    QVERIFY(writeLocal(local.filePath(QStringLiteral("a.html")), "a"));
    QVERIFY(QDir().mkpath(m_server->absolutePath(QStringLiteral("site"))));
    MainWindow& w = startOnSite(local.path());
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 15000);
    m_rig.dialogs().expectReview(QStringLiteral("1 to upload"), {}, false);
    bool clicked = false;
    // Triggering the action below blocks while the modal dialog is open, so the click has to be
    // queued beforehand; the timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog && dialog->objectName() == QStringLiteral("SiteManager"));
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("SynchronizeBtn"));
        QVERIFY(button && button->isEnabled());
        button->click();
        clicked = true;
    });
    m_rig.act("mSiteManager")->trigger();
    // A failing QVERIFY inside the lambda returns only from the lambda. The flag is set at its
    // end, so this check stops the test when the dialog or the button was not found.
    QVERIFY(clicked);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.dialogs().allAnswered() && !w.state().busy(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->readFile(QStringLiteral("site/a.html")), QByteArray("a"), 15000);
    // Closing the dialog through the button did not connect again.
    QVERIFY(w.state().isConnected());
}

void TestSyncWindow::keepInStepLeavesWorkingCopies()
{
    // The site mirrors its documents into the local folder: a document
    // opened from the server has its working copy there, and its save
    // uploads it; keeping in step must not send it a second time.
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_server->writeFile(QStringLiteral("site/index.html"), "<p>home</p>");
    QTemporaryDir local;
    // Built here and not through startOnSite(), because this site needs LocalBackup, which places
    // working copies in the local folder.
    SiteProfile site;
    site.Name = QStringLiteral("mirrored");
    site.Host = m_server->host();
    site.Port = m_server->port();
    site.User = QString::fromLatin1(FtpServerFixture::kUser);
    site.Password = QString::fromLatin1(FtpServerFixture::kPassword);
    site.SavePw = true;
    site.LocalDir = local.path() + u'/';
    site.RemoteDir = QStringLiteral("/site$");
    site.LocalBackup = true;
    QVERIFY(SiteStore::saveSite(site));
    MainWindow& w = m_rig.startWith({QStringLiteral("--site"), site.Name});
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 15000);
    m_rig.act("mKeepInStep")->trigger();
    QVERIFY(m_rig.act("mKeepInStep")->isChecked());
    auto* status = w.findChild<QLabel*>(QStringLiteral("KeepInStepStatus"));

    RemoteListView* list = m_rig.remoteList();
    QTRY_VERIFY(rowOf(list, QStringLiteral("index.html")) >= 0);
    QVERIFY(doubleClickRow(list, QStringLiteral("index.html")));
    QTRY_VERIFY(w.documents().current() && w.documents().current()->FileName == QStringLiteral("index.html"));
    // The premise of the test: the working copy lies in the very folder that is being watched.
    QCOMPARE(w.documents().current()->LocalFolder, local.path() + u'/');
    // A file of another program beside it is uploaded; the working copy is not.
    QVERIFY(writeLocal(local.filePath(QStringLiteral("other.html")), "o"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->readFile(QStringLiteral("site/other.html")), QByteArray("o"), 15000);
    // The upload of other.html has shown that watching works; the further wait gives a wrong
    // upload of index.html time to show up.
    QTest::qWait(KeepInStep::kQuietMs + 500);
    QVERIFY2(!status->text().contains(QStringLiteral("uploaded index.html")), qPrintable(status->text()));
    // The label holds one text at a time, so a later message could hide an upload. The log is
    // searched as well.
    QVERIFY(w.logView()->toPlainText().count(QStringLiteral("Uploading index.html")) == 0);
}

void TestSyncWindow::runsThroughTheQueue()
{
    m_server = std::make_unique<FtpServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QTemporaryDir local;
    // Spreads the pages over part0, part1 and part2 by i % 3, eight in each. The content "page N"
    // takes 6 bytes for the numbers 0 to 9 and 7 bytes for 10 to 23.
    for (int i = 0; i < 24; ++i)
        QVERIFY(writeLocal(local.filePath(QStringLiteral("part%1/page %2.html").arg(i % 3).arg(i)),
                           "page " + QByteArray::number(i)));
    QVERIFY(QDir().mkpath(m_server->absolutePath(QStringLiteral("site"))));
    MainWindow& w = startOnSite(local.path());
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 15000);
    // Set before the run starts; the log line checked at the end names this limit.
    w.settings().SimultaneousTransfers = 3;

    // What the queue's view and the status bar show while it runs, and
    // whether the window's session is free then.
    auto* queue = w.findChild<TransferQueueModel*>();
    QVERIFY(queue);
    QSet<QString> shown;
    int rowsQueued = 0;
    bool freeWhileRunning = false;
    QStringList progress;
    // Rows are counted as they are inserted, because the queue is empty again when the run is
    // over. Only rows marked as Synchronized add to the sum.
    connect(queue, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            rowsQueued += queue->at(row).Synchronized;
    });
    // Scans the whole queue on each change, whichever row it was for, since several rows can be
    // running at once.
    connect(queue, &QAbstractItemModel::dataChanged, this, [&] {
        for (int row = 0; row < queue->count(); ++row) {
            if (!queue->at(row).Running)
                continue;
            const QString text =
                queue->data(queue->index(row, TransferQueueModel::DestinationColumn)).toString();
            // Keeps the state in parentheses and drops the path before it, so the set holds
            // "(running)" once and not once for each file.
            shown << text.mid(text.indexOf(u'('));
            // Stays true once seen: a single moment with a running row and an idle window is
            // enough to show that the transfers do not occupy the window's own session.
            freeWhileRunning =
                freeWhileRunning || (!w.state().busy() && !w.controllers().session().isBusy() &&
                                     w.state().activityState() == ActivityState::Idle);
        }
    });
    connect(&w.state(), &MainWindowState::panelChanged, this, [&](int panel, const QString& text) {
        if (panel == MainWindowState::QueueFilesPanel && !text.isEmpty())
            progress << text;
    });
    m_rig.dialogs().expectReview(QStringLiteral("24 to upload"), {}, false);
    QVERIFY(synchronize(w));
    // The window may be idle while rows are still running, which is just what freeWhileRunning
    // records, so the end of the queue is awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(!w.controllers().transfers().isRunning() && !w.state().busy(), 15000);

    for (int i = 0; i < 24; ++i)
        QCOMPARE(m_server->readFile(QStringLiteral("site/part%1/page %2.html").arg(i % 3).arg(i)),
                 "page " + QByteArray::number(i));
    // Three folders first, then the pages, each a row of the queue.
    QCOMPARE(rowsQueued, 27);
    QVERIFY(queue->isEmpty());
    QVERIFY2(shown.contains(QStringLiteral("(running)")), qPrintable(QStringList(shown.values()).join(u' ')));
    QVERIFY2(shown.contains(QStringLiteral("(transferring, 0%)")),
             qPrintable(QStringList(shown.values()).join(u' ')));
    QVERIFY(freeWhileRunning);
    // 27 is three folders and 24 pages. The bytes come from the pages alone: 10 × 6 + 14 × 7 =
    // 158.
    QVERIFY2(progress.contains(QStringLiteral("27/27 files transfered, 158 bytes")),
             qPrintable(progress.join(u'|')));
    const QString log = w.logView()->toPlainText();
    QVERIFY2(
        log.contains(QStringLiteral("Synchronizing 27 rows through the transfer queue, up to 3 at once.")),
        qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Synchronization done: 27 changes made, 0 failed.")),
             qPrintable(log));
    const QStringList left = QDir(m_server->absolutePath(QStringLiteral("site/part0")))
                                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // The numbers 0, 3, 6 up to 21 go to part0, which makes eight. A ninth entry would be a file
    // left over from an upload.
    QCOMPARE(left.size(), 8);
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSyncWindow)
#include "tst_syncwindow.moc"
