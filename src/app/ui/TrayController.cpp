/*
 * Swaps the minimised window for a tray icon and back. windowMinimised() shows the icon and queues
 * the hiding of the window; showFromTray(), reached from the icon or the menu's mTrayOpen action,
 * shows the window and then hides the icon. No flag records the state: isActive() reads it from
 * the icon's visibility.
 */
#include "app/ui/TrayController.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

TrayController::TrayController(QMainWindow& window, QMenu* menu, std::function<bool()> trayWanted)
    : QObject(&window), m_window(window), m_menu(menu), m_trayWanted(std::move(trayWanted))
{
    if (m_menu)
        for (QAction* a : m_menu->actions())
            if (a->objectName() == QLatin1String("mTrayOpen"))
                connect(a, &QAction::triggered, this, &TrayController::showFromTray);
}

bool TrayController::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon* TrayController::icon()
{
    // Created on first use: most runs never minimise to the tray.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setObjectName(QStringLiteral("RxTrayIcon"));
        QIcon windowIcon = m_window.windowIcon();
        if (windowIcon.isNull())
            windowIcon = m_window.style()->standardIcon(QStyle::SP_ComputerIcon);
        m_icon->setIcon(windowIcon);
        m_icon->setToolTip(m_hint);
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                showFromTray();
        });
    }
    return m_icon;
}

void TrayController::setHint(const QString& hint)
{
    // Kept even while there is no icon, so that icon() can apply it when it makes one.
    m_hint = hint;
    if (m_icon)
        m_icon->setToolTip(hint);
}

bool TrayController::isActive() const
{
    return m_icon && m_icon->isVisible();
}

void TrayController::windowMinimised()
{
    if (!m_trayWanted || !m_trayWanted() || !available())
        return;
    icon()->show();
    // Hidden after the minimise has finished, so the window manager does not
    // see the state change of a window that is already gone.
    QTimer::singleShot(0, &m_window, [this] {
        // A quick restore may have hidden the icon before this queued call runs; the window must
        // then stay visible, as nothing in the tray could bring it back.
        if (isActive())
            m_window.hide();
    });
}

void TrayController::windowRestored()
{
    if (m_trayWanted && m_trayWanted())
        deactivate();
}

void TrayController::showFromTray()
{
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
    // Does not ask m_trayWanted, unlike windowRestored(): the icon goes even if the option was
    // switched off meanwhile.
    deactivate();
}

void TrayController::deactivate()
{
    if (m_icon)
        m_icon->hide();
}
