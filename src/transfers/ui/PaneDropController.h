#pragma once
// Drag and drop between the window's panes and from outside: remote rows
// onto a remote folder row move them, onto the explorer or the folder tree
// download them; explorer or tree items onto the remote list upload them;
// explorer items onto an explorer folder or a tree node move them on the
// disk; a remote file row onto the document area opens the selection; files
// from a file manager are uploaded when dropped on the remote pane while
// connected and opened as documents anywhere else. Every drop that
// transfers only fills the queue (folders walked at once) and runs it.
//
// It watches the drag events of every widget of the window (an application
// event filter), so editors that come and go are covered too; what a drag
// carries is told by PaneMime. Hints go to the message panel.

#include "common/RequiredHooks.h"
#include "remote/RemoteEntry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class MainWindowState;
class QAbstractItemView;
class QDropEvent;
class QFileSystemModel;
class QMimeData;
class QTabWidget;
class QTreeView;
class RemoteListModel;
class RemoteListView;

class PaneDropController : public QObject
{
    Q_OBJECT
public:
    struct Panes
    {
        QWidget* window = nullptr;
        QWidget* panelFTP = nullptr;
        RemoteListView* listView = nullptr;
        QAbstractItemView* explorer = nullptr;
        QFileSystemModel* files = nullptr;
        QTreeView* dirTree = nullptr;
        QFileSystemModel* dirs = nullptr;
        QTabWidget* pageControl = nullptr;
        QWidget* explorerTab = nullptr;
    };

    struct Hooks
    {
        std::function<QString()> explorerFolder;
        // Remote rows of the current folder into a local folder (queued;
        // a local file of the same name is asked about first).
        std::function<void(const QList<RemoteEntry>&, const QString& localFolder)> downloadRows;
        // Local files and folders into a remote folder (absolute; queued;
        // a name the server has already is asked about first).
        std::function<void(const QStringList&, const QByteArray& remoteFolder)> uploadItems;
        std::function<void()> runQueue;
        std::function<void(const QList<RemoteEntry>&, const QByteArray& folder)> moveRows;
        std::function<void()> openRemoteSelection;
        std::function<void(const QString& folder, const QString& name)> openLocalDocument;
        std::function<void()> refreshExplorer;
        std::function<void(const QString&)> writeLog;

        // Required: what each kind of drop does. Optional: explorerFolder
        // (drops on the explorer need a folder shown), refreshExplorer and
        // writeLog.
        QStringList missing() const
        {
            return RequiredHooks()
                .need(downloadRows, "downloadRows")
                .need(uploadItems, "uploadItems")
                .need(runQueue, "runQueue")
                .need(moveRows, "moveRows")
                .need(openRemoteSelection, "openRemoteSelection")
                .need(openLocalDocument, "openLocalDocument")
                .missing();
        }
    };

    PaneDropController(MainWindowState& state, RemoteListModel& model, Panes panes, Hooks hooks,
                       QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Target { None, RemoteList, RemotePanel, Explorer, FolderTree, Documents, Other };
    struct Place
    {
        Target target = Target::None;
        QWidget* child = nullptr; // the widget under the point
        QPoint at;                // the point in the window
    };
    struct Decision
    {
        bool accepted = false;
        QString hint;
    };

    Place placeOf(QWidget* receiver, const QPoint& pos) const;
    Decision decide(const QMimeData* mime, const Place& place) const;
    void drop(const QMimeData* mime, const Place& place);

    // The row or item under the point, or an invalid index.
    const RemoteEntry* remoteRowAt(const Place& place) const;
    QString explorerFolderAt(const Place& place) const;
    QString treeFolderAt(const Place& place) const;
    QList<RemoteEntry> draggedRows(const QMimeData* mime) const;

    void moveRemote(const QList<RemoteEntry>& rows, const RemoteEntry& folder);
    void uploadTo(const QStringList& paths, const Place& place);
    void moveLocal(const QStringList& paths, const QString& folder);
    void dropOpened(const QStringList& paths);
    void openInEditor(const Place& place);

    void setHint(const QString& text);
    void endDrag();
    bool idleAndConnected() const;

    MainWindowState& m_state;
    RemoteListModel& m_model;
    Panes m_panes;
    Hooks m_hooks;
    bool m_dragging = false;
    QString m_savedStatus;
};
