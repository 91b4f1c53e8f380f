// The picture view's geometry: view modes, scroll ranges, origin clamping,
// AutoFit zoom and scroll requests.

#include "documents/ImageZoomMath.h"

#include <QTest>

using namespace ImageZoomMath;

// Checks the picture geometry as plain arithmetic on sizes, points and rectangles, with no widget
// involved. The tables give a zoom in percent, the client size, the picture size and an origin,
// and list the expected results. Source rectangles, origins and scroll ranges are in picture
// pixels, while destination rectangles are in client pixels. Enum values travel through the tables
// as int and are cast back where a function needs the enum. The _data slots supply the rows for
// the slots of the same name.
class TestImageZoomMath : public QObject
{
    Q_OBJECT
private slots:
    void mulDivRounds_data();
    void mulDivRounds();
    void views_data();
    void views();
    void scrollBars_data();
    void scrollBars();
    void fit_data();
    void fit();
    void scrollRequests_data();
    void scrollRequests();
};

void TestImageZoomMath::mulDivRounds_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 200 << 100 << 50 << 400;
    // 3 * 1 / 2 is 1.5 and gives 2, where plain integer division would give 1.
    QTest::newRow("half rounds up") << 3 << 1 << 2 << 2;
    QTest::newRow("below half rounds down") << 10 << 1 << 3 << 3;
    // -1.5 gives -2, so rounding mirrors the positive case instead of going towards larger
    // numbers.
    QTest::newRow("negative half away from zero") << -3 << 1 << 2 << -2;
    // The product is 10,000,000,000, far beyond a 32-bit int, so the intermediate value must be
    // wider even though the result fits.
    QTest::newRow("no overflow in 32 bits") << 100000 << 100000 << 100000 << 100000;
    // A zero divisor is answered with -1 rather than a crash, so callers cannot tell it from a
    // true result of -1.
    QTest::newRow("division by zero") << 5 << 5 << 0 << -1;
}

void TestImageZoomMath::mulDivRounds()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, expected);
    QCOMPARE(mulDiv(a, b, c), expected);
}

void TestImageZoomMath::views_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QRect>("destination");

    // Smaller than the client: natural size in the top-left corner, origin reset.
    QTest::newRow("small picture fits") << 100 << QSize(300, 200) << QSize(50, 40) << QPoint(7, 9)
                                        << int(Fits) << QRect(0, 0, 50, 40) << QRect(0, 0, 50, 40);
    // 100 * 150 / 100 = 150, which is below both 300 and 200, so the whole picture is shown and
    // only the destination grows.
    QTest::newRow("fits at 150") << 150 << QSize(300, 200) << QSize(100, 100) << QPoint() << int(Fits)
                                 << QRect(0, 0, 100, 100) << QRect(0, 0, 150, 150);
    // Wider only: a horizontal strip, the vertical origin forced to 0.
    QTest::newRow("width overflows") << 100 << QSize(200, 200) << QSize(400, 100) << QPoint(30, 12)
                                     << int(WidthOverflows) << QRect(30, 0, 200, 100)
                                     << QRect(0, 0, 200, 100);
    // The mirror case: the vertical origin 40 is kept and the horizontal 12 is forced to 0.
    QTest::newRow("height overflows")
        << 100 << QSize(200, 200) << QSize(100, 500) << QPoint(12, 40) << int(HeightOverflows)
        << QRect(0, 40, 100, 200) << QRect(0, 0, 100, 200);
    // Scaled to 600x100, the picture is too wide only. The client's 200 pixels show 200 * 100 /
    // 200 = 100 picture columns, starting at 10.
    QTest::newRow("width overflows at 200")
        << 200 << QSize(200, 200) << QSize(300, 50) << QPoint(10, 0) << int(WidthOverflows)
        << QRect(10, 0, 100, 50) << QRect(0, 0, 200, 100);
    // Both directions: a window inside the picture, stretched over the client.
    QTest::newRow("window") << 200 << QSize(200, 100) << QSize(400, 300) << QPoint(5, 6) << int(Window)
                            << QRect(5, 6, 100, 50) << QRect(0, 0, 200, 100);
    // A scaled size equal to the client no longer counts as fitting; Fits needs the picture to be
    // strictly smaller.
    QTest::newRow("exact size is a window") << 100 << QSize(100, 100) << QSize(100, 100) << QPoint()
                                            << int(Window) << QRect(0, 0, 100, 100) << QRect(0, 0, 100, 100);
    // At 1 percent 1000 pixels shrink to 10, so a zoom of 0 still draws something.
    QTest::newRow("zoom 0 counts as 1") << 0 << QSize(100, 100) << QSize(1000, 1000) << QPoint() << int(Fits)
                                        << QRect(0, 0, 1000, 1000) << QRect(0, 0, 10, 10);
    QTest::newRow("no picture") << 100 << QSize(100, 100) << QSize(0, 0) << QPoint() << int(Fits)
                                << QRect(0, 0, 0, 0) << QRect(0, 0, 0, 0);
}

void TestImageZoomMath::views()
{
    QFETCH(int, zoom);
    QFETCH(QSize, client);
    QFETCH(QSize, picture);
    QFETCH(QPoint, origin);
    QFETCH(int, mode);
    QFETCH(QRect, source);
    QFETCH(QRect, destination);
    const View v = computeView(zoom, client, picture, origin);
    QCOMPARE(v.mode, mode);
    QCOMPARE(v.source, source);
    QCOMPARE(v.destination, destination);
}

void TestImageZoomMath::scrollBars_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("clamped");
    QTest::addColumn<QList<int>>("horizontal"); // max, page, qt maximum
    QTest::addColumn<QList<int>>("vertical");

    // The page is the visible part of the picture even when nothing scrolls. The Qt maximum must
    // then stay at 0, not turn negative.
    QTest::newRow("fits: no ranges") << 100 << QSize(300, 200) << QSize(50, 40) << QPoint() << QPoint()
                                     << QList<int>{0, 50, 0} << QList<int>{0, 40, 0};
    // The range includes its last value and counts the page, while a Qt maximum is the last
    // reachable origin: 399 - 200 + 1 = 200.
    QTest::newRow("wide: horizontal range 0..PW-1 only")
        << 100 << QSize(200, 200) << QSize(400, 100) << QPoint(50, 0) << QPoint(50, 0)
        << QList<int>{399, 200, 200} << QList<int>{0, 100, 0};
    QTest::newRow("wide: origin past the right edge is clamped")
        << 100 << QSize(200, 200) << QSize(400, 100) << QPoint(350, 0) << QPoint(200, 0)
        << QList<int>{399, 200, 200} << QList<int>{0, 100, 0};
    // At 200 the client shows 100x50 picture pixels, so the furthest origin is 400 - 100 = 300
    // across and 300 - 50 = 250 down.
    QTest::newRow("window: both clamped")
        << 200 << QSize(200, 100) << QSize(400, 300) << QPoint(390, 290) << QPoint(300, 250)
        << QList<int>{399, 100, 300} << QList<int>{299, 50, 250};
    // The window exactly as wide as the picture leaves no room: origin 0.
    QTest::newRow("window with no slack")
        << 100 << QSize(100, 50) << QSize(100, 300) << QPoint(5, 10) << QPoint(0, 10)
        << QList<int>{99, 100, 0} << QList<int>{299, 50, 250};
}

void TestImageZoomMath::scrollBars()
{
    QFETCH(int, zoom);
    QFETCH(QSize, client);
    QFETCH(QSize, picture);
    QFETCH(QPoint, origin);
    QFETCH(QPoint, clamped);
    QFETCH(QList<int>, horizontal);
    QFETCH(QList<int>, vertical);
    const ScrollState s = scrollState(zoom, client, picture, origin);
    QCOMPARE(s.origin, clamped);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE((QList<int>{s.horizontal.max, s.horizontal.page, s.horizontal.qtMaximum()}), horizontal);
    QCOMPARE((QList<int>{s.vertical.max, s.vertical.page, s.vertical.qtMaximum()}), vertical);
    // The visible window never runs past the picture.
    QVERIFY(s.view.source.right() < picture.width() || picture.isEmpty());
    // QRect::bottom() is the last row itself, not one past it, hence the strict comparison: 250 +
    // 50 - 1 = 299 is below 300.
    QVERIFY(s.view.source.bottom() < picture.height() || picture.isEmpty());
}

void TestImageZoomMath::fit_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("zoom");
    // Width allows 50 percent and height 100; the smaller one wins so that both directions fit.
    QTest::newRow("400x200 in 200x200") << QSize(200, 200) << QSize(400, 200) << 50;
    QTest::newRow("small picture is enlarged") << QSize(300, 300) << QSize(100, 50) << 300;
    // 200 / 300 is 66.67 percent. Rounding up to 67 would make the picture 201 pixels wide, one
    // too many for the client.
    QTest::newRow("truncated, not rounded") << QSize(200, 200) << QSize(300, 300) << 66;
    QTest::newRow("no picture") << QSize(200, 200) << QSize(0, 0) << 100;
    // The true ratio is 0.01 percent, which would truncate to 0.
    QTest::newRow("huge picture at least 1") << QSize(10, 10) << QSize(100000, 100000) << 1;
}

void TestImageZoomMath::fit()
{
    QFETCH(QSize, client);
    QFETCH(QSize, picture);
    QFETCH(int, zoom);
    QCOMPARE(fitZoom(client, picture), zoom);
}

void TestImageZoomMath::scrollRequests_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("thumb");
    QTest::addColumn<int>("expected");
    // Range 0..300, client extent 101 (a page is 50).
    QTest::newRow("line back") << int(LineBack) << 10 << 0 << 9;
    QTest::newRow("line back at top stays") << int(LineBack) << 0 << 0 << 0;
    QTest::newRow("line forward") << int(LineForward) << 10 << 0 << 11;
    // A page is half the extent in whole numbers, 101 / 2 = 50, so 80 goes to 30.
    QTest::newRow("page back") << int(PageBack) << 80 << 0 << 30;
    QTest::newRow("page forward clamps") << int(PageForward) << 280 << 0 << 300;
    QTest::newRow("top") << int(Top) << 123 << 0 << 0;
    QTest::newRow("bottom") << int(Bottom) << 123 << 0 << 300;
    QTest::newRow("thumb") << int(Thumb) << 5 << 222 << 222;
    // The thumb value is deliberately different from the position, to show that it is ignored for
    // this code.
    QTest::newRow("end scroll does not move") << int(EndScroll) << 77 << 222 << 77;
}

void TestImageZoomMath::scrollRequests()
{
    QFETCH(int, code);
    QFETCH(int, position);
    QFETCH(int, thumb);
    QFETCH(int, expected);
    // Range and extent are fixed here and not in the table, so changing them means reworking the
    // expected page, bottom and clamped values.
    QCOMPARE(scrollTo(static_cast<ScrollCode>(code), position, 0, 300, 101, thumb), expected);
}

// Only value types are used, so no application object is needed.
QTEST_APPLESS_MAIN(TestImageZoomMath)
#include "tst_imagezoommath.moc"
