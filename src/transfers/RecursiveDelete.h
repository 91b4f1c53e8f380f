#pragma once
// Deletes a server folder with everything in it, depth first, by absolute
// paths: each folder is entered and listed (RemoteFolderLister), its files
// and links are removed in list order, its subfolders are emptied and
// removed before the next row, and the folder itself goes last. A link is
// never followed: it is one entry, removed as a file is. A
// folder that cannot be entered or listed is left as it is and counted.
// Between two commands the walk stops when state.StopRequested is set.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class RemoteSession;
class MainWindowState;
class RemoteFolderLister;

class RecursiveDelete
{
public:
    struct Counts
    {
        int filesDeleted = 0;
        int foldersDeleted = 0;
        int filesRefused = 0;   // removal refused, or a name that cannot be sent
        int foldersRefused = 0; // removal refused, or the folder could not be entered or listed
        bool stopped = false;
    };

    // All optional.
    struct Hooks
    {
        std::function<void(const QString&)> log;
        // After every command: the counts so far.
        std::function<void(const Counts&)> progress;
    };

    RecursiveDelete(RemoteSession& session, MainWindowState& state, RemoteFolderLister& lister, Hooks hooks);

    // Deletes parentDir/name and its content. True when the folder is gone.
    bool deleteFolder(const QByteArray& parentDir, const QByteArray& name);
    // Removes one file (or link) by its absolute path, counted.
    bool deleteFile(const QByteArray& path);
    // Deletes path, a folder the caller has found to be a real one, and its content.
    bool deleteFolderAt(const QByteArray& path) { return deleteTree(path); }
    // Takes in what another walk of the same command did, for one summary.
    void add(const Counts& counts, const QStringList& notDeleted);

    const Counts& counts() const { return m_counts; }
    // "12 file(s) and 3 folder(s) deleted" and, when the server refused
    // some, ", not deleted: 1 file(s), 1 folder(s)", and ", stopped".
    QString summary() const { return summaryOf(m_counts); }
    static QString summaryOf(const Counts& counts);
    // What is still on the server because the server refused it or the
    // walk could not enter it: decoded absolute paths, in the walk's order.
    const QStringList& notDeleted() const { return m_notDeleted; }

private:
    bool deleteTree(const QByteArray& path);
    bool removeFolder(const QByteArray& path);
    bool stopNow();
    void refused(const QByteArray& path, int& count);
    void log(const QString& text) const;
    void reportProgress() const;

    RemoteSession& m_session;
    MainWindowState& m_state;
    RemoteFolderLister& m_lister;
    Hooks m_hooks;
    Counts m_counts;
    QStringList m_notDeleted;
};
