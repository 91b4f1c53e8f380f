/*
 * Paints a 270-degree arc that a timer turns by 30 degrees every 80 ms between start() and stop(),
 * so a full turn takes 12 ticks, just under a second.
 */
#include "app/ui/Spinner.h"

#include <QPainter>

Spinner::Spinner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectAni"));
    setFixedSize(32, 32);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::start()
{
    m_timer.start();
}

void Spinner::stop()
{
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The inset keeps the round 4-pixel pen, which reaches 2 pixels past the arc's line, inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}
