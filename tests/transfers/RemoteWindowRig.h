/*
 * Drives a main window through its widgets and controllers, so that a test can act much as a user
 * would and then check what was sent, listed and logged. connectTo() has to come first: it creates
 * the window through which the accessors for the client, the list and the log reach their objects.
 * From then on the client's command signal fills the commands list, and the selection helper turns
 * names into rows of the list's model.
 */
#pragma once
// The real main window offscreen, logged in to a test server, with the
// helpers the remote-operation tests share: go to a folder, select rows by
// name, and the commands the client sent.

#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "ftp/FtpClient.h"
#include "ftp/RemoteListModel.h"
#include "ftp/ui/RemoteListView.h"
#include "ftp/ui/RemoteListing.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <memory>

class RemoteWindowRig
{
public:
    // The first member is built first and destroyed last, so the window lives wholly within the
    // redirected settings.
    TempSettings settings;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    // Grows with each command; a test can clear it to see only those of its next step.
    QList<QByteArray> commands;

    // user empty: anonymous, no password question.
    bool connectTo(quint16 port, const QString& user = {}, const QString& password = {})
    {
        window = std::make_unique<MainWindow>();
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        // Being active is not enough: the window has to report its first activation as done before
        // its fields are filled.
        if (!QTest::qWaitFor([this] { return window->firstActivationDone(); }))
            return false;
        // Connected before the action is triggered, so the login commands are recorded too.
        QObject::connect(&ftp(), &FtpClient::command, window.get(),
                         [this](const QByteArray& cmd) { commands.append(cmd); });
        window->settings().FTPPort = port;
        window->hostBox()->setEditText(QStringLiteral("127.0.0.1"));
        window->userBox()->setText(user);
        // The answer has to be in place before the trigger, which may bring up the question.
        if (!user.isEmpty())
            dialogs.expectPrompt(QStringLiteral("Password"), password);
        window->action("mConnect")->trigger();
        return QTest::qWaitFor([this] { return window->state().IsConnected() && !window->state().Busy(); },
                               15000);
    }

    FtpClient& ftp() const { return window->controllers().ftp(); }
    RemoteListView* list() const { return window->findChild<RemoteListView*>(QStringLiteral("ListView")); }
    RemoteListModel* model() const { return list()->remoteModel(); }

    bool goTo(const QByteArray& dir)
    {
        // The state must name the folder in the same bytes, so dir has to be spelled as the state
        // stores it.
        return window->controllers().listing().ChangeRemoteDir(dir) &&
               window->state().CurrentRemoteDir == dir;
    }

    int rowOf(const QString& name) const { return model()->rowOfName(name.toUtf8()); }
    bool listed(const QString& name) const { return rowOf(name) >= 0; }

    // Selects exactly these rows and gives the list the focus.
    bool select(const QStringList& names)
    {
        list()->setFocus();
        list()->selectionModel()->clearSelection();
        for (const QString& name : names) {
            const int row = rowOf(name);
            // Stops at the first missing name; rows selected before it stay selected.
            if (row < 0) {
                qWarning("no row %s among: %s", qPrintable(name), qPrintable(shownNames().join(u' ')));
                return false;
            }
            const QModelIndex index = model()->index(row, 0);
            list()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // NoUpdate moves the current index without touching the selection, so the last name
            // ends up current and the earlier rows stay selected.
            list()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        return true;
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const RemoteEntry& e : model()->entries())
            names.append(e.Name);
        return names;
    }

    bool sent(const QByteArray& prefix) const
    {
        for (const QByteArray& c : commands) {
            if (c.startsWith(prefix))
                return true;
        }
        return false;
    }

    QStringList logLines() const { return window->findChild<LogView*>(QStringLiteral("log"))->lines(); }
    bool logHas(const QString& fragment) const
    {
        for (const QString& line : logLines()) {
            if (line.contains(fragment))
                return true;
        }
        return false;
    }

    // One line for each recorded failure; empty when there are none.
    QString failures() const { return dialogs.failures().join(QLatin1Char('\n')); }
};
