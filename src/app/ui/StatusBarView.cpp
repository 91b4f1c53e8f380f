#include "app/ui/StatusBarView.h"

#include "app/ui/ProgressPanel.h"
#include "common/MainWindowState.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
// The drawing in padlock() uses fixed coordinates made for 14 pixels, so a new value here changes
// the space for the lock but does not scale the picture.
constexpr int LockSize = 14;

// A padlock, closed for an encrypted session, open for a plain one.
QPixmap padlock(bool closed)
{
    QPixmap pixmap(LockSize, LockSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = closed ? QColor(0x2e, 0x7d, 0x32) : QColor(0xc6, 0x28, 0x28);
    p.setPen(QPen(colour, 1.6));
    QPainterPath shackle;
    // The open shackle is raised by 2.5 pixels: its left leg then starts at y 4.5 instead of 7,
    // clear of the body, whose top is at 6.5.
    const qreal lift = closed ? 0 : 2.5;
    shackle.moveTo(4, 7 - lift);
    shackle.lineTo(4, 4.5 - lift);
    // A negative sweep runs clockwise, from the left leg over the top to the right side.
    shackle.arcTo(QRectF(4, 1 - lift, 6, 6), 180, -180);
    if (closed)
        shackle.lineTo(10, 7);
    p.drawPath(shackle);
    // The body comes after the shackle so that it covers the ends of a closed one.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2, 6.5, 10, 7), 1.5, 1.5);
    return pixmap;
}

Qt::Alignment panelAlignment(int panel)
{
    switch (panel) {
    case MainWindowState::CaretPanel:
    case MainWindowState::SizePanel:
    case MainWindowState::RatePanel:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
} // namespace

StatusBarView::StatusBarView(MainWindowState& state, QWidget* parent) : QStatusBar(parent), m_state(state)
{
    setObjectName(QStringLiteral("StatusBar"));
    m_caretInterval = new QTimer(this);
    m_caretInterval->setSingleShot(true);
    m_caretInterval->setInterval(CaretIntervalMs);
    connect(m_caretInterval, &QTimer::timeout, this, &StatusBarView::showCaret);
    for (int i = 0; i < PanelCount; ++i) {
        QWidget* w = nullptr;
        if (i == MainWindowState::PercentPanel) {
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
    showPendingTexts();
    connect(&m_state, &MainWindowState::panelChanged, this, &StatusBarView::showPanel);
    // A text counts once the update it belongs to is complete: a refresh of
    // the window empties the panels before it sets them.
    connect(&m_state, &MainWindowState::panelsUpdated, this, &StatusBarView::showPendingTexts);

    // The lock sits in a margin of its own at the right end of the
    // connection panel, so it never covers the panel's text.
    QLabel* connection = m_labels[0];
    const int frame = connection->frameWidth();
    connection->setContentsMargins(frame, frame, frame + LockSize + 2, frame);
    m_lock = new QLabel(connection);
    m_lock->setObjectName(QStringLiteral("SessionLock"));
    m_lock->setCursor(Qt::PointingHandCursor);
    m_lock->installEventFilter(this);
    connection->installEventFilter(this);
    m_labels[MainWindowState::CaretPanel]->installEventFilter(this);
    placeLock();
    showSecurity();
    connect(&m_state, &MainWindowState::sessionSecurityChanged, this, &StatusBarView::showSecurity);
    connect(&m_state, &MainWindowState::connectedChanged, this, &StatusBarView::showSecurity);
}

void StatusBarView::placeLock()
{
    QLabel* connection = m_labels[0];
    const int frame = connection->frameWidth();
    // The frame goes round the whole panel, the lock's margin included.
    connection->setFrameRect(connection->rect());
    // With a frame of 1, a 60-pixel panel puts the lock at 60 - 1 - 14 - 1 = 44, which leaves one
    // free pixel before the frame.
    m_lock->setGeometry(connection->width() - frame - LockSize - 1, (connection->height() - LockSize) / 2,
                        LockSize, LockSize);
}

bool StatusBarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_labels[0] && event->type() == QEvent::Resize)
        placeLock();
    // A label whose size is not fixed in both directions has the bar laid
    // out and painted whole again at each new text; the caret panel keeps
    // the height the bar gave it (its width is fixed already).
    if (QLabel* caret = m_labels[MainWindowState::CaretPanel];
        watched == caret && event->type() == QEvent::Resize)
        caret->setFixedHeight(caret->height());
    if (watched == m_lock && event->type() == QEvent::MouseButtonRelease)
        emit sessionLockClicked();
    return QStatusBar::eventFilter(watched, event);
}

void StatusBarView::changeEvent(QEvent* event)
{
    // Another font or style may want another height: the bar decides again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        QLabel* caret = m_labels[MainWindowState::CaretPanel];
        caret->setMinimumHeight(0);
        caret->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    QStatusBar::changeEvent(event);
}

void StatusBarView::showSecurity()
{
    const QString security = m_state.sessionSecurity();
    m_lock->setVisible(m_state.isConnected());
    m_lock->setPixmap(padlock(!security.isEmpty()));
    m_lock->setToolTip(security.isEmpty()
                           ? QStringLiteral("The session is not encrypted")
                           : QStringLiteral("Encrypted session (%1); click for the details").arg(security));
}

QWidget* StatusBarView::panelWidget(int panel) const
{
    if (panel < 0 || panel >= PanelCount)
        return nullptr;
    if (panel == MainWindowState::PercentPanel)
        return m_progress;
    return m_labels[size_t(panel)];
}

QString StatusBarView::panelText(int panel) const
{
    if (panel == MainWindowState::PercentPanel)
        return m_progress->text();
    if (panel == MainWindowState::CaretPanel && m_caretPending)
        return m_pendingCaret;
    if (panel >= 0 && panel < PanelCount && m_pendingText[size_t(panel)])
        return *m_pendingText[size_t(panel)];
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
    const int lock = panel == MainWindowState::ConnectionPanel ? LockSize + 2 : 0;
    const int wanted = w->fontMetrics().horizontalAdvance(panelText(panel)) + 10 + lock;
    if (w->minimumWidth() < wanted)
        w->setFixedWidth(wanted);
}

void StatusBarView::showPendingTexts()
{
    for (int panel = 0; panel < PanelCount; ++panel) {
        std::optional<QString>& text = m_pendingText[size_t(panel)];
        if (!text)
            continue;
        // A label's new text lays the whole bar out and paints it again.
        if (QLabel* label = m_labels[size_t(panel)]; label && label->text() != *text)
            label->setText(*text);
        text.reset();
    }
    if (!m_caretInterval->isActive())
        showCaret();
}

void StatusBarView::showCaret()
{
    if (!m_caretPending)
        return;
    m_caretPending = false;
    QLabel* caret = m_labels[MainWindowState::CaretPanel];
    if (caret->text() == m_pendingCaret)
        return;
    // Its new text costs a paint of the panel, at every key.
    caret->setText(m_pendingCaret);
    m_caretInterval->start();
}

void StatusBarView::showPanel(int panel, const QString& text)
{
    if (panel == MainWindowState::CaretPanel) {
        m_pendingCaret = text;
        m_caretPending = true;
    } else if (panel == MainWindowState::PercentPanel) {
        m_progress->setText(text);
    } else {
        m_pendingText[size_t(panel)] = text;
    }
    // The panels at the right are never cut ("0/1 files transferred", an
    // encoding name); the selection panel gives them the room.
    if (panel >= MainWindowState::SizePanel) {
        const int before = panelWidth(panel);
        widenToText(panel);
        if (panelWidth(panel) != before)
            emit rightPanelsWidened();
    }
}

int StatusBarView::rightPanelsExtra() const
{
    int extra = 0;
    for (int panel = MainWindowState::PercentPanel; panel < PanelCount; ++panel)
        extra += panelWidth(panel) - InitialWidths[size_t(panel)];
    return extra;
}
