#pragma once
// The real main window offscreen, logged in to a test server, with the
// helpers the remote-operation tests share: go to a folder, select rows by
// name, and the commands the client sent.

#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "ftp/FtpClient.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"
#include "support/MainWindowRig.h"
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
    // First, so that the settings, dialogs and window below exist.
    MainWindowRig m_base = begun();

public:
    TempSettings& settings = m_base.settings();
    ScriptedDialogs& dialogs = m_base.dialogs();
    std::unique_ptr<MainWindow>& window = m_base.windowSlot();
    QList<QByteArray> commands;

    // user empty: anonymous, no password question.
    bool connectTo(quint16 port, const QString& user = {}, const QString& password = {})
    {
        m_base.start();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        if (!QTest::qWaitFor([this] { return window->firstActivationDone(); }))
            return false;
        QObject::connect(&ftp(), &FtpClient::command, window.get(),
                         [this](const QByteArray& cmd) { commands.append(cmd); });
        window->settings().FTPPort = port;
        // These tests watch the window's session (its engine, its commands):
        // the queue runs there, one file after another.
        window->settings().SimultaneousTransfers = 1;
        return m_base.connectTo(QStringLiteral("127.0.0.1"), user, password);
    }

    FtpClient& ftp() const { return *window->findChild<FtpClient*>(QStringLiteral("FTP")); }
    RemoteListView* list() const { return window->findChild<RemoteListView*>(QStringLiteral("ListView")); }
    RemoteListModel* model() const { return list()->remoteModel(); }

    bool goTo(const QByteArray& dir)
    {
        return window->controllers().listing().changeRemoteDir(dir) &&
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

private:
    static MainWindowRig begun()
    {
        MainWindowRig rig;
        rig.begin();
        return rig;
    }
};
