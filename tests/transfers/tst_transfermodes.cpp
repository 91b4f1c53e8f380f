// The transfer mode items, the ASCII/binary decision and the queue model.

#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"

#include <QSignalSpy>
#include <QTest>

// Checks how a file's transfer mode is decided and how waiting transfers are shown. The click
// cases replay a list of clicks on a new TransferModes and then compare its three check marks, or
// its answer for a file name together with a fixed extension list. Other cases check the server
// name an entry derives from its path, and the texts, roles and icons that TransferQueueModel
// gives to a view. Each case builds its own objects, so the cases share no state and may run in
// any order.
class TestTransferModes : public QObject
{
    Q_OBJECT
private slots:
    void clicks_data();
    void clicks();
    void binaryDecision_data();
    void binaryDecision();
    void uploadHostName_data();
    void uploadHostName();
    void queueModel();
};

using Mode = TransferModes::Mode;

void TestTransferModes::clicks_data()
{
    // The clicks are stored as int and cast back to Mode in the test. An empty list tests the
    // starting state.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<bool>>("checked"); // Auto, ASCII, Binary afterwards

    QTest::newRow("start") << QList<int>{} << QList<bool>{true, false, false};
    QTest::newRow("ascii clears auto") << QList<int>{Mode::Ascii} << QList<bool>{false, true, false};
    QTest::newRow("binary after ascii")
        << QList<int>{Mode::Ascii, Mode::Binary} << QList<bool>{false, false, true};
    // At most one item is checked, but none is a legal state too: clicking the checked Auto item
    // turns it off and no other item takes over.
    QTest::newRow("checked item clicked off") << QList<int>{Mode::Auto} << QList<bool>{false, false, false};
    QTest::newRow("off and on again")
        << QList<int>{Mode::Auto, Mode::Auto} << QList<bool>{true, false, false};
}

void TestTransferModes::clicks()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QList<bool>, checked);
    TransferModes modes;
    QSignalSpy changed(&modes, &TransferModes::changed);
    for (int c : clicks)
        modes.click(Mode(c));
    // The signal comes once per click, also when a click only unchecks: Auto, Auto gives 2 signals
    // although the marks end where they began.
    QCOMPARE(changed.count(), clicks.size());
    QCOMPARE(QList<bool>(
                 {modes.isChecked(Mode::Auto), modes.isChecked(Mode::Ascii), modes.isChecked(Mode::Binary)}),
             checked);
}

void TestTransferModes::binaryDecision_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("binary");

    const QList<int> autoMode;
    QTest::newRow("auto text") << autoMode << "a.txt" << false;
    QTest::newRow("auto listed extension") << autoMode << "c.zip" << true;
    // The test's list has no .bin, so the answer has to come from the kind of the name and not
    // from the list.
    QTest::newRow("auto unlisted binary kind") << autoMode << "firmware.bin" << true;
    QTest::newRow("auto unknown extension") << autoMode << "data.qqx" << true;
    QTest::newRow("auto page") << autoMode << "index.html" << false;
    QTest::newRow("auto style sheet") << autoMode << "site.css" << false;
    QTest::newRow("auto picture, upper case, unlisted") << autoMode << "photo.JPEG" << true;
    QTest::newRow("auto upper case name") << autoMode << "logo.GIF" << true;
    // The list goes before the kind: .csv would count as text, but being listed makes it binary.
    QTest::newRow("auto text kind on the binary list") << autoMode << "table.csv" << true;
    QTest::newRow("auto no extension") << autoMode << "README" << true;
    // Only the part after the last slash counts. It has no extension here, like README, and the
    // .txt of the folder must not make it text.
    QTest::newRow("auto dot in a folder only") << autoMode << "/www/pics.txt/index" << true;
    QTest::newRow("auto local path") << autoMode << "/home/u/site/x.exe" << true;
    QTest::newRow("auto remote path") << autoMode << "/web site/page.html" << false;
    QTest::newRow("auto all extension") << autoMode << "/www/.htaccess" << false;
    QTest::newRow("ascii forces text") << QList<int>{Mode::Ascii} << "c.zip" << false;
    QTest::newRow("binary forces binary") << QList<int>{Mode::Binary} << "a.txt" << true;
    // One click turns Auto off, so nothing is checked, and even a.txt then goes as binary.
    QTest::newRow("none checked is binary") << QList<int>{Mode::Auto} << "a.txt" << true;
}

void TestTransferModes::binaryDecision()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, name);
    QFETCH(bool, binary);
    TransferModes modes;
    for (int c : clicks)
        modes.click(Mode(c));
    const QStringList list{".zip", ".gif", ".exe", ".csv"};
    QCOMPARE(modes.isBinaryTransfer(name, list), binary);
}

void TestTransferModes::uploadHostName_data()
{
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QByteArray>("host");
    // The folder keeps its blank because it has to name a directory that is already on the server.
    QTest::newRow("blank in name only")
        << QByteArray("/web site/my file.txt") << QByteArray("/web site/my_file.txt");
    QTest::newRow("several blanks") << QByteArray("/a b c") << QByteArray("/a_b_c");
    QTest::newRow("no folder") << QByteArray("x y.txt") << QByteArray("x_y.txt");
    QTest::newRow("nothing to change") << QByteArray("/w/a.txt") << QByteArray("/w/a.txt");
}

void TestTransferModes::uploadHostName()
{
    QFETCH(QByteArray, destination);
    QFETCH(QByteArray, host);
    QCOMPARE(TransferQueueEntry::upload("/l/x", destination).hostFileName(), host);
    // A download has to ask for the name just as the server knows it, so its blanks stay.
    QCOMPARE(TransferQueueEntry::download(destination, "/l/x", {}).hostFileName(), destination);
}

void TestTransferModes::queueModel()
{
    TransferQueueModel model;
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Source"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Destination"));

    // Two plain colours let one pixel tell the icons apart.
    QPixmap up(8, 8), down(8, 8);
    up.fill(Qt::red);
    down.fill(Qt::blue);
    model.setDirectionIcons(QIcon(up), QIcon(down));
    // Server bytes that are not UTF-8 are shown as Latin-1 and kept as sent.
    model.append(TransferQueueEntry::download("caf\xe9.txt", "/tmp/cafe.txt", "12"));
    model.append(TransferQueueEntry::upload("/tmp/u.txt", "/www/u.txt"));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString::fromLatin1("caf\xe9.txt"));
    // The shown text is a conversion, so the bytes to send back to the server are read through
    // their own role.
    QCOMPARE(model.data(model.index(0, 0), TransferQueueModel::RemotePathRole).toByteArray(),
             QByteArray("caf\xe9.txt"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("/tmp/cafe.txt"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("/www/u.txt"));
    QCOMPARE(model.data(model.index(1, 0), TransferQueueModel::IsUploadRole).toBool(), true);
    const QIcon icon0 = model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>();
    const QIcon icon1 = model.data(model.index(1, 0), Qt::DecorationRole).value<QIcon>();
    QCOMPARE(icon0.pixmap(8, 8).toImage().pixelColor(2, 2), QColor(Qt::blue));
    QCOMPARE(icon1.pixmap(8, 8).toImage().pixelColor(2, 2), QColor(Qt::red));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Views depend on this signal to drop the row. The upload then moves up to row 0.
    model.removeFirst();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.at(0).Source, QStringLiteral("/tmp/u.txt"));
    // Any direction text but "upload" downloads.
    TransferQueueEntry odd;
    odd.Source = "a";
    odd.Destination = "b";
    // The comparison minds case: "Upload" is not "upload", so the entry counts as a download.
    odd.Direction = "Upload";
    odd.RemotePath = "a";
    QVERIFY(!odd.isUpload());
}

QTEST_MAIN(TestTransferModes)
#include "tst_transfermodes.moc"
