#include "app/ui/StatusBarView.h"

#include "app/ui/ProgressPanel.h"
#include "common/MainWindowState.h"

#include <QLabel>

namespace {
constexpr int ProgressIndex = 3;

Qt::Alignment panelAlignment(int panel)
{
    switch (panel) {
    case 1:
    case 4:
    case 5:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
} // namespace

StatusBarView::StatusBarView(MainWindowState& state, QWidget* parent) : QStatusBar(parent), m_state(state)
{
    setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < PanelCount; ++i) {
        QWidget* w = nullptr;
        if (i == ProgressIndex) {
            m_progress = new ProgressPanel(this);
            w = m_progress;
        } else {
            auto* label = new QLabel(this);
            label->setAlignment(panelAlignment(i));
            label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            m_labels[size_t(i)] = label;
            w = label;
        }
        w->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        w->setFixedWidth(InitialWidths[size_t(i)]);
        addWidget(w);
        showPanel(i, state.panelText(i));
    }
    connect(&m_state, &MainWindowState::panelChanged, this, &StatusBarView::showPanel);
}

QWidget* StatusBarView::panelWidget(int panel) const
{
    if (panel < 0 || panel >= PanelCount)
        return nullptr;
    if (panel == ProgressIndex)
        return m_progress;
    return m_labels[size_t(panel)];
}

QString StatusBarView::panelText(int panel) const
{
    if (panel == ProgressIndex)
        return m_progress->text();
    const QWidget* w = panelWidget(panel);
    return w ? static_cast<const QLabel*>(w)->text() : QString();
}

int StatusBarView::panelWidth(int panel) const
{
    const QWidget* w = panelWidget(panel);
    return w ? w->width() : 0;
}

void StatusBarView::setPanelWidth(int panel, int width)
{
    if (QWidget* w = panelWidget(panel))
        w->setFixedWidth(qMax(0, width));
}

void StatusBarView::widenToText(int panel)
{
    QWidget* w = panelWidget(panel);
    if (!w)
        return;
    const int wanted = w->fontMetrics().horizontalAdvance(panelText(panel)) + 10;
    if (w->minimumWidth() < wanted)
        w->setFixedWidth(wanted);
}

void StatusBarView::showPanel(int panel, const QString& text)
{
    if (panel == ProgressIndex)
        m_progress->setText(text);
    else if (QWidget* w = panelWidget(panel))
        static_cast<QLabel*>(w)->setText(text);
    // The panels at the right are never cut ("0/1 files transferred", an
    // encoding name); the selection panel gives them the room.
    if (panel >= 4) {
        const int before = panelWidth(panel);
        widenToText(panel);
        if (panelWidth(panel) != before)
            emit rightPanelsWidened();
    }
}

int StatusBarView::rightPanelsExtra() const
{
    int extra = 0;
    for (int panel = 3; panel < PanelCount; ++panel)
        extra += panelWidth(panel) - InitialWidths[size_t(panel)];
    return extra;
}
