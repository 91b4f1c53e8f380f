/*
 * Turns the drag events of one window into moves, uploads, downloads and opened documents. The
 * event filter finds the place under the pointer with placeOf and asks decide whether that place
 * takes the dragged data; only an accepted drop goes on to drop, which picks the action and passes
 * the work to the hooks or, for local moves, renames on the disk itself. decide and drop each work
 * out the target folder from the same place, so a rule changed in one has to be changed in the
 * other. While a drag is under way the message panel shows hints, and its former text is kept to
 * be put back at the end.
 */
#include "transfers/ui/PaneDropController.h"

#include "common/MainWindowState.h"
#include "common/PaneMime.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "transfers/RemotePaths.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeData>
#include <QTabWidget>
#include <QTreeView>
#include <Qsci/qsciscintilla.h>

namespace {
// isAncestorOf does not count a widget as its own ancestor, hence the separate comparison. A null
// on either side gives false, so a point over no child widget lies within nothing.
bool within(const QWidget* container, const QWidget* w)
{
    return container && w && (container == w || container->isAncestorOf(w));
}

// Climbs from the widget under the point, which may be a part inside the editor, and starts with
// that widget itself. Null when no editor is found up to the top.
QsciScintilla* editorOf(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (auto* editor = qobject_cast<QsciScintilla*>(w))
            return editor;
    }
    return nullptr;
}
} // namespace

// The state and the model are kept by reference and must outlive this object. The window must not
// be null, since it is used here at once.
PaneDropController::PaneDropController(MainWindowState& state, RemoteListModel& model, Panes panes,
                                       Hooks hooks, QObject* parent)
    : QObject(parent), m_state(state), m_model(model), m_panes(panes), m_hooks(std::move(hooks))
{
    assertHooksSet("PaneDropController", m_hooks.missing());
    // Drag events reach the window (the panes themselves take none) or an
    // editor; the filter sees both before they do.
    m_panes.window->setAcceptDrops(true);
    qApp->installEventFilter(this);
}

// Needed for whatever changes the remote side at once or starts an upload: a session that is
// connected but occupied does not qualify.
bool PaneDropController::idleAndConnected() const
{
    return m_state.isConnected() && m_state.activityState() == ActivityState::Idle && !m_state.busy();
}

PaneDropController::Place PaneDropController::placeOf(QWidget* receiver, const QPoint& pos) const
{
    Place place;
    // mapTo needs the window to be a parent of the receiver; the filter has made sure of that by
    // comparing receiver->window() before it calls this.
    place.at = receiver == m_panes.window ? pos : receiver->mapTo(m_panes.window, pos);
    QWidget* child = m_panes.window->childAt(place.at);
    place.child = child;
    // The first match wins, so the narrower areas come first: a point in the list is reported as
    // the list even where the list lies inside the remote panel. The document area leaves out the
    // explorer's tab, so blank parts of that tab end up as Other.
    if (within(m_panes.listView, child))
        place.target = Target::RemoteList;
    else if (within(m_panes.panelFTP, child))
        place.target = Target::RemotePanel;
    else if (within(m_panes.explorer, child))
        place.target = Target::Explorer;
    else if (within(m_panes.dirTree, child))
        place.target = Target::FolderTree;
    else if (within(m_panes.pageControl, child) && !within(m_panes.explorerTab, child))
        place.target = Target::Documents;
    else
        place.target = Target::Other;
    return place;
}

// indexAt expects viewport coordinates, so the window point is mapped first. The view's row number
// is used directly as the model's row, which holds only while the view shows the model unsorted
// and unfiltered by anything in between. Null below the last row.
const RemoteEntry* PaneDropController::remoteRowAt(const Place& place) const
{
    QWidget* viewport = m_panes.listView->viewport();
    const QModelIndex index = m_panes.listView->indexAt(viewport->mapFrom(m_panes.window, place.at));
    return index.isValid() ? &m_model.entry(index.row()) : nullptr;
}

// Empty over a file or blank space. A download then falls back to the folder the explorer shows,
// while a local move does nothing.
QString PaneDropController::explorerFolderAt(const Place& place) const
{
    QWidget* viewport = m_panes.explorer->viewport();
    const QModelIndex index = m_panes.explorer->indexAt(viewport->mapFrom(m_panes.window, place.at));
    if (index.isValid() && m_panes.files->isDir(index))
        return m_panes.files->filePath(index);
    return QString();
}

QString PaneDropController::treeFolderAt(const Place& place) const
{
    QWidget* viewport = m_panes.dirTree->viewport();
    const QModelIndex index = m_panes.dirTree->indexAt(viewport->mapFrom(m_panes.window, place.at));
    // A node that stands for no folder has an empty path: nothing is dropped there.
    return index.isValid() ? m_panes.dirs->filePath(index) : QString();
}

QList<RemoteEntry> PaneDropController::draggedRows(const QMimeData* mime) const
{
    // Looked up by name in the rows shown now.
    QList<RemoteEntry> rows;
    for (const QByteArray& name : PaneMime::remoteNames(mime)) {
        // A negative row means the name is no longer listed; it is left out, so the result can be
        // shorter than what was dragged, or empty.
        const int row = m_model.rowOfName(name);
        if (row >= 0)
            rows.append(m_model.entry(row));
    }
    return rows;
}

// Has no side effects, as it runs on every move of the pointer as well as on the drop. A default
// Decision is a refusal; an accepted one may carry no hint.
PaneDropController::Decision PaneDropController::decide(const QMimeData* mime, const Place& place) const
{
    const PaneMime::Source source = PaneMime::sourceOf(mime);
    const QString remoteDir = AddTrailingSlash(RemoteText::decode(m_state.CurrentRemoteDir));
    switch (source) {
    case PaneMime::Source::RemoteList:
        if (place.target == Target::RemoteList) {
            const RemoteEntry* row = remoteRowAt(place);
            // Only a folder row takes a move; a file row or the blank area is refused. With "/www"
            // as the current folder and the pointer on "img", the hint ends in "/www/img".
            if (idleAndConnected() && row && row->isFolder())
                return {true, QStringLiteral("Move selected file(s) to ") + remoteDir + row->Name};
        } else if (place.target == Target::Explorer) {
            QString folder = m_hooks.explorerFolder ? m_hooks.explorerFolder() : QString();
            // A folder under the pointer takes precedence over the one the explorer shows.
            const QString over = explorerFolderAt(place);
            if (!over.isEmpty())
                folder = over;
            return {!folder.isEmpty(), QStringLiteral("Download selected item(s) to ") +
                                           QDir::toNativeSeparators(AddTrailingPathSeparator(folder))};
        } else if (place.target == Target::FolderTree) {
            const QString folder = treeFolderAt(place);
            if (!folder.isEmpty())
                return {true,
                        QStringLiteral("Download selected item(s) to ") + QDir::toNativeSeparators(folder)};
        } else if (place.target == Target::Documents) {
            // Only the first dragged row is tested. The rows serve for this test alone: the drop
            // itself opens the selection through a hook that is given no rows.
            const QList<RemoteEntry> rows = draggedRows(mime);
            return {!rows.isEmpty() && rows.first().countsAsFile(), QString()};
        }
        return {};
    case PaneMime::Source::LocalExplorer:
    case PaneMime::Source::FolderTree:
        if (place.target == Target::RemoteList) {
            if (!idleAndConnected())
                return {};
            const RemoteEntry* row = remoteRowAt(place);
            QString hint =
                QStringLiteral("Upload selected items to ") + RemoteText::decode(m_state.CurrentRemoteDir);
            // Over a folder row the upload goes into that folder; over a file or the blank area it
            // goes into the current one, as uploadTo does.
            if (row && row->isFolder())
                hint = QStringLiteral("Upload selected items to ") + remoteDir + row->Name;
            return {true, hint};
        }
        // Items from the explorer can also be moved on the disk, but those dragged from the folder
        // tree can only be uploaded.
        if (source == PaneMime::Source::LocalExplorer &&
            (place.target == Target::Explorer || place.target == Target::FolderTree))
            return {true, QString()};
        return {};
    case PaneMime::Source::Outside:
        // Accepted everywhere, since drop can always fall back to opening the files as documents.
        return {true, QString()};
    case PaneMime::Source::None:
        return {};
    }
    return {};
}

bool PaneDropController::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter is installed on the application and sees every event there is, so anything but a
    // drag is passed on before further work is done.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop &&
        type != QEvent::DragLeave)
        return QObject::eventFilter(watched, event);
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || receiver->window() != m_panes.window)
        return QObject::eventFilter(watched, event);
    // Has to come before the cast below: a leave event is not a QDropEvent and carries neither
    // data nor a position. Returning false lets the widget see it too.
    if (type == QEvent::DragLeave) {
        endDrag();
        return false;
    }
    auto* drag = static_cast<QDropEvent*>(event);
    const PaneMime::Source source = PaneMime::sourceOf(drag->mimeData());
    // A text dragged inside an editor is the editor's business.
    if (source == PaneMime::Source::None)
        return false;
    const Place place = placeOf(receiver, drag->position().toPoint());
    const Decision decision = decide(drag->mimeData(), place);
    if (type == QEvent::Drop) {
        // The old panel text is put back before the drop is carried out; done afterwards, it would
        // overwrite a message set by the action.
        endDrag();
        if (decision.accepted) {
            drag->acceptProposedAction();
            drop(drag->mimeData(), place);
        } else {
            drag->ignore();
        }
        return true;
    }
    // Only the first event of a drag saves the panel text. Saving on later moves would store a
    // hint as the text to restore.
    if (!m_dragging) {
        m_dragging = true;
        m_savedStatus = m_state.panelText(MainWindowState::MessagePanel);
    }
    if (!decision.hint.isEmpty())
        setHint(decision.hint);
    // Enter is taken for every drag the window knows, so that the moves
    // keep coming; each move says whether a drop may happen here.
    if (decision.accepted || type == QEvent::DragEnter)
        drag->acceptProposedAction();
    if (!decision.accepted)
        drag->ignore();
    // On a refused enter the ignore above has just cleared the acceptance, so it is set again
    // here; a refused move stays ignored.
    if (type == QEvent::DragEnter)
        drag->accept();
    return true;
}

void PaneDropController::setHint(const QString& text)
{
    m_state.setPanelText(MainWindowState::MessagePanel, text);
}

void PaneDropController::endDrag()
{
    // Without a drag under way m_savedStatus is left over from an earlier one and must not reach
    // the panel.
    if (!m_dragging)
        return;
    m_dragging = false;
    setHint(m_savedStatus);
}

void PaneDropController::drop(const QMimeData* mime, const Place& place)
{
    switch (PaneMime::sourceOf(mime)) {
    case PaneMime::Source::RemoteList: {
        const QList<RemoteEntry> rows = draggedRows(mime);
        if (rows.isEmpty())
            return;
        if (place.target == Target::RemoteList) {
            if (const RemoteEntry* folder = remoteRowAt(place))
                moveRemote(rows, *folder);
        } else if (place.target == Target::Explorer || place.target == Target::FolderTree) {
            QString folder =
                place.target == Target::FolderTree ? treeFolderAt(place) : explorerFolderAt(place);
            // The same fallback as in decide: over a file or blank space in the explorer, the
            // folder it shows is used. The tree has no such fallback.
            if (folder.isEmpty() && place.target == Target::Explorer && m_hooks.explorerFolder)
                folder = m_hooks.explorerFolder();
            if (folder.isEmpty() || !m_hooks.downloadRows)
                return;
            // The rows have to be in the queue before it is run.
            m_hooks.downloadRows(rows, folder);
            if (m_hooks.runQueue)
                m_hooks.runQueue();
        } else if (place.target == Target::Documents) {
            openInEditor(place);
        }
        return;
    }
    case PaneMime::Source::LocalExplorer:
    case PaneMime::Source::FolderTree: {
        const QStringList paths = PaneMime::localPaths(mime);
        if (place.target == Target::RemoteList)
            uploadTo(paths, place);
        else if (place.target == Target::Explorer)
            moveLocal(paths, explorerFolderAt(place));
        else if (place.target == Target::FolderTree)
            moveLocal(paths, treeFolderAt(place));
        return;
    }
    case PaneMime::Source::Outside: {
        const QStringList paths = PaneMime::localPaths(mime);
        // While the session is occupied or not connected, files dropped on the remote pane are
        // opened as documents instead of being uploaded.
        if ((place.target == Target::RemoteList || place.target == Target::RemotePanel) && idleAndConnected())
            uploadTo(paths, place);
        else
            dropOpened(paths);
        return;
    }
    case PaneMime::Source::None:
        return;
    }
}

void PaneDropController::moveRemote(const QList<RemoteEntry>& rows, const RemoteEntry& folder)
{
    // Name is the text for the question; the path sent to the server is built further down from
    // RawName, so that the server gets the name in its own bytes.
    const QString shown = AddTrailingSlash(RemoteText::decode(m_state.CurrentRemoteDir)) + folder.Name;
    if (UserDialogs::instance()->ask(QStringLiteral("Move selected file(s) to \"%1\" ?").arg(shown),
                                     UserDialogs::Yes | UserDialogs::No) != UserDialogs::Yes)
        return;
    QList<RemoteEntry> moved;
    for (const RemoteEntry& row : rows) {
        // The folder dropped on is not moved into itself.
        if (row.RawName != folder.RawName)
            moved.append(row);
    }
    const QByteArray target = RemotePaths::resolve(m_state.CurrentRemoteDir, folder.RawName);
    if (m_hooks.moveRows)
        m_hooks.moveRows(moved, target);
}

void PaneDropController::uploadTo(const QStringList& paths, const Place& place)
{
    if (!m_hooks.uploadItems || paths.isEmpty())
        return;
    // The current folder stands unless the drop hit a folder row. Drops on the remote panel
    // outside the list therefore go to the current folder.
    QByteArray folder = m_state.CurrentRemoteDir;
    if (place.target == Target::RemoteList) {
        if (const RemoteEntry* row = remoteRowAt(place); row && row->isFolder())
            folder = RemotePaths::resolve(m_state.CurrentRemoteDir, row->RawName);
    }
    m_hooks.uploadItems(paths, folder);
    if (m_hooks.runQueue)
        m_hooks.runQueue();
}

void PaneDropController::moveLocal(const QStringList& paths, const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QString target = NormalizedFilePath(folder);
    for (const QString& path : paths) {
        const QString from = NormalizedFilePath(path);
        // Onto itself, into its own folder or below itself: nothing to do.
        if (from == target || QFileInfo(from).absolutePath() == target ||
            target.startsWith(AddTrailingPathSeparator(from)))
            continue;
        const QString to = QDir(target).filePath(QFileInfo(from).fileName());
        // QFile::rename does not overwrite an existing file; testing first lets the log give the
        // reason. The remaining paths are still tried.
        if (QFileInfo::exists(to)) {
            if (m_hooks.writeLog)
                m_hooks.writeLog(
                    QStringLiteral("Not moved: \"%1\" exists already.").arg(QDir::toNativeSeparators(to)));
            continue;
        }
        // The rename stands first in the condition so that it runs even when there is no log hook.
        if (!QFile::rename(from, to) && m_hooks.writeLog)
            m_hooks.writeLog(QStringLiteral("Not moved: \"%1\".").arg(QDir::toNativeSeparators(from)));
    }
    if (m_hooks.refreshExplorer)
        m_hooks.refreshExplorer();
}

void PaneDropController::dropOpened(const QStringList& paths)
{
    if (!m_hooks.openLocalDocument)
        return;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Folders and paths that no longer exist are passed over without a message.
        if (info.isFile())
            m_hooks.openLocalDocument(AddTrailingPathSeparator(info.absolutePath()), info.fileName());
    }
}

void PaneDropController::openInEditor(const Place& place)
{
    // The caret goes where the drop was, as a click there would put it; over
    // the tab strip there is no editor and the selection just opens.
    if (QsciScintilla* editor = editorOf(place.child)) {
        // The editor's text area is its viewport, and Scintilla counts points from there, so the
        // window point is mapped to it rather than to the editor's frame.
        const QPoint at = editor->viewport()->mapFrom(m_panes.window, place.at);
        const long pos = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, at.x(), at.y());
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
    }
    if (m_hooks.openRemoteSelection)
        m_hooks.openRemoteSelection();
}
