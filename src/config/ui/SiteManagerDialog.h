#pragma once
// The site manager dialog ("SiteManager"): edits the saved site profiles and,
// for the rest of the program, holds the current site in its edit boxes
// (read through host(), user(), ... whether or not they were saved). Sites
// are loaded once at construction and written only by Save and Delete.

#include "config/SiteProfile.h"

#include <QDialog>
#include <QList>

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

class SiteManagerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SiteManagerDialog(QWidget* parent = nullptr);

    // The current site as the boxes show it.
    QString name() const;
    QString host() const;
    QString user() const;
    QString password() const;
    QString localDir() const;
    QString remoteDir() const;
    bool localBackup() const;

    // Selects the first site (in list order) whose host is exactly host and
    // loads it into the boxes, as a click on it does; false when none has it.
    bool selectSiteByHost(const QString& host);

    bool newSiteMode() const { return NewSiteMode; }
    QStringList siteNames() const;  // in list order
    const QList<SiteProfile>& sites() const { return m_sites; }

    void newSite();
    void saveSite();
    void deleteSite();
    void connectToSite();
    void anonymousToggled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void connectSignals();
    void loadSelectedSite();
    void loadFields(const SiteProfile& site);
    void chooseLocalDir();
    int indexOfSite(const QString& name) const;
    int insertSorted(const QString& name);
    QListWidgetItem* selectedItem() const;

    QList<SiteProfile> m_sites;
    bool NewSiteMode = true;
    QString SavedUserName;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_remoteDir = nullptr;
    QLineEdit* m_localDir = nullptr;
    QToolButton* m_localDirButton = nullptr;
    QCheckBox* m_savePw = nullptr;
    QCheckBox* m_anonymous = nullptr;
    QCheckBox* m_localBackup = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_connect = nullptr;
    QAction* m_newAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_deleteAction = nullptr;
};
