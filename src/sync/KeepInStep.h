#pragma once
// Keeps a site's server folder in step with its local folder while it is
// on: a watcher on every local folder of the site (excluded ones left out)
// notes each file that is written, and once it has not changed for a
// second it is uploaded as Synchronize uploads (temporary name and rename).
// New folders are made on the server; deletions are mirrored only when
// that was asked for. Before an upload the server's file is compared with
// what the record of the last synchronization says of it; a difference
// (changed meanwhile, or there without a record) asks first, as a save
// does. The program's own working copies and backups are left to their own
// save (Hooks::isOwnFile). A busy session makes an upload wait for the
// next round; the owner stops it when the connection ends.

#include "sync/SiteSynchronization.h"
#include "sync/SyncRecord.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

class RemoteSession;

class KeepInStep : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void(const QString&)> log;
        // A file the program itself writes there (a working copy, a backup).
        std::function<bool(const QString& path)> isOwnFile;
        // The server's file differs from the last synchronization: replace it?
        std::function<bool(const QString& shownPath, const QString& why)> askReplace;
        // The window's own work: while it is busy nothing is sent, and an
        // upload marks it busy so no command of the user's meets it.
        std::function<bool()> windowBusy;
        std::function<void(bool)> setWindowBusy;
    };

    // How long a file must stay unchanged before it is uploaded.
    static constexpr int kQuietMs = 1000;

    KeepInStep(RemoteSession& session, const SiteSynchronization::Site& site, Hooks hooks,
               QObject* parent = nullptr);

    bool start(QString* problem);
    void stop(const QString& why);
    bool isOn() const { return m_on; }
    void setMirrorDeletions(bool on) { m_mirrorDeletions = on; }
    int pendingCount() const { return int(m_pending.size()); }

signals:
    // What it last did, for the status indicator.
    void statusChanged(const QString& text);
    void stopped(const QString& why);

private:
    struct Pending
    {
        SyncTreeRow row;
        qint64 seenMs = 0; // when the file was last seen changing
        bool remove = false;
    };

    void watchTree(const QString& relativeFolder);
    void folderChanged(const QString& folder);
    void watchFile(const QString& path);
    void tick();
    bool upload(const QString& path, const SyncTreeRow& row);
    void removeOnServer(const QString& path);
    void makeServerFolder(const QString& path);
    QString absolute(const QString& path) const;
    void report(const QString& text);
    void log(const QString& text) const;

    RemoteSession& m_session;
    SiteSynchronization::Site m_site;
    Hooks m_hooks;
    SiteFolders m_folders;
    SyncExcludes m_excludes;
    SyncRecord m_record;
    QFileSystemWatcher m_watcher;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QHash<QString, SyncTreeRow> m_known; // the local files as last seen
    QSet<QString> m_folderPaths;         // watched, below the local folder
    QHash<QString, Pending> m_pending;
    bool m_on = false;
    bool m_mirrorDeletions = false;
    bool m_working = false;
};
