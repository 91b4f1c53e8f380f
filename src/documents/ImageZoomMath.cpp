/*
 * Works out what part of a picture shows at a zoom and how the scroll bars stand. computeView
 * picks one of four modes from the client and picture sizes and gives the source and destination
 * rectangles. scrollState runs it, brings the origin back inside the picture and derives both bars
 * from the result. scrollTo only moves a position along one axis; its result has to go back in as
 * part of the origin to change the view.
 */
#include "documents/ImageZoomMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ImageZoomMath {

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The 64-bit product holds any two ints. Rounding works on magnitudes, with the sign put back
    // last: 5 * 1 / 2 is (5 + 1) / 2 = 3, and -5 gives -3.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

View computeView(int zoom, QSize client, QSize picture, QPoint origin)
{
    const int z = std::max(zoom, 1);
    const int W = client.width(), H = client.height();
    const int PW = picture.width(), PH = picture.height();
    View v;
    v.origin = origin;

    // The client area measured in picture pixels: 200x100 at 200% covers 100x50. If the picture is
    // at least that big both ways, it fills the client. The origin is taken as given; scrollState
    // is what clamps it.
    const int sw = mulDiv(W, 100, z);
    const int sh = mulDiv(H, 100, z);
    if (sw <= PW && sh <= PH) {
        v.mode = Window;
        v.source = QRect(origin.x(), origin.y(), sw, sh);
        v.destination = QRect(0, 0, W, H);
        return v;
    }

    const int dw = mulDiv(PW, z, 100);
    const int dh = mulDiv(PH, z, 100);
    if (dw <= W && dh <= H) {
        v.mode = Fits;
        v.origin = QPoint(0, 0);
        v.source = QRect(0, 0, PW, PH);
        v.destination = QRect(0, 0, dw, dh);
        return v;
    }

    // One direction overflows: the visible strip of the scaled picture.
    const int rw = std::min(W, dw);
    const int rh = std::min(H, dh);
    int srcW = PW, srcH = PH;
    v.mode = Fits;
    // A 400x50 picture at 200% in a 200x200 client scales to 800x100. Only 200 of the 800 show, so
    // the source is 200 * 400 / 800 = 100 wide, and y goes to 0 because the full height is
    // visible.
    if (dw != rw) {
        srcW = mulDiv(rw, PW, dw);
        v.mode = WidthOverflows;
        v.origin.setY(0);
    }
    if (dh != rh) {
        srcH = mulDiv(rh, PH, dh);
        v.mode = HeightOverflows;
        v.origin.setX(0);
    }
    v.source = QRect(v.origin.x(), v.origin.y(), srcW, srcH);
    v.destination = QRect(0, 0, rw, rh);
    return v;
}

int fitZoom(QSize client, QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 100;
    const double zx = client.width() * 100.0 / picture.width();
    const double zy = client.height() * 100.0 / picture.height();
    // Cut down, not rounded, so the picture does not outgrow the client. An 800x600 client and a
    // 1000x500 picture give 80 and 120, so 80.
    return std::max(1, static_cast<int>(std::trunc(std::min(zx, zy))));
}

int BarState::qtMaximum() const
{
    // With max 399 and page 100 this is 300, the last origin that still shows a full page. A
    // hidden bar would go below min, so it is held there and active() is false.
    return std::max(min, max - page + 1);
}

ScrollState scrollState(int zoom, QSize client, QSize picture, QPoint origin)
{
    ScrollState s;
    View v = computeView(zoom, client, picture, origin);
    const int PW = picture.width(), PH = picture.height();
    // Keep the visible window inside the picture.
    QPoint o = v.origin;
    // With 400 picture columns and 100 visible, an origin of 350 becomes 300. The source size does
    // not depend on the origin, so one more computeView is enough.
    o.setX(std::clamp(o.x(), 0, std::max(0, PW - v.source.width())));
    o.setY(std::clamp(o.y(), 0, std::max(0, PH - v.source.height())));
    if (o != v.origin)
        v = computeView(zoom, client, picture, o);
    s.origin = v.origin;
    s.view = v;

    const bool h = v.mode == WidthOverflows || v.mode == Window;
    const bool vert = v.mode == HeightOverflows || v.mode == Window;
    s.horizontal.max = h ? PW - 1 : 0;
    s.vertical.max = vert ? PH - 1 : 0;
    s.horizontal.page = v.source.width();
    s.vertical.page = v.source.height();
    s.horizontal.position = s.origin.x();
    s.vertical.position = s.origin.y();
    return s;
}

int scrollTo(ScrollCode code, int position, int min, int max, int extent, int thumb)
{
    int p = position;
    switch (code) {
    case LineBack:
        p = position - 1;
        break;
    case LineForward:
        p = position + 1;
        break;
    case PageBack:
        p = position - extent / 2;
        break;
    case PageForward:
        p = position + extent / 2;
        break;
    case Top:
        p = min;
        break;
    case Bottom:
        p = max;
        break;
    case Thumb:
        p = thumb;
        break;
    case EndScroll:
        break;
    }
    // The inner max keeps the bounds in order when max is below min, as std::clamp requires.
    // EndScroll passes through here with its position otherwise unchanged.
    return std::clamp(p, min, std::max(min, max));
}

} // namespace ImageZoomMath
