/*
 * Builds a main window on temporary settings and scripted dialogs, and takes them down again with
 * the final checks. begin() must come before start(), and start() before the helpers that use the
 * window.
 */
#include "support/MainWindowRig.h"

#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"

#include <QApplication>
#include <QTest>

void MainWindowRig::begin()
{
    m_settings = std::make_unique<TempSettings>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void MainWindowRig::end()
{
    // The window goes first, while dialogs and settings still exist, so questions asked on closing
    // are recorded. The results are copied and the checks come last, because a failing QVERIFY2
    // returns at once.
    m_window.reset();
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
    m_window->resize(1000, 700);
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("main window did not become active");
    return *m_window;
}

DocumentEditor* MainWindowRig::editorWith(const QByteArray& text)
{
    DocumentTab* tab = m_window->documents().current();
    if (!tab || !tab->Editor)
        return nullptr;
    tab->Editor->setText(QString::fromUtf8(text));
    // The unsigned type picks the overload; a plain 0 could also be a null pointer.
    tab->Editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
    return tab->Editor;
}

void MainWindowRig::focus(QWidget* w)
{
    w->setFocus();
    // Focus may arrive later through the event loop, and the refresh must see it in place.
    QTRY_COMPARE(QApplication::focusWidget(), w);
    m_window->RefreshWindowState();
}
