#pragma once
// The site the connection works with, as the site manager's boxes show it
// (saved or not). The connection and the document opener read it through
// this interface and never see the dialog that edits it.

#include "config/SiteProfile.h"

#include <QString>

class CurrentSite
{
public:
    virtual ~CurrentSite() = default;

    virtual QString host() const = 0;
    // 0 when an FTP site names no port of its own (the FTPPort setting
    // applies); an SFTP site without one gives 22.
    virtual quint16 port() const = 0;
    virtual QString user() const = 0;
    virtual QString password() const = 0;
    virtual QString localDir() const = 0;
    virtual QString remoteDir() const = 0;
    virtual SiteEncryption encryption() const = 0;
    // The stored SHA-256 digest (hex) of a certificate trusted for the site.
    virtual QString certificateFingerprint() const = 0;
    // The current site is a saved one (a fingerprint can be stored with it).
    virtual bool currentSiteIsSaved() const = 0;
    // Stores the fingerprint with the current saved site; false when there
    // is none or it cannot be written.
    virtual bool storeCertificateFingerprint(const QString& fingerprint) = 0;
    // Saves may replace server files through a temporary file.
    virtual bool atomicUpload() const { return true; }
    // The server's version of a file is kept locally before a save replaces
    // it, in backupFolder().
    virtual bool backupBeforeSave() const { return false; }
    virtual QString backupFolder() const { return {}; }
    // The remembered way of a save that cannot keep the page's permissions
    // or use a temporary file; storeSaveWay keeps it with the current saved
    // site (false when there is none or it cannot be written).
    virtual SaveWay saveWay() const { return SaveWay::Ask; }
    virtual bool storeSaveWay(SaveWay) { return false; }

    // The current saved site may log in without encryption when its server
    // refuses TLS; storePlainLoginAllowed() records that with it (false
    // when there is no saved site or it cannot be written).
    virtual bool plainLoginAllowed() const { return false; }
    virtual bool storePlainLoginAllowed() { return false; }

    // Make the first saved site with exactly this host, or this name, the
    // current one; false when there is none.
    virtual bool selectSiteByHost(const QString& host) = 0;
    virtual bool selectSiteByName(const QString& name) = 0;

    // How the current site is reached, and the key file an SFTP site logs
    // in with first (empty: none).
    virtual RemoteProtocol protocol() const { return RemoteProtocol::Ftp; }
    virtual QString keyFile() const { return {}; }

    // The site's web address and the server folder it shows (empty: the
    // site's server folder), as the boxes show them.
    virtual QString webAddress() const { return {}; }
    virtual QString webRoot() const { return {}; }
    // The names synchronization leaves out (SiteProfile::SyncExcludes).
    virtual QString syncExcludes() const { return SiteProfile::defaultSyncExcludes(); }
    // The name of the current saved site; empty when the boxes show none.
    virtual QString savedSiteName() const { return {}; }
    // The offset of the server's clock learnt for the current saved site
    // (SiteProfile::ServerClockOffset); false when none is known.
    virtual bool serverClockOffset(int& seconds) const
    {
        Q_UNUSED(seconds);
        return false;
    }
    virtual bool storeServerClockOffset(int) { return false; }
    // At most this many simultaneous queue transfers on the current site's
    // server; 0: no limit of the site's own.
    virtual int maxTransfers() const { return 0; }
};
