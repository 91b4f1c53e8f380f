#pragma once
// Shows a picture at a zoom (percent) in a scroll area: the visible part of
// the picture is stretched onto the viewport, the rest of the area is painted
// in the button-face colour. AutoFit picks the zoom that shows the whole
// picture. The geometry comes from ImageZoomMath.

#include "documents/ImageZoomMath.h"

#include <QAbstractScrollArea>
#include <QImage>

class ImageZoomView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ImageZoomView(QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    // Copies the picture and rebuilds the view.
    void setPicture(const QImage& picture);

    int zoom() const { return m_zoom; }
    // A new value turns AutoFit off.
    void setZoom(int zoom);
    bool autoFit() const { return m_autoFit; }
    void setAutoFit(bool on);
    bool scrollBar() const { return m_scrollBar; }
    void setScrollBar(bool on);
    // Leaves out the picture's transparent colour (that of its bottom-left pixel).
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);

    QPoint scrollOrigin() const { return m_origin; }
    int viewMode() const { return m_mode; }
    // Scrolls one axis as a scroll-bar request would.
    void scroll(Qt::Orientation axis, ImageZoomMath::ScrollCode code, int thumb = 0);

signals:
    void zoomChanged(int zoom);
    void painted();
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void mouseMoved(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void rebuildWorkImage();
    void updateScrollBars();
    void performFit();
    void onBarAction(Qt::Orientation axis, int action);

    QImage m_picture;
    QImage m_work;
    int m_zoom = 100;
    bool m_autoFit = false;
    bool m_scrollBar = false;
    bool m_transparent = false;
    QPoint m_origin;
    int m_mode = 0;
    bool m_painting = false;
    bool m_updatingBars = false;
};
