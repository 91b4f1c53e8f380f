// The main window as a user meets it: panels, log, view commands, toolbars,
// window keys, the progress panel, the menus' opening rules, the saved
// layout and settings, and the program's command line.

#include "app/ui/ConnectPanel.h"
#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainToolbars.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "app/ui/ProgressPanel.h"
#include "app/ui/StatusBarView.h"
#include "app/ui/TrayController.h"
#include "common/LogRenderer.h"
#include "common/ProgramVersion.h"
#include "common/ui/WidgetDialogs.h"
#include "config/SiteStore.h"
#include "config/ui/SiteManagerDialog.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentOpener.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "remote/RemoteEntry.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "support/MainWindowRig.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"
#include "transfers/TransferRunner.h"
#include "transfers/ui/TransferQueueView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <memory>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startShowsPanelsLogAndTitle();
    void writeLogIsGreyWithoutCode();
    void ftpDirectoryReturnsAtFormerWidth();
    void ftpDirectoryFromZeroWidthGives210();
    void logAndExplorerToggles();
    void toolbarChecksFollowVisibility();
    void ctrlTabSteps_data();
    void ctrlTabSteps();
    void wiringSetsEveryRequiredHook();
    void progressPanelBar_data();
    void progressPanelBar();
    void busyEnablesAbortAndHourglass();
    void menuOpeningRules();
    void connectPanelCentredAndAborts();
    void closeSavesSettingsAndLayout();
    void closeCancelledAtFirstQuestion();
    void layoutRestoredAtNextStart();
    void commandLine_data();
    void commandLine();
    void windowShortcutsAreUnique();
    void toolbarsFitTheFirstWindowSize();
    void reloadQuestionOncePerActivation();
    void closeFromTrayShowsWindowForQuestion();
    void selectionSummaryFollowsTheWindowsFocus();
    void explorerAndSplittersRestored();
    void documentPathAndCaption_data();
    void documentPathAndCaption();
    void picturePanelsKeepTheCaption();
    void caretPanelWidensNeverNarrows();
    void keysInARunRefreshTheWindowOnceAfterTheLast();
    void caretPanelFollowsARunOfKeysAtMostEveryInterval();
    void caretPanelChangeRedrawsThePanelAlone();
    void startWithTwoFiles();
    void queuePaneShownDraggedAndKept();
    void settingsFileIsSmallAndReadable();
    void firstStartPanesAreReadable();
    void siteManagerMadeAtFirstUse();

private:
    MainWindow& start(const QStringList& files = {}) { return m_rig.start(files); }
    QAction* act(const char* name) { return m_rig.act(name); }

    MainWindowRig m_rig;
};

void TestMainWindow::init()
{
    m_rig.begin();
}

void TestMainWindow::cleanup()
{
    m_rig.end();
}

void TestMainWindow::startShowsPanelsLogAndTitle()
{
    MainWindow& w = start();
    QVERIFY(w.firstActivationDone());
    auto* bar = w.findChild<StatusBarView*>(QStringLiteral("StatusBar"));
    QVERIFY(bar);
    const int expected[] = {60, 65, -1, 100, 100, 70, 80};
    for (int i = 0; i < StatusBarView::PanelCount; ++i) {
        QVERIFY2(bar->panelWidget(i)->isVisible(), qPrintable(QString::number(i)));
        if (expected[i] > 0)
            QCOMPARE(bar->panelWidth(i), expected[i]);
    }
    // The message panel takes what the others leave of the window's width.
    QCOMPARE(bar->panelWidth(MainWindowState::MessagePanel), w.frameGeometry().width() - 60 - 65 - 410);
    QCOMPARE(bar->panelText(MainWindowState::ConnectionPanel), QString());

    auto* log = w.findChild<LogView*>(QStringLiteral("log"));
    QVERIFY(log && log->isReadOnly());
    QCOMPARE(log->lines().value(0),
             "Quillmark log file - " + QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));

    // Started without files: one empty untitled document, current.
    const QString version = VersionInfo().VersionText;
    const QString title = version.isEmpty() ? QStringLiteral("Quillmark") : "Quillmark " + version;
    QTabWidget* pages = w.windowLayout().pageControl();
    QCOMPARE(pages->count(), 2);
    QVERIFY(w.documents().current());
    QCOMPARE(w.documents().current()->FileName, QStringLiteral("untitled1"));
    QCOMPARE(w.windowTitle(), title + QStringLiteral(" - untitled1"));
    QCOMPARE(bar->panelText(MainWindowState::MessagePanel), QStringLiteral("untitled1"));
    QCOMPARE(bar->panelText(MainWindowState::CaretPanel), QStringLiteral("1: 1  "));
    pages->setCurrentIndex(0);
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(bar->panelText(MainWindowState::MessagePanel), QString());
    QVERIFY(w.minimumWidth() >= 600 && w.minimumHeight() >= 400);
    QVERIFY(w.findChild<QTreeView*>(QStringLiteral("ListView")));
    QVERIFY(w.findChild<QWidget*>(QStringLiteral("History")));
    QCOMPARE(w.windowLayout().pageControl()->widget(0), w.windowLayout().tabExplorer());
    // Tools and Help are served from the start.
    for (const char* name : {"mOptions", "mDocumentation", "mSupportForum", "mCheckforupdates", "mAbout"})
        QVERIFY2(act(name) && act(name)->isEnabled(), name);
}

void TestMainWindow::writeLogIsGreyWithoutCode()
{
    MainWindow& w = start();
    w.writeLog(QStringLiteral("Done !"));
    LogView* log = w.logView();
    QCOMPARE(log->lines().last(), QStringLiteral("Done !"));
    QCOMPARE(log->lineColour(int(log->lines().size()) - 1), LogRenderer::grey());

    // Clear Log empties the pane; the next line starts it afresh.
    log->clearAction()->trigger();
    QVERIFY(log->lines().isEmpty());
    w.display().processDisplayLine("< 226 Transfer complete");
    QCOMPARE(log->lines(), QStringList{QStringLiteral("226 Transfer complete")});
    QCOMPARE(log->lineColour(0), LogRenderer::green());
}

void TestMainWindow::ftpDirectoryReturnsAtFormerWidth()
{
    MainWindow& w = start();
    MainWindowLayout& l = w.windowLayout();
    l.setFtpPanelWidth(250);
    l.setPtSplitterPosition(150);
    QTest::keyClick(&w, Qt::Key_F7);
    QVERIFY(!l.ftpPanelVisible());
    QVERIFY(!act("mFTPDirectory")->isChecked());
    QTest::keyClick(&w, Qt::Key_F7);
    QVERIFY(l.ftpPanelVisible());
    QVERIFY(act("mFTPDirectory")->isChecked());
    QCOMPARE(l.ftpPanelWidth(), 250);
    QCOMPARE(l.ptSplitterPosition(), 150);
}

void TestMainWindow::ftpDirectoryFromZeroWidthGives210()
{
    MainWindow& w = start();
    MainWindowLayout& l = w.windowLayout();
    l.setFtpPanelWidth(0);
    QCOMPARE(l.ftpPanelWidth(), 0);
    act("mFTPDirectory")->trigger();
    act("mFTPDirectory")->trigger();
    QCOMPARE(l.ftpPanelWidth(), 210);
}

void TestMainWindow::logAndExplorerToggles()
{
    MainWindow& w = start();
    MainWindowLayout& l = w.windowLayout();
    QTest::keyClick(&w, Qt::Key_F8);
    QCOMPARE(l.logHeight(), 0);
    QVERIFY(!act("mFTPLog")->isChecked());
    QTest::keyClick(&w, Qt::Key_F8);
    QCOMPARE(l.logHeight(), l.readableLogHeight());
    QVERIFY(act("mFTPLog")->isChecked());
    // Dragged shut with the splitter: the check mark follows, and F8 opens it.
    auto* split = w.findChild<QSplitter*>(QStringLiteral("EditSplitter"));
    QSplitterHandle* handle = split->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QMouseEvent drag(QEvent::MouseMove, QPointF(grip + QPoint(0, 400)),
                     handle->mapToGlobal(QPointF(grip + QPoint(0, 400))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &drag);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 400));
    QCOMPARE(l.logHeight(), 0);
    QVERIFY(!act("mFTPLog")->isChecked());
    QTest::keyClick(&w, Qt::Key_F8);
    QCOMPARE(l.logHeight(), l.readableLogHeight());
    QVERIFY(act("mFTPLog")->isChecked());

    auto* doc = new QWidget;
    l.pageControl()->addTab(doc, QStringLiteral("a.txt"));
    l.pageControl()->setCurrentWidget(doc);
    QTest::keyClick(&w, Qt::Key_F9);
    QVERIFY(!l.explorerTabVisible());
    QVERIFY(!act("mShowExplorer")->isChecked());
    QVERIFY(!act("dxShowExplorer")->isChecked());
    act("dxShowExplorer")->trigger();
    QVERIFY(l.explorerTabVisible());
    QCOMPARE(l.pageControl()->currentWidget(), l.tabExplorer());
    QVERIFY(act("mShowExplorer")->isChecked());
    QVERIFY(act("dxShowExplorer")->isChecked());
}

void TestMainWindow::toolbarChecksFollowVisibility()
{
    MainWindow& w = start();
    QToolBar* ftp = w.findChild<QToolBar*>(QStringLiteral("FTP"));
    QVERIFY(ftp && act("mToolbarFTP")->isChecked());
    // Hidden as the toolbar's own menu does it, not through our command.
    ftp->toggleViewAction()->trigger();
    QVERIFY(ftp->isHidden());
    QVERIFY(!act("mToolbarFTP")->isChecked());
    act("mToolbarFTP")->trigger();
    QVERIFY(!ftp->isHidden());
    QVERIFY(act("mToolbarFTP")->isChecked());

    act("mToolbarSearch")->trigger();
    QVERIFY(w.findChild<QToolBar*>(QStringLiteral("Search"))->isHidden());
    QVERIFY(!act("mToolbarSearch")->isChecked());
    QVERIFY(act("mToolbarGeneral")->isChecked());
    QCOMPARE(w.hostBox()->width(), 175);
}

void TestMainWindow::wiringSetsEveryRequiredHook()
{
    MainWindow& w = start();
    MainControllers& c = w.controllers();
    QCOMPARE(w.hooks().missing(), QStringList());
    QCOMPARE(c.transfers().hooks().missing(), QStringList());
    QCOMPARE(c.opener().hooks().missing(), QStringList());
    // The check itself: a bundle without a required hook names it.
    MainWindow::Hooks without = w.hooks();
    without.endFtpSession = nullptr;
    QCOMPARE(without.missing(), QStringList{QStringLiteral("endFtpSession")});
}

void TestMainWindow::ctrlTabSteps_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("inEditor"); // else the remote list has the focus
    QTest::addColumn<int>("to");
    QTest::newRow("Ctrl+Tab goes back") << 1 << int(Qt::Key_Tab) << false << true << 0;
    QTest::newRow("Ctrl+Tab in the list") << 2 << int(Qt::Key_Tab) << false << false << 1;
    QTest::newRow("Ctrl+Shift+Tab goes forward") << 1 << int(Qt::Key_Tab) << true << true << 2;
    // What X11 delivers for Ctrl+Shift+Tab.
    QTest::newRow("Ctrl+Shift+Backtab goes forward") << 1 << int(Qt::Key_Backtab) << true << true << 2;
    QTest::newRow("back wraps to the last") << 0 << int(Qt::Key_Tab) << false << false << 2;
    QTest::newRow("forward wraps to the first") << 2 << int(Qt::Key_Backtab) << true << false << 0;
}

void TestMainWindow::ctrlTabSteps()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(bool, inEditor);
    QFETCH(int, to);
    MainWindow& w = start();
    QTabWidget* pages = w.windowLayout().pageControl();
    w.documents().newDocument(); // beside the Explorer page and untitled1
    QCOMPARE(pages->count(), 3);
    pages->setCurrentIndex(from);
    QWidget* focus = inEditor ? static_cast<QWidget*>(w.documents().current()->Editor)
                              : static_cast<QWidget*>(w.windowLayout().listView());
    focus->setFocus();
    QCOMPARE(QApplication::focusWidget(), focus);
    // Every form of the keys goes through the one action that owns it.
    auto* step =
        pages->findChild<QAction*>(shift ? QStringLiteral("actNextPage") : QStringLiteral("actPreviousPage"));
    QVERIFY(step);
    QSignalSpy stepped(step, &QAction::triggered);
    QTest::keyClick(focus, Qt::Key(key),
                    shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), to);
    QCOMPARE(stepped.count(), 1);
}

void TestMainWindow::progressPanelBar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("navy");
    QTest::newRow("37 per cent") << "37" << 37;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("full, inside the edge") << "100" << 99;
}

void TestMainWindow::progressPanelBar()
{
    QFETCH(QString, text);
    QFETCH(int, navy);
    MainWindow& w = start();
    w.state().setPanelText(MainWindowState::PercentPanel, text);
    ProgressPanel* panel = w.statusBarView()->progressPanel();
    QCOMPARE(panel->text(), text);
    const QImage image = w.statusBarView()->grab().toImage();
    const QRect r = panel->geometry();
    auto navyIn = [&](int y) {
        int n = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixelColor(x, y) == QColor(0, 0, 128);
        return n;
    };
    QCOMPARE(navyIn(r.center().y()), navy);
    // One pixel inside the top and bottom edges, silver there.
    QCOMPARE(navyIn(r.top()), 0);
    QCOMPARE(navyIn(r.bottom()), 0);
    QCOMPARE(image.pixelColor(r.left(), r.center().y()), QColor(192, 192, 192));
}

void TestMainWindow::busyEnablesAbortAndHourglass()
{
    MainWindow& w = start();
    QVERIFY(!act("dxAbort")->isEnabled());
    w.setBusy(true);
    QVERIFY(act("dxAbort")->isEnabled());
    QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    w.setBusy(true); // no second override to undo
    w.setBusy(false);
    QVERIFY(!act("dxAbort")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // The menu's Abort never enables, but the button reaches its handler.
    int aborts = 0;
    w.bindCommand("mAbort", [&] { ++aborts; });
    w.findChild<QMenu*>(QStringLiteral("mFTP"))->aboutToShow();
    QVERIFY(!act("mAbort")->isEnabled());
    w.setBusy(true);
    act("dxAbort")->trigger();
    QCOMPARE(aborts, 1);
    w.setBusy(false);
}

void TestMainWindow::menuOpeningRules()
{
    MainWindow& w = start();
    for (const char* name :
         {"mClose", "mSave", "mCloseAll", "mDownload", "mUpload", "mDisconnect", "mRename"})
        w.bindCommand(name, [] {});
    QMenu* file = w.findChild<QMenu*>(QStringLiteral("mFile"));
    QMenu* ftp = w.findChild<QMenu*>(QStringLiteral("mFTP"));

    QTabWidget* pages = w.windowLayout().pageControl();
    pages->setCurrentIndex(0);
    emit file->aboutToShow(); // the Explorer page, not connected, no rows
    for (const char* name : {"mClose", "mSave", "mDownload", "mUpload"})
        QVERIFY2(!act(name)->isEnabled(), name);
    QVERIFY2(act("mCloseAll")->isEnabled(), "the untitled document is a second page");
    QVERIFY2(!act("mPrint")->isEnabled(), "nothing to print on the Explorer page");

    pages->setCurrentIndex(1);
    w.state().setConnected(true);
    emit file->aboutToShow();
    for (const char* name : {"mClose", "mSave", "mCloseAll", "mUpload"})
        QVERIFY2(act(name)->isEnabled(), name);
    QVERIFY(!act("mDownload")->isEnabled());
    QVERIFY(act("mPrint")->isEnabled());

    emit ftp->aboutToShow();
    QVERIFY(act("mDisconnect")->isEnabled());
    QVERIFY(!act("mRename")->isEnabled());
    QVERIFY(act("mTransferAuto")->isEnabled());
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::ConnectionPanel), QStringLiteral("Connected"));
    w.state().setConnected(false);
    emit ftp->aboutToShow();
    QVERIFY(!act("mDisconnect")->isEnabled());
    QVERIFY(!act("mTransferAuto")->isEnabled());

    // The keys of the menus' items follow the same rules without the menu
    // being opened again: Ctrl+W works on a document that became current.
    pages->setCurrentIndex(0);
    emit file->aboutToShow();
    QVERIFY(!act("mClose")->isEnabled());
    pages->setCurrentIndex(1);
    QVERIFY(act("mClose")->isEnabled());
    w.state().setConnected(true);
    QVERIFY(act("mTransferAuto")->isEnabled());
    w.state().setConnected(false);
}

void TestMainWindow::connectPanelCentredAndAborts()
{
    MainWindow& w = start();
    ConnectPanel* panel = w.connectPanel();
    QVERIFY(panel->isHidden());
    QVERIFY(!panel->isAnimating());
    panel->show();
    QVERIFY(panel->isAnimating());
    // Centred as it first shows, its label and image in full, and after a resize.
    QCOMPARE(panel->size(), panel->sizeHint());
    QVERIFY(qAbs(panel->geometry().center().x() - w.rect().center().x()) <= 1);
    QVERIFY(qAbs(panel->geometry().center().y() - w.rect().center().y()) <= 1);
    w.resize(900, 600);
    QTRY_COMPARE(panel->geometry().center().x() / 2, w.rect().center().x() / 2);
    QSignalSpy aborted(panel, &ConnectPanel::abortClicked);
    QWidget* image = panel->abortImage();
    QCOMPARE(image->toolTip(), QStringLiteral("Abort"));
    QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(image, Qt::LeftButton);
    QCOMPARE(aborted.count(), 1);
    panel->hide();
    QVERIFY(!panel->isAnimating());
}

void TestMainWindow::closeSavesSettingsAndLayout()
{
    MainWindow& w = start();
    QVERIFY(w.close());
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmark"),
                QStringLiteral("Quillmark"));
    QCOMPARE(s.value(QStringLiteral("FTPPort")).toInt(), 21);
    QVERIFY(s.contains(QStringLiteral("FileListWidth")));
    QVERIFY(s.contains(QStringLiteral("Misc/BatchDownload")));
    QVERIFY2(!s.childGroups().contains(QStringLiteral("History")), "no host was connected to");
    for (const char* key : {"log.Height", "panelFTP.Width", "TransferQueue.Height", "tabExplorer.TabVisible",
                            "TransferQueue.Tag", "DirTree.Options", "LocalExplorer.Options",
                            "PTSplitter.Position", "panelFTP.Visible", "Geometry"})
        QVERIFY2(s.contains(QStringLiteral("GUI/") + key), key);
    QVERIFY(!s.value(QStringLiteral("GUI/Toolbars/State")).toByteArray().isEmpty());
}

void TestMainWindow::closeCancelledAtFirstQuestion()
{
    MainWindow& w = start();
    w.documents().newDocument();
    for (DocumentTab* tab : w.documents().documents())
        tab->Editor->insert(QStringLiteral("changed ") + tab->FileName);
    QTabWidget* pages = w.windowLayout().pageControl();
    pages->setCurrentIndex(0);
    m_rig.dialogs().expectAsk(QStringLiteral("untitled1"), UserDialogs::Cancel);
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(m_rig.dialogs().allAnswered());
    QCOMPARE(m_rig.dialogs().seen().size(), 1); // untitled2 was not asked about
    QCOMPARE(pages->currentWidget(), w.documents().documents().value(0));
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmark"),
                QStringLiteral("Quillmark"));
    QVERIFY2(s.contains(QStringLiteral("FTPPort")), "the settings were saved before the question");

    // Ctrl+F4 closes the current document, with the question an unsaved
    // new document gets while not connected; No closes it unsaved.
    m_rig.dialogs().expectAsk(QStringLiteral("can't be saved to the server"), UserDialogs::No);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F4,
                    Qt::ControlModifier);
    QCOMPARE(w.documents().documents().size(), 1);
    QVERIFY(m_rig.dialogs().allAnswered());
}

void TestMainWindow::layoutRestoredAtNextStart()
{
    {
        MainWindow& w = start();
        w.windowLayout().setFtpPanelWidth(260);
        QTest::keyClick(&w, Qt::Key_F7); // hidden at 260
        QTest::keyClick(&w, Qt::Key_F8); // log 0
        w.findChild<QToolBar*>(QStringLiteral("Search"))->hide();
        QVERIFY(w.close());
        m_rig.windowSlot().reset();
    }
    MainWindow& w = start();
    MainWindowLayout& l = w.windowLayout();
    QVERIFY(!l.ftpPanelVisible());
    QVERIFY(!act("mFTPDirectory")->isChecked());
    QCOMPARE(l.logHeight(), 0);
    QVERIFY(!act("mFTPLog")->isChecked());
    QVERIFY(w.findChild<QToolBar*>(QStringLiteral("Search"))->isHidden());
    QVERIFY(!act("mToolbarSearch")->isChecked());
    act("mFTPDirectory")->trigger();
    QCOMPARE(l.ftpPanelWidth(), 260);
}

void TestMainWindow::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--version") << QStringList{"--version"} << QStringLiteral("Quillmark 0.1");
    QTest::newRow("--help") << QStringList{"--help"} << QStringLiteral("[files...]");
}

void TestMainWindow::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    // The program sits in the build tree beside the tests folder.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/quillmark");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QProcess p;
    p.start(program, args);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    QVERIFY2(out.contains(expected), qPrintable(out));
}

void TestMainWindow::windowShortcutsAreUnique()
{
    // Two live actions with one key make Qt fire neither, so every key that
    // works anywhere in the main window belongs to one action only.
    MainWindow& w = start();
    w.documents().newDocument();
    w.state().setConnected(true);
    w.refreshWindowState();
    QHash<QKeySequence, QStringList> owners;
    auto reachable = [&w](QAction* a) {
        for (QObject* o : a->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(o); widget && widget->window() == &w)
                return true;
        return false;
    };
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->shortcutContext() == Qt::WidgetShortcut || !reachable(a))
            continue;
        for (const QKeySequence& key : a->shortcuts())
            owners[key].append(a->objectName());
    }
    for (QShortcut* s : w.findChildren<QShortcut*>())
        if (s->context() != Qt::WidgetShortcut && s->isEnabled())
            for (const QKeySequence& key : s->keys())
                owners[key].append(s->objectName());
    QStringList clashes;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            clashes.append(it.key().toString() + ": " + it.value().join(QStringLiteral(", ")));
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("; "))));
    // The keys that come on top of the menus' own.
    QCOMPARE(owners.value(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)), QStringList{"dxSaveAs"});
    QVERIFY(owners.contains(QKeySequence(Qt::Key_F7)) && owners.contains(QKeySequence(Qt::Key_F10)));
}

void TestMainWindow::toolbarsFitTheFirstWindowSize()
{
    MainWindow& w = start();
    w.resize(1024, 720);
    QTRY_COMPARE(w.width(), 1024);
    QCoreApplication::processEvents();
    for (QToolBar* bar : w.toolbars().all()) {
        // The overflow arrow appears only when some item no longer fits.
        for (auto* extension : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            QVERIFY2(!extension->isVisible(), qPrintable(bar->objectName()));
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            QWidget* item = bar->widgetForAction(a);
            QVERIFY2(item && item->isVisible(), qPrintable(bar->objectName() + ": " + a->objectName()));
            QVERIFY2(bar->rect().contains(item->geometry()), qPrintable(a->objectName()));
        }
    }
    // A picture alone still names its command, and its key.
    auto* save = w.findChild<QToolButton*>(QStringLiteral("dxSaveButton"));
    QVERIFY(save);
    QCOMPARE(save->toolTip(),
             QStringLiteral("Save (%1)")
                 .arg(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText)));
}

void TestMainWindow::reloadQuestionOncePerActivation()
{
    // A file changed behind the editor is offered for reloading once when
    // the window comes back; closing that question (a window of its own)
    // must not count as coming back, or No could never be answered.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<p>one</p>\n");
    }
    MainWindow& w = start({path});
    QTRY_VERIFY(w.documents().current() && w.documents().current()->FileName == QLatin1String("page.html"));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    WidgetDialogs real(&w);
    UserDialogs::install(&real);
    int questions = 0;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        // Answered once it is the active window, as a user who sees it does
        // (on a busy machine the timer could otherwise answer before the
        // window has even been told that it lost the focus to the box).
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && QApplication::activeWindow() == box) {
            ++questions;
            box->button(QMessageBox::No)->click();
            // What the desktop does when a window's question closes (a few
            // times only, so a fault shows as a count and not as a hang).
            if (questions < 4)
                w.activateWindow();
        }
    });
    answer.start(20);

    // The question comes up as the window becomes active, so it is the
    // question that is active then, not the window.
    w.activateWindow();
    QTRY_COMPARE(questions, 1);
    QTest::qWait(300);
    QCOMPARE(questions, 1);
    QCOMPARE(QApplication::activeWindow(), &w);
    UserDialogs::install(&m_rig.dialogs());
}

void TestMainWindow::closeFromTrayShowsWindowForQuestion()
{
    // Exit in the tray menu while the window sits in the tray: the close
    // takes the tray icon away, so a question about an unsaved document
    // must bring the window back, or Cancel would leave it unreachable.
    MainWindow& w = start();
    w.documents().current()->Editor->insert(QStringLiteral("unsaved"));
    w.hide();
    m_rig.dialogs().expectAsk(QStringLiteral("untitled1"), UserDialogs::Cancel);
    QVERIFY(!w.close());
    QVERIFY(m_rig.dialogs().allAnswered());
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
    QVERIFY(!w.tray().isActive());
}

void TestMainWindow::selectionSummaryFollowsTheWindowsFocus()
{
    MainWindow& w = start();
    RemoteListView* list = w.windowLayout().listView();
    auto* model = qobject_cast<RemoteListModel*>(list->model());
    QVERIFY(model);
    QVector<RemoteEntry> rows;
    for (const char* size : {"1000", "500", "n/a"}) {
        RemoteEntry e;
        e.Name = QStringLiteral("file%1.txt").arg(rows.size());
        e.RawName = e.Name.toUtf8();
        e.Kind = RemoteEntry::kindFile();
        e.RawSize = QString::fromLatin1(size);
        rows.append(e);
    }
    model->setEntries(rows);
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    list->selectAll();
    w.refreshWindowState();
    // A size that is not a number counts as 0.
    const QString summary = QStringLiteral("3 object(s) selected (1 KB)");
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::MessagePanel), summary);
    const QString caption = w.windowTitle();

    // Work that ends while another window is in front still finds the
    // remote list as the control with the window's focus.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    w.refreshWindowState();
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::MessagePanel), summary);
    QCOMPARE(w.windowTitle(), caption);

    // While a transfer runs the panel is the transfer's, the document's path
    // shows instead of the summary when it is not.
    w.state().setActivityState(ActivityState::SingleTransfer);
    w.refreshWindowState();
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::MessagePanel), QStringLiteral("untitled1"));
    w.state().setActivityState(ActivityState::Idle);
}

void TestMainWindow::explorerAndSplittersRestored()
{
    {
        MainWindow& w = start();
        w.resize(900, 650);
        QTRY_COMPARE(w.width(), 900);
        MainWindowLayout& l = w.windowLayout();
        l.setPtSplitterPosition(240);
        l.setTransferQueueHeight(90);
        l.setTransferQueueTag(120);
        act("mShowExplorer")->trigger(); // hidden
        QVERIFY(!l.explorerTabVisible());
        QVERIFY(w.close());
        m_rig.windowSlot().reset();
    }
    m_rig.windowSlot() = std::make_unique<MainWindow>();
    MainWindow& w = *m_rig.windowSlot();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MainWindowLayout& l = w.windowLayout();
    QCOMPARE(w.size(), QSize(900, 650));
    QVERIFY(!l.explorerTabVisible());
    QVERIFY(!act("mShowExplorer")->isChecked());
    QVERIFY(!act("dxShowExplorer")->isChecked());
    QCOMPARE(l.transferQueueHeight(), 90);
    QCOMPARE(l.transferQueueTag(), 120);
    act("mShowExplorer")->trigger();
    QCOMPARE(l.ptSplitterPosition(), 240);
}

void TestMainWindow::documentPathAndCaption_data()
{
    QTest::addColumn<QByteArray>("remoteFolder");
    QTest::addColumn<QString>("localFolder");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("panel");
    QTest::newRow("remote folder gets its slash")
        << QByteArray("/www") << "/tmp/wc/" << true << "/www/page.html";
    QTest::newRow("remote folder with slash")
        << QByteArray("/www/") << "/tmp/wc/" << true << "/www/page.html";
    QTest::newRow("server root: the name alone") << QByteArray("/") << "/tmp/wc/" << true << "page.html";
    QTest::newRow("local file: its folder")
        << QByteArray() << "/home/u/site/" << false << QDir::toNativeSeparators("/home/u/site/page.html");
    QTest::newRow("no folder at all") << QByteArray() << QString() << false << "page.html";
}

void TestMainWindow::documentPathAndCaption()
{
    QFETCH(QByteArray, remoteFolder);
    QFETCH(QString, localFolder);
    QFETCH(bool, remote);
    QFETCH(QString, panel);
    MainWindow& w = start();
    DocumentTab* tab = w.documents().current();
    QVERIFY(tab);
    tab->FileName = QStringLiteral("page.html");
    tab->RemoteFolder = remoteFolder;
    tab->LocalFolder = localFolder;
    tab->IsRemote = remote;
    w.refreshWindowState();
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::MessagePanel), panel);
    QCOMPARE(w.windowTitle(), w.applicationTitle() + QStringLiteral(" - page.html"));
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::CaretPanel), QStringLiteral("1: 1  "));
    // A text shows its encoding where a picture shows its size.
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::SizePanel), QStringLiteral("UTF-8"));
}

void TestMainWindow::picturePanelsKeepTheCaption()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(path));
    MainWindow& w = start({path});
    QTRY_VERIFY(w.documents().current() && w.documents().current()->IsPicture);
    DocumentTab* tab = w.documents().current();
    w.setWindowTitle(QStringLiteral("before"));
    w.refreshWindowState();
    StatusBarView* bar = w.statusBarView();
    QCOMPARE(bar->panelText(MainWindowState::MessagePanel), QStringLiteral("logo.png"));
    QCOMPARE(bar->panelText(MainWindowState::SizePanel), QStringLiteral("40 x 30"));
    QVERIFY2(bar->panelText(MainWindowState::RatePanel).endsWith(QStringLiteral(" %")),
             qPrintable(bar->panelText(MainWindowState::RatePanel)));
    QVERIFY(bar->panelText(MainWindowState::CaretPanel).isEmpty());
    QCOMPARE(w.windowTitle(), QStringLiteral("before"));
    tab->RemoteFolder = "/img";
    w.refreshWindowState();
    QCOMPARE(bar->panelText(MainWindowState::MessagePanel), QStringLiteral("/img/logo.png"));
}

void TestMainWindow::caretPanelWidensNeverNarrows()
{
    MainWindow& w = start();
    DocumentTab* tab = w.documents().current();
    const int barWidth = w.statusBarView()->minimumSizeHint().width();
    tab->Editor->setText(QString(QStringLiteral("x\n")).repeated(12000) + QString(400, QChar('y')));
    tab->Editor->setCursorPosition(12000, 399);
    w.refreshWindowState();
    StatusBarView* bar = w.statusBarView();
    const QString text = QStringLiteral("12001: 400  ");
    QCOMPARE(bar->panelText(MainWindowState::CaretPanel), text);
    const int wide =
        bar->panelWidget(MainWindowState::CaretPanel)->fontMetrics().horizontalAdvance(text) + 10;
    QVERIFY2(wide > 65, "the case needs a text wider than the panel");
    QCOMPARE(bar->panelWidth(MainWindowState::CaretPanel), wide);
    // The message panel gives up what the caret panel took, so the bar grows no wider than the
    // window made it.
    QCOMPARE(bar->panelWidth(MainWindowState::MessagePanel),
             w.frameGeometry().width() - bar->panelWidth(MainWindowState::ConnectionPanel) - wide - 410);
    QCOMPARE(bar->minimumSizeHint().width(), barWidth);
    tab->Editor->setCursorPosition(0, 0);
    w.refreshWindowState();
    QCOMPARE(bar->panelText(MainWindowState::CaretPanel), QStringLiteral("1: 1  "));
    QCOMPARE(bar->panelWidth(MainWindowState::CaretPanel), wide);
}

void TestMainWindow::keysInARunRefreshTheWindowOnceAfterTheLast()
{
    MainWindow& w = start();
    DocumentTab* tab = w.documents().current();
    tab->Editor->setFocus();
    QAction* copy = w.action("mCopy");
    QVERIFY(!copy->isEnabled());
    // The events are sent without the event loop running in between, as
    // when keys arrive faster than the window is refreshed: the last ones
    // (here the selection) wait for the refresh after the run.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(tab->Editor, Qt::Key_X);
    QTest::keyClick(tab->Editor, Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY2(!copy->isEnabled(), "refreshed for the last key of the run");
    QTRY_VERIFY(copy->isEnabled());
    QCOMPARE(tab->Editor->selectedText(), QStringLiteral("x"));
    QCOMPARE(tab->Editor->textBytes(), QByteArray(30, 'x'));
}

void TestMainWindow::caretPanelFollowsARunOfKeysAtMostEveryInterval()
{
    MainWindow& w = start();
    DocumentTab* tab = w.documents().current();
    tab->Editor->setFocus();
    auto* caret = qobject_cast<QLabel*>(w.statusBarView()->panelWidget(MainWindowState::CaretPanel));
    QVERIFY(caret);
    QTRY_COMPARE(caret->text(), QStringLiteral("1: 1  "));
    QTest::qWait(2 * StatusBarView::CaretIntervalMs);
    // The first key after a pause shows in the turn of the event loop that
    // follows it; the rest of a run within the interval waits for its end,
    // and the bar already tells what it will show.
    QTest::keyClick(tab->Editor, Qt::Key_X);
    QCoreApplication::processEvents();
    QCOMPARE(caret->text(), QStringLiteral("1: 2  "));
    QElapsedTimer sinceShown;
    sinceShown.start();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(tab->Editor, Qt::Key_X);
    QCoreApplication::processEvents();
    // (A machine too slow to type 20 keys within the interval shows at once.)
    if (sinceShown.elapsed() < StatusBarView::CaretIntervalMs / 2) {
        QCOMPARE(caret->text(), QStringLiteral("1: 2  "));
        QCOMPARE(w.statusBarView()->panelText(MainWindowState::CaretPanel), QStringLiteral("1: 22  "));
    }
    QTRY_COMPARE(caret->text(), QStringLiteral("1: 22  "));

    // Keys every few milliseconds with the loop turning: the panel changes
    // at most once per interval while they come, and shows the last.
    QTest::qWait(2 * StatusBarView::CaretIntervalMs);
    int shown = 0;
    QElapsedTimer run;
    run.start();
    QString last = caret->text();
    while (run.elapsed() < 10 * StatusBarView::CaretIntervalMs) {
        QTest::keyClick(tab->Editor, Qt::Key_X);
        QTest::qWait(3);
        if (caret->text() != last) {
            last = caret->text();
            ++shown;
        }
    }
    const qint64 elapsed = run.elapsed();
    QVERIFY2(shown <= elapsed / StatusBarView::CaretIntervalMs + 1,
             qPrintable(QStringLiteral("%1 changes in %2 ms").arg(shown).arg(elapsed)));
    QVERIFY2(shown >= 2, qPrintable(QString::number(shown)));
    const int columns = int(tab->Editor->textBytes().size()) + 1;
    QTRY_COMPARE(caret->text(), QStringLiteral("1: %1  ").arg(columns));
}

namespace {
// What a widget is asked to lay out and to paint.
class RedrawWatch : public QObject
{
public:
    explicit RedrawWatch(QWidget* widget) { widget->installEventFilter(this); }
    int layoutRequests = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};
} // namespace

void TestMainWindow::caretPanelChangeRedrawsThePanelAlone()
{
    MainWindow& w = start();
    DocumentTab* tab = w.documents().current();
    tab->Editor->setFocus();
    StatusBarView* bar = w.statusBarView();
    auto* caret = qobject_cast<QLabel*>(bar->panelWidget(MainWindowState::CaretPanel));
    QTRY_COMPARE(caret->text(), QStringLiteral("1: 1  "));
    QTest::qWait(2 * StatusBarView::CaretIntervalMs);
    // As high as the panels beside it.
    QCOMPARE(caret->height(), bar->panelWidget(MainWindowState::MessagePanel)->height());
    RedrawWatch barWatch(bar);
    RedrawWatch caretWatch(caret);
    QTest::keyClick(tab->Editor, Qt::Key_X);
    QTRY_COMPARE(caret->text(), QStringLiteral("1: 2  "));
    QTRY_VERIFY(!caretWatch.painted.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(barWatch.layoutRequests, 0);
    QVERIFY2(QRegion(caret->geometry()).contains(barWatch.painted.boundingRect()),
             qPrintable(QStringLiteral("%1 x %2 painted")
                            .arg(barWatch.painted.boundingRect().width())
                            .arg(barWatch.painted.boundingRect().height())));
}

void TestMainWindow::startWithTwoFiles()
{
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"b.txt", "a.php"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("text\n");
        files.append(f.fileName());
    }
    MainWindow& w = start(files);
    QTRY_COMPARE(w.documents().documents().size(), 2);
    QStringList names;
    for (DocumentTab* tab : w.documents().documents())
        names.append(tab->FileName);
    QCOMPARE(names, (QStringList{"b.txt", "a.php"}));
    QVERIFY(!w.windowLayout().ftpPanelVisible());
    QVERIFY(!act("mFTPDirectory")->isChecked());
    QCOMPARE(w.windowLayout().pageControl()->count(), 3); // no untitled document
}

// The site manager and its saved sites (each stored password read from the
// keychain) are not in the first window: they are made at their first use.
void TestMainWindow::siteManagerMadeAtFirstUse()
{
    QVERIFY(SiteStore::saveSite([] {
        SiteProfile s;
        s.Name = QStringLiteral("kept");
        s.Host = QStringLiteral("ftp.example");
        s.User = QStringLiteral("user");
        return s;
    }()));
    MainWindow& w = start();
    QVERIFY(w.firstActivationDone());
    QCoreApplication::processEvents();
    QVERIFY(!w.findChild<SiteManagerDialog*>());

    SiteManagerDialog& sites = w.controllers().siteManager();
    QCOMPARE(w.findChild<SiteManagerDialog*>(QStringLiteral("SiteManager")), &sites);
    QCOMPARE(sites.siteNames(), QStringList{QStringLiteral("kept")});
    QVERIFY(sites.selectSiteByName(QStringLiteral("kept")));
    QCOMPARE(sites.host(), QStringLiteral("ftp.example"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

void TestMainWindow::queuePaneShownDraggedAndKept()
{
    int dragged = 0;
    {
        MainWindow& w = start();
        auto* queue = w.findChild<TransferQueueView*>(QStringLiteral("TransferQueue"));
        auto* splitter = w.findChild<QSplitter*>(QStringLiteral("RemoteSplitter"));
        QVERIFY(queue && splitter);
        QCOMPARE(splitter->sizes().value(1), 0); // hidden at start
        act("mTransferQueue")->trigger();        // F10
        QVERIFY(act("mTransferQueue")->isChecked());
        QTRY_VERIFY(queue->isVisible() && queue->height() > 0);
        // (The splitter may round a pixel when it lays out.)
        const int opened = w.windowLayout().readableQueueHeight();
        QVERIFY2(qAbs(queue->height() - opened) <= 2, qPrintable(QString::number(queue->height())));

        // The user drags the splitter handle 60 pixels up.
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint from(handle->width() / 2, handle->height() / 2);
        const QPoint to = from - QPoint(0, 60);
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, {});
        QApplication::sendEvent(handle, &release);
        QTRY_VERIFY(queue->height() > opened + 30);
        dragged = queue->height();
        QCOMPARE(queue->queueHeight(), dragged);
        act("mTransferQueue")->trigger(); // hidden again, its height remembered
        QTRY_COMPARE(splitter->sizes().value(1), 0);
        QVERIFY(w.close());
        m_rig.windowSlot().reset();
    }
    MainWindow& again = start();
    auto* queue = again.findChild<TransferQueueView*>(QStringLiteral("TransferQueue"));
    act("mTransferQueue")->trigger();
    QTRY_VERIFY2(qAbs(queue->height() - dragged) <= 2, qPrintable(QString::number(queue->height())));
}

void TestMainWindow::settingsFileIsSmallAndReadable()
{
    // A file an earlier run left with every lexer's styles written out.
    {
        QSettings old(m_rig.settings().userSettingsFile(), QSettings::IniFormat);
        for (int style = 0; style < 200; ++style)
            old.setValue(QStringLiteral("Editor/Highlighting - HTML/html/style%1/color").arg(style),
                         0x800000);
    }
    MainWindow& w = start();
    QVERIFY(w.close());
    m_rig.windowSlot().reset();
    QFile file(m_rig.settings().userSettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(!text.contains("Highlighting") && !text.contains("style"), text.left(2000).constData());
    QVERIFY2(text.size() < 8 * 1024, QByteArray::number(text.size()).constData());
    // The top-level options lead the file; no group stands for them.
    QVERIFY2(!text.contains("[General]"), text.constData());
    QVERIFY2(text.startsWith("BinaryFiles="), text.left(200).constData());
    // What the run stored is still there.
    QSettings s(m_rig.settings().userSettingsFile(), QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("FTPPort")).toInt(), 21);
    QVERIFY(s.contains(QStringLiteral("GUI/Geometry")));
}

void TestMainWindow::firstStartPanesAreReadable()
{
    MainWindow& w = start();
    MainWindowLayout& l = w.windowLayout();
    auto* log = w.findChild<LogView*>(QStringLiteral("log"));
    QVERIFY2(l.logHeight() >= 6 * log->fontMetrics().lineSpacing(),
             qPrintable(QString::number(l.logHeight())));
    // The name, size and date columns end inside the remote list.
    auto* list = w.findChild<QTreeView*>(QStringLiteral("ListView"));
    const QHeaderView* header = list->header();
    const int dateEnd = header->sectionViewportPosition(2) + header->sectionSize(2);
    QVERIFY2(dateEnd <= list->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(dateEnd).arg(list->viewport()->width())));
    // Shown, the queue has room for its column titles and several rows.
    act("mTransferQueue")->trigger();
    auto* queue = w.findChild<TransferQueueView*>(QStringLiteral("TransferQueue"));
    QTRY_VERIFY(queue->isVisible() && queue->height() > 0);
    const int rows = (queue->viewport()->height()) / queue->fontMetrics().height();
    QVERIFY2(rows >= 4, qPrintable(QString::number(queue->viewport()->height())));
    QVERIFY(queue->header()->height() >= queue->fontMetrics().height());
}
