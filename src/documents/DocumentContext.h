#pragma once
// What the roads that open, save and restore documents share: the window's
// state and session, the pages that show the documents, the settings, the
// log, and what they ask of parts they do not own. One context serves all
// of them, so they see the same site and the same server.

#include "documents/DocumentRecord.h"

#include <QString>
#include <functional>

class DisplayLineProcessor;
class DocumentPages;
class MainWindowState;
class RemoteSession;
struct AppSettings;

// What the roads need of the current site (the site manager's boxes).
struct DocumentSite
{
    QString LocalDir;
    QString RemoteDir;
    bool LocalBackup = false;
    // The server's version of a file is kept in BackupFolder before a
    // save replaces it.
    bool BackupBeforeSave = false;
    QString BackupFolder;
};

struct DocumentContext
{
    MainWindowState& state;
    RemoteSession& session;
    DocumentPages& pages;
    const AppSettings& settings;
    DisplayLineProcessor* log = nullptr; // may be null: nothing is logged

    std::function<DocumentSite()> site;
    // The server the session is logged in to now.
    std::function<DocumentServer()> currentServer;
    // May be unset (no refresh).
    std::function<void()> refreshWindowState;

    void writeLog(const QString& text) const;
    void refresh() const
    {
        if (refreshWindowState)
            refreshWindowState();
    }
    DocumentSite currentSite() const { return site ? site() : DocumentSite{}; }
    // The instance's temporary folder.
    QString tempFolder() const;
};

// Switches the busy indication on and back off when it goes, unless it was
// on already (an enclosing command owns it) or release() handed it on.
class BusyScope
{
public:
    explicit BusyScope(MainWindowState& state);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    void release() { m_owner = false; }

private:
    MainWindowState& m_state;
    bool m_owner;
};
