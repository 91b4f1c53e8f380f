#pragma once
// The real main window for a GUI test: private settings, scripted dialogs,
// a window shown and active, and the checks every such test ends with.
// init() and cleanup() of a test class call begin() and end().

#include "app/ui/MainWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QStringList>
#include <functional>
#include <memory>

class DocumentEditor;
class FtpServerFixture;
class QWidget;
class RemoteListView;

class MainWindowRig
{
public:
    void begin();
    // Closes the window, then fails the test on an unexpected or unasked question.
    void end();

    MainWindow& start(const QStringList& files = {});
    // The current (untitled) document holding text, the caret at its start.
    DocumentEditor* editorWith(const QByteArray& text);
    // Gives w the focus and lets the window recompute its command states.
    void focus(QWidget* w);
    QAction* act(const char* name) { return m_window->action(name); }

    ScriptedDialogs& dialogs() { return *m_dialogs; }
    MainWindow& window() const { return *m_window; }
    std::unique_ptr<MainWindow>& windowSlot() { return m_window; }

    // The window as a start with these command-line arguments makes it:
    // positional arguments to the window, the options applied before it is
    // shown. beforeOptions sees the window between the two.
    MainWindow& startWith(const QStringList& arguments,
                          const std::function<void(MainWindow&)>& beforeOptions = {});
    // Connects as a user does: address (host or host:port) into the host
    // box, user into the user box (empty: anonymous, no password question),
    // the password question answered, Connect pressed. True once the window
    // is connected and idle.
    bool connectTo(const QString& address, const QString& user = {}, const QString& password = {},
                   int timeoutMs = 15000);
    // The same as the server's full-rights user, its port in the settings
    // and its host alone in the box.
    bool connectTo(const FtpServerFixture& server);
    RemoteListView* remoteList() const;
    TempSettings& settings() { return *m_settings; }

private:
    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;

    // Shows the window built, active, at the size the tests expect.
    MainWindow& shown();
};
