// The queue view's height rules, the "&Transfer Queue" item and the transfer
// mode items, on real widgets (offscreen).

#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/RemoteEntry.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"
#include "transfers/ui/TransferCommands.h"
#include "transfers/ui/TransferQueueView.h"

#include <QAction>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace {
// Drives the queue view and the transfer commands on real widgets, with a client that is not
// connected. Rig puts the view below a plain widget in one panel and gives runner, commands and
// view the same queue and modes. The tests add entries or trigger actions and then read heights,
// check marks and enabled states; no test asks for a run, so entries just stay in the queue.
// Members are destroyed in reverse order, so commands and runner go before the panel that owns the
// view, and the queue goes after it.
struct Rig
{
    MainWindowState state;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    AppSettings settings;
    TransferModes modes;
    TransferQueueModel queue;
    QWidget panel;
    TransferQueueView* view = nullptr;
    std::unique_ptr<TransferRunner> runner;
    std::unique_ptr<TransferCommands> commands;

    Rig()
    {
        auto* layout = new QVBoxLayout(&panel);
        auto* above = new QWidget;
        // The upper widget insists on 150 of the panel's 400 pixels, so the queue has to share the
        // space with a neighbour.
        above->setMinimumHeight(150);
        layout->addWidget(above);
        // The layout makes panel the parent of both widgets, and panel deletes them.
        view = new TransferQueueView(&queue);
        layout->addWidget(view);
        panel.resize(300, 400);
        panel.show();
        runner = std::make_unique<TransferRunner>(state, session, queue, modes, settings.BinaryExtensionList);
        // Only the queue's own commands run here: no rows, no uploads.
        TransferCommands::Hooks hooks;
        hooks.selectedRows = [] { return QList<RemoteEntry>(); };
        hooks.uploadItems = [](const QStringList&) {};
        commands = std::make_unique<TransferCommands>(*runner, modes, *view, settings,
                                                      TransferCommands::createActions(&panel), hooks);
    }
    // A new height takes effect through layout events, so these are processed before the height is
    // read.
    int shownHeight()
    {
        QCoreApplication::processEvents();
        return view->height();
    }
};
} // namespace

class TestTransferQueueView : public QObject
{
    Q_OBJECT
private slots:
    void startsHidden();
    void enqueueShowsAndKeepsRememberedHeight();
    void queueItemTogglesWithRememberedHeight_data();
    void queueItemTogglesWithRememberedHeight();
    void modeItemsFollowClicks();
    void commandStates();
};

void TestTransferQueueView::startsHidden()
{
    Rig rig;
    QCOMPARE(rig.view->objectName(), QStringLiteral("TransferQueue"));
    QVERIFY(rig.view->isQueueHidden());
    QCOMPARE(rig.shownHeight(), 0);
    QCOMPARE(rig.view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Source"));
    QVERIFY(!rig.commands->actions().mTransferQueue->isChecked());
}

void TestTransferQueueView::enqueueShowsAndKeepsRememberedHeight()
{
    Rig rig;
    rig.runner->enqueueDownload("a.txt", QStringLiteral("/tmp/a.txt"), "1");
    QCOMPARE(rig.shownHeight(), TransferQueueView::DefaultHeight);
    // Already visible: a further entry does not change the height.
    rig.view->setQueueHeight(100);
    rig.runner->enqueueDownload("b.txt", QStringLiteral("/tmp/b.txt"), "1");
    QCOMPARE(rig.shownHeight(), 100);
    rig.view->hideQueue();
    // Hiding stores the height last shown, here 100, in the tag.
    QCOMPARE(rig.view->tag(), 100);
    rig.view->hideQueue(); // hiding twice keeps the remembered height
    // The second call finds a height of 0. Storing that would lose the 100, and the next entry
    // would open at the default.
    QCOMPARE(rig.view->tag(), 100);
    rig.runner->enqueueDownload("c.txt", QStringLiteral("/tmp/c.txt"), "1");
    QCOMPARE(rig.shownHeight(), 100);
}

void TestTransferQueueView::queueItemTogglesWithRememberedHeight_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("expected");
    QTest::newRow("remembered") << 120 << 120;
    QTest::newRow("zero gives the default") << 0 << TransferQueueView::DefaultHeight;
    QTest::newRow("negative gives the default") << -4 << TransferQueueView::DefaultHeight;
}

void TestTransferQueueView::queueItemTogglesWithRememberedHeight()
{
    QFETCH(int, tag);
    QFETCH(int, expected);
    Rig rig;
    // The tag is set while the queue is still hidden, as if a height had been remembered from
    // earlier.
    rig.view->setTag(tag);
    QAction* item = rig.commands->actions().mTransferQueue;
    item->trigger();
    QVERIFY(item->isChecked());
    QCOMPARE(rig.shownHeight(), expected);
    rig.view->setQueueHeight(90); // the user dragged it taller
    item->trigger();
    QVERIFY(!item->isChecked());
    QCOMPARE(rig.shownHeight(), 0);
    // The height at the moment of hiding replaces the old tag, so 120 gives way to 90 and the next
    // showing uses 90.
    QCOMPARE(rig.view->tag(), 90);
    item->trigger();
    QCOMPARE(rig.shownHeight(), 90);
}

void TestTransferQueueView::modeItemsFollowClicks()
{
    Rig rig;
    const TransferCommands::Actions& a = rig.commands->actions();
    // Reads the marks in the order Auto, ASCII, Binary from the actions themselves, so the test
    // sees what the menu shows.
    auto checks = [&] {
        return QList<bool>{a.mTransferAuto->isChecked(), a.mTransferASCII->isChecked(),
                           a.mTransferBinary->isChecked()};
    };
    QCOMPARE(checks(), QList<bool>({true, false, false}));
    QCOMPARE(a.mTransferAuto->statusTip(),
             QStringLiteral("The transfer mode for manual up-/download will be choosen automatically."));
    a.mTransferASCII->trigger();
    QCOMPARE(checks(), QList<bool>({false, true, false}));
    // ASCII mode goes before the list: x.zip is in the default binary list, yet it is sent as
    // text.
    QVERIFY(!rig.runner->isBinaryTransfer(QStringLiteral("x.zip")));
    a.mTransferASCII->trigger(); // the checked item clicked off: none checked, binary
    QCOMPARE(checks(), QList<bool>({false, false, false}));
    QVERIFY(rig.runner->isBinaryTransfer(QStringLiteral("x.txt")));
    a.mTransferAuto->trigger();
    QCOMPARE(checks(), QList<bool>({true, false, false}));
    QVERIFY(rig.runner->isBinaryTransfer(QStringLiteral("x.zip"))); // in the default binary list
    QVERIFY(!rig.runner->isBinaryTransfer(QStringLiteral("x.txt")));
}

void TestTransferQueueView::commandStates()
{
    Rig rig;
    const TransferCommands::Actions& a = rig.commands->actions();
    // The first argument governs the download items, the second the upload items and the mode
    // items checked here.
    rig.commands->updateCommandStates(true, false);
    QVERIFY(a.mDownload->isEnabled() && a.dxDownload->isEnabled());
    QVERIFY(!a.mUpload->isEnabled() && !a.dxUpload->isEnabled() && !a.mTransferAuto->isEnabled());
    rig.commands->updateCommandStates(false, true);
    QVERIFY(!a.mDownload->isEnabled() && !a.dxDownload->isEnabled());
    QVERIFY(a.mUpload->isEnabled() && a.dxUpload->isEnabled() && a.mTransferBinary->isEnabled());
}

QTEST_MAIN(TestTransferQueueView)
#include "tst_transferqueueview.moc"
