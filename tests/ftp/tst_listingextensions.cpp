/*
 * Checks how a file name's extension decides its kind, for binary files against a list given by
 * the caller and for pictures against the built-in rule. Each data function fills a table whose
 * columns the test of the same name fetches, and the rows share no state. A name accepted as a
 * picture is also held against the text rule and against the formats Qt can read, so that test
 * depends on the image plugins installed with Qt.
 */
#include "common/FileKinds.h"

#include <QImageReader>
#include <QTest>

class TestListingExtensions : public QObject
{
    Q_OBJECT
private slots:
    void binary_data();
    void binary();
    void picture_data();
    void picture();
};

void TestListingExtensions::binary_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<bool>("expected");
    const QStringList list{".gif", ".zip", ".exe"};
    QTest::newRow("plain") << "a.gif" << list << true;
    QTest::newRow("upper case name") << "LOGO.GIF" << list << true;
    QTest::newRow("bare extension") << ".ZIP" << list << true;
    // Matching looks at what follows the last dot, here ".txt", and ignores the ".gif" before it.
    QTest::newRow("last dot counts") << "a.gif.txt" << list << false;
    QTest::newRow("double extension hit") << "a.txt.zip" << list << true;
    QTest::newRow("no extension") << "gif" << list << false;
    // A dot counts only after the last path separator. Otherwise "zip/readme" would be taken from
    // the folder's name; the next row holds the same for a backslash.
    QTest::newRow("dot in folder only") << "dir.zip/readme" << list << false;
    QTest::newRow("dot in windows folder") << "c:\\x.exe\\readme" << list << false;
    QTest::newRow("empty list") << "a.gif" << QStringList() << false;
    // A name without a dot must differ from one that ends in a dot: "." in the list matches
    // "name." but not "Makefile".
    QTest::newRow("dot entry never matches no extension") << "Makefile" << QStringList{"."} << false;
    QTest::newRow("trailing dot matches dot entry") << "name." << QStringList{"."} << true;
}

void TestListingExtensions::binary()
{
    QFETCH(QString, name);
    QFETCH(QStringList, list);
    QFETCH(bool, expected);
    QCOMPARE(IsBinaryExtension(name, list), expected);
}

void TestListingExtensions::picture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    for (const char* n : {"a.jpg", "b.PNG", "c.Bmp", "d.ico", ".jpg", "a.gif", "photo.JPEG"})
        QTest::newRow(n) << QString::fromLatin1(n) << true;
    // The empty name needs a row title of its own, hence the test of its first character.
    for (const char* n : {"jpg", "a.png.txt", "", "x.png/", "a.svg"})
        QTest::newRow(n[0] ? n : "empty") << QString::fromLatin1(n) << false;
}

void TestListingExtensions::picture()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(IsPictureExtension(name), expected);
    // A picture is never a text kind, and the picture view can read it.
    if (expected) {
        // FileExtension() keeps the dot and the case, while Qt lists its formats without a dot in
        // lower case: "photo.JPEG" is looked up as "jpeg".
        QVERIFY(!IsTextExtension(name));
        QVERIFY(
            QImageReader::supportedImageFormats().contains(FileExtension(name).mid(1).toLower().toLatin1()));
    }
}

QTEST_GUILESS_MAIN(TestListingExtensions)
#include "tst_listingextensions.moc"
