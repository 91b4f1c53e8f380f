#include "app/AppIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

void PaintAppIcon(QPainter& p, const QRectF& r)
{
    // Drawn on a 64-unit grid, as in data/quillmark.svg.
    p.save();
    p.translate(r.topLeft());
    // Pen widths scale too: at 32 pixels the factor is 0.5 and the quill's 1.5 line is 0.75 pixels
    // wide.
    p.scale(r.width() / 64.0, r.height() / 64.0);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x5c, 0x7a));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The page with a folded corner.
    QPainterPath page;
    page.moveTo(16, 10);
    page.lineTo(38, 10);
    page.lineTo(48, 20);
    page.lineTo(48, 54);
    page.lineTo(16, 54);
    page.closeSubpath();
    p.setBrush(QColor(0xf7, 0xf4, 0xec));
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(38, 10);
    fold.lineTo(38, 20);
    fold.lineTo(48, 20);
    fold.closeSubpath();
    p.setBrush(QColor(0xc9, 0xc2, 0xb0));
    p.drawPath(fold);

    // Lines of text.
    p.setBrush(QColor(0x9a, 0xa8, 0xb0));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(21, 26 + i * 6, i == 3 ? 12 : 20, 2));

    // The quill, lying across the page.
    QPainterPath quill;
    quill.moveTo(24, 50);
    quill.cubicTo(30, 36, 44, 20, 58, 8);
    quill.cubicTo(52, 24, 40, 40, 26, 50);
    quill.closeSubpath();
    p.setBrush(QColor(0xe8, 0xa3, 0x3d));
    p.drawPath(quill);
    p.setPen(QPen(QColor(0x8a, 0x55, 0x12), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 54), QPointF(50, 18));
    p.restore();
}

QImage RenderAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the drawing leaves its margin and corners
    // untouched.
    image.fill(Qt::transparent);
    QPainter p(&image);
    PaintAppIcon(p, QRectF(0, 0, size, size));
    p.end();
    return image;
}

namespace {
// Draws the picture at whatever size is asked, when it is asked: nothing is
// rendered before a window shows the icon, and only the sizes it uses.
class AppIconEngine : public QIconEngine
{
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(rect.width(), rect.height());
        PaintAppIcon(*painter, QRectF(rect.x() + (rect.width() - side) / 2.0,
                                      rect.y() + (rect.height() - side) / 2.0, side, side));
    }
    QIconEngine* clone() const override { return new AppIconEngine; }
    QString key() const override { return QStringLiteral("QuillmarkAppIcon"); }
};
} // namespace

QIcon AppIcon()
{
    return QIcon(new AppIconEngine);
}
