/*
 * Paints the zoom pointer into a transparent 32 by 32 pixmap and makes a cursor of it.
 */
#include "documents/ui/MagnifierCursor.h"

#include <QPainter>
#include <QPixmap>

namespace {
QPixmap drawMagnifier(bool zoomIn)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(12, 12);
    const qreal radius = 8;
    // A white rim under the black lines keeps the pointer visible on dark pictures.
    for (const auto& [colour, width] :
         {std::pair{QColor(Qt::white), 4.5}, std::pair{QColor(Qt::black), 2.0}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, radius, radius);
        p.setPen(QPen(colour, width + 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 18), QPointF(28, 28));
    }
    // The disc of radius 6.5 ends under the black ring, which covers 7 to 9 less its soft edge,
    // and its partly transparent white keeps the sign readable.
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, radius - 1.5, radius - 1.5);
    p.setPen(QPen(Qt::black, 2.0));
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    if (zoomIn)
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
    return pixmap;
}
} // namespace

QCursor MagnifierCursor(bool zoomIn)
{
    // The hot spot repeats the lens centre used in drawMagnifier; the two must change together.
    return QCursor(drawMagnifier(zoomIn), 12, 12);
}
