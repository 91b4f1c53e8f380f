#pragma once
// The View menu: show and hide the remote panel (F7), the log (F8), the
// Explorer page (F9) and the three toolbars. The check marks always follow
// what the window shows. The transfer queue's command (F10) belongs to the
// transfer commands, which own the queue's show and hide rules.

#include <QObject>

class CommandSet;
class MainToolbars;
class MainWindowLayout;
class QAction;
class QToolBar;

class ViewCommands : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultFtpPanelWidth = 210;

    ViewCommands(MainWindowLayout& layout, MainToolbars& toolbars, CommandSet& commands,
                 QObject* parent = nullptr);

    void toggleRemotePanel();
    void toggleLog();
    void toggleExplorerPage();
    void toggleDefaultToolbar();
    void toggleFtpToolbar();
    void toggleSearchToolbar();

    // View check marks from the window: remote panel, log, Explorer tab.
    void syncViewChecks();
    // Toolbar check marks from the toolbars' visibility.
    void syncToolbarChecks();

    // The width the remote panel returns with; 0 or less means none.
    int hiddenFtpPanelWidth() const { return m_hiddenFtpWidth; }
    void setHiddenFtpPanelWidth(int width) { m_hiddenFtpWidth = width; }

signals:
    // The window changed in a way that the command states depend on.
    void viewChanged();

private:
    void toggleToolbar(QToolBar* bar);
    void dxBarManagerBarVisibleChange(QToolBar* bar);
    QAction* act(const char* name) const;

    MainWindowLayout& m_layout;
    MainToolbars& m_toolbars;
    CommandSet& m_commands;
    int m_hiddenFtpWidth = 0;
};
