#pragma once
// The tray icon that stands in for the task-bar button while the window is
// minimised and the tray option is on. Where the desktop offers no tray
// the window simply minimises as usual.

#include <QObject>
#include <functional>

class QMainWindow;
class QMenu;
class QSystemTrayIcon;

class TrayController : public QObject
{
    Q_OBJECT
public:
    // trayWanted reads the tray option at the moment of minimising.
    TrayController(QMainWindow& window, QMenu* menu, std::function<bool()> trayWanted);

    void setHint(const QString& hint);
    bool isActive() const;
    // The tray can be used at all on this desktop.
    static bool available();

    // Window state changes routed from the main window.
    void windowMinimised();
    void windowRestored();
    // The tray icon's click and the tray menu's Open.
    void showFromTray();
    void deactivate();

private:
    QSystemTrayIcon* icon();

    QMainWindow& m_window;
    QMenu* m_menu;
    std::function<bool()> m_trayWanted;
    QSystemTrayIcon* m_icon = nullptr;
    QString m_hint;
};
