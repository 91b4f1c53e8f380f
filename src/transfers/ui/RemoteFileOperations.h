#pragma once
// The commands that change files and folders on the server without
// transferring them: Delete (folders with everything in them), Rename in
// place, Move, Make Directory, Change Directory, Properties, and the keys of
// the remote list. They act on the selected rows and use the session's
// waiting requests; rows are looked up again by name after every wait. A
// Delete that walks folders is spread over the queue's further sessions
// where more than one transfer may run at once (ParallelTreeDelete); the
// window's session stays free meanwhile.
// Server refusals go to the log (the request-done handling writes them);
// nothing here reports them in a box.

#include "remote/RemoteEntry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class MainWindowState;
class OverwriteQuestion;
class PropertiesDialog;
class RemoteListModel;
class RemoteListView;
class RemoteListing;
class RemoteFolderLister;
class RemoteSession;
class RecursiveDelete;
class TransferSessionPool;
struct AppSettings;

class RemoteFileOperations : public QObject
{
    Q_OBJECT
public:
    // All optional.
    struct Hooks
    {
        std::function<void(const QString&)> writeLog;
        // Shows the dialog modally; true for OK. Unset: exec().
        std::function<bool(PropertiesDialog&)> runPropertiesDialog;
        // The further sessions a tree's delete is spread over, and how many
        // at once; unset or null: it runs on the window's session.
        std::function<TransferSessionPool*()> furtherSessions;
        std::function<int()> simultaneous;
    };

    RemoteFileOperations(MainWindowState& state, RemoteSession& session, RemoteListing& listing,
                         RemoteListModel& model, RemoteListView& view, const AppSettings& settings,
                         Hooks hooks, QObject* parent = nullptr);

    void deleteSelection();
    // Starts the in-place editing of the selected row's name.
    void renameSelection();
    void moveSelection();
    // Moves rows into typedFolder (absolute, or relative to the server's
    // folder), asking before a name there is replaced; a folder is never
    // moved into itself. The list is listed again afterwards.
    void moveRows(const QList<RemoteEntry>& rows, const QByteArray& typedFolder);
    void makeDirectory();
    void changeDirectory();
    void showProperties();
    void goToParentFolder();

    // The edited name of a row: renamed on the server, after asking when
    // the new name is already listed.
    void renameRow(const QByteArray& oldRawName, const QString& text);

private:
    void installListKeys();
    QList<RemoteEntry> selectedEntries() const;
    bool canStart() const;
    void log(const QString& text) const;
    // The kind, link target and mode of rows from a machine listing, as a plain listing shows them.
    void takeListedKindAndMode(QList<RemoteEntry>& rows);
    void takeExactSizeAndTime(RemoteEntry& row);
    // Names in folder (absolute), listed without touching the remote list;
    // the server is back in the current folder afterwards.
    std::optional<QList<QByteArray>> namesIn(const QByteArray& folder);
    // The rows with the kind a plain listing gives them where the shown listing may
    // hide links (the listing is asked once per folder).
    QList<RemoteEntry> listedAsTheyAre(QList<RemoteEntry> rows, RemoteFolderLister& lister);
    // Make Directory of a path with several parts: the missing folders are
    // made from the top; the first that cannot be made is named in a message.
    void makeNestedDirectory(const QByteArray& typed);
    // The chosen files and folders (absolute paths; true: a folder) deleted
    // over the further sessions; what they could not take is left in chosen
    // for the window's session. False when it did not run.
    bool deleteOverFurtherSessions(QList<std::pair<QByteArray, bool>>& chosen, RecursiveDelete& remover);
    bool moveOne(const RemoteEntry& row, const QByteArray& targetFolder, const QByteArray& typedFolder,
                 const QList<QByteArray>& existing, OverwriteQuestion& question);

    MainWindowState& m_state;
    RemoteSession& m_session;
    RemoteListing& m_listing;
    RemoteListModel& m_model;
    RemoteListView& m_view;
    const AppSettings& m_settings;
    Hooks m_hooks;
};
