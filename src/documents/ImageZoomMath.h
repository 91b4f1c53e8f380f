#pragma once
// The view computation of the picture view: which part of the picture is
// visible at a zoom and scroll origin, where it is drawn, and what the scroll
// bars show. Pure integer arithmetic, rounded like MulDiv (half away from zero).

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ImageZoomMath {

// a * b / c rounded to nearest, halves away from zero; -1 when c is 0.
int mulDiv(int a, int b, int c);

enum ViewMode { Fits = 0, WidthOverflows = 1, HeightOverflows = 2, Window = 3 };

struct View
{
    QRect source;      // part of the picture (in picture pixels)
    QRect destination; // where it lands in the client area (always at 0,0)
    int mode = Fits;
    QPoint origin; // the scroll origin after the computation may have reset it
};

// zoom in percent (values below 1 count as 1), client and picture sizes, current origin.
View computeView(int zoom, QSize client, QSize picture, QPoint origin);

// The AutoFit zoom: the smaller of trunc(W*100/PW) and trunc(H*100/PH); 100
// when there is no picture, at least 1.
int fitZoom(QSize client, QSize picture);

struct BarState
{
    int min = 0;
    int max = 0;  // range max as the bar counts it: 0..PW-1, or 0..0 when hidden
    int page = 0; // visible part: the source width/height
    int position = 0;
    bool active() const { return qtMaximum() > min; }
    // QScrollBar counts the range without the page: its maximum is max - page + 1.
    int qtMaximum() const;
};

struct ScrollState
{
    BarState horizontal;
    BarState vertical;
    QPoint origin; // clamped origin
    View view;
};

// The scroll-bar update for ScrollBar on: clamps the origin and gives both bars.
ScrollState scrollState(int zoom, QSize client, QSize picture, QPoint origin);

enum ScrollCode { LineBack, LineForward, PageBack, PageForward, Top, Bottom, Thumb, EndScroll };
// The new bar position for a scroll request; extent is the client size along
// the axis (pages move by half of it), thumb the position a thumb drag carries.
int scrollTo(ScrollCode code, int position, int min, int max, int extent, int thumb = 0);

} // namespace ImageZoomMath
