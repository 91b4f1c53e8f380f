// The options dialog: refused values stay out of the settings, Cancel gives
// back every value the dialog opened with, and OK changes the
// running program (port, time-out, keep-alive, extension lists, host box).

#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "config/AppSettings.h"
#include "config/ui/OptionsDialog.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedFtpServer.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// QTest calls init() before and cleanup() after each test function, and around each data row of
// refusedValues() too, so no row sees settings or scripted answers left by another.
// refusedValues() builds the dialog directly on its own AppSettings; the other tests run a
// MainWindow and reach the dialog through inOptions().
class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedValues_data();
    void refusedValues();
    void cancelRestoresEveryPage();
    void deleteHistoryClearsTheHostBox();
    void okChangesTheRunningProgram();
    void builtOnFirstUse();

private:
    // Opens Tools > Options in the window, runs edit inside it, then presses
    // OK (or Cancel).
    void inOptions(MainWindow& w, const std::function<void(OptionsDialog&)>& edit, bool ok = true);

    // Has to outlive the windows, which store their settings at close; they are locals of the test
    // functions, so they are gone before cleanup() runs.
    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void TestOptionsDialog::init()
{
    m_settings = std::make_unique<TempSettings>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestOptionsDialog::cleanup()
{
    // The failure texts come first because they say what went wrong; allAnswered() then catches a
    // message box that a test expected and that did not come up.
    QVERIFY2(m_dialogs->failures().isEmpty(), qPrintable(m_dialogs->failures().join('\n')));
    QVERIFY(m_dialogs->allAnswered());
    m_dialogs.reset();
    m_settings.reset();
}

template <typename T> static T* child(QObject& parent, const char* name)
{
    // Searches the whole tree below parent and matches type and object name together, so a widget
    // renamed in the dialog, or changed to another class, ends in the qFatal() below.
    T* w = parent.findChild<T*>(QString::fromLatin1(name));
    // qFatal() ends the whole test program, so callers use the result without a null check.
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// Opens the dialog through the menu action. The edits are queued before trigger() is called,
// because trigger() comes back only when the dialog has closed; they run in the event loop of the
// open dialog.
void TestOptionsDialog::inOptions(MainWindow& w, const std::function<void(OptionsDialog&)>& edit, bool ok)
{
    bool ran = false;
    // The lambda uses this function's locals by reference, so it has to run inside trigger(),
    // before inOptions() returns.
    QTimer::singleShot(0, &w, [&] {
        OptionsDialog& d = w.controllers().options();
        // A failing QVERIFY leaves just the lambda. ran then stays false, and the check after
        // trigger() reports it in inOptions() as well.
        QVERIFY(d.isVisible());
        // A check that fails inside edit returns from edit alone, so the button is still pressed
        // afterwards and the dialog can close.
        edit(d);
        ran = true;
        QTest::mouseClick(child<QPushButton>(d, ok ? "OKBtn" : "CancelBtn"), Qt::LeftButton);
        // A dialog left open would keep trigger() from returning, and the test would hang.
        if (d.isVisible())
            d.reject(); // a refused value; the test has already failed
    });
    w.action("mOptions")->trigger();
    QVERIFY(ran);
}

void TestOptionsDialog::refusedValues_data()
{
    // Object name of the edit to fill. refusedValues() appends "Error" to it to find the label
    // with the message, so Port goes with PortError.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("proxyOn");
    QTest::addColumn<QString>("message"); // empty: the value is taken

    // Fragments looked up with contains(), so the rest of the wording in the dialog may change
    // freely.
    const QString port = QStringLiteral("from 1 to 65535");
    const QString secs = QStringLiteral("seconds, 1 or more");
    QTest::newRow("port 0") << "Port"
                            << "0" << false << port;
    QTest::newRow("port 65536") << "Port"
                                << "65536" << false << port;
    QTest::newRow("port not a number") << "Port"
                                       << "21a" << false << port;
    // 65535 is the largest 16-bit port; with 65536 refused above, the two rows pin the upper end
    // of the range.
    QTest::newRow("port 65535 is taken") << "Port"
                                         << "65535" << false << "";
    QTest::newRow("negative time-out") << "TimeOut"
                                       << "-1" << false << secs;
    QTest::newRow("time-out 0") << "TimeOut"
                                << "0" << false << secs;
    QTest::newRow("negative idle time") << "Idle"
                                        << "-5" << false << secs;
    // Split at single blanks, the double one leaves an empty entry between GIF and JPG.
    QTest::newRow("image list with an empty entry") << "ImageExt"
                                                    << "GIF  JPG" << false << "missing";
    QTest::newRow("image list of blanks") << "ImageExt"
                                          << "   " << false << "missing";
    QTest::newRow("binary list across lines") << "ExclMemo"
                                              << "EXE\nZIP" << false << "line breaks";
    // Unlike the blanks above, a wholly empty text is accepted and stands for the default list.
    QTest::newRow("empty image list is the default") << "ImageExt"
                                                     << "" << false << "";
    // The proxy fields are checked only while the proxy is switched on: the same 0 is refused here
    // and taken in the next row.
    QTest::newRow("proxy port 0, proxy on") << "ProxyPort"
                                            << "0" << true << port;
    QTest::newRow("proxy port 0, proxy off") << "ProxyPort"
                                             << "0" << false << "";
    QTest::newRow("no proxy host, proxy on") << "Proxy"
                                             << "  " << true << "host name of the proxy";
}

void TestOptionsDialog::refusedValues()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, proxyOn);
    QFETCH(QString, message);

    AppSettings s;
    // A valid host and port to start from, so that in the rows with the proxy on the row's own
    // text is the one thing to refuse.
    s.Proxy = QStringLiteral("proxy.example");
    s.ProxyPort = 8021;
    const AppSettings before = s;
    OptionsDialog d(s);
    d.show();
    child<QGroupBox>(d, "UseProxyBox")->setChecked(proxyOn);
    // ExclMemo is the one field in the rows that is a QPlainTextEdit. For the others this search
    // gives null and the line edit is filled instead.
    if (auto* memo = d.findChild<QPlainTextEdit*>(field))
        memo->setPlainText(text);
    else
        child<QLineEdit>(d, field.toLatin1().constData())->setText(text);
    d.accept();

    QLabel* error = child<QLabel>(d, (field + QStringLiteral("Error")).toLatin1().constData());
    if (message.isEmpty()) {
        QVERIFY2(!d.isVisible(), qPrintable(error->text()));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        return;
    }
    QVERIFY(d.isVisible());
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().contains(message), qPrintable(error->text()));
    // Nothing of the refused value reached the settings.
    QCOMPARE(s.FTPPort, before.FTPPort);
    QCOMPARE(s.TimeOut, before.TimeOut);
    QCOMPARE(s.FTPIdle, before.FTPIdle);
    QCOMPARE(s.ImageFiles, before.ImageFiles);
    QCOMPARE(s.BinaryFiles, before.BinaryFiles);
    QCOMPARE(s.ProxyPort, before.ProxyPort);
    QCOMPARE(s.Proxy, before.Proxy);
    // In the rows with the proxy on, the switch itself is valid, yet it must not reach the
    // settings while a field beside it is refused.
    QCOMPARE(s.UseProxy, before.UseProxy);
    // Correcting the field takes the dialog's OK again.
    if (auto* memo = d.findChild<QPlainTextEdit*>(field))
        memo->setPlainText(QStringLiteral("EXE ZIP"));
    else
        child<QLineEdit>(d, field.toLatin1().constData())
            ->setText(field == QLatin1String("ImageExt") ? QStringLiteral("PNG")
                      : field == QLatin1String("Proxy")  ? QStringLiteral("p")
                                                         : QStringLiteral("30"));
    // The new text alone hides the message, before accept() is called again. The 30 used for the
    // number fields is valid both as a port and as a count of seconds.
    QVERIFY(!error->isVisible());
    d.accept();
    QVERIFY(!d.isVisible());
}

void TestOptionsDialog::cancelRestoresEveryPage()
{
    MainWindow w;
    w.show();
    // The copy below is taken after the first activation, so nothing the start still changes can
    // look like a leftover of the dialog.
    QTRY_VERIFY(w.firstActivationDone());
    // s refers to the window's live settings, while opened is a copy that the edits cannot reach.
    AppSettings& s = w.settings();
    const AppSettings opened = s;
    // Every field the dialog offers, on both pages, changed and then
    // cancelled: the live ones have reached the settings by then.
    inOptions(
        w,
        [&](OptionsDialog& d) {
            child<QCheckBox>(d, "TrayBox")->setChecked(true);
            child<QCheckBox>(d, "BatchDownload")->setChecked(!opened.BatchDownload);
            child<QCheckBox>(d, "SiteManagerAutostart")->setChecked(!opened.SiteManagerAutostart);
            // With ImageLinks on at the start, the box goes off and on again, so both directions
            // of the switch run before the cancel.
            child<QGroupBox>(d, "ImageBox")->setChecked(!opened.ImageLinks);
            child<QGroupBox>(d, "ImageBox")->setChecked(true);
            child<QLineEdit>(d, "ImageExt")->setText(QStringLiteral("PNG"));
            child<QPlainTextEdit>(d, "ExclMemo")->setPlainText(QStringLiteral("BIN"));
            child<QLineEdit>(d, "Idle")->setText(QStringLiteral("7"));
            child<QCheckBox>(d, "PassiveMode")->setChecked(!opened.PassiveMode);
            // Checked while the dialog is still open: without this the comparisons after Cancel
            // would also pass if no edit had reached the settings.
            QVERIFY(s.TrayIcon);
            QCOMPARE(s.ImageFiles, QStringLiteral("PNG"));
            child<QLineEdit>(d, "Port")->setText(QStringLiteral("2121"));
            child<QGroupBox>(d, "UseProxyBox")->setChecked(true);
            child<QLineEdit>(d, "Proxy")->setText(QStringLiteral("proxy.example"));
            child<QLineEdit>(d, "ProxyPort")->setText(QStringLiteral("8021"));
        },
        false);
    QCOMPARE(s.TrayIcon, opened.TrayIcon);
    QCOMPARE(s.BatchDownload, opened.BatchDownload);
    QCOMPARE(s.SiteManagerAutostart, opened.SiteManagerAutostart);
    QCOMPARE(s.ImageLinks, opened.ImageLinks);
    QCOMPARE(s.ImageFiles, opened.ImageFiles);
    QCOMPARE(s.BinaryFiles, opened.BinaryFiles);
    QCOMPARE(s.FTPIdle, opened.FTPIdle);
    QCOMPARE(s.PassiveMode, opened.PassiveMode);
    // This list is derived from ImageFiles, so putting the text back is not enough; the list has
    // to follow it.
    QCOMPARE(s.ImageExtensionList, opened.ImageExtensionList);
    QCOMPARE(s.FTPPort, opened.FTPPort);
    QCOMPARE(s.UseProxy, opened.UseProxy);
    QCOMPARE(s.Proxy, opened.Proxy);

    // The next opening shows the values in effect; passive mode can be
    // switched with the proxy off, and a changed proxy host with the proxy
    // switched off is not taken.
    inOptions(w, [](OptionsDialog& d) {
        // The window keeps one dialog and shows it again, see builtOnFirstUse(), so texts of the
        // cancelled opening would turn up here if the fields were not refilled.
        QVERIFY(!child<QCheckBox>(d, "TrayBox")->isChecked());
        QCOMPARE(child<QLineEdit>(d, "ImageExt")->text(), AppSettings::DefaultImageFiles());
        QCOMPARE(child<QLineEdit>(d, "Port")->text(), QStringLiteral("21"));
        auto* proxy = child<QGroupBox>(d, "UseProxyBox");
        QVERIFY(!proxy->isChecked());
        QVERIFY(!child<QLineEdit>(d, "Proxy")->isEnabled());
        QCheckBox* passive = child<QCheckBox>(d, "PassiveMode");
        QVERIFY(passive->isEnabled());
        passive->setChecked(true);
        child<QLineEdit>(d, "ImageExt")->setText(QStringLiteral("PNG"));
        proxy->setChecked(true);
        child<QLineEdit>(d, "Proxy")->setText(QStringLiteral("other.example"));
        // Port 0 would be refused with the proxy on. Switching the box off as the last step is
        // what lets OK through.
        child<QLineEdit>(d, "ProxyPort")->setText(QStringLiteral("0"));
        proxy->setChecked(false);
    });
    QCOMPARE(s.ImageExtensionList, QStringList{".png"});
    QVERIFY(s.PassiveMode);
    QVERIFY(!s.UseProxy);
    QVERIFY(s.Proxy.isEmpty());
    QCOMPARE(s.ProxyPort, quint16(0));
    w.close();
    // Nothing of the cancelled opening was stored at exit.
    QSettings file(m_settings->userSettingsFile(), QSettings::IniFormat);
    // The file is read after close() because that is when the settings are written. Booleans are
    // stored as whole numbers, hence "0" and not "false".
    QCOMPARE(file.value("TrayIcon").toString(), QStringLiteral("0"));
}

void TestOptionsDialog::deleteHistoryClearsTheHostBox()
{
    {
        // The block ends before the window is built: the QSettings destructor writes the file, and
        // the window has to find both hosts in it.
        QSettings file(m_settings->userSettingsFile(), QSettings::IniFormat);
        file.setValue("History/HostList", 2);
        file.setValue("History/Host1", "a.example");
        file.setValue("History/Host2", "b.example");
    }
    MainWindow w;
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    QCOMPARE(w.hostBox()->count(), 2);
    // A text that is in neither list entry, so that the end of the test can tell emptying the list
    // from emptying the edit line.
    w.hostBox()->setEditText(QStringLiteral("typed.example"));
    // Scripted before the dialog opens, as the question comes up during the click on the button.
    m_dialogs->expectAsk("delete the FTP server history", UserDialogs::Ok);
    inOptions(
        w,
        [](OptionsDialog& d) {
            QTest::mouseClick(child<QPushButton>(d, "DeleteFTPHistory"), Qt::LeftButton);
        },
        false);
    QCOMPARE(m_dialogs->seen().last().title, QStringLiteral("Confirm"));
    // The options were cancelled, yet the history stays deleted: it goes when the question is
    // confirmed, and Cancel does not bring it back.
    QVERIFY(w.settings().HostHistory.isEmpty());
    QCOMPARE(w.hostBox()->count(), 0);
    QCOMPARE(w.hostBox()->currentText(), QStringLiteral("typed.example"));
    w.close();
    QSettings file(m_settings->userSettingsFile(), QSettings::IniFormat);
    // With no hosts left the whole group goes from the file, the count included.
    QVERIFY(!file.childGroups().contains("History"));
}

void TestOptionsDialog::okChangesTheRunningProgram()
{
    // A server that never greets: the connection waits until the client's
    // time-out gives up, which by default (20 s) is far beyond this test.
    ScriptedFtpServer server;
    server.setGreeting({});
    QVERIFY(server.isListening());

    MainWindow w;
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    inOptions(w, [&](OptionsDialog& d) {
        child<QLineEdit>(d, "Port")->setText(QString::number(server.port()));
        child<QLineEdit>(d, "TimeOut")->setText(QStringLiteral("1"));
        child<QLineEdit>(d, "Idle")->setText(QStringLiteral("30"));
        child<QPlainTextEdit>(d, "ExclMemo")->setPlainText(QStringLiteral("BIN"));
    });
    // Half the idle time in milliseconds: 30 * 1000 / 2 = 15000. The running timer is checked, not
    // just the stored setting.
    QCOMPARE(w.keepAliveTimer()->interval(), 15000);
    QCOMPARE(w.settings().BinaryExtensionList, QStringList{".bin"});

    w.hostBox()->setEditText(QStringLiteral("127.0.0.1"));
    m_dialogs->expectInform("Could not connect to 127.0.0.1");
    w.action("mConnect")->trigger();
    // The new time-out of 1 s fits well into these 8 s; a connection still using 20 s would let
    // the wait run out.
    QTRY_VERIFY_WITH_TIMEOUT(w.logView()->toPlainText().contains("Timeout"), 8000);
    QVERIFY(!w.state().isConnected());
    // The log line can appear before the attempt has ended and the message box has come up, so
    // both are awaited before seen().last() is read.
    QTRY_VERIFY(!w.state().busy());
    QTRY_VERIFY(m_dialogs->allAnswered());
    QVERIFY2(m_dialogs->seen().last().text.contains("Timeout"), qPrintable(m_dialogs->seen().last().text));
    w.close();
}

void TestOptionsDialog::builtOnFirstUse()
{
    MainWindow w;
    w.show();
    QTRY_VERIFY(w.firstActivationDone());
    QVERIFY(w.findChildren<OptionsDialog*>().isEmpty());
    // The address from the first opening; the second opening must hand out the same object.
    OptionsDialog* first = nullptr;
    inOptions(
        w, [&](OptionsDialog& d) { first = &d; }, false);
    inOptions(
        w, [&](OptionsDialog& d) { QCOMPARE(&d, first); }, false);
    QCOMPARE(w.findChildren<OptionsDialog*>().size(), 1);
    w.close();
}

QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
