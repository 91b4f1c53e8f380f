/*
 * Draws a zoomed picture in a scroll area and keeps zoom, scroll origin and bars in step. The
 * picture set from outside is turned into a work image, which supplies the size for the geometry
 * and the pixels for the paint. Changes of zoom, picture, bars or viewport size lead to
 * updateScrollBars(), or to performFit() while AutoFit is on. m_origin holds the scroll position,
 * and bar movements reach it through scrollContentsBy(). Two flags, m_painting and m_updatingBars,
 * stop these paths from calling each other in circles.
 */
#include "documents/ui/ImageZoomView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

using namespace ImageZoomMath;

ImageZoomView::ImageZoomView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoved() would
    // miss plain movement.
    viewport()->setMouseTracking(true);
    // The paint covers every pixel, so Qt need not clear the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        const Qt::Orientation axis = bar->orientation();
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, axis](int action) { onBarAction(axis, action); });
    }
    resize(105, 105);
}

void ImageZoomView::setPicture(const QImage& picture)
{
    m_picture = picture;
    // The work image comes first, since performFit() takes the picture size from it.
    rebuildWorkImage();
    if (m_autoFit)
        performFit();
}

void ImageZoomView::setZoom(int zoom)
{
    // Zoom stays at 1 percent or more: 0 and -20 both become 1. Asking for the zoom already in use
    // returns early and so leaves AutoFit on.
    zoom = std::max(zoom, 1);
    if (zoom == m_zoom)
        return;
    m_autoFit = false;
    m_zoom = zoom;
    updateScrollBars();
    emit zoomChanged(m_zoom);
}

void ImageZoomView::setAutoFit(bool on)
{
    if (on == m_autoFit)
        return;
    m_autoFit = on;
    if (on)
        performFit();
    else
        updateScrollBars();
}

void ImageZoomView::setScrollBar(bool on)
{
    if (on == m_scrollBar)
        return;
    m_scrollBar = on;
    updateScrollBars();
}

void ImageZoomView::setTransparent(bool on)
{
    if (on == m_transparent)
        return;
    m_transparent = on;
    rebuildWorkImage();
}

void ImageZoomView::rebuildWorkImage()
{
    if (m_picture.isNull()) {
        m_work = QImage();
    } else {
        // Made from m_picture each time, so the cleared pixels come back when transparency is
        // turned off. ARGB32 gives one QRgb per pixel, which the scan line loop relies on; the
        // comparison below includes alpha.
        m_work = m_picture.convertToFormat(QImage::Format_ARGB32);
        if (m_transparent) {
            // Like a bitmap's transparent colour: the colour of the bottom-left pixel.
            const QRgb key = m_work.pixel(0, m_work.height() - 1);
            for (int y = 0; y < m_work.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(m_work.scanLine(y));
                for (int x = 0; x < m_work.width(); ++x) {
                    if (line[x] == key)
                        line[x] = qRgba(0, 0, 0, 0);
                }
            }
        }
    }
    updateScrollBars();
}

void ImageZoomView::performFit()
{
    // The bars go first because a shown bar takes room from the viewport, whose size the fit is
    // computed from.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    m_origin = QPoint(0, 0);
    const int fitted = fitZoom(viewport()->size(), m_work.size());
    const bool changed = fitted != m_zoom;
    m_zoom = fitted;
    m_mode = computeView(m_zoom, viewport()->size(), m_work.size(), m_origin).mode;
    if (!m_painting)
        viewport()->update();
    if (changed)
        emit zoomChanged(m_zoom);
}

void ImageZoomView::updateScrollBars()
{
    // Changing a bar's range, value or policy can call back into scrollContentsBy() and
    // resizeEvent(); the flag keeps them from running this method again.
    if (m_painting || m_updatingBars)
        return;
    m_updatingBars = true;
    const ScrollState s = scrollState(m_zoom, viewport()->size(), m_work.size(), m_origin);
    m_mode = s.view.mode;
    if (m_scrollBar && !m_autoFit) {
        m_origin = s.origin;
        const struct
        {
            QScrollBar* bar;
            const BarState& state;
            Qt::ScrollBarPolicy policy;
        } bars[] = {
            {horizontalScrollBar(), s.horizontal,
             s.horizontal.active() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff},
            {verticalScrollBar(), s.vertical,
             s.vertical.active() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff},
        };
        for (const auto& b : bars) {
            // Range before value, because a scroll bar clamps its value to the range: 80 set while
            // the maximum is still 50 would become 50.
            b.bar->setRange(b.state.min, b.state.active() ? b.state.qtMaximum() : 0);
            b.bar->setPageStep(std::max(1, b.state.page));
            b.bar->setSingleStep(1);
            b.bar->setValue(b.state.position);
        }
        setHorizontalScrollBarPolicy(bars[0].policy);
        setVerticalScrollBarPolicy(bars[1].policy);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_updatingBars = false;
    viewport()->update();
}

void ImageZoomView::onBarAction(Qt::Orientation axis, int action)
{
    QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const int extent = axis == Qt::Horizontal ? viewport()->width() : viewport()->height();
    const int current = axis == Qt::Horizontal ? m_origin.x() : m_origin.y();
    // Qt pages by the page step, which is also the thumb size; a page here is
    // half the client extent, so the position Qt proposes is replaced.
    ScrollCode code = EndScroll;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = LineBack;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = LineForward;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = PageBack;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = PageForward;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = Top;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = Bottom;
        break;
    case QAbstractSlider::SliderMove:
        code = Thumb;
        break;
    default:
        return;
    }
    // actionTriggered arrives before the bar takes its value from the slider position, so the
    // position set here is the one that reaches scrollContentsBy().
    bar->setSliderPosition(
        scrollTo(code, current, bar->minimum(), bar->maximum(), extent, bar->sliderPosition()));
}

void ImageZoomView::scroll(Qt::Orientation axis, ScrollCode code, int thumb)
{
    QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const int extent = axis == Qt::Horizontal ? viewport()->width() : viewport()->height();
    // A reference into m_origin, so writing it moves one axis and leaves the other;
    // updateScrollBars() then carries it to the bars.
    int& coordinate = axis == Qt::Horizontal ? m_origin.rx() : m_origin.ry();
    const int p = scrollTo(code, coordinate, bar->minimum(), bar->maximum(), extent, thumb);
    if (p == coordinate)
        return;
    coordinate = p;
    updateScrollBars();
}

void ImageZoomView::scrollContentsBy(int, int)
{
    // While the bars are being set, one may hold its new value and the other its old one; reading
    // both here would overwrite m_origin with the mix.
    if (m_updatingBars)
        return;
    const QPoint fromBars(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (fromBars == m_origin)
        return;
    m_origin = fromBars;
    updateScrollBars();
}

void ImageZoomView::paintEvent(QPaintEvent*)
{
    // Holds m_painting for the whole paint and clears it on leaving; a slot of painted() that
    // changes the view then requests no repaint from inside the paint.
    struct PaintingFlag
    {
        bool& flag;
        explicit PaintingFlag(bool& f) : flag(f) { flag = true; }
        ~PaintingFlag() { flag = false; }
    } guard(m_painting);

    QPainter painter(viewport());
    const QColor face = palette().color(QPalette::Button);
    const QRect client = viewport()->rect();
    painter.fillRect(client, face);
    const View v = computeView(m_zoom, client.size(), m_work.size(), m_origin);
    if (!m_work.isNull())
        painter.drawImage(v.destination, m_work, v.source);
    emit painted();
    // The second fill touches only what lies outside the picture's destination, so the picture
    // drawn above stays.
    painter.setClipRegion(QRegion(client).subtracted(QRegion(v.destination)));
    painter.fillRect(client, face);
}

void ImageZoomView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Keep a fitted picture fitted to the new size.
    if (m_autoFit)
        performFit();
    else
        updateScrollBars();
}

void ImageZoomView::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed(event->button(), event->modifiers());
    QAbstractScrollArea::mousePressEvent(event);
}

void ImageZoomView::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(event->modifiers());
    QAbstractScrollArea::mouseMoveEvent(event);
}
