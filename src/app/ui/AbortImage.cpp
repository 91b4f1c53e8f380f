#include "app/ui/AbortImage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

AbortImage::AbortImage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AbortImage"));
    setToolTip(tr("Abort"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(24, 24);
}

void AbortImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 0, 0));
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    const QRectF cross = QRectF(rect()).adjusted(8, 8, -8, -8);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void AbortImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// The busy pointer is an application-wide override that beats the widget's
// own cursor; swap it while the mouse is here so the image still looks
// clickable, and put it back on leaving.
void AbortImage::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (QApplication::overrideCursor()) {
        QApplication::changeOverrideCursor(Qt::PointingHandCursor);
        m_overrode = true;
    }
}

void AbortImage::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_overrode && QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    m_overrode = false;
}
