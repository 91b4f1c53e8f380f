#pragma once
// The main menu bar built from the command set. The File and FTP menus
// announce their opening so the window can set their items first.

#include <QObject>

class CommandSet;
class QMainWindow;
class QMenu;

class MainMenus : public QObject
{
    Q_OBJECT
public:
    MainMenus(QMainWindow& window, const CommandSet& commands);

    QMenu* fileMenu() const { return m_file; }
    QMenu* ftpMenu() const { return m_ftp; }
    QMenu* viewMenu() const { return m_view; }
    // The tray icon's menu: Open, About, Exit.
    QMenu* trayMenu() const { return m_tray; }

signals:
    void fileMenuOpening();
    void ftpMenuOpening();

private:
    QMenu* menu(QMainWindow& window, const char* name, const QString& title, const CommandSet& commands,
                const QStringList& items);

    QMenu* m_file = nullptr;
    QMenu* m_ftp = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_tray = nullptr;
};
