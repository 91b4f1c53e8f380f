/*
 * Delays building the SiteManagerDialog until dialog() is first called, then hands out the same
 * object while m_dialog stays set. The other methods keep no copy of any site value: each asks
 * site() anew and returns its answer unchanged. The constructor therefore only stores what
 * dialog() needs later.
 */
#include "app/ui/SiteManagerOnDemand.h"

#include "app/ui/SplashWindow.h"
#include "config/ui/SiteManagerDialog.h"

#include <utility>

// Nothing is built here. made may be empty; otherwise it runs once for each dialog built, not at
// each access.
SiteManagerOnDemand::SiteManagerOnDemand(QWidget* parent, std::function<void(SiteManagerDialog&)> made)
    : m_parent(parent), m_made(std::move(made))
{
}

SiteManagerDialog& SiteManagerOnDemand::dialog()
{
    if (!m_dialog) {
        // Reported before the constructor runs, so the message comes ahead of the work it
        // announces.
        StartupSplash::report(QObject::tr("Loading SiteManager..."));
        // m_dialog is set before m_made runs, so a callback that calls dialog() again gets this
        // object instead of building a second one.
        m_dialog = new SiteManagerDialog(m_parent);
        // Calling an empty std::function throws std::bad_function_call, hence the test.
        if (m_made)
            m_made(*m_dialog);
    }
    return *m_dialog;
}

QString SiteManagerOnDemand::host() const
{
    return site().host();
}
quint16 SiteManagerOnDemand::port() const
{
    return site().port();
}
QString SiteManagerOnDemand::user() const
{
    return site().user();
}
QString SiteManagerOnDemand::password() const
{
    return site().password();
}
QString SiteManagerOnDemand::localDir() const
{
    return site().localDir();
}
QString SiteManagerOnDemand::remoteDir() const
{
    return site().remoteDir();
}
SiteEncryption SiteManagerOnDemand::encryption() const
{
    return site().encryption();
}
QString SiteManagerOnDemand::certificateFingerprint() const
{
    return site().certificateFingerprint();
}
bool SiteManagerOnDemand::currentSiteIsSaved() const
{
    return site().currentSiteIsSaved();
}

bool SiteManagerOnDemand::storeCertificateFingerprint(const QString& fingerprint)
{
    return site().storeCertificateFingerprint(fingerprint);
}

bool SiteManagerOnDemand::atomicUpload() const
{
    return site().atomicUpload();
}
bool SiteManagerOnDemand::backupBeforeSave() const
{
    return site().backupBeforeSave();
}
QString SiteManagerOnDemand::backupFolder() const
{
    return site().backupFolder();
}
SaveWay SiteManagerOnDemand::saveWay() const
{
    return site().saveWay();
}
bool SiteManagerOnDemand::storeSaveWay(SaveWay way)
{
    return site().storeSaveWay(way);
}
bool SiteManagerOnDemand::plainLoginAllowed() const
{
    return site().plainLoginAllowed();
}
bool SiteManagerOnDemand::storePlainLoginAllowed()
{
    return site().storePlainLoginAllowed();
}
// Values read earlier through host(), port() and the like are copies; read them again after a
// selection to get the current answers.
bool SiteManagerOnDemand::selectSiteByHost(const QString& host)
{
    return site().selectSiteByHost(host);
}
bool SiteManagerOnDemand::selectSiteByName(const QString& name)
{
    return site().selectSiteByName(name);
}
RemoteProtocol SiteManagerOnDemand::protocol() const
{
    return site().protocol();
}
QString SiteManagerOnDemand::keyFile() const
{
    return site().keyFile();
}
QString SiteManagerOnDemand::webAddress() const
{
    return site().webAddress();
}
QString SiteManagerOnDemand::webRoot() const
{
    return site().webRoot();
}
QString SiteManagerOnDemand::syncExcludes() const
{
    return site().syncExcludes();
}
QString SiteManagerOnDemand::savedSiteName() const
{
    return site().savedSiteName();
}
// seconds goes through by reference, so whatever site() writes lands directly in the caller's
// variable; the bool is returned separately.
bool SiteManagerOnDemand::serverClockOffset(int& seconds) const
{
    return site().serverClockOffset(seconds);
}
bool SiteManagerOnDemand::storeServerClockOffset(int seconds)
{
    return site().storeServerClockOffset(seconds);
}
int SiteManagerOnDemand::maxTransfers() const
{
    return site().maxTransfers();
}
