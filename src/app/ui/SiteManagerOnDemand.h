#pragma once
// The current site for the rest of the window, with the site manager dialog
// that holds it made at the first question or at the first opening: its
// form and the saved sites (each stored password read from the keychain)
// are not needed to show the window. Every function of CurrentSite goes to
// the dialog; one added there must be passed on here too.

#include "config/CurrentSite.h"

#include <functional>

class QWidget;
class SiteManagerDialog;

class SiteManagerOnDemand : public CurrentSite
{
public:
    // made: called once with the new dialog, for its signals.
    SiteManagerOnDemand(QWidget* parent, std::function<void(SiteManagerDialog&)> made);

    SiteManagerDialog& dialog();
    bool isMade() const { return m_dialog != nullptr; }

    QString host() const override;
    quint16 port() const override;
    QString user() const override;
    QString password() const override;
    QString localDir() const override;
    QString remoteDir() const override;
    SiteEncryption encryption() const override;
    QString certificateFingerprint() const override;
    bool currentSiteIsSaved() const override;
    bool storeCertificateFingerprint(const QString& fingerprint) override;
    bool atomicUpload() const override;
    bool backupBeforeSave() const override;
    QString backupFolder() const override;
    SaveWay saveWay() const override;
    bool storeSaveWay(SaveWay way) override;
    bool plainLoginAllowed() const override;
    bool storePlainLoginAllowed() override;
    bool selectSiteByHost(const QString& host) override;
    bool selectSiteByName(const QString& name) override;
    RemoteProtocol protocol() const override;
    QString keyFile() const override;
    QString webAddress() const override;
    QString webRoot() const override;
    QString syncExcludes() const override;
    QString savedSiteName() const override;
    bool serverClockOffset(int& seconds) const override;
    bool storeServerClockOffset(int seconds) override;
    int maxTransfers() const override;

private:
    // The boxes are the current site even for a question that changes
    // nothing: making the dialog is not a change a caller sees.
    SiteManagerDialog& site() const { return const_cast<SiteManagerOnDemand*>(this)->dialog(); }

    QWidget* m_parent;
    std::function<void(SiteManagerDialog&)> m_made;
    SiteManagerDialog* m_dialog = nullptr; // a child of m_parent
};
