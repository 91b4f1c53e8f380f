#include "config/ui/SiteManagerDialog.h"

#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "config/SiteStore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLineEdit* makeEdit(QWidget* parent, const char* objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(objectName));
    return e;
}

QCheckBox* makeCheck(QWidget* parent, const char* objectName, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(objectName));
    return c;
}

// An IPv6 address written as in an ftp:// address ("[::1]"); the connection
// and the host box take it bare.
QString bareHost(const QString& host)
{
    // "[::1]" has 5 characters, so mid(1, 3) gives "::1"; a bracketed text without a colon, such
    // as "[host]", comes back unchanged.
    if (host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']') && host.contains(u':'))
        return host.mid(1, host.size() - 2);
    return host;
}
} // namespace

SiteManagerDialog::SiteManagerDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SiteManager"));
    setWindowTitle(QStringLiteral("SiteManager"));
    buildForm();
    connectSignals();
    m_sites = SiteStore::loadSites();
    for (const SiteProfile& site : std::as_const(m_sites))
        insertSorted(site.Name);
    m_deleteAction->setEnabled(!m_sites.isEmpty());
}

void SiteManagerDialog::buildForm()
{
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("SiteToolbar"));
    m_newAction = toolbar->addAction(QStringLiteral("&New"));
    m_newAction->setObjectName(QStringLiteral("NewBtn"));
    m_saveAction = toolbar->addAction(QStringLiteral("&Save"));
    m_saveAction->setObjectName(QStringLiteral("SaveBtn"));
    m_deleteAction = toolbar->addAction(QStringLiteral("&Delete"));
    m_deleteAction->setObjectName(QStringLiteral("DeleteBtn"));
    m_deleteAction->setToolTip(QStringLiteral("Delete the selected item"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("SiteListBox"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    m_name = makeEdit(this, "Name");
    m_host = makeEdit(this, "Host");
    m_port = makeEdit(this, "Port");
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_port->setPlaceholderText(QStringLiteral("default"));
    m_user = makeEdit(this, "User");
    m_password = makeEdit(this, "Password");
    m_password->setEchoMode(QLineEdit::Password);
    // Every character as "*", whatever mask the style would pick.
    m_password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    m_remoteDir = makeEdit(this, "RemoteDir");
    m_localDir = makeEdit(this, "LocalDir");
    m_localDirButton = new QToolButton(this);
    m_localDirButton->setObjectName(QStringLiteral("LocalDirButton"));
    m_localDirButton->setText(QStringLiteral("..."));
    m_savePw = makeCheck(this, "savePW", QStringLiteral("Save &Password"));
    m_savePw->setChecked(true);
    m_anonymous = makeCheck(this, "Anonymous", QStringLiteral("&Anonymous"));
    m_localBackup = makeCheck(this, "LocalBackup", QStringLiteral("&Create local backup"));
    m_localBackup->setVisible(false);
    m_encryption = new QComboBox(this);
    m_encryption->setObjectName(QStringLiteral("Encryption"));
    m_encryption->addItems(siteEncryptionTexts());
    m_atomicUpload = makeCheck(this, "AtomicUpload", QStringLiteral("Sa&ve through a temporary file"));
    m_atomicUpload->setChecked(true);
    m_backupBeforeSave =
        makeCheck(this, "BackupBeforeSave", QStringLiteral("&Keep the server's version before a save"));
    m_backupFolder = makeEdit(this, "BackupFolder");
    m_backupFolderButton = new QToolButton(this);
    m_backupFolderButton->setObjectName(QStringLiteral("BackupFolderButton"));
    m_backupFolderButton->setText(QStringLiteral("..."));
    m_protocol = new QComboBox(this);
    m_protocol->setObjectName(QStringLiteral("Protocol"));
    for (const RemoteProtocol p : {RemoteProtocol::Ftp, RemoteProtocol::Sftp})
        m_protocol->addItem(protocolCaption(p), int(p));
    m_keyFile = makeEdit(this, "KeyFile");
    m_keyFile->setPlaceholderText(QStringLiteral("none"));
    m_keyFileButton = new QToolButton(this);
    m_keyFileButton->setObjectName(QStringLiteral("KeyFileButton"));
    m_keyFileButton->setText(QStringLiteral("..."));
    m_maxTransfers = new QSpinBox(this);
    m_maxTransfers->setObjectName(QStringLiteral("MaxTransfers"));
    m_maxTransfers->setRange(0, 10);
    m_maxTransfers->setSpecialValueText(QStringLiteral("as in the options"));

    m_connect = new QPushButton(QStringLiteral("&Connect"), this);
    m_connect->setObjectName(QStringLiteral("ConnectBtn"));
    QFont bold = m_connect->font();
    bold.setBold(true);
    m_connect->setFont(bold);
    m_connect->setDefault(true);
    m_connect->setEnabled(false);

    auto* localRow = new QHBoxLayout;
    localRow->addWidget(m_localDir);
    localRow->addWidget(m_localDirButton);
    auto* backupRow = new QHBoxLayout;
    backupRow->addWidget(m_backupFolder);
    backupRow->addWidget(m_backupFolderButton);
    auto* keyFileRow = new QHBoxLayout;
    keyFileRow->addWidget(m_keyFile);
    keyFileRow->addWidget(m_keyFileButton);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Protocol:"), m_protocol);
    form->addRow(QStringLiteral("Host:"), m_host);
    form->addRow(QStringLiteral("Port:"), m_port);
    form->addRow(QStringLiteral("User:"), m_user);
    form->addRow(QStringLiteral("Encryption:"), m_encryption);
    form->addRow(QStringLiteral("Password:"), m_password);
    form->addRow(QStringLiteral("Key file:"), keyFileRow);
    form->addRow(QString(), m_savePw);
    form->addRow(QString(), m_anonymous);
    form->addRow(QString(), m_atomicUpload);
    form->addRow(QStringLiteral("Remote folder:"), m_remoteDir);
    form->addRow(QStringLiteral("Local folder:"), localRow);
    form->addRow(QString(), m_localBackup);
    form->addRow(QString(), m_backupBeforeSave);
    form->addRow(QStringLiteral("Backup folder:"), backupRow);
    // The site on the web and in step with its local folder.
    m_webAddress = makeEdit(this, "WebAddress");
    m_webAddress->setPlaceholderText(QStringLiteral("https://example.org/"));
    m_webRoot = makeEdit(this, "WebRoot");
    m_webRoot->setPlaceholderText(QStringLiteral("the remote folder"));
    m_syncExcludes = makeEdit(this, "SyncExcludes");
    m_synchronize = new QPushButton(QStringLiteral("S&ynchronize..."), this);
    m_synchronize->setObjectName(QStringLiteral("SynchronizeBtn"));
    m_synchronize->setEnabled(false);
    auto* webGroup = new QGroupBox(QStringLiteral("Web and synchronization"), this);
    webGroup->setObjectName(QStringLiteral("WebGroup"));
    auto* webForm = new QFormLayout(webGroup);
    webForm->addRow(QStringLiteral("Web address:"), m_webAddress);
    webForm->addRow(QStringLiteral("Web root folder:"), m_webRoot);
    webForm->addRow(QStringLiteral("Leave out:"), m_syncExcludes);
    webForm->addRow(QString(), m_synchronize);
    m_syncExcludes->setText(SiteProfile::defaultSyncExcludes());
    // The comparison runs once the dialog has closed, not inside its loop;
    // the dialog ends with its own code, so closing it does not connect.
    connect(m_synchronize, &QPushButton::clicked, this, [this] {
        done(kSynchronizeResult);
        QMetaObject::invokeMethod(this, &SiteManagerDialog::synchronizeRequested, Qt::QueuedConnection);
    });
    form->addRow(QStringLiteral("Simultaneous transfers at most:"), m_maxTransfers);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(webGroup);
    right->addStretch();
    right->addWidget(m_connect, 0, Qt::AlignRight);
    auto* body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(right, 2);
    auto* top = new QVBoxLayout(this);
    top->setMenuBar(toolbar);
    top->addLayout(body);
    protocolChanged();
}

void SiteManagerDialog::connectSignals()
{
    connect(m_newAction, &QAction::triggered, this, &SiteManagerDialog::newSite);
    connect(m_saveAction, &QAction::triggered, this, &SiteManagerDialog::saveSite);
    connect(m_deleteAction, &QAction::triggered, this, &SiteManagerDialog::deleteSite);
    connect(m_connect, &QPushButton::clicked, this, &SiteManagerDialog::connectToSite);
    connect(m_anonymous, &QCheckBox::clicked, this, &SiteManagerDialog::anonymousToggled);
    connect(m_localDirButton, &QToolButton::clicked, this, &SiteManagerDialog::chooseLocalDir);
    connect(m_backupFolderButton, &QToolButton::clicked, this, &SiteManagerDialog::chooseBackupFolder);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SiteManagerDialog::loadSelectedSite);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &SiteManagerDialog::connectToSite);
    connect(m_keyFileButton, &QToolButton::clicked, this, &SiteManagerDialog::chooseKeyFile);
    connect(m_protocol, &QComboBox::currentIndexChanged, this, &SiteManagerDialog::protocolChanged);
}

QString SiteManagerDialog::name() const
{
    return m_name->text();
}
QString SiteManagerDialog::host() const
{
    return bareHost(m_host->text());
}
quint16 SiteManagerDialog::portBox() const
{
    bool ok = false;
    const uint value = m_port->text().toUInt(&ok);
    return ok && value >= 1 && value <= 65535 ? quint16(value) : 0;
}
quint16 SiteManagerDialog::port() const
{
    const quint16 own = portBox();
    return own == 0 && protocol() == RemoteProtocol::Sftp ? kSftpDefaultPort : own;
}
RemoteProtocol SiteManagerDialog::protocol() const
{
    return m_protocol->currentData().toInt() == int(RemoteProtocol::Sftp) ? RemoteProtocol::Sftp
                                                                          : RemoteProtocol::Ftp;
}
int SiteManagerDialog::maxTransfers() const
{
    return m_maxTransfers->value();
}

QString SiteManagerDialog::keyFile() const
{
    return protocol() == RemoteProtocol::Sftp ? m_keyFile->text() : QString();
}
QString SiteManagerDialog::user() const
{
    return m_user->text();
}
QString SiteManagerDialog::password() const
{
    return m_password->text();
}
QString SiteManagerDialog::localDir() const
{
    return m_localDir->text();
}
QString SiteManagerDialog::remoteDir() const
{
    return m_remoteDir->text();
}
bool SiteManagerDialog::localBackup() const
{
    return m_localBackup->isChecked();
}
bool SiteManagerDialog::atomicUpload() const
{
    return m_atomicUpload->isChecked();
}
bool SiteManagerDialog::backupBeforeSave() const
{
    return m_backupBeforeSave->isChecked();
}
QString SiteManagerDialog::backupFolder() const
{
    return m_backupFolder->text();
}

QStringList SiteManagerDialog::siteNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->text();
    return names;
}

// Compares case-sensitively and returns the first match, or -1. The result counts in m_sites and
// must not be used as a list row: a new site is appended there but sorted into the list.
int SiteManagerDialog::indexOfSite(const QString& name) const
{
    for (int i = 0; i < m_sites.size(); ++i)
        if (m_sites.at(i).Name == name)
            return i;
    return -1;
}

// Goes past names that compare equal without case, so a newcomer lands after them: "beta" put into
// "alpha", "Beta", "delta" gets row 2. The row returned is valid until the list changes again.
int SiteManagerDialog::insertSorted(const QString& name)
{
    int row = 0;
    while (row < m_list->count() && m_list->item(row)->text().compare(name, Qt::CaseInsensitive) <= 0)
        ++row;
    m_list->insertItem(row, name);
    return row;
}

QListWidgetItem* SiteManagerDialog::selectedItem() const
{
    const auto items = m_list->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

bool SiteManagerDialog::selectSiteByHost(const QString& host)
{
    for (int row = 0; row < m_list->count(); ++row) {
        const int i = indexOfSite(m_list->item(row)->text());
        if (i >= 0 && bareHost(m_sites.at(i).Host) == host) {
            m_list->setCurrentRow(row);
            loadSelectedSite(); // loads even when the row was selected already
            return true;
        }
    }
    return false;
}

bool SiteManagerDialog::selectSiteByName(const QString& name)
{
    const QList<QListWidgetItem*> rows = m_list->findItems(name, Qt::MatchExactly);
    if (rows.isEmpty())
        return false;
    m_list->setCurrentItem(rows.first());
    loadSelectedSite();
    return true;
}

void SiteManagerDialog::loadFields(const SiteProfile& site)
{
    m_name->setText(site.Name);
    m_host->setText(site.Host);
    m_port->setText(site.Port != 0 ? QString::number(site.Port) : QString());
    m_user->setText(site.User);
    m_password->setText(site.Password);
    m_localDir->setText(site.LocalDir);
    m_remoteDir->setText(site.RemoteDir);
    m_savePw->setChecked(site.SavePw);
    m_localBackup->setChecked(site.LocalBackup);
    m_encryption->setCurrentIndex(int(site.Encryption));
    m_fingerprint = site.CertificateFingerprint;
    m_atomicUpload->setChecked(site.AtomicUpload);
    m_backupBeforeSave->setChecked(site.BackupBeforeSave);
    m_backupFolder->setText(site.BackupFolder);
    m_protocol->setCurrentIndex(m_protocol->findData(int(site.Protocol)));
    m_keyFile->setText(site.KeyFile);
    m_webAddress->setText(site.WebAddress);
    m_webRoot->setText(site.WebRoot);
    m_syncExcludes->setText(site.SyncExcludes);
    m_maxTransfers->setValue(site.MaxTransfers);
}

void SiteManagerDialog::loadSelectedSite()
{
    QListWidgetItem* item = selectedItem();
    const int i = item ? indexOfSite(item->text()) : -1;
    if (i < 0)
        return;
    NewSiteMode = false;
    m_newAction->setEnabled(true);
    m_deleteAction->setEnabled(true);
    loadFields(m_sites.at(i));
    m_name->setReadOnly(true);
    m_connect->setEnabled(true);
    m_synchronize->setEnabled(true);
}

void SiteManagerDialog::newSite()
{
    NewSiteMode = true;
    m_name->clear();
    m_name->setReadOnly(false);
    for (QLineEdit* e : {m_host, m_port, m_user, m_password, m_localDir, m_remoteDir, m_backupFolder,
                         m_keyFile, m_webAddress, m_webRoot})
        e->clear();
    m_protocol->setCurrentIndex(m_protocol->findData(int(RemoteProtocol::Ftp)));
    m_syncExcludes->setText(SiteProfile::defaultSyncExcludes());
    m_synchronize->setEnabled(false);
    SavedUserName.clear();
    m_savePw->setChecked(true);
    m_anonymous->setChecked(false);
    m_atomicUpload->setChecked(true);
    m_maxTransfers->setValue(0);
    m_backupBeforeSave->setChecked(false);
    m_localBackup->setChecked(false);
    m_encryption->setCurrentIndex(int(SiteEncryption::ExplicitIfAvailable));
    m_fingerprint.clear();
    const QSignalBlocker block(m_list);
    m_list->clearSelection();
    m_list->setCurrentRow(-1);
    m_host->setFocus();
    m_connect->setEnabled(false);
}

void SiteManagerDialog::saveSite()
{
    UserDialogs* dialogs = UserDialogs::instance();
    if (m_name->text().isEmpty())
        return dialogs->inform(QStringLiteral("Please enter a site name !"), UserDialogs::NoIcon);
    if (m_host->text().isEmpty())
        return dialogs->inform(QStringLiteral("Please enter a host name !"), UserDialogs::NoIcon);
    if (m_user->text().isEmpty())
        return dialogs->inform(QStringLiteral("Please enter a user name"), UserDialogs::NoIcon);

    // A new site under a name already listed replaces that site rather than
    // adding a second entry for the same stored key.
    QListWidgetItem* item = selectedItem();
    int index = NewSiteMode || !item ? indexOfSite(m_name->text()) : indexOfSite(item->text());
    const SiteProfile before = index >= 0 ? m_sites.at(index) : SiteProfile{};

    SiteProfile site = before;
    site.Name = m_name->text();
    site.Host = bareHost(m_host->text());
    site.Port = portBox();
    site.User = m_user->text();
    site.Password = m_password->text();
    m_localDir->setText(AddTrailingPathSeparator(m_localDir->text()));
    site.LocalDir = m_localDir->text();
    site.RemoteDir = m_remoteDir->text();
    site.SavePw = m_savePw->isChecked();
    site.LocalBackup = m_localBackup->isChecked();
    site.Encryption = encryption();
    site.Protocol = protocol();
    site.KeyFile = m_keyFile->text();
    site.MaxTransfers = m_maxTransfers->value();
    if (site.Host != before.Host || site.Protocol != before.Protocol) {
        // All three belonged to the other host, or to its other server.
        site.CertificateFingerprint.clear();
        site.SaveWayChoice = SaveWay::Ask;
        site.PlainLoginAllowed = false;
    }
    m_fingerprint = site.CertificateFingerprint;
    site.AtomicUpload = m_atomicUpload->isChecked();
    site.BackupBeforeSave = m_backupBeforeSave->isChecked();
    site.BackupFolder = m_backupFolder->text();
    site.WebAddress = m_webAddress->text().trimmed();
    site.WebRoot = m_webRoot->text().trimmed();
    site.SyncExcludes = m_syncExcludes->text().simplified();

    // The record is stored under its name from now on; an old profile kept
    // under its host would otherwise stay behind as a second copy.
    if (index >= 0 && before.OldAccount && before.Host != site.Name)
        SiteStore::deleteSite(before);
    site.OldAccount = false;
    if (!SiteStore::saveSite(site))
        return;

    if (index >= 0) {
        m_sites[index] = site;
    } else {
        m_sites.append(site);
        index = int(m_sites.size()) - 1;
    }
    const QList<QListWidgetItem*> rows = m_list->findItems(site.Name, Qt::MatchExactly);
    const int row = rows.isEmpty() ? insertSorted(site.Name) : m_list->row(rows.first());
    {
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(row);
    }
    NewSiteMode = false;
    m_name->setReadOnly(true);
    m_newAction->setEnabled(true);
    m_deleteAction->setEnabled(true);
    m_connect->setEnabled(true);
}

SiteEncryption SiteManagerDialog::encryption() const
{
    // A combo box with nothing chosen reports -1, which is clamped to 0, so the cast does not
    // produce a value below the first one.
    return SiteEncryption(qBound(0, m_encryption->currentIndex(), 3));
}

bool SiteManagerDialog::currentSiteIsSaved() const
{
    return !NewSiteMode && indexOfSite(m_name->text()) >= 0;
}

bool SiteManagerDialog::updateCurrentSite(const std::function<void(SiteProfile&)>& change)
{
    const int index = NewSiteMode ? -1 : indexOfSite(m_name->text());
    if (index < 0)
        return false;
    SiteProfile site = m_sites.at(index);
    change(site);
    if (!SiteStore::saveSite(site))
        return false;
    m_sites[index] = site;
    return true;
}

bool SiteManagerDialog::storeCertificateFingerprint(const QString& fingerprint)
{
    if (!updateCurrentSite([&](SiteProfile& site) { site.CertificateFingerprint = fingerprint; }))
        return false;
    m_fingerprint = fingerprint;
    return true;
}

SaveWay SiteManagerDialog::saveWay() const
{
    const int index = NewSiteMode ? -1 : indexOfSite(m_name->text());
    return index < 0 ? SaveWay::Ask : m_sites.at(index).SaveWayChoice;
}

bool SiteManagerDialog::storeSaveWay(SaveWay way)
{
    return updateCurrentSite([way](SiteProfile& site) { site.SaveWayChoice = way; });
}

bool SiteManagerDialog::plainLoginAllowed() const
{
    const int index = NewSiteMode ? -1 : indexOfSite(m_name->text());
    return index >= 0 && m_sites.at(index).PlainLoginAllowed &&
           m_sites.at(index).Host == bareHost(m_host->text());
}

bool SiteManagerDialog::storePlainLoginAllowed()
{
    return updateCurrentSite([](SiteProfile& site) { site.PlainLoginAllowed = true; });
}

void SiteManagerDialog::deleteSite()
{
    QListWidgetItem* item = selectedItem();
    const int index = item ? indexOfSite(item->text()) : -1;
    if (index < 0)
        return;
    SiteStore::deleteSite(m_sites.at(index));
    m_sites.removeAt(index);
    delete m_list->takeItem(m_list->row(item));
    newSite();
    if (m_list->count() == 0)
        m_deleteAction->setEnabled(false);
}

// Loads the stored profile once more before closing, so the current site is the selected one as
// saved, and edits not yet saved are dropped from the boxes.
void SiteManagerDialog::connectToSite()
{
    if (!selectedItem())
        return;
    loadSelectedSite();
    accept();
}

// Ticking remembers the typed user name and unticking brings it back: "bob" becomes "anonymous"
// and then "bob" again. The name is kept in memory only, and newSite() forgets it.
void SiteManagerDialog::anonymousToggled()
{
    if (m_anonymous->isChecked()) {
        SavedUserName = m_user->text();
        m_user->setText(QStringLiteral("anonymous"));
    } else {
        m_user->setText(SavedUserName);
    }
}

// Browsing starts at the folder in the box, or at the home folder when the box is empty. An empty
// answer changes nothing.
void SiteManagerDialog::chooseLocalDir()
{
    const QString start = m_localDir->text().isEmpty() ? QDir::homePath() : m_localDir->text();
    const QString folder = UserDialogs::instance()->chooseFolder(QStringLiteral("Local folder"), start);
    if (!folder.isEmpty())
        m_localDir->setText(AddTrailingPathSeparator(folder));
}

void SiteManagerDialog::chooseBackupFolder()
{
    const QString start = m_backupFolder->text().isEmpty() ? QDir::homePath() : m_backupFolder->text();
    const QString folder = UserDialogs::instance()->chooseFolder(QStringLiteral("Backup folder"), start);
    if (!folder.isEmpty())
        m_backupFolder->setText(folder);
}

void SiteManagerDialog::chooseKeyFile()
{
    const QString start =
        m_keyFile->text().isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh") : m_keyFile->text();
    const QString file = UserDialogs::instance()->chooseOpenFile(QStringLiteral("Key file"), start);
    if (!file.isEmpty())
        m_keyFile->setText(file);
}

void SiteManagerDialog::protocolChanged()
{
    const bool sftp = protocol() == RemoteProtocol::Sftp;
    // SSH encrypts every connection: there is no TLS to choose.
    m_encryption->setEnabled(!sftp);
    m_keyFile->setEnabled(sftp);
    m_keyFileButton->setEnabled(sftp);
    m_port->setPlaceholderText(sftp ? QString::number(kSftpDefaultPort) : QStringLiteral("default"));
}

// Opening with no row selected means entering a new site, so New has nothing to do and Delete has
// no target. Both come back once a site is loaded or saved.
void SiteManagerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!selectedItem()) {
        NewSiteMode = true;
        m_newAction->setEnabled(false);
        m_deleteAction->setEnabled(false);
    }
}

QString SiteManagerDialog::webAddress() const
{
    return m_webAddress->text().trimmed();
}

QString SiteManagerDialog::webRoot() const
{
    return m_webRoot->text().trimmed();
}

QString SiteManagerDialog::syncExcludes() const
{
    return m_syncExcludes->text().simplified();
}

QString SiteManagerDialog::savedSiteName() const
{
    return !NewSiteMode && indexOfSite(m_name->text()) >= 0 ? m_name->text() : QString();
}

bool SiteManagerDialog::serverClockOffset(int& seconds) const
{
    const int index = NewSiteMode ? -1 : indexOfSite(m_name->text());
    if (index < 0 || !m_sites.at(index).ServerClockKnown)
        return false;
    seconds = m_sites.at(index).ServerClockOffset;
    return true;
}

bool SiteManagerDialog::storeServerClockOffset(int seconds)
{
    return updateCurrentSite([seconds](SiteProfile& site) {
        site.ServerClockKnown = true;
        site.ServerClockOffset = seconds;
    });
}
