#pragma once
// The real main window for a GUI test: private settings, scripted dialogs,
// a window shown and active, and the checks every such test ends with.
// init() and cleanup() of a test class call begin() and end().

#include "app/ui/MainWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QStringList>
#include <memory>

class DocumentEditor;
class QWidget;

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
    MainWindow& window() { return *m_window; }
    std::unique_ptr<MainWindow>& windowSlot() { return m_window; }

private:
    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
};
