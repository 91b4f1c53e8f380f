#pragma once
// The Help menu: Documentation (F1) and the support forum open their pages
// in the browser, Check for updates asks the update server, About shows the
// version. The addresses come from the installation (WebAddresses).

#include "config/WebAddresses.h"

#include <QObject>

class MainWindow;
class UpdateCommand;

class HelpCommands : public QObject
{
    Q_OBJECT
public:
    explicit HelpCommands(MainWindow& window);

    UpdateCommand& updates() const { return *m_updates; }
    const WebAddresses& addresses() const { return m_addresses; }
    void showAbout();

private:
    MainWindow& m_window;
    WebAddresses m_addresses;
    UpdateCommand* m_updates = nullptr;
};
