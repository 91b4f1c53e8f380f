// The remote list widget offscreen: which context menu a right click asks
// for, header clicks, double-clicks, and the icons.
#include "common/MainWindowState.h"
#include "ftp/ListingParser.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

// Drives a shown list view with simulated mouse events and checks which signals it sends and what
// they carry. Before each test init() parses a small listing into a model and gives model and
// state to the view; cleanup() deletes all three again. The menu tests also switch the connection
// flag in the shared state, since the view's choice of menu depends on it. The last two tests look
// at icons and column contents instead of input.
class TestListingView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void contextMenuChoice_data();
    void contextMenuChoice();
    void headerClick();
    void doubleClickCarriesSelectionInListOrder();
    void iconsDiffer();
    void sizeAndDateColumns();

private:
    // Gives viewport coordinates, which is why the tests send their mouse events to viewport() and
    // not to the view itself. The view must be laid out first, as init() sees to.
    QPoint rowCenter(int row) const { return m_view->visualRect(m_model->index(row, 0)).center(); }
    MainWindowState* m_state = nullptr;
    RemoteListModel* m_model = nullptr;
    RemoteListView* m_view = nullptr;
};

void TestListingView::init()
{
    // Created without a parent, so the test owns all three objects; setModel() does not take over
    // the model. The rows come out as "..", sub, a.txt, b.txt, numbered 0 to 3.
    m_state = new MainWindowState;
    m_model = new RemoteListModel;
    m_model->setEntries(ListingParser::ParseListing({"drwxr-xr-x 2 u g 4096 Jun 1 2020 sub",
                                                     "-rw-r--r-- 1 u g 10 Jun 1 2020 a.txt",
                                                     "-rw-r--r-- 1 u g 20 Jun 1 2020 b.txt"},
                                                    "/pub", {})
                            .rows);
    m_view = new RemoteListView;
    m_view->setModel(m_model);
    m_view->setState(m_state);
    m_view->resize(500, 400);
    m_view->show();
    // Row positions and header sections are read by the tests, so they wait until the window is
    // really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestListingView::cleanup()
{
    // The view goes first, while the model and the state it was given still exist.
    delete m_view;
    delete m_model;
    delete m_state;
}

void TestListingView::contextMenuChoice_data()
{
    QTest::addColumn<int>("row"); // -1: below the last row
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("rowMenus");
    QTest::addColumn<int>("folderMenus");
    // Row 2 is a.txt. Its row menu is asked for with or without a connection, whereas the folder
    // menu, used for ".." and for empty space, needs one.
    QTest::newRow("file row") << 2 << true << 1 << 0;
    QTest::newRow("file row, offline") << 2 << false << 1 << 0;
    QTest::newRow("parent row") << 0 << true << 0 << 1;
    QTest::newRow("parent row, offline") << 0 << false << 0 << 0;
    QTest::newRow("no row") << -1 << true << 0 << 1;
    QTest::newRow("no row, offline") << -1 << false << 0 << 0;
}

void TestListingView::contextMenuChoice()
{
    QFETCH(int, row);
    QFETCH(bool, connected);
    QFETCH(int, rowMenus);
    QFETCH(int, folderMenus);
    m_state->setConnected(connected);
    QCOMPARE(m_model->entry(0).Name, QString(".."));
    QSignalSpy rowSpy(m_view, &RemoteListView::rowMenuRequested);
    QSignalSpy folderSpy(m_view, &RemoteListView::folderMenuRequested);
    // Five pixels above the lower edge is empty space, because four rows do not fill a view 400
    // pixels high.
    const QPoint at = row >= 0 ? rowCenter(row) : QPoint(20, m_view->viewport()->height() - 5);
    // Only a press is sent, without a release, so the request has to come on the press.
    QTest::mousePress(m_view->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(rowSpy.count(), rowMenus);
    QCOMPARE(folderSpy.count(), folderMenus);
    // The signal carries a global position, ready for placing a menu. Without a row menu the spy
    // is empty and has no first entry to read.
    if (rowMenus)
        QCOMPARE(rowSpy.first().first().toPoint(), m_view->viewport()->mapToGlobal(at));
    // The left button never asks for a menu.
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(rowSpy.count() + folderSpy.count(), rowMenus + folderMenus);
}

void TestListingView::headerClick()
{
    QSignalSpy spy(m_view, &RemoteListView::columnClicked);
    QHeaderView* header = m_view->header();
    // The middle of the size section, in the header's own viewport coordinates.
    const int x = header->sectionViewportPosition(ColumnSize) + header->sectionSize(ColumnSize) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), int(ColumnSize));
    m_view->showSortOrder(ColumnSize, true);
    QCOMPARE(header->sortIndicatorSection(), int(ColumnSize));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestListingView::doubleClickCarriesSelectionInListOrder()
{
    QSignalSpy selection(m_view, &RemoteListView::selectionChanged);
    QSignalSpy activated(m_view, &RemoteListView::rowsActivated);
    // Row 3 is clicked before row 1, so {1, 3} below proves that selectedRows() sorts by row and
    // not by the order of clicks.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rowCenter(3));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(1));
    QVERIFY(selection.count() >= 2);
    QCOMPARE(m_view->selectedRows(), (QList<int>{1, 3}));
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(1));
    QCOMPARE(activated.count(), 1);
    // A double-click toggles nothing it did not click; rows in list order.
    const QList<int> rows = activated.first().first().value<QList<int>>();
    QVERIFY(!rows.isEmpty());
    QVERIFY(std::is_sorted(rows.begin(), rows.end()));
    // Compared with the view's current selection and not with {1, 3}, because a double-click with
    // Ctrl held can itself change whether row 1 is selected.
    QCOMPARE(rows, m_view->selectedRows());
    QVERIFY(m_view->dragEnabled());
    QCOMPARE(m_view->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(m_view->objectName(), QString("ListView"));
}

void TestListingView::iconsDiffer()
{
    const QList<int> numbers{IconFolder, IconFile, IconParent, IconLink, IconBinary, IconPicture};
    QList<QImage> images;
    for (int n : numbers) {
        const QIcon icon = RemoteListView::iconFor(n);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(n)));
        images << icon.pixmap(16, 16).toImage();
    }
    // Starting at i + 1 compares each pair once and no image with itself: six icons make 15 pairs.
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            QVERIFY2(images.at(i) != images.at(j),
                     qPrintable(QStringLiteral("%1 vs %2").arg(numbers.at(i)).arg(numbers.at(j))));
}

void TestListingView::sizeAndDateColumns()
{
    const auto sizeOf = [this](const QString& name) {
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (m_model->index(row, 0).data().toString() == name)
                return m_model->index(row, 1).data().toString();
        // A text that is not empty, so a missing "sub" cannot pass for a folder with an empty size
        // column.
        return QStringLiteral("<no row>");
    };
    // The listing gives 4096 for this folder, yet its size column stays empty.
    QCOMPARE(sizeOf(QStringLiteral("sub")), QString());
    QVERIFY(!sizeOf(QStringLiteral("a.txt")).isEmpty());
    // The date column shows a whole date and time, not an elided one.
    const QModelIndex date = m_model->index(1, 2);
    QCOMPARE(date.data().toString(), QStringLiteral("01.06.2020 00:00"));
    // The 8 extra pixels leave room for the margins around the text in the cell.
    QVERIFY2(m_view->visualRect(date).width() >=
                 m_view->fontMetrics().horizontalAdvance(date.data().toString()) + 8,
             qPrintable(QString::number(m_view->visualRect(date).width())));
}

QTEST_MAIN(TestListingView)
#include "tst_listingview.moc"
