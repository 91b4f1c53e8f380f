// The order of the remote list and the model that holds its rows.
#include "ftp/ListingParser.h"
#include "remote/RemoteListModel.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {
// Parses six Unix listing lines for the folder "/pub", so the rows come from the real parser. For
// a folder below the root the parser adds a ".." row, which makes seven rows; the expected orders
// and row counts in the tests depend on that.
QVector<RemoteEntry> fixtureRows()
{
    // The values are picked so that a wrong comparison shows. Compared as text, size 1000 would
    // come before 20, and A.txt, dated "01.03.2021", would come before c.txt, dated "02.01.2019".
    // Compared by letter codes, "Beta" would come before "alpha".
    const QList<QByteArray> lines{
        "-rw-r--r-- 1 u g 300 Jan 2 2020 b.txt",  "drwxr-xr-x 2 u g 512 Mar 1 2018 Beta",
        "-rw-rw-r-- 1 u g 20 Mar 1 2021 A.txt",   "lrwxrwxrwx 1 u g 8 Feb 1 2019 zlink -> /x",
        "-rwxr-xr-x 1 u g 1000 Jan 2 2019 c.txt", "drwxrwxr-x 2 u g 4096 Jun 1 2022 alpha",
    };
    ListingParser::Options options;
    // Fixed instead of taken from the clock, so that anything the parser derives from the current
    // time is the same on each run.
    options.now = QDateTime(QDate(2025, 6, 20), QTime(12, 0));
    return ListingParser::ParseListing(lines, "/pub", options).rows;
}

QStringList namesOf(const QVector<RemoteEntry>& rows)
{
    QStringList names;
    for (const RemoteEntry& e : rows)
        names << e.Name;
    return names;
}
} // namespace

// Checks the sort order on two levels: ListViewCompare() directly on hand-made rows, and
// RemoteListModel filled with parsed or hand-made rows. The order tests run each case in both
// directions or from a table, and the last tests watch the model's signals, because views rely on
// these to keep selections and to refresh. Each test builds its own models, so no state passes
// from one to the next.
class TestListingSort : public QObject
{
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void parentAlwaysFirst();
    void longNamesByLowerCase();
    void unreadableDates();
    void modelData();
    void resortKeepsSelection();
    void setEntriesIsOneReset();
};

void TestListingSort::order_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("names");
    // Column -1 gives the same order as the name column. Links are grouped with the folders, which
    // is why zlink stands before A.txt.
    QTest::newRow("name, no column set")
        << -1 << false << QStringList{"..", "alpha", "Beta", "zlink", "A.txt", "b.txt", "c.txt"};
    QTest::newRow("name ascending") << int(ColumnName) << false
                                    << QStringList{"..", "alpha", "Beta", "zlink", "A.txt", "b.txt", "c.txt"};
    // Descending reverses the order inside each group but not the groups themselves, and ".."
    // stays on top.
    QTest::newRow("name descending keeps folders first")
        << int(ColumnName) << true << QStringList{"..", "zlink", "Beta", "alpha", "c.txt", "b.txt", "A.txt"};
    // The sizes run 8, 20, 300, 512, 1000, 4096 across all kinds, so the folder Beta (512) lands
    // between two files.
    QTest::newRow("size ascending, not grouped")
        << int(ColumnSize) << false << QStringList{"..", "zlink", "A.txt", "b.txt", "Beta", "c.txt", "alpha"};
    QTest::newRow("size descending") << int(ColumnSize) << true
                                     << QStringList{"..",    "alpha", "c.txt", "Beta",
                                                    "b.txt", "A.txt", "zlink"};
    // Folders and the link run 2018, 2019, 2022; then the files start again at 2019, 2020, 2021.
    QTest::newRow("modified ascending, folders first")
        << int(ColumnModified) << false
        << QStringList{"..", "Beta", "zlink", "alpha", "c.txt", "b.txt", "A.txt"};
    QTest::newRow("modified descending")
        << int(ColumnModified) << true
        << QStringList{"..", "alpha", "zlink", "Beta", "A.txt", "b.txt", "c.txt"};
    // '-' < 'd' < 'l'; "-rw-r--r--" < "-rw-rw-r--" < "-rwxr-xr-x".
    QTest::newRow("attributes ascending")
        << int(ColumnAttributes) << false
        << QStringList{"..", "b.txt", "A.txt", "c.txt", "Beta", "alpha", "zlink"};
    QTest::newRow("attributes descending")
        << int(ColumnAttributes) << true
        << QStringList{"..", "zlink", "alpha", "Beta", "c.txt", "A.txt", "b.txt"};
    // No column has the number 9, so the rows tie and stay as parsed; only ".." still has its
    // fixed place on top.
    QTest::newRow("unknown column keeps listing order")
        << 9 << false << QStringList{"..", "b.txt", "Beta", "A.txt", "zlink", "c.txt", "alpha"};
}

void TestListingSort::order()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QStringList, names);
    RemoteListModel model;
    model.setSortOrder(column, descending);
    // The order is set while the model is empty, so here setEntries() has to do the sorting.
    model.setEntries(fixtureRows());
    QCOMPARE(namesOf(model.entries()), names);
    if (column == 9)
        return; // all rows tie: the previous order stays, whatever it was
    // Sorting rows already in place by another order ends the same way.
    RemoteListModel other;
    other.setEntries(fixtureRows());
    other.setSortOrder(column, descending);
    QCOMPARE(namesOf(other.entries()), names);
}

void TestListingSort::parentAlwaysFirst()
{
    const RemoteEntry parent = RemoteEntry::parentRow();
    RemoteEntry folder;
    // "!" (0x21) sorts before "." (0x2E), and the size -5 below is smaller than a real one. A
    // comparison that looked at the column first would put this folder ahead of "..".
    folder.RawName = "!";
    folder.Name = "!";
    folder.Kind = RemoteEntry::kindFolder();
    folder.RawSize = "-5";
    for (int column : {-1, 0, 1, 2, 3, 9}) {
        for (bool desc : {false, true}) {
            QCOMPARE(ListViewCompare(parent, folder, column, desc), -1);
            QCOMPARE(ListViewCompare(folder, parent, column, desc), 1);
            // A row has to tie with itself; a sort may not be given a comparison that puts a row
            // before itself.
            QCOMPARE(ListViewCompare(parent, parent, column, desc), 0);
        }
    }
}

void TestListingSort::longNamesByLowerCase()
{
    // Names that agree in their first code units, differ in letter case, end
    // early or carry characters beyond Latin-1 are ordered like their whole
    // lower-case texts; equal names keep the listing's order.
    const QStringList names{"abcdefgh",
                            "abcdefgh1",
                            "ABCDEFGH0",
                            "abcdefg",
                            "abcdefghij",
                            "Abcdefgha",
                            "abcd\u00e9fgh",
                            "abcdEfgh",
                            "a",
                            "",
                            "abcdefgh1",
                            "\u0130x",
                            "ix",
                            "abcdefgh\u0001",
                            "abcdefghijklmn",
                            "ABCDEFGHIJKLMN",
                            "abcdefghijklm",
                            "abcdefghijkl",
                            "abcdefghijklZ",
                            "abcdefghijkl\u00c9",
                            "abcdefghijkl\u00e9a",
                            "abcdefghijklmno",
                            "abcdefghijkl\u00e8"};
    QVector<RemoteEntry> rows;
    for (const QString& n : names) {
        RemoteEntry e;
        e.RawName = n.toUtf8();
        e.Name = n;
        e.Kind = RemoteEntry::kindFile();
        e.RawSize = QString::number(rows.size()); // tells the two "abcdefgh1" apart
        rows.append(e);
    }
    for (bool desc : {false, true}) {
        QVector<RemoteEntry> expected = rows;
        // The reference order: whole lower-case texts, compared by a stable sort. All rows are
        // files, so grouping by kind plays no part.
        std::stable_sort(expected.begin(), expected.end(),
                         [desc](const RemoteEntry& a, const RemoteEntry& b) {
                             const int c = a.Name.toLower().compare(b.Name.toLower());
                             // The sign is turned, not the finished list, so rows with equal names
                             // keep the listing's order when descending too.
                             return desc ? c > 0 : c < 0;
                         });
        RemoteListModel model;
        model.setSortOrder(ColumnName, desc);
        model.setEntries(rows);
        QStringList got, want;
        for (int i = 0; i < rows.size(); ++i) {
            // With the size attached, ties become visible: "abcdefgh1#1" must come before
            // "abcdefgh1#10" in both directions.
            got << model.entry(i).Name + u'#' + model.entry(i).RawSize;
            want << expected.at(i).Name + u'#' + expected.at(i).RawSize;
        }
        QCOMPARE(got, want);
    }
}

void TestListingSort::unreadableDates()
{
    // Windows rows keep their dates as listed: they compare equal among
    // themselves and before rows with a readable date.
    RemoteEntry a, b, c;
    // One kind for all three, so that the dates decide and not the grouping of folders.
    a.Kind = b.Kind = c.Kind = RemoteEntry::kindFile();
    a.Modified = "01-15-03 10:23AM";
    b.Modified = "02-16-04 11:00PM";
    c.Modified = "01.01.2000 00:00";
    // The texts differ, and compared as text would give -1; a tie shows that unreadable dates are
    // not compared by their text.
    QCOMPARE(ListViewCompare(a, b, ColumnModified, false), 0);
    QCOMPARE(ListViewCompare(a, c, ColumnModified, false), -1);
    QCOMPARE(ListViewCompare(c, a, ColumnModified, false), 1);
    QCOMPARE(ListViewCompare(c, c, ColumnModified, false), 0);
    QCOMPARE(ParseModified("31.12.2026 23:59"), QDateTime(QDate(2026, 12, 31), QTime(23, 59)));
    // A day the month lacks is rejected, not carried over into March.
    QVERIFY(!ParseModified("31.02.2026 23:59").isValid());
    // Day, month and hour need two digits each.
    QVERIFY(!ParseModified("1.1.2026 0:00").isValid());
}

void TestListingSort::modelData()
{
    RemoteListModel model;
    model.setEntries(fixtureRows());
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.columnCount(), 4);
    const QStringList headers{"Name", "Size", "Modified", "Attributes"};
    for (int c = 0; c < 4; ++c)
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), headers.at(c));

    // Row 0 is the parent row and a missing name gives -1, so this rules out both.
    const int row = model.rowOfName("c.txt");
    QVERIFY(row > 0);
    QCOMPARE(model.data(model.index(row, ColumnName)).toString(), QString("c.txt"));
    QCOMPARE(model.data(model.index(row, ColumnSize)).toString(), QString("1000"));
    QCOMPARE(model.data(model.index(row, ColumnModified)).toString(), QString("02.01.2019 00:00"));
    QCOMPARE(model.data(model.index(row, ColumnAttributes)).toString(), QString("-rwxr-xr-x"));
    const auto align = [&](int column) {
        return model.data(model.index(row, column), Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    QVERIFY(align(ColumnSize) & Qt::AlignRight);
    QVERIFY(!(align(ColumnName) & Qt::AlignRight));
    QCOMPARE(model.data(model.index(row, 0), RemoteListModel::RawNameRole).toByteArray(),
             QByteArray("c.txt"));
    QCOMPARE(model.data(model.index(row, 0), RemoteListModel::IconRole).toInt(), int(IconFile));
    QCOMPARE(model.data(model.index(0, 0), RemoteListModel::IconRole).toInt(), int(IconParent));
    const int link = model.rowOfName("zlink");
    QCOMPARE(model.data(model.index(link, 0), RemoteListModel::IconRole).toInt(), int(IconLink));
    QCOMPARE(model.data(model.index(link, 0), RemoteListModel::LinkTargetRole).toString(), QString("/x"));
    QCOMPARE(model.data(model.index(link, 0), RemoteListModel::KindRole).toString(), QString("link"));
    QVERIFY(model.flags(model.index(row, 0)) & Qt::ItemIsDragEnabled);
    QVERIFY(!model.data(model.index(99, 0)).isValid());
    QCOMPARE(model.rowOfName("missing"), -1);
}

void TestListingSort::resortKeepsSelection()
{
    RemoteListModel model;
    model.setEntries(fixtureRows());
    // Qt's selection model holds persistent indexes too, so this one stands for a selected cell.
    // The model has to move it along with its row when it sorts.
    QPersistentModelIndex kept(model.index(model.rowOfName("b.txt"), ColumnSize));
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.setSortOrder(ColumnName, true);
    QCOMPARE(layout.count(), 1);
    QVERIFY(kept.isValid());
    QCOMPARE(kept.column(), int(ColumnSize));
    QCOMPARE(model.entry(kept.row()).Name, QString("b.txt"));
    // Names descending give "..", zlink, Beta, alpha, c.txt, b.txt, A.txt, which puts b.txt at row
    // 5.
    QCOMPARE(kept.row(), 5);
}

void TestListingSort::setEntriesIsOneReset()
{
    RemoteListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    model.setEntries(fixtureRows());
    model.clear();
    // One reset for setEntries() and one for clear(), however many rows are involved.
    QCOMPARE(resets.count(), 2);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(model.rowCount(), 0);

    // A refill drops the old rows before the new ones exist, inside one reset.
    model.setEntries(fixtureRows());
    // Created after the second fill, so it counts only the reset that beginRefill() opens.
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    resets.clear();
    model.beginRefill();
    QCOMPARE(aboutToReset.count(), 1);
    // Between beginRefill() and endRefill() the model is already empty but the reset is still
    // open, so modelReset has not been sent. endRefill() must follow to close it.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(resets.count(), 0);
    model.endRefill(fixtureRows());
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.entry(0).Name, QString(".."));
    QCOMPARE(model.rowCount(), 7);
}

QTEST_GUILESS_MAIN(TestListingSort)
#include "tst_listingsort.moc"
