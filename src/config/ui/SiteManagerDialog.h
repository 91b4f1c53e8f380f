#pragma once
// The site manager dialog ("SiteManager"): edits the saved site profiles and,
// for the rest of the program, holds the current site in its edit boxes
// (read through host(), user(), ... whether or not they were saved). Sites
// are loaded once at construction and written only by Save and Delete.

#include "config/CurrentSite.h"
#include "config/SiteProfile.h"

#include <QDialog>
#include <QList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QSpinBox;

class SiteManagerDialog : public QDialog, public CurrentSite
{
    Q_OBJECT
public:
    explicit SiteManagerDialog(QWidget* parent = nullptr);
    // The dialog's result when it closed through its Synchronize button.
    static constexpr int kSynchronizeResult = 2;

    // The current site as the boxes show it.
    QString name() const;
    QString host() const override;
    // The Port box; empty or invalid is 0 for FTP (the FTPPort setting), 22 for SFTP.
    quint16 port() const override;
    QString user() const override;
    QString password() const override;
    QString localDir() const override;
    QString remoteDir() const override;
    bool localBackup() const;
    SiteEncryption encryption() const override;
    // The stored fingerprint of a certificate trusted for the current site.
    QString certificateFingerprint() const override { return m_fingerprint; }
    // The boxes show a saved site (one a fingerprint can be stored with).
    bool currentSiteIsSaved() const override;
    // Stores the fingerprint with the current saved site; false when the
    // boxes show no saved site or it cannot be written.
    bool storeCertificateFingerprint(const QString& fingerprint) override;
    SaveWay saveWay() const override;
    bool storeSaveWay(SaveWay way) override;
    bool plainLoginAllowed() const override;
    bool storePlainLoginAllowed() override;
    bool atomicUpload() const override;
    bool backupBeforeSave() const override;
    QString backupFolder() const override;
    RemoteProtocol protocol() const override;
    QString keyFile() const override;
    int maxTransfers() const override;

    // Selects the first site (in list order) whose host, or name, is exactly
    // the text and loads it into the boxes, as a click on it does; false
    // when none has it.
    bool selectSiteByHost(const QString& host) override;
    bool selectSiteByName(const QString& name) override;

    QString webAddress() const override;
    QString webRoot() const override;
    QString syncExcludes() const override;
    QString savedSiteName() const override;
    bool serverClockOffset(int& seconds) const override;
    bool storeServerClockOffset(int seconds) override;

    bool newSiteMode() const { return NewSiteMode; }
    QStringList siteNames() const; // in list order
    const QList<SiteProfile>& sites() const { return m_sites; }

    void newSite();
    void saveSite();
    void deleteSite();
    void connectToSite();
    void anonymousToggled();

signals:
    // The site's Synchronize button: the window compares the site's folders.
    void synchronizeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    // Changes the current saved site and stores it; false when it is not saved or the store failed.
    bool updateCurrentSite(const std::function<void(SiteProfile&)>& change);
    void connectSignals();
    void loadSelectedSite();
    void loadFields(const SiteProfile& site);
    void chooseLocalDir();
    void chooseBackupFolder();
    void chooseKeyFile();
    // The boxes an SFTP site does not use (the TLS choice) are disabled,
    // the key file box is enabled, and the port box names the default.
    void protocolChanged();
    // The Port box's own number; empty or invalid is 0.
    quint16 portBox() const;
    int indexOfSite(const QString& name) const;
    int insertSorted(const QString& name);
    QListWidgetItem* selectedItem() const;

    QList<SiteProfile> m_sites;
    bool NewSiteMode = true;
    QString SavedUserName;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_remoteDir = nullptr;
    QLineEdit* m_localDir = nullptr;
    QToolButton* m_localDirButton = nullptr;
    QCheckBox* m_savePw = nullptr;
    QCheckBox* m_anonymous = nullptr;
    QCheckBox* m_localBackup = nullptr;
    QComboBox* m_encryption = nullptr;
    QString m_fingerprint;
    QCheckBox* m_atomicUpload = nullptr;
    QCheckBox* m_backupBeforeSave = nullptr;
    QLineEdit* m_backupFolder = nullptr;
    QToolButton* m_backupFolderButton = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_connect = nullptr;
    QAction* m_newAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QComboBox* m_protocol = nullptr;
    QLineEdit* m_keyFile = nullptr;
    QToolButton* m_keyFileButton = nullptr;
    QLineEdit* m_webAddress = nullptr;
    QLineEdit* m_webRoot = nullptr;
    QLineEdit* m_syncExcludes = nullptr;
    QPushButton* m_synchronize = nullptr;
    QSpinBox* m_maxTransfers = nullptr;
};
