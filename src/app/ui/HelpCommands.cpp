/*
 * Connects the Help menu's actions to the desktop, the update check and the About box. The web
 * addresses are loaded once, at construction, and shared by them.
 */
#include "app/ui/HelpCommands.h"

#include "app/ui/AboutDialog.h"
#include "app/ui/MainWindow.h"
#include "common/ProgramVersion.h"
#include "update/UpdateCommand.h"

#include <QDesktopServices>

HelpCommands::HelpCommands(MainWindow& window)
    : QObject(&window), m_window(window), m_addresses(WebAddresses::load())
{
    setObjectName(QStringLiteral("help"));
    m_updates = new UpdateCommand(window.action("mCheckforupdates"), this);
    // Addresses and current version are set before the command is bound, so the first check
    // already has them.
    m_updates->setAddresses(m_addresses.versionDocument, m_addresses.homePage);
    m_updates->setCurrentVersion(VersionInfo().VersionText);

    // Pages open through the desktop; a failure there has nothing to report.
    window.bindCommand("mDocumentation", [this] { QDesktopServices::openUrl(m_addresses.documentation); });
    window.bindCommand("mSupportForum", [this] { QDesktopServices::openUrl(m_addresses.supportForum); });
    window.bindCommand("mCheckforupdates", [this] { m_updates->checkForUpdates(); });
    window.bindCommand("mAbout", [this] { showAbout(); });
}

void HelpCommands::showAbout()
{
    // Lives on the stack: exec returns once the box is closed.
    AboutDialog box(VersionInfo(), m_addresses.homePage, m_addresses.contactMail, &m_window);
    box.exec();
}
