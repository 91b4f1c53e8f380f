/*
 * Paints the start-up window and decides whether it appears at all. Start-up code calls the static
 * report(), which passes the text to the current StartupSplash; that creates the window at the
 * first report after the delay has passed. No timer is involved, so without a further report the
 * window does not appear.
 */
#include "app/ui/SplashWindow.h"

#include "app/AppIcon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

StartupSplash* StartupSplash::s_current = nullptr;

SplashWindow::SplashWindow(const QString& version)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(302, 92);
    m_action = new QLabel(tr("Loading application..."), this);
    m_action->setObjectName(QStringLiteral("Action"));
    m_action->setStyleSheet(QStringLiteral("color: #e03020;"));
    m_action->setGeometry(86, 68, 210, 18);
    m_version = new QLabel(version, this);
    m_version->setObjectName(QStringLiteral("Version"));
    m_version->setStyleSheet(QStringLiteral("color: white;"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setGeometry(222, 6, 74, 18);
    // Without a primary screen the window is simply not centred.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SplashWindow::setAction(const QString& text)
{
    m_action->setText(text);
}

QString SplashWindow::action() const
{
    return m_action->text();
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient fill(0, 0, width(), height());
    fill.setColorAt(0, QColor(0x12, 0x3a, 0x4f));
    fill.setColorAt(1, QColor(0x1d, 0x5c, 0x7a));
    p.fillRect(rect(), fill);
    PaintAppIcon(p, QRectF(10, 10, 72, 72));
    QFont title = font();
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(92, 20, 200, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillmark"));
}

StartupSplash::StartupSplash(const QString& version, const QElapsedTimer& clock, int showAfterMs)
    : m_version(version), m_clock(clock), m_showAfterMs(showAfterMs)
{
    // The newest instance receives the reports.
    s_current = this;
}

StartupSplash::~StartupSplash()
{
    finish();
    // A newer instance may have taken over; its registration must survive this destructor.
    if (s_current == this)
        s_current = nullptr;
}

void StartupSplash::report(const QString& text)
{
    if (s_current)
        s_current->setAction(text);
}

void StartupSplash::setAction(const QString& text)
{
    if (m_finished)
        return;
    // With a delay of 500, a report at 300 ms shows nothing and its text is dropped, while one at
    // 520 ms creates the window.
    if (!m_window && m_clock.isValid() && m_clock.elapsed() >= m_showAfterMs) {
        m_window = new SplashWindow(m_version);
        m_window->show();
    }
    if (m_window) {
        m_window->setAction(text);
        // Start-up holds the event loop: paint now, not when it is over.
        m_window->repaint();
    }
}

void StartupSplash::finish()
{
    // Set for good, so a late report cannot bring the window back. Calling this again is harmless,
    // since deleting a null pointer does nothing.
    m_finished = true;
    delete m_window;
    m_window = nullptr;
}
