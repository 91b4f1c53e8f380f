#pragma once
// The remote listing controller: lists the session's current folder into
// memory (never into a file a remote name could share), rebuilds the rows
// of the remote list, or empties it and says why when the listing failed;
// changes the remote folder and keeps the path history box, following the
// folder the session reports. It reacts to
// the list's clicks and to the history box; the window wires the signals.
// Every operation that waits on the server looks rows up again afterwards:
// no row number is kept across a wait.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class DisplayLineProcessor;
class MainWindowState;
class QComboBox;
class RemoteListModel;
class RemoteListView;
class RemoteSession;
struct AppSettings;
struct RemoteEntry;
struct RemoteFileStamp;

class RemoteListing : public QObject
{
    Q_OBJECT
public:
    // display may be null (no log lines then); history may be null.
    RemoteListing(MainWindowState& state, RemoteSession& session, const AppSettings& settings,
                  RemoteListModel& model, RemoteListView& view, QComboBox* history,
                  DisplayLineProcessor* display, QObject* parent = nullptr);

    // Lists through this session from now on.
    void setSession(RemoteSession& session);

    // Lists the current remote folder and rebuilds the rows; focusIndex is the
    // row that gets the focus mark afterwards, -1 for none. Nothing happens
    // when not connected. A failed listing leaves the list empty, with the
    // reason in the log and in the message panel.
    void refreshListing(int focusIndex = -1);
    // Changes to dir (absolute, or relative such as a row name or ".."), learns
    // where the session landed, and lists it anew. False when not connected,
    // when dir cannot be sent (CR, LF or NUL in it; a log line says so), or
    // when the server refused the change.
    bool changeRemoteDir(const QByteArray& dir);
    void goToParentDir();
    // Selects CurrentRemoteDir in the history box, adding it when missing.
    void updatePathHistory();
    void clearHistory();
    // A new login: the history holds only dir afterwards.
    void historyClearAndAdd(const QByteArray& dir);
    // Empties the list (at disconnect).
    void clearList();
    // A save replaced the file at path (absolute) and found it to be now:
    // where the list shows its folder, its row takes the new size, time and
    // mode in place; a file the list does not show yet is listed anew.
    void updateSavedFile(const QByteArray& path, const RemoteFileStamp& now);
    // The row of name where the list shows folder.
    std::optional<RemoteEntry> listedRow(const QByteArray& folder, const QByteArray& name) const;

    // Header click: the same column again reverses the order, another column
    // sorts ascending by it.
    void sortByColumn(int column);

    // The rows shown come from a machine listing (FTP's MLSD, else LIST).
    bool machineListing() const { return m_machineListing; }

    // The message panel's text for the selection: "3 object(s) selected (1 KB)".
    QString selectionSummary() const;

signals:
    // The rows or the selection changed (refreshWindowState).
    void listChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void log(const QString& text);
    void goToHistoryText();
    void hideTemporaryUploads(QList<RemoteEntry>& rows);
    void showListingFailure(const QString& reason);
    void folderReported(const QByteArray& folder);

    MainWindowState& m_state;
    RemoteSession* m_session = nullptr;
    QMetaObject::Connection m_folderConnection;
    const AppSettings& m_settings;
    RemoteListModel& m_model;
    RemoteListView& m_view;
    QComboBox* m_history;
    DisplayLineProcessor* m_display;
    bool m_machineListing = false; // ListingLines are a machine listing
    QString m_cwdRefusal;          // the server's answer to the last refused CWD
};
