// The picture view as a widget: what it paints, its scroll bars, AutoFit and
// Zoom, scrolling and the transparent colour.

#include "documents/ui/ImageZoomView.h"

#include <QScrollBar>
#include <QTest>

namespace {
// A new QImage holds undefined pixels, hence the fill. RGB32 is also the format shot() converts
// to, so colours from both compare exactly.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Grabs the viewport and not the whole view, so the scroll bars stay out of the image and (0, 0)
// is the corner where the picture begins.
QImage shot(ImageZoomView& view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
} // namespace

class TestImageZoom : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void smallPictureTopLeftOnButtonFace();
    void widePictureScrollsHorizontally();
    void zoomedInWindowStaysInsidePicture();
    void autoFitAndZoom();
    void transparentColourLeftOut();
};

void TestImageZoom::defaults()
{
    ImageZoomView view;
    QCOMPARE(view.size(), QSize(105, 105));
    QCOMPARE(view.zoom(), 100);
    QVERIFY(!view.autoFit() && !view.scrollBar() && !view.transparent());
    QCOMPARE(view.scrollOrigin(), QPoint(0, 0));
    QCOMPARE(view.viewMode(), 0);
}

void TestImageZoom::smallPictureTopLeftOnButtonFace()
{
    ImageZoomView view;
    // Bars are allowed here, so their absence below comes from the picture fitting, not from the
    // setting.
    view.setScrollBar(true);
    view.resize(200, 150);
    view.show();
    view.setPicture(solid(QSize(40, 30), Qt::red));
    QCOMPARE(view.viewMode(), 0);
    QVERIFY(!view.horizontalScrollBar()->isVisible() && !view.verticalScrollBar()->isVisible());
    const QImage image = shot(view);
    const QColor face = view.palette().color(QPalette::Button);
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
    // A 40 x 30 picture ends at column 39 and row 29, so x = 40 and y = 30 are the first pixels
    // outside it.
    QCOMPARE(image.pixelColor(39, 29), QColor(Qt::red));
    QCOMPARE(image.pixelColor(40, 10), face);
    QCOMPARE(image.pixelColor(10, 30), face);
    QCOMPARE(image.pixelColor(199, 149), face);
    // At 200 the picture covers twice the size, still without bars.
    view.setZoom(200);
    const QImage zoomed = shot(view);
    // 40 * 200 / 100 = 80 columns and 60 rows: (79, 59) is the last picture pixel and x = 80 the
    // first beside it.
    QCOMPARE(zoomed.pixelColor(79, 59), QColor(Qt::red));
    QCOMPARE(zoomed.pixelColor(80, 59), face);
}

void TestImageZoom::widePictureScrollsHorizontally()
{
    ImageZoomView view;
    view.setScrollBar(true);
    view.resize(200, 200);
    view.show();
    QImage picture = solid(QSize(400, 50), Qt::green);
    // One blue pixel in column 399 marks the right end; the rest is green, so a view that stops
    // short shows the wrong colour.
    picture.setPixelColor(399, 0, Qt::blue);
    view.setPicture(picture);
    QCOMPARE(view.viewMode(), 1);
    QVERIFY(view.horizontalScrollBar()->isVisible());
    QVERIFY(!view.verticalScrollBar()->isVisible());
    QVERIFY(view.horizontalScrollBar()->maximum() > 0);
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);

    view.scroll(Qt::Horizontal, ImageZoomMath::LineForward);
    QCOMPARE(view.scrollOrigin(), QPoint(1, 0));
    // EndScroll moves nothing: the origin stays at the 1 that LineForward left.
    view.scroll(Qt::Horizontal, ImageZoomMath::EndScroll);
    QCOMPARE(view.scrollOrigin(), QPoint(1, 0));
    view.scroll(Qt::Horizontal, ImageZoomMath::Bottom);
    // Scrolled to the end the picture's last column is the last one shown.
    const int lastShown = view.viewport()->width() - 1;
    // With a viewport 198 pixels wide, for example, the origin is 400 - 198 = 202 and the last
    // pixel shown, 197, is column 399.
    QCOMPARE(view.scrollOrigin().x(), 400 - view.viewport()->width());
    QCOMPARE(shot(view).pixelColor(lastShown, 0), QColor(Qt::blue));
    // A drag of the bar's thumb moves the view as well.
    view.horizontalScrollBar()->setSliderPosition(10);
    // SliderMove takes the slider position as the bar's new value, so the position has to be set
    // first.
    view.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderMove);
    QCOMPARE(view.scrollOrigin().x(), 10);
}

void TestImageZoom::zoomedInWindowStaysInsidePicture()
{
    ImageZoomView view;
    view.setScrollBar(true);
    view.resize(200, 200);
    view.show();
    view.setPicture(solid(QSize(300, 300), Qt::yellow));
    view.setZoom(400);
    QCOMPARE(view.viewMode(), 3);
    QVERIFY(view.horizontalScrollBar()->isVisible() && view.verticalScrollBar()->isVisible());
    view.scroll(Qt::Horizontal, ImageZoomMath::Bottom);
    view.scroll(Qt::Vertical, ImageZoomMath::Bottom);
    // The origin counts picture pixels, and at 400 each of them covers four on the screen. A
    // viewport 200 wide then shows 50 columns, and the origin may go up to 250. The check against
    // 200 proves that it really moved, since an origin of 0 would pass the two limits as well.
    const QSize visible = view.viewport()->size() / 4;
    QVERIFY(view.scrollOrigin().x() + visible.width() <= 300);
    QVERIFY(view.scrollOrigin().y() + visible.height() <= 300);
    QVERIFY(view.scrollOrigin().x() > 200);
    // Zooming back out pulls the origin back inside.
    view.setZoom(100);
    // At 100 the 300 pixels are still larger than the viewport, so both bars stay, but the origin
    // must drop, to 100 for a viewport 200 wide.
    QCOMPARE(view.viewMode(), 3);
    QVERIFY(view.scrollOrigin().x() + view.viewport()->width() <= 300);
}

void TestImageZoom::autoFitAndZoom()
{
    ImageZoomView view;
    view.setScrollBar(true);
    view.resize(200, 200);
    view.show();
    view.setPicture(solid(QSize(400, 200), Qt::cyan));
    view.setAutoFit(true);
    // The width asks for 200 / 400 = 50 percent and the height for 100; the smaller one wins, or
    // the picture would not fit.
    QCOMPARE(view.zoom(), 50);
    QVERIFY(!view.horizontalScrollBar()->isVisible());
    view.setZoom(70);
    QVERIFY(!view.autoFit());
    QCOMPARE(view.zoom(), 70);
}

void TestImageZoom::transparentColourLeftOut()
{
    ImageZoomView view;
    view.resize(100, 100);
    view.show();
    QImage picture = solid(QSize(20, 20), Qt::magenta);
    picture.setPixelColor(5, 5, Qt::black);
    view.setPicture(picture);
    QCOMPARE(shot(view).pixelColor(0, 0), QColor(Qt::magenta));
    // The picture is not set again: the switch has to work on the one already shown, dropping the
    // magenta and keeping the black pixel.
    view.setTransparent(true);
    const QImage image = shot(view);
    QCOMPARE(image.pixelColor(0, 0), view.palette().color(QPalette::Button));
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
}

QTEST_MAIN(TestImageZoom)
#include "tst_imagezoomview.moc"
