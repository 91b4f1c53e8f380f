// The listing controller against a real FTP server (pyftpdlib on 127.0.0.1):
// listing into rows, changing folders by name, "..", CDUP and the history
// box, and names that must never be sent.
#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Drives the listing controller through real FTP sessions and checks the rows, the state, the
// history box, the log and the commands sent. One server with one set of files serves every test,
// while the client, session, model, view and controller are built and logged in before each test
// or data row and torn down after it. Signals copy rendered log lines and outgoing commands into
// two lists, which a test clears just before the step it wants to judge. Several tests count seven
// rows at the root, so a test that adds a folder there must remove it or run after them.
class TestRemoteListing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refreshBuildsRows();
    void changeIntoFolderAndBack();
    void refusedAndUnsendableFolders();
    void historyBox();
    void columnClickAndSummary();
    void notConnected();
    void failedListingEmptiesTheList_data();
    void failedListingEmptiesTheList();
    void temporaryUploadsHiddenNotRemoved();

private:
    QStringList names() const;
    QStringList historyItems() const;
    void selectRows(const QList<QByteArray>& rawNames);

    // Without machine listings, so that the rows are LIST's, links shown as
    // links (pyftpdlib's MLSD shows them as what they point to); the MLSD
    // road of the list is tested in tst_mlsd.
    FtpServerFixture m_server{QStringList{"MLST", "MLSD"}};
    // Serves as the program's temp folder in every test; refreshBuildsRows expects it to be still
    // empty after a listing.
    QTemporaryDir m_temp;
    // The objects below are made in init and deleted in cleanup; they have no parent, so nothing
    // else frees them.
    ScriptedDialogs* m_dialogs = nullptr;
    MainWindowState* m_state = nullptr;
    AppSettings m_settings;
    FtpClient* m_ftp = nullptr;
    FtpRemoteSession* m_session = nullptr;
    DisplayLineProcessor* m_display = nullptr;
    RemoteListModel* m_model = nullptr;
    RemoteListView* m_view = nullptr;
    QComboBox* m_history = nullptr;
    RemoteListing* m_listing = nullptr;
    // Lines as the display processor rendered them, not as the session sent them.
    QStringList m_log;
    QList<QByteArray> m_commands;
};

// Runs once, before the first init. The files made here are the root that the seven-row checks
// rely on; "incoming" is the one entry there that this code does not write.
void TestRemoteListing::initTestCase()
{
    QVERIFY2(m_server.isRunning(), qPrintable(m_server.errorString()));
    m_server.writeFile("docs/a.html", "<p>a</p>");
    m_server.writeFile("docs/sub/b.txt", "b");
    m_server.writeFile("top.zip", QByteArray(5000, 'z'));
    m_server.writeFile("space name.txt", "12345");
    // Made straight on the disk: a carriage return cannot travel inside an FTP command line, so
    // this is a folder the list can show but not enter.
    QVERIFY(QDir(m_server.rootPath()).mkpath(QStringLiteral("bad\rdir")));
    // One link to a folder and one to a file, because countsAsFile() must tell them apart.
    QVERIFY(QFile::link(QStringLiteral("docs"), m_server.absolutePath("weblink")));
    QVERIFY(QFile::link(QStringLiteral("docs/a.html"), m_server.absolutePath("page.html")));
    // Must come before init, which hands the finished list to each new session.
    m_settings.RebuildExtensionLists();
    QVERIFY(m_settings.BinaryExtensionList.contains(".zip"));
}

// Leaves the test logged in at "/", with nothing listed yet. Each object is built on those made
// before it, so the order matters.
void TestRemoteListing::init()
{
    m_dialogs = new ScriptedDialogs;
    m_state = new MainWindowState;
    m_state->TempFolder = m_temp.path();
    m_ftp = new FtpClient;
    m_session = new FtpRemoteSession(*m_ftp);
    m_session->setBinaryExtensions(m_settings.BinaryExtensionList);
    m_display = new DisplayLineProcessor(*m_state);
    m_model = new RemoteListModel;
    m_view = new RemoteListView;
    m_history = new QComboBox;
    m_listing = new RemoteListing(*m_state, *m_session, m_settings, *m_model, *m_view, m_history, m_display);
    // A session line passes through the display processor before it reaches m_log, so the tests
    // see the text a user would.
    connect(m_session, &RemoteSession::logLine, m_display, &DisplayLineProcessor::processDisplayLine);
    connect(m_display, &DisplayLineProcessor::lineRendered, this, [this](const QString& t) { m_log << t; });
    connect(m_ftp, &FtpClient::command, this, [this](const QByteArray& c) { m_commands << c; });
    // Cleared before the login, so m_commands starts a test with the login's commands in it. Tests
    // that expect no command clear it again.
    m_log.clear();
    m_commands.clear();

    m_ftp->HostName = m_server.host();
    m_ftp->Port = QString::number(m_server.port());
    m_ftp->UserName = FtpServerFixture::kUser;
    m_ftp->PassWord = FtpServerFixture::kPassword;
    m_ftp->setPassive(true);
    QVERIFY(m_ftp->connectToServer());
    m_state->setConnected(true);
    QVERIFY(m_ftp->pwd());
    QCOMPARE(m_state->CurrentRemoteDir, QByteArray("/"));
}

void TestRemoteListing::cleanup()
{
    // The connection is already gone after the "connection lost" row. After notConnected it is
    // still open, since that test changes only the state's flag.
    if (m_ftp->connected())
        m_ftp->quit();
    // Exactly the reverse of the order in init, so that no object outlives one it was built on.
    // The dialogs go last, because their failures are read after all the others are gone.
    delete m_listing;
    delete m_history;
    delete m_view;
    delete m_model;
    delete m_display;
    delete m_session;
    delete m_ftp;
    delete m_state;
    QVERIFY2(m_dialogs->failures().isEmpty(), qPrintable(m_dialogs->failures().join('\n')));
    delete m_dialogs;
}

// Names in row order, so comparing them checks the sorting as well as the content.
QStringList TestRemoteListing::names() const
{
    QStringList n;
    for (const RemoteEntry& e : m_model->entries())
        n << e.Name;
    return n;
}

QStringList TestRemoteListing::historyItems() const
{
    QStringList items;
    for (int i = 0; i < m_history->count(); ++i)
        items << m_history->itemText(i);
    return items;
}

// Replaces the selection with the named rows. A failed check here leaves only this helper, not the
// test that called it.
void TestRemoteListing::selectRows(const QList<QByteArray>& rawNames)
{
    m_view->clearSelection();
    for (const QByteArray& n : rawNames) {
        const int row = m_model->rowOfName(n);
        QVERIFY2(row >= 0, n.constData());
        // Select adds to what is already selected, which lets the loop gather several rows; Rows
        // extends each one over all columns.
        m_view->selectionModel()->select(m_model->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TestRemoteListing::refreshBuildsRows()
{
    // Stale values on purpose: only a refresh that clears the panels and the Windows flag can pass
    // the checks below.
    for (int panel : {MainWindowState::PercentPanel, MainWindowState::SizePanel, MainWindowState::RatePanel})
        m_state->setPanelText(panel, "old");
    QSignalSpy busy(m_state, &MainWindowState::busyChanged);
    m_state->ServerIsWindows = true;
    // The argument asks for row 2 to be current afterwards. It becomes current without being
    // selected, as the last two checks of this block show.
    m_listing->refreshListing(2);

    // At the root pyftpdlib lists no "..", and none is added.
    QCOMPARE(names(), (QStringList{"bad\rdir", "docs", "incoming", "page.html", "weblink", "space name.txt",
                                   "top.zip"}));
    QVERIFY(!m_state->ServerIsWindows);
    QVERIFY(QDir(m_temp.path()).isEmpty()); // the listing stays in memory
    QCOMPARE(m_state->ListingLines.size(), 7);
    // One change to busy and one back.
    QCOMPARE(busy.count(), 2);
    QVERIFY(!m_state->busy());
    for (int panel : {MainWindowState::PercentPanel, MainWindowState::SizePanel, MainWindowState::RatePanel})
        QCOMPARE(m_state->panelText(panel), QString());
    QCOMPARE(m_view->currentIndex().row(), 2);
    QVERIFY(!m_view->selectionModel()->isSelected(m_view->currentIndex()));

    // 5000 / 1024 is about 4.9, shown as "5 KB", while RawSize keeps the exact number.
    const RemoteEntry& zip = m_model->entry(m_model->rowOfName("top.zip"));
    QCOMPARE(zip.Icon, int(IconBinary));
    QCOMPARE(zip.RawSize, QString("5000"));
    QCOMPARE(zip.displaySize(), QString("5 KB"));
    QVERIFY(zip.Attributes.startsWith('-'));
    QVERIFY(!ParseModified(zip.Modified).isNull());
    const RemoteEntry& link = m_model->entry(m_model->rowOfName("weblink"));
    QCOMPARE(link.Kind, QString("link"));
    QCOMPARE(link.Icon, int(IconLink));
    QVERIFY(!link.countsAsFile());
    QVERIFY(m_model->entry(m_model->rowOfName("page.html")).countsAsFile());
    // The row is listed all the same; refusedAndUnsendableFolders shows what happens on trying to
    // enter it.
    QVERIFY(!m_model->entry(m_model->rowOfName("bad\rdir")).isSendable());
}

void TestRemoteListing::changeIntoFolderAndBack()
{
    m_listing->refreshListing();
    QVERIFY(m_listing->changeRemoteDir("docs"));
    QCOMPARE(m_state->CurrentRemoteDir, QByteArray("/docs"));
    QCOMPARE(names(), (QStringList{"..", "sub", "a.html"}));
    QCOMPARE(m_model->entry(0).SubItemCount, 5); // the program's own parent row
    QCOMPARE(historyItems(), (QStringList{"/", "/docs"}));
    QCOMPARE(m_history->currentText(), QString("/docs"));

    QVERIFY(m_listing->changeRemoteDir("sub"));
    QCOMPARE(m_state->CurrentRemoteDir, QByteArray("/docs/sub"));
    // The parent button's road sends CDUP, whereas the ".." name further down goes out as CWD like
    // any other folder name.
    m_listing->goToParentDir();
    QCOMPARE(m_state->CurrentRemoteDir, QByteArray("/docs"));
    QVERIFY(m_commands.contains("CDUP"));
    QCOMPARE(names(), (QStringList{"..", "sub", "a.html"}));

    QVERIFY(m_listing->changeRemoteDir(".."));
    QVERIFY(m_commands.contains("CWD .."));
    QCOMPARE(m_state->CurrentRemoteDir, QByteArray("/"));
    // A folder visited again is not added twice: the way / , /docs, /docs/sub, /docs, / leaves
    // three items, and the box moves back to the first.
    QCOMPARE(historyItems(), (QStringList{"/", "/docs", "/docs/sub"}));
    QCOMPARE(m_history->currentIndex(), 0);
    QVERIFY(!names().contains(".."));

    // An absolute path works from anywhere, without stepping through /docs.
    QVERIFY(m_listing->changeRemoteDir("/docs/sub"));
    QCOMPARE(names(), (QStringList{"..", "b.txt"}));
}

void TestRemoteListing::refusedAndUnsendableFolders()
{
    m_listing->refreshListing();
    // A refused change keeps both the current folder and its rows, unlike a failed listing, which
    // empties the list.
    QVERIFY(!m_listing->changeRemoteDir("missing"));
    QCOMPARE(m_state->CurrentRemoteDir, QByteArray("/"));
    QCOMPARE(m_model->rowCount(), 7);

    m_commands.clear();
    m_log.clear();
    // Stopped before anything is sent, with a single log line giving the reason.
    QVERIFY(!m_listing->changeRemoteDir("bad\rdir"));
    QVERIFY(m_commands.isEmpty());
    QCOMPARE(m_log.size(), 1);
    QVERIFY2(m_log.first().contains("line break"), qPrintable(m_log.first()));
}

void TestRemoteListing::historyBox()
{
    m_listing->refreshListing();
    QCOMPARE(m_history->objectName(), QString("History"));
    QVERIFY(m_history->isEditable());

    // A path typed into the box and Enter.
    m_history->lineEdit()->setText("/docs/sub");
    QTest::keyClick(m_history->lineEdit(), Qt::Key_Return);
    QCOMPARE(m_state->CurrentRemoteDir, QByteArray("/docs/sub"));
    QCOMPARE(historyItems(), (QStringList{"/", "/docs/sub"}));

    // Choosing an item.
    m_history->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // test emits it.
    emit m_history->activated(0);
    QCOMPARE(m_state->CurrentRemoteDir, QByteArray("/"));

    // Enter on the current folder sends nothing.
    m_commands.clear();
    m_history->lineEdit()->setText("/");
    QTest::keyClick(m_history->lineEdit(), Qt::Key_Return);
    QVERIFY(m_commands.isEmpty());

    m_listing->clearHistory();
    QCOMPARE(m_history->count(), 0);
    // Drops whatever the box held and makes the new path current. The server has no /x; the item
    // goes in all the same.
    m_listing->historyClearAndAdd("/x");
    QCOMPARE(historyItems(), QStringList{"/x"});
    QCOMPARE(m_history->currentIndex(), 0);
}

void TestRemoteListing::columnClickAndSummary()
{
    m_listing->refreshListing();
    // Starting from the name column makes the first click on size a change of column, which sorts
    // ascending. A second click on the same column reverses it, and moving to another column
    // starts ascending again.
    m_state->SortColumn = ColumnName;
    m_listing->sortByColumn(ColumnSize);
    QCOMPARE(m_state->SortColumn, int(ColumnSize));
    QVERIFY(!m_state->SortDescending);
    QCOMPARE(m_model->entries().last().Name, QString("top.zip"));
    m_listing->sortByColumn(ColumnSize);
    QVERIFY(m_state->SortDescending);
    // Descending order puts the largest file ahead of the folders too.
    QCOMPARE(m_model->entries().first().Name, QString("top.zip"));
    m_listing->sortByColumn(ColumnName);
    QVERIFY(!m_state->SortDescending);
    QCOMPARE(m_model->entries().first().Name, QString("bad\rdir"));

    selectRows({"top.zip", "space name.txt"});
    // 5000 + 5 = 5005 bytes, shown as "5 KB"; the 5 bytes alone are shown in bytes.
    QCOMPARE(m_listing->selectionSummary(), QString("2 object(s) selected (5 KB)"));
    selectRows({"space name.txt"});
    QCOMPARE(m_listing->selectionSummary(), QString("1 object(s) selected (5 bytes)"));
}

void TestRemoteListing::notConnected()
{
    m_listing->refreshListing();
    // Only the flag changes, and the client could still send. No command therefore means that the
    // controller itself asks the state first.
    m_state->setConnected(false);
    m_commands.clear();
    m_listing->refreshListing();
    QVERIFY(!m_listing->changeRemoteDir("docs"));
    m_listing->goToParentDir();
    QVERIFY(m_commands.isEmpty());
    // A refresh that is not attempted leaves the old rows standing; only clearList removes them.
    QCOMPARE(m_model->rowCount(), 7);
    m_listing->clearList();
    QCOMPARE(m_model->rowCount(), 0);
}

void TestRemoteListing::failedListingEmptiesTheList_data()
{
    QTest::addColumn<bool>("connectionLost");
    QTest::newRow("folder removed on the server") << false;
    QTest::newRow("connection lost") << true;
}

// Runs once per data row, each with a fresh login, so the first row's outcome cannot reach the
// second.
void TestRemoteListing::failedListingEmptiesTheList()
{
    QFETCH(bool, connectionLost);
    m_server.writeFile("gone/x.txt", "x");
    QVERIFY(m_listing->changeRemoteDir("gone"));
    QCOMPARE(names(), (QStringList{"..", "x.txt"}));
    // Either the client drops its own connection, or the session's current folder vanishes from
    // the disk beneath it.
    if (connectionLost)
        m_ftp->abort();
    else
        QVERIFY(QDir(m_server.absolutePath("gone")).removeRecursively());
    m_log.clear();

    m_listing->refreshListing();
    QCOMPARE(m_model->rowCount(), 0);
    QVERIFY(m_state->ListingLines.isEmpty());
    QVERIFY(!m_state->busy());
    // The message names the folder and ends in the client's own error text, and the same sentence
    // must stand in the log.
    const QString said = m_state->panelText(MainWindowState::MessagePanel);
    QVERIFY2(said.startsWith("Cannot list the folder \"/gone\": "), qPrintable(said));
    QVERIFY2(said.contains(m_ftp->errorMessage()), qPrintable(said));
    QVERIFY2(m_log.contains(said), qPrintable(m_log.join('\n')));
    // Needed after the lost connection, where the folder still exists; left behind, it would be an
    // eighth entry at the root.
    QDir(m_server.absolutePath("gone")).removeRecursively();
}

// A save's temporary file (this instance's or another's) is not shown;
// names that only resemble it are. The listing never removes one: it may be
// another instance's save in progress, and the transfer runner removes the
// ones it recorded.
void TestRemoteListing::temporaryUploadsHiddenNotRemoved()
{
    m_server.writeFile("left/page.html", "live");
    // The hidden form is a dot, the file's name, an optional part such as "0badf00d", then the
    // suffix. Without the leading dot, or with no name before the suffix, a file is shown.
    m_server.writeFile("left/.page.html.quillmark-upload", "half");
    m_server.writeFile("left/.page.html.0badf00d.quillmark-upload", "another instance's");
    m_server.writeFile("left/page.html.quillmark-upload", "not ours");
    m_server.writeFile("left/.quillmark-upload", "not ours");
    QVERIFY(m_listing->changeRemoteDir("/left"));
    QCOMPARE(names(), (QStringList{"..", ".quillmark-upload", "page.html", "page.html.quillmark-upload"}));
    QVERIFY(m_server.exists("left/.page.html.quillmark-upload"));
    QVERIFY(m_server.exists("left/.page.html.0badf00d.quillmark-upload"));
    QCOMPARE(m_server.readFile("left/page.html"), QByteArray("live"));
    QVERIFY(m_server.exists("left/page.html.quillmark-upload"));
    QVERIFY(m_server.exists("left/.quillmark-upload"));
    QVERIFY(!m_log.join(u'\n').contains("Removed the temporary file"));
}

QTEST_MAIN(TestRemoteListing)
#include "tst_remotelisting.moc"
