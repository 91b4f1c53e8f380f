#pragma once
// The window's commands for a site and its local folder: Synchronize (read
// both trees, show the plan for review, ask before deleting, carry out the
// chosen rows through the transfer queue on its further sessions, or the
// window's session where the queue moves one file at a time) and View on the web (the
// address of a server path or a local document, opened in the desktop's
// browser; a file outside the web root says so instead). The questions go
// through UserDialogs; the window's state is Busy while the session works.

#include "common/RequiredHooks.h"
#include "sync/SyncRunner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class CurrentSite;
class KeepInStep;
class MainWindowState;
class RemoteSession;
struct SyncPlan;

class SyncCommands : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void(const QString&)> writeLog;
        // Starts a connect to the current site; the command waits for it.
        std::function<void()> connectToSite;
        // After a run: the remote list and the local explorer show the result.
        std::function<void()> refreshListing;
        std::function<void()> refreshLocalExplorer;
        // Files below the site's local folder the program writes itself
        // (open working copies, backups): keep-in-step leaves them alone.
        std::function<bool(const QString& path)> isOwnFile;
        // The window's transfer queue, where a run moves its server rows
        // (the runner and setWindowBusy are left to the command); empty:
        // everything goes through the window's session.
        std::function<SyncRunner::QueueRun()> queueRun;

        QStringList missing() const
        {
            return RequiredHooks()
                .need(writeLog, "writeLog")
                .need(connectToSite, "connectToSite")
                .need(refreshListing, "refreshListing")
                .need(refreshLocalExplorer, "refreshLocalExplorer")
                .missing();
        }
    };

    SyncCommands(RemoteSession& session, CurrentSite& site, MainWindowState& state, Hooks hooks,
                 QObject* parent = nullptr);

    void synchronize();

    // The web address of a server path (absolute) or a local file; invalid
    // with the reason in problem when it has none.
    QUrl addressOfServerPath(const QByteArray& path, QString* problem = nullptr) const;
    QUrl addressOfLocalPath(const QString& path, QString* problem = nullptr) const;
    // Opens the address, or tells why there is none.
    void viewOnWeb(const QUrl& address, const QString& problem);

    // "Keep the server in step": on starts watching the site's local folder;
    // false when it could not start (the user was told why).
    bool setKeepInStep(bool on);
    bool keepsInStep() const;
    // Deletions here are mirrored on the server while in step.
    void setMirrorDeletions(bool on);

    static QString deleteOptionText() { return QStringLiteral("Delete what is missing on the other side"); }

signals:
    // The indicator's text: on, what it last did, or why it stopped.
    void keepInStepStatus(const QString& text);
    void keepInStepStopped();

private:
    bool ensureConnected();
    void log(const QString& text) const;

    RemoteSession& m_session;
    CurrentSite& m_site;
    MainWindowState& m_state;
    Hooks m_hooks;
    KeepInStep* m_keep = nullptr;
    bool m_mirrorDeletions = false;
    bool m_synchronizing = false; // the window stays free during a run through the queue
};
