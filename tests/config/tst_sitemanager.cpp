// The site manager dialog on real widgets (offscreen) and a temporary
// settings folder: editing, validation, the stored profiles across a restart.
#include "config/SiteStore.h"
#include "config/ui/SiteManagerDialog.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// Looks a descendant up by object name and type at any depth. qFatal ends the whole test program
// when nothing matches, so callers use the result without a null check. Asking for a base class
// works too: LocalDirButton is fetched as a plain QWidget.
template <typename T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Setting the text from code works on a read-only box as well and emits textChanged but not
// textEdited, so this is not the same as typing.
void setText(SiteManagerDialog& m, const char* box, const QString& text)
{
    child<QLineEdit>(m, box)->setText(text);
}

QAction* action(SiteManagerDialog& m, const char* name)
{
    return child<QAction>(m, name);
}

// Makes the row current, as a user's click in the list would, and so loads that site into the
// boxes. The name must match the whole row text.
void selectRow(SiteManagerDialog& m, const QString& name)
{
    auto* list = child<QListWidget>(m, "SiteListBox");
    const auto items = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    list->setCurrentItem(items.first());
}

// New, fill the boxes, Save.
void addSite(SiteManagerDialog& m, const QString& name, const QString& host, const QString& user,
             const QString& password, bool savePw = true)
{
    // New comes first because a selected site has a read-only name, and Save would then update
    // that site instead of adding one. In a dialog that is already in new-site mode the New action
    // is disabled and the trigger changes nothing, so choices made beforehand stay.
    action(m, "NewBtn")->trigger();
    setText(m, "Name", name);
    setText(m, "Host", host);
    setText(m, "User", user);
    setText(m, "Password", password);
    child<QCheckBox>(m, "savePW")->setChecked(savePw);
    // The saved site stays selected afterwards, so a test can edit it further and trigger Save
    // again.
    action(m, "SaveBtn")->trigger();
}
} // namespace

// QtTest runs each private slot as a test, with init() before and cleanup() after it, and once per
// row where a _data slot supplies rows. The tests create the dialog as a local, so it is gone
// before cleanup() removes the settings it works on. A restart is played by ending one dialog's
// scope and constructing a second one, which can know only what was stored.
class TestSiteManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initialState();
    void saveValidation_data();
    void saveValidation();
    void saveThenRestart();
    void savingAnExistingNameReplacesIt();
    void anonymousToggle();
    void deleteSites();
    void oldAccountListedUnderHostAndDeleted();
    void oldAccountSavedUnderItsName();
    void connectAndEscape();
    void selectSiteByHost();
    void localDirButton();
    void saveWayKeptWithTheSite();
    void protocolChoice();

private:
    // Replaced for every test and data row, so a site stored by one cannot turn up in the next.
    std::unique_ptr<TempSettings> m_settings;
    // Stands in for the message, folder and file dialogs, which would otherwise wait for a user.
    // Tests register an answer first and then trigger whatever asks for it.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void TestSiteManager::init()
{
    m_settings = std::make_unique<TempSettings>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

// The second half of every test that scripts an answer: an expected dialog that never appeared
// leaves its answer unused and fails here, although the test body itself passed.
void TestSiteManager::cleanup()
{
    QVERIFY2(m_dialogs->failures().isEmpty(), qPrintable(m_dialogs->failures().join('\n')));
    QVERIFY(m_dialogs->allAnswered());
    m_dialogs.reset();
    m_settings.reset();
}

// The settings are empty here, so this is the dialog of a first start: no rows, new-site mode, and
// nothing to connect to or delete.
void TestSiteManager::initialState()
{
    SiteManagerDialog m;
    QCOMPARE(m.windowTitle(), QStringLiteral("SiteManager"));
    auto* connect = child<QPushButton>(m, "ConnectBtn");
    QVERIFY(!connect->isEnabled());
    QVERIFY(connect->isDefault());
    QVERIFY(connect->font().bold());
    auto* password = child<QLineEdit>(m, "Password");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The character comes from the style, not from the line edit. Passing the box to styleHint
    // lets a style set for this widget answer, rather than the general default.
    QCOMPARE(QChar(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password)),
             u'*');
    QVERIFY(child<QCheckBox>(m, "savePW")->isChecked());
    QCOMPARE(action(m, "DeleteBtn")->toolTip(), QStringLiteral("Delete the selected item"));
    // A child of a hidden window reports isVisible() as false whatever its own state, so the
    // LocalBackup check means something only once the dialog is shown.
    m.show();
    QVERIFY(!child<QCheckBox>(m, "LocalBackup")->isVisible());
    QVERIFY(m.newSiteMode());
    QVERIFY(!action(m, "NewBtn")->isEnabled());
    QVERIFY(!action(m, "DeleteBtn")->isEnabled());
}

// The first three rows each leave one required box empty. The last leaves all of them empty and so
// fixes the order of the checks: name before host and user.
void TestSiteManager::saveValidation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << ""
                             << "h"
                             << "u"
                             << "Please enter a site name !";
    QTest::newRow("no host") << "n"
                             << ""
                             << "u"
                             << "Please enter a host name !";
    QTest::newRow("no user") << "n"
                             << "h"
                             << ""
                             << "Please enter a user name";
    QTest::newRow("nothing: name first") << ""
                                         << ""
                                         << ""
                                         << "Please enter a site name !";
}

void TestSiteManager::saveValidation()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, message);
    SiteManagerDialog m;
    // Registered before Save, because the message appears while trigger() is still running.
    m_dialogs->expectInform(message);
    setText(m, "Name", name);
    setText(m, "Host", host);
    setText(m, "User", user);
    action(m, "SaveBtn")->trigger();
    // Exactly one message: checking stops at the first empty box instead of reporting each in
    // turn.
    QCOMPARE(m_dialogs->seen().size(), 1);
    QCOMPARE(m_dialogs->seen().first().text, message);
    // A refused save must leave no trace, neither a row in the list nor a group in the store.
    QVERIFY(m.siteNames().isEmpty());
    QVERIFY(SiteStore::loadSites().isEmpty());
}

// Follows three sites through saving, an update and a restart. Alpha gets the unusual values,
// while gamma keeps the defaults and shows that nothing leaked from one site to the other.
void TestSiteManager::saveThenRestart()
{
    {
        SiteManagerDialog m;
        addSite(m, "gamma", "g.example", "gus", "pw-g");
        addSite(m, "Alpha", "a.example", "al", "pw-a", /*savePw=*/false);
        // Alpha is still selected after addSite, so these edits belong to it and the Save below
        // updates it in place.
        setText(m, "LocalDir", "/tmp/alpha");
        setText(m, "RemoteDir", "/home/al/$www");
        setText(m, "Port", "2121");
        QVERIFY(child<QCheckBox>(m, "AtomicUpload")->isChecked()); // on for a new site
        child<QCheckBox>(m, "AtomicUpload")->setChecked(false);
        action(m, "SaveBtn")->trigger(); // updates the selected site
        addSite(m, "beta", "b.example", "bo", "pw-b");
        // Saved as gamma, Alpha, beta, but listed by name. The same order is expected from the
        // restarted dialog.
        QCOMPARE(m.siteNames(), (QStringList{"Alpha", "beta", "gamma"}));
        QVERIFY(!m.newSiteMode());
        QVERIFY(child<QPushButton>(m, "ConnectBtn")->isEnabled());
        QVERIFY(child<QLineEdit>(m, "Name")->isReadOnly());
    }
    SiteManagerDialog restarted;
    QCOMPARE(restarted.siteNames(), (QStringList{"Alpha", "beta", "gamma"}));
    selectRow(restarted, "Alpha");
    QCOMPARE(restarted.host(), QStringLiteral("a.example"));
    QCOMPARE(restarted.user(), QStringLiteral("al"));
    QCOMPARE(restarted.password(), QString()); // not saved
    // The local folder gains a closing slash: "/tmp/alpha" comes back as "/tmp/alpha/". The remote
    // folder stays as typed, and its $www is plain text that must not be expanded.
    QCOMPARE(restarted.localDir(), QStringLiteral("/tmp/alpha/"));
    QCOMPARE(restarted.remoteDir(), QStringLiteral("/home/al/$www"));
    QCOMPARE(int(restarted.port()), 2121);
    QVERIFY(!child<QCheckBox>(restarted, "savePW")->isChecked());
    QVERIFY(!restarted.atomicUpload());
    selectRow(restarted, "gamma");
    QVERIFY(restarted.atomicUpload());
    QCOMPARE(int(restarted.port()), 0); // no port of its own
    // A port of 0 is shown as an empty box, not as the digit 0.
    QCOMPARE(child<QLineEdit>(restarted, "Port")->text(), QString());
    QCOMPARE(restarted.password(), QStringLiteral("pw-g"));
    QVERIFY(child<QLineEdit>(restarted, "Name")->isReadOnly());
}

// The name identifies a site. The second save goes through New with a name already in use, and
// must replace the first in the list and in the store without asking or adding a row.
void TestSiteManager::savingAnExistingNameReplacesIt()
{
    SiteManagerDialog m;
    addSite(m, "site", "old.example", "u", "p");
    addSite(m, "site", "new.example", "u", "p");
    QCOMPARE(m.siteNames(), QStringList{"site"});
    QCOMPARE(m.sites().size(), 1);
    QCOMPARE(m.sites().first().Host, QStringLiteral("new.example"));
    QCOMPARE(SiteStore::loadSites().size(), 1);
}

void TestSiteManager::anonymousToggle()
{
    SiteManagerDialog m;
    m.show();
    // The click below is aimed at a position inside the check box, so the window has to be laid
    // out and on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    setText(m, "User", "bob");
    auto* anonymous = child<QCheckBox>(m, "Anonymous");
    // On the box itself: a check box takes clicks on its indicator and label only.
    const QPoint onBox(6, anonymous->height() / 2);
    QTest::mouseClick(anonymous, Qt::LeftButton, {}, onBox);
    QCOMPARE(m.user(), QStringLiteral("anonymous"));
    QTest::mouseClick(anonymous, Qt::LeftButton, {}, onBox);
    // Unticking brings back the name that stood in the box before ticking, so the dialog has to
    // remember "bob" while "anonymous" is shown.
    QCOMPARE(m.user(), QStringLiteral("bob"));
}

void TestSiteManager::deleteSites()
{
    SiteManagerDialog m;
    addSite(m, "one", "1.example", "u", "p");
    addSite(m, "two", "2.example", "u", "p");
    selectRow(m, "one");
    action(m, "DeleteBtn")->trigger();
    QCOMPARE(m.siteNames(), QStringList{"two"});
    // Deleting does not move on to the neighbouring site. The dialog returns to an empty new site,
    // so a second Delete cannot hit "two" unless it is selected first.
    QVERIFY(m.newSiteMode());
    QVERIFY(m.host().isEmpty());
    QVERIFY(!child<QPushButton>(m, "ConnectBtn")->isEnabled());
    QCOMPARE(SiteStore::loadSites().size(), 1);
    // Delete is enabled as long as the list has a row, even with none selected. It is disabled
    // again below, once the last site is gone.
    QVERIFY(action(m, "DeleteBtn")->isEnabled());
    selectRow(m, "two");
    action(m, "DeleteBtn")->trigger();
    QVERIFY(m.siteNames().isEmpty());
    QVERIFY(!action(m, "DeleteBtn")->isEnabled());
    QVERIFY(SiteStore::loadSites().isEmpty());
}

void TestSiteManager::oldAccountListedUnderHostAndDeleted()
{
    {
        // The group is written by hand, since it has no Name value. The inner scope ends the
        // QSettings object before the dialog reads the store.
        QSettings s;
        s.setValue("Sites/ftp.old.example/Host", "ftp.old.example");
        s.setValue("Sites/ftp.old.example/User", "olduser");
    }
    SiteManagerDialog m;
    // Without a Name the host serves as the name shown in the list.
    QCOMPARE(m.siteNames(), QStringList{"ftp.old.example"});
    QVERIFY(m.sites().first().OldAccount);
    selectRow(m, "ftp.old.example");
    QCOMPARE(m.user(), QStringLiteral("olduser"));
    action(m, "DeleteBtn")->trigger();
    // isValid() is false only if the key is gone, so a value that had merely been emptied would
    // fail here.
    QVERIFY(!QSettings().value("Sites/ftp.old.example/Host").isValid());
    QVERIFY(SiteStore::loadSites().isEmpty());
}

// Here the group is named after the host but holds a different Name. Saving has to write the site
// under "My site" and also remove the ftp.old.example group, or the next load would list the
// account twice.
void TestSiteManager::oldAccountSavedUnderItsName()
{
    {
        QSettings s;
        s.setValue("Sites/ftp.old.example/Name", "My site");
        s.setValue("Sites/ftp.old.example/Host", "ftp.old.example");
        s.setValue("Sites/ftp.old.example/User", "u");
    }
    {
        SiteManagerDialog m;
        selectRow(m, "My site");
        setText(m, "User", "changed");
        action(m, "SaveBtn")->trigger();
    }
    const QList<SiteProfile> stored = SiteStore::loadSites();
    QCOMPARE(stored.size(), 1); // no copy left under the host
    QCOMPARE(stored.first().Name, QStringLiteral("My site"));
    QCOMPARE(stored.first().User, QStringLiteral("changed"));
}

void TestSiteManager::connectAndEscape()
{
    SiteManagerDialog m;
    addSite(m, "s", "s.example", "u", "p");
    // New clears the selection that addSite left, which the connect check below depends on.
    action(m, "NewBtn")->trigger();
    // Connect without a selection does nothing.
    m.connectToSite();
    QVERIFY(!m.isVisible());
    QCOMPARE(m.result(), 0);

    // exec() blocks in its own event loop, so the click is queued beforehand and delivered once
    // that loop runs. The Escape key below is sent the same way.
    QTimer::singleShot(0, &m, [&] {
        selectRow(m, "s");
        QTest::mouseClick(child<QPushButton>(m, "ConnectBtn"), Qt::LeftButton);
    });
    QCOMPARE(m.exec(), int(QDialog::Accepted));
    QCOMPARE(m.host(), QStringLiteral("s.example"));

    QTimer::singleShot(0, &m, [&] { QTest::keyClick(&m, Qt::Key_Escape); });
    QCOMPARE(m.exec(), int(QDialog::Rejected));
    // The boxes keep the current site between openings.
    QCOMPARE(m.host(), QStringLiteral("s.example"));
}

// Both sites share a host and are saved in reverse order, so the lookup has to follow the sorted
// list: "a-first" wins although "b-second" was stored earlier.
void TestSiteManager::selectSiteByHost()
{
    SiteManagerDialog m;
    addSite(m, "b-second", "same.example", "second", "p2");
    addSite(m, "a-first", "same.example", "first", "p1");
    action(m, "NewBtn")->trigger();
    QVERIFY(!m.selectSiteByHost("other.example"));
    // A failed lookup leaves the boxes as they were, here empty after New.
    QVERIFY(m.host().isEmpty());
    QVERIFY(m.selectSiteByHost("same.example"));
    QCOMPARE(m.user(), QStringLiteral("first")); // first in list order
    QCOMPARE(m.password(), QStringLiteral("p1"));
    QVERIFY(!m.newSiteMode());
    QVERIFY(!m.selectSiteByHost("SAME.example")); // exact comparison
}

void TestSiteManager::localDirButton()
{
    SiteManagerDialog m;
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // The scripted folder has no closing slash; the dialog adds it, as it does for a typed folder
    // that is saved.
    m_dialogs->expectFolder(QStringLiteral("/srv/site"));
    QTest::mouseClick(child<QWidget>(m, "LocalDirButton"), Qt::LeftButton);
    QCOMPARE(m.localDir(), QStringLiteral("/srv/site/"));
}

// The answer a save's question got is kept with the saved site, survives a
// restart, and goes when the site's host changes (it was that server's).
void TestSiteManager::saveWayKeptWithTheSite()
{
    {
        SiteManagerDialog m;
        QVERIFY(!m.storeSaveWay(SaveWay::InPlace)); // a new site has nowhere to keep it
        QCOMPARE(m.saveWay(), SaveWay::Ask);
        addSite(m, "web", "web.example", "u", "p");
        QCOMPARE(m.saveWay(), SaveWay::Ask);
        // Takes effect without a Save: the dialog ends right after this, and the next one still
        // finds the answer in the store.
        QVERIFY(m.storeSaveWay(SaveWay::TemporaryFile));
        QCOMPARE(m.saveWay(), SaveWay::TemporaryFile);
    }
    SiteManagerDialog again;
    selectRow(again, "web");
    QCOMPARE(again.saveWay(), SaveWay::TemporaryFile);
    setText(again, "Host", "other.example");
    action(again, "SaveBtn")->trigger();
    // The answer is dropped from the dialog and, as the next line checks, from the store too, so
    // it does not return after a restart.
    QCOMPARE(again.saveWay(), SaveWay::Ask);
    QCOMPARE(SiteStore::loadSites().first().SaveWayChoice, SaveWay::Ask);
}

// SFTP sites: no TLS choice, port 22 unless one is given, a key file of
// their own; the choice is kept with the site and FTP is what a new site is.
void TestSiteManager::protocolChoice()
{
    {
        SiteManagerDialog m;
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        // The rows of the box are addressed by index from here on: 0 is FTP, 1 is SFTP.
        auto* protocol = child<QComboBox>(m, "Protocol");
        QCOMPARE(protocol->count(), 2);
        QCOMPARE(protocol->itemText(0), QStringLiteral("FTP"));
        QCOMPARE(protocol->itemText(1), QStringLiteral("SFTP"));
        QCOMPARE(m.protocol(), RemoteProtocol::Ftp);
        QVERIFY(child<QComboBox>(m, "Encryption")->isEnabled());
        QVERIFY(!child<QLineEdit>(m, "KeyFile")->isEnabled());
        QCOMPARE(int(m.port()), 0); // FTP: the FTPPort setting

        protocol->setCurrentIndex(1);
        QCOMPARE(m.protocol(), RemoteProtocol::Sftp);
        QVERIFY(!child<QComboBox>(m, "Encryption")->isEnabled());
        QVERIFY(child<QLineEdit>(m, "KeyFile")->isEnabled());
        // The Port box is still empty. The 22 is derived from the protocol and appears only as
        // placeholder text, which is why no port gets stored.
        QCOMPARE(int(m.port()), 22);
        QCOMPARE(child<QLineEdit>(m, "Port")->placeholderText(), QStringLiteral("22"));
        m_dialogs->expectOpenFile(QStringLiteral("/home/u/.ssh/id_site"));
        QTest::mouseClick(child<QWidget>(m, "KeyFileButton"), Qt::LeftButton);
        QCOMPARE(m.keyFile(), QStringLiteral("/home/u/.ssh/id_site"));
        // With no key file chosen yet, the file dialog opens in the .ssh folder.
        QVERIFY(m_dialogs->seen().last().start.endsWith(QStringLiteral("/.ssh")));
        // The dialog is still in new-site mode, so the New inside addSite keeps the SFTP choice
        // and the key file made above. For "plain" a site is selected, and New does reset them.
        addSite(m, "shell", "ssh.example", "u", "p");
        addSite(m, "plain", "ftp.example", "u", "p"); // New went back to FTP
    }
    SiteManagerDialog again;
    selectRow(again, "shell");
    QCOMPARE(again.protocol(), RemoteProtocol::Sftp);
    QVERIFY(!child<QComboBox>(again, "Encryption")->isEnabled());
    QCOMPARE(again.keyFile(), QStringLiteral("/home/u/.ssh/id_site"));
    QCOMPARE(int(again.port()), 22);
    // A given port overrides the 22. It is never saved, so the loop at the end still finds 0 for
    // "shell".
    setText(again, "Port", "2222");
    QCOMPARE(int(again.port()), 2222);
    // A save's remembered answer belongs to the server it was given for:
    // the same host over another protocol is another server.
    selectRow(again, "plain");
    QVERIFY(again.storeSaveWay(SaveWay::InPlace));
    child<QComboBox>(again, "Protocol")->setCurrentIndex(1);
    action(again, "SaveBtn")->trigger();
    // The host stayed the same, so the changed protocol alone has dropped the answer.
    QCOMPARE(again.saveWay(), SaveWay::Ask);
    child<QComboBox>(again, "Protocol")->setCurrentIndex(0);
    action(again, "SaveBtn")->trigger();
    selectRow(again, "plain");
    QCOMPARE(again.protocol(), RemoteProtocol::Ftp);
    QVERIFY(child<QComboBox>(again, "Encryption")->isEnabled());
    QVERIFY(again.keyFile().isEmpty());
    QCOMPARE(int(again.port()), 0);
    // Stored without a port, so a later change of the default would apply.
    for (const SiteProfile& site : SiteStore::loadSites())
        QCOMPARE(int(site.Port), 0);
}

// Creates a QApplication, which widgets need. The moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSiteManager)
#include "tst_sitemanager.moc"
