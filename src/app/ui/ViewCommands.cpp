/*
 * Connects the View actions to the layout and the toolbars, which hold the real state. Each toggle
 * reads that state, changes it and then sets the check marks from the result, not from the
 * action's own checked flag. The panel toggles also emit viewChanged(); the toolbar toggles do
 * not. Toolbar marks follow visibilityChanged as well, whereas the other marks need
 * syncViewChecks() after a change made elsewhere.
 */
#include "app/ui/ViewCommands.h"

#include "app/ui/CommandSet.h"
#include "app/ui/MainToolbars.h"
#include "app/ui/MainWindowLayout.h"

#include <QAction>
#include <QTabWidget>
#include <QToolBar>

ViewCommands::ViewCommands(MainWindowLayout& layout, MainToolbars& toolbars, CommandSet& commands,
                           QObject* parent)
    : QObject(parent), m_layout(layout), m_toolbars(toolbars), m_commands(commands)
{
    connect(act("mFTPDirectory"), &QAction::triggered, this, &ViewCommands::toggleRemotePanel);
    connect(act("mFTPLog"), &QAction::triggered, this, &ViewCommands::toggleLog);
    connect(act("mShowExplorer"), &QAction::triggered, this, &ViewCommands::toggleExplorerPage);
    connect(act("mToolbarGeneral"), &QAction::triggered, this, &ViewCommands::toggleDefaultToolbar);
    connect(act("mToolbarFTP"), &QAction::triggered, this, &ViewCommands::toggleFtpToolbar);
    connect(act("mToolbarSearch"), &QAction::triggered, this, &ViewCommands::toggleSearchToolbar);
    // Hiding a toolbar by any means (the window's toolbar menu, a restored
    // layout) moves the check mark with it.
    for (QToolBar* bar : m_toolbars.all())
        connect(bar, &QToolBar::visibilityChanged, this, [this, bar] { dxBarManagerBarVisibleChange(bar); });
    // The signal reports later changes only, so the starting state is read once here.
    syncToolbarChecks();
}

QAction* ViewCommands::act(const char* name) const
{
    return m_commands.action(QString::fromLatin1(name));
}

void ViewCommands::toggleRemotePanel()
{
    // Showing or hiding the remote panel must not move the explorer's splitter.
    const int splitter = m_layout.ptSplitterPosition();
    if (!m_layout.ftpPanelVisible()) {
        m_layout.setFtpPanelVisible(true);
        // A panel hidden at 300 pixels is given 300 again; with 0 or less remembered it gets 210.
        m_layout.setFtpPanelWidth(m_hiddenFtpWidth > 0 ? m_hiddenFtpWidth : DefaultFtpPanelWidth);
    } else {
        // Must be read while the panel still shows. WindowLayoutStore::save() stores this value
        // too when the panel is hidden.
        m_hiddenFtpWidth = m_layout.ftpPanelWidth();
        m_layout.setFtpPanelVisible(false);
    }
    m_layout.setPtSplitterPosition(splitter);
    act("mFTPDirectory")->setChecked(m_layout.ftpPanelVisible());
    emit viewChanged();
}

void ViewCommands::toggleLog()
{
    // A height of 0 is what hidden means for the log. The earlier height is not remembered, so it
    // returns at the readable one.
    m_layout.setLogHeight(m_layout.logHeight() != 0 ? 0 : m_layout.readableLogHeight());
    act("mFTPLog")->setChecked(m_layout.logHeight() != 0);
    emit viewChanged();
}

void ViewCommands::toggleExplorerPage()
{
    const bool show = !m_layout.explorerTabVisible();
    m_layout.setExplorerTabVisible(show);
    if (show)
        m_layout.pageControl()->setCurrentWidget(m_layout.tabExplorer());
    syncViewChecks();
    emit viewChanged();
}

void ViewCommands::toggleDefaultToolbar()
{
    toggleToolbar(m_toolbars.general());
}

void ViewCommands::toggleFtpToolbar()
{
    toggleToolbar(m_toolbars.ftp());
}

void ViewCommands::toggleSearchToolbar()
{
    toggleToolbar(m_toolbars.search());
}

void ViewCommands::toggleToolbar(QToolBar* bar)
{
    // isHidden() tells whether the bar itself was hidden. isVisible() is also false while the
    // whole window is hidden, and the toggle would then try to show a bar that is already on.
    bar->setVisible(bar->isHidden());
    syncToolbarChecks();
}

void ViewCommands::dxBarManagerBarVisibleChange(QToolBar*)
{
    syncToolbarChecks();
}

void ViewCommands::syncViewChecks()
{
    act("mFTPDirectory")->setChecked(m_layout.ftpPanelVisible());
    act("mFTPLog")->setChecked(m_layout.logHeight() != 0);
    const bool explorer = m_layout.explorerTabVisible();
    act("mShowExplorer")->setChecked(explorer);
    act("dxShowExplorer")->setChecked(explorer);
}

void ViewCommands::syncToolbarChecks()
{
    act("mToolbarGeneral")->setChecked(!m_toolbars.general()->isHidden());
    act("mToolbarFTP")->setChecked(!m_toolbars.ftp()->isHidden());
    act("mToolbarSearch")->setChecked(!m_toolbars.search()->isHidden());
}
