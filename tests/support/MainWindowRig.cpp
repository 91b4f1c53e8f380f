/*
 * Builds a real MainWindow on top of temporary settings and scripted dialogs, and drives it
 * through its own widgets and actions. begin() must come first, since the other calls use the
 * objects it creates; start() or startWith() then makes the window that editorWith(), focus() and
 * connectTo() work on. end() tears all of this down and reports dialog questions that did not go
 * as scripted.
 */
#include "support/MainWindowRig.h"

#include "app/ui/Application.h"
#include "common/MainWindowState.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"

#include "remote/ui/RemoteListView.h"
#include "support/FtpServerFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QTest>

void MainWindowRig::begin()
{
    m_settings = std::make_unique<TempSettings>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void MainWindowRig::end()
{
    // The window goes first, while the scripted dialogs and private settings are still in place
    // for anything its destruction asks or saves.
    m_window.reset();
    // The results are copied out and everything is destroyed before the checks, because a failing
    // QVERIFY2 returns from end() at once and would leave the rest standing for the next test.
    const QStringList failures = m_dialogs->failures();
    const bool answered = m_dialogs->allAnswered();
    m_dialogs.reset();
    m_settings.reset();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(answered, "an expected question was not asked");
}

MainWindow& MainWindowRig::start(const QStringList& files)
{
    m_window = std::make_unique<MainWindow>(files);
    return shown();
}

DocumentEditor* MainWindowRig::editorWith(const QByteArray& text)
{
    DocumentTab* tab = m_window->documents().current();
    if (!tab || !tab->Editor)
        return nullptr;
    tab->Editor->setText(QString::fromUtf8(text));
    tab->Editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
    return tab->Editor;
}

void MainWindowRig::focus(QWidget* w)
{
    w->setFocus();
    // On a timeout this macro returns from focus(), so the window state below is not refreshed.
    QTRY_COMPARE(QApplication::focusWidget(), w);
    m_window->refreshWindowState();
}

MainWindow& MainWindowRig::startWith(const QStringList& arguments,
                                     const std::function<void(MainWindow&)>& beforeOptions)
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    // A parse error is only a warning here; the window is still built from what the parser holds.
    if (!parser.parse(QStringList{QStringLiteral("quillmark")} + arguments))
        qWarning("%s", qPrintable(parser.errorText()));
    m_window = std::make_unique<MainWindow>(parser.positionalArguments());
    if (beforeOptions)
        beforeOptions(*m_window);
    applyCommandLine(*m_window, parser);
    return shown();
}

bool MainWindowRig::connectTo(const QString& address, const QString& user, const QString& password,
                              int timeoutMs)
{
    MainWindow& w = *m_window;
    // The address and user are filled in only after the window has finished its first activation.
    if (!QTest::qWaitFor([&w] { return w.firstActivationDone(); }))
        return false;
    w.hostBox()->setEditText(address);
    w.userBox()->setText(user);
    // An anonymous login asks for no password. An expectation queued for it would stay unanswered
    // and make end() fail.
    if (!user.isEmpty())
        m_dialogs->expectPrompt(QStringLiteral("Password"), password);
    w.action("mConnect")->trigger();
    return QTest::qWaitFor(
        [&w] {
            // Being connected is not enough: the window must also be neither busy nor in an
            // activity, so the caller can act on it straight away.
            return w.state().isConnected() && !w.state().busy() &&
                   w.state().activityState() == ActivityState::Idle;
        },
        timeoutMs);
}

bool MainWindowRig::connectTo(const FtpServerFixture& server)
{
    m_window->settings().FTPPort = server.port();
    return connectTo(server.host(), QString::fromLatin1(FtpServerFixture::kUser),
                     QString::fromLatin1(FtpServerFixture::kPassword));
}

RemoteListView* MainWindowRig::remoteList() const
{
    return m_window->findChild<RemoteListView*>(QStringLiteral("ListView"));
}

MainWindow& MainWindowRig::shown()
{
    m_window->resize(1000, 700);
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("main window did not become active");
    return *m_window;
}
