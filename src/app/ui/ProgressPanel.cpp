#include "app/ui/ProgressPanel.h"

#include <QPainter>

namespace {
const QColor silver(192, 192, 192);
const QColor navy(0, 0, 128);
} // namespace

ProgressPanel::ProgressPanel(QWidget* parent) : QWidget(parent) {}

void ProgressPanel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    update();
}

int ProgressPanel::percent() const
{
    bool ok = false;
    const int p = m_text.trimmed().toInt(&ok);
    return ok ? p : 0;
}

void ProgressPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), silver);
    const int p = percent();
    if (p <= 0)
        return;
    // Clipped at the panel's right edge, as a bar wider than the panel would be.
    const int width = qMin(p, qMax(0, this->width() - 1));
    painter.fillRect(QRect(1, 1, width, qMax(0, height() - 2)), navy);
}
