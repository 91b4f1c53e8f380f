#include "transfers/ui/RemoteFileOperations.h"

#include "common/EventLoopWait.h"
#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "remote/RemoteListModel.h"
#include "remote/RemoteSession.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"
#include "transfers/OverwriteQuestion.h"
#include "transfers/ParallelTreeDelete.h"
#include "transfers/RecursiveDelete.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/RemotePaths.h"
#include "transfers/ui/PropertiesDialog.h"

#include <QDir>
#include <QKeySequence>
#include <QShortcut>
#include <algorithm>
#include <limits>

namespace {
QString quoted(const QString& name)
{
    return QStringLiteral("\"%1\"").arg(name);
}

QString counted(int n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// "Delete 3 files and 2 folders (index.html, a.txt, img, …)?" for several
// rows: what goes and the first names of it. Links are left alone by the
// command and so are not counted.
QString deleteQuestion(const QList<RemoteEntry>& rows)
{
    constexpr int kNamesShown = 3;
    int files = 0;
    int folders = 0;
    QStringList names;
    for (const RemoteEntry& row : rows) {
        if (row.isParent() || row.isLink())
            continue;
        row.isFolder() ? ++folders : ++files;
        names.append(row.Name);
    }
    if (names.isEmpty())
        return QStringLiteral("Delete all selected files ?");
    QStringList parts;
    if (files)
        parts << counted(files, "file", "files");
    if (folders)
        parts << counted(folders, "folder", "folders");
    QString shown = QStringList(names.mid(0, kNamesShown)).join(QStringLiteral(", "));
    if (names.size() > kNamesShown)
        shown += QStringLiteral(", \u2026");
    return QStringLiteral("Delete %1 (%2)?").arg(parts.join(QStringLiteral(" and ")), shown);
}

// The box after a delete that left something on the server: which, not
// only how many (the log has the server's reasons).
QString notDeletedMessage(const QStringList& paths)
{
    constexpr int kPathsShown = 10;
    QString text = QStringLiteral("Not everything could be deleted. Still on the server:\n") +
                   QStringList(paths.mid(0, kPathsShown)).join(u'\n');
    if (paths.size() > kPathsShown)
        text += QStringLiteral("\nand %1 more").arg(paths.size() - kPathsShown);
    return text + QStringLiteral("\n\nThe log shows the server's replies.");
}
} // namespace

RemoteFileOperations::RemoteFileOperations(MainWindowState& state, RemoteSession& session,
                                           RemoteListing& listing, RemoteListModel& model,
                                           RemoteListView& view, const AppSettings& settings, Hooks hooks,
                                           QObject* parent)
    : QObject(parent), m_state(state), m_session(session), m_listing(listing), m_model(model), m_view(view),
      m_settings(settings), m_hooks(std::move(hooks))
{
    // Queued: the rename waits on the server, which must not happen inside
    // the editor's commit.
    connect(&m_model, &RemoteListModel::nameEdited, this, &RemoteFileOperations::renameRow,
            Qt::QueuedConnection);
    installListKeys();
}

void RemoteFileOperations::installListKeys()
{
    // Keys of the list itself: an open name editor has the focus then and
    // keeps its own Delete, Backspace and F2.
    const std::pair<QKeySequence, std::function<void()>> keys[] = {
        {QKeySequence(Qt::Key_Delete), [this] { deleteSelection(); }},
        {QKeySequence(Qt::Key_F2), [this] { renameSelection(); }},
        {QKeySequence(Qt::Key_F5), [this] { m_listing.refreshListing(); }},
        {QKeySequence(Qt::Key_Backspace), [this] { goToParentFolder(); }},
        {QKeySequence(Qt::ALT | Qt::Key_Return), [this] { showProperties(); }},
        {QKeySequence(Qt::ALT | Qt::Key_Enter), [this] { showProperties(); }},
    };
    for (const auto& [key, handler] : keys) {
        auto* shortcut = new QShortcut(key, &m_view);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    }
}

void RemoteFileOperations::log(const QString& text) const
{
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

// The entries are copies, so a refresh during a dialog or a command does not disturb them. The
// parent entry is not filtered out here; the loops over the result skip it.
QList<RemoteEntry> RemoteFileOperations::selectedEntries() const
{
    QList<RemoteEntry> rows;
    for (int row : m_view.selectedRows())
        rows.append(m_model.entry(row));
    return rows;
}

bool RemoteFileOperations::canStart() const
{
    // A command waiting on the server keeps the window live; a second one
    // meanwhile would only be refused as busy.
    return m_state.isConnected() && !m_state.busy() && m_state.activityState() == ActivityState::Idle &&
           !m_session.isBusy();
}

// --- Delete -------------------------------------------------------------------

void RemoteFileOperations::deleteSelection()
{
    const QList<int> selected = m_view.selectedRows();
    if (selected.isEmpty() || m_model.entry(selected.first()).isParent() || !canStart())
        return;
    m_state.setBusy(true);
    const QByteArray origin = m_state.CurrentRemoteDir;
    RemoteFolderLister lister(m_session);
    const QString question =
        selected.size() < 2 ? QStringLiteral("Delete %1 ?").arg(quoted(m_model.entry(selected.first()).Name))
                            : deleteQuestion(listedAsTheyAre(selectedEntries(), lister));
    if (UserDialogs::instance()->ask(question, UserDialogs::Yes | UserDialogs::No) != UserDialogs::Yes) {
        m_state.setBusy(false);
        return;
    }
    QList<QByteArray> work;
    for (int row : selected) {
        if (!m_model.entry(row).isParent())
            work.append(m_model.entry(row).RawName);
    }
    const int firstIndex = selected.first();

    RecursiveDelete::Hooks hooks;
    hooks.log = [this](const QString& text) { log(text); };
    hooks.progress = [this](const RecursiveDelete::Counts& c) {
        m_state.setPanelText(MainWindowState::MessagePanel,
                             QStringLiteral("Deleting: %1 folder(s) and %2 file(s) done")
                                 .arg(c.foldersDeleted)
                                 .arg(c.filesDeleted));
    };
    RecursiveDelete remover(m_session, m_state, lister, hooks);
    m_state.StopRequested = false;
    m_state.StopBetweenCommands = true;
    bool askFolders = true;
    bool walked = false;
    // What goes, asked about before anything does.
    QList<std::pair<QByteArray, bool>> chosen;
    while (!work.isEmpty() && !m_state.StopRequested) {
        const QByteArray name = work.takeFirst();
        const int row = m_model.rowOfName(name);
        if (row < 0) {
            log(QStringLiteral("Not deleted: %1 is no longer listed.").arg(quoted(RemoteText::decode(name))));
            continue;
        }
        const RemoteEntry entry = listedAsTheyAre({m_model.entry(row)}, lister).first();
        if (entry.isFile()) {
            chosen.append({RemotePaths::join(origin, name), false});
        } else if (entry.isFolder()) {
            if (askFolders &&
                UserDialogs::instance()->ask(
                    QStringLiteral("Are you sure you want to delete the selected folders ? All nested "
                                   "files and folders will be deleted !"),
                    UserDialogs::Yes | UserDialogs::No, UserDialogs::Warning) != UserDialogs::Yes)
                continue;
            askFolders = false;
            walked = true;
            // The row may be a link its listing showed as a folder: left
            // alone, as links chosen in the list are.
            if (lister.isRealFolder(RemotePaths::join(origin, name), hooks.log))
                chosen.append({RemotePaths::join(origin, name), true});
            else
                remover.add(RecursiveDelete::Counts{0, 0, 0, 1, false}, {});
        } else {
            log(QStringLiteral("Not deleted: %1 is a link.").arg(quoted(entry.Name)));
        }
    }
    if (walked && !m_state.StopRequested)
        deleteOverFurtherSessions(chosen, remover);
    // On the window's session: all of it where no further session could be
    // had. After a stop each only counts the walk as stopped.
    for (const auto& [path, folder] : std::as_const(chosen))
        folder ? remover.deleteFolderAt(path) : remover.deleteFile(path);
    m_state.StopBetweenCommands = false;
    m_state.StopRequested = false;
    if (walked && m_session.isConnected() && !origin.isEmpty()) {
        // The walk went into the folders by their paths; the list is shown
        // for the folder it started in.
        m_session.enterFolder(origin);
    }
    const QString summary = QStringLiteral("Delete: ") + remover.summary();
    log(summary);
    m_listing.refreshListing(firstIndex - 1);
    m_state.setPanelText(MainWindowState::MessagePanel, summary);
    m_state.setBusy(false);
    if (!remover.notDeleted().isEmpty())
        UserDialogs::instance()->inform(notDeletedMessage(remover.notDeleted()), UserDialogs::Warning);
}

bool RemoteFileOperations::deleteOverFurtherSessions(QList<std::pair<QByteArray, bool>>& chosen,
                                                     RecursiveDelete& remover)
{
    TransferSessionPool* pool = m_hooks.furtherSessions ? m_hooks.furtherSessions() : nullptr;
    const int limit = m_hooks.simultaneous ? m_hooks.simultaneous() : 1;
    if (!pool || limit < 2)
        return false;
    ParallelTreeDelete::Hooks hooks;
    hooks.writeLog = [this](const QString& text) { log(text); };
    ParallelTreeDelete* run = nullptr;
    hooks.progressChanged = [this, &run] {
        if (run)
            m_state.setPanelText(MainWindowState::MessagePanel,
                                 QStringLiteral("Deleting: %1 of %2 item(s) removed")
                                     .arg(run->itemsRemoved())
                                     .arg(run->itemsFound()));
    };
    ParallelTreeDelete parallel(*pool, limit, hooks);
    run = &parallel;
    for (const auto& [path, folder] : std::as_const(chosen))
        folder ? parallel.addFolder(path) : parallel.addFile(path);
    parallel.start();
    bool stopAsked = false;
    RunEventLoopUntil(
        [&] {
            // Abort, or the window's connection went: no further request.
            if (!stopAsked && (m_state.StopRequested || !m_state.isConnected())) {
                stopAsked = true;
                parallel.stop();
            }
            return parallel.isFinished();
        },
        std::numeric_limits<qint64>::max() / 4);
    remover.add(parallel.counts(), parallel.notDeleted());
    chosen.clear();
    if (parallel.needsWindowSession())
        chosen = parallel.untouched();
    return true;
}

QList<RemoteEntry> RemoteFileOperations::listedAsTheyAre(QList<RemoteEntry> rows, RemoteFolderLister& lister)
{
    // A machine listing of a server that follows links shows a link as
    // what it points to; what such a row really is, a plain listing tells.
    if (!m_session.capabilities().listingsMayHideLinks || !m_listing.machineListing())
        return rows;
    for (RemoteEntry& row : rows) {
        if (row.isParent())
            continue;
        if (const auto listed =
                lister.listedRow(m_state.CurrentRemoteDir, row.RawName, [this](const QString& t) { log(t); }))
            row = *listed;
    }
    return rows;
}

// --- Rename -------------------------------------------------------------------

void RemoteFileOperations::renameSelection()
{
    // This just opens the name editor. The rename itself follows when the model reports the edited
    // name and renameRow() runs from the event queue.
    const QList<int> selected = m_view.selectedRows();
    if (selected.isEmpty() || !canStart())
        return;
    // The row with the focus mark when it is selected, else the first one.
    int row = selected.first();
    if (m_view.currentIndex().isValid() && selected.contains(m_view.currentIndex().row()))
        row = m_view.currentIndex().row();
    if (m_model.entry(row).isParent())
        return;
    const QModelIndex index = m_model.index(row, ColumnName);
    m_view.scrollTo(index);
    m_view.setCurrentIndex(index);
    m_view.edit(index);
}

void RemoteFileOperations::renameRow(const QByteArray& oldRawName, const QString& text)
{
    const QByteArray newName = RemoteText::encode(text);
    if (text.isEmpty() || newName == oldRawName || !canStart())
        return;
    if (!RemoteText::isSendable(newName)) {
        log(QStringLiteral("Not renamed: the new name contains a line break."));
        return;
    }
    if (m_model.rowOfName(oldRawName) < 0)
        return;
    // A rename onto an existing name replaces it on most servers without a word.
    const bool replacing = m_model.rowOfName(newName) >= 0;
    if (replacing && UserDialogs::instance()->ask(
                         QStringLiteral("%1 already exists. Replace it ?").arg(quoted(text)),
                         UserDialogs::Yes | UserDialogs::No, UserDialogs::Warning) != UserDialogs::Yes)
        return;
    m_state.setBusy(true);
    const bool ok = m_session.rename(oldRawName, newName, replacing).ok();
    m_state.setBusy(false);
    // Looked up again: the list may have been refreshed during the wait.
    const int row = m_model.rowOfName(oldRawName);
    if (ok && row >= 0)
        m_model.renameEntry(row, newName, text);
}

// --- Move ---------------------------------------------------------------------

std::optional<QList<QByteArray>> RemoteFileOperations::namesIn(const QByteArray& folder)
{
    RemoteFolderLister lister(m_session);
    const auto rows = lister.list(folder, [this](const QString& text) { log(text); });
    m_session.enterFolder(m_state.CurrentRemoteDir);
    if (!rows)
        return std::nullopt;
    QList<QByteArray> names;
    for (const RemoteEntry& row : *rows)
        names.append(row.RawName);
    return names;
}

void RemoteFileOperations::moveSelection()
{
    const QList<RemoteEntry> rows = selectedEntries();
    if (rows.isEmpty() || !canStart())
        return;
    // The server says where it is; the box starts from there.
    m_session.printFolder();
    QString text = AddTrailingSlash(RemoteText::decode(m_state.CurrentRemoteDir));
    if (!UserDialogs::instance()->promptLine(QStringLiteral("Move"), QStringLiteral("New location"), text) ||
        text.isEmpty())
        return;
    const QByteArray typed = AddTrailingSlash(RemoteText::encode(text));
    if (!RemoteText::isSendable(typed)) {
        log(QStringLiteral("Not moved: the location contains a line break."));
        return;
    }
    moveRows(rows, typed);
}

void RemoteFileOperations::moveRows(const QList<RemoteEntry>& rows, const QByteArray& typedFolder)
{
    if (rows.isEmpty() || !canStart())
        return;
    const QByteArray typed = AddTrailingSlash(typedFolder);
    const QByteArray target = RemotePaths::resolve(m_state.CurrentRemoteDir, typed);
    m_state.setBusy(true);
    QList<QByteArray> existing;
    if (target == RemotePaths::resolve(m_state.CurrentRemoteDir, ".")) {
        for (const RemoteEntry& row : m_model.entries())
            existing.append(row.RawName);
    } else if (const auto names = namesIn(target)) {
        existing = *names;
    }
    OverwriteQuestion question;
    for (const RemoteEntry& row : rows) {
        if (!moveOne(row, target, typed, existing, question))
            break;
    }
    m_listing.refreshListing(-1);
    m_state.setBusy(false);
}

bool RemoteFileOperations::moveOne(const RemoteEntry& row, const QByteArray& targetFolder,
                                   const QByteArray& typedFolder, const QList<QByteArray>& existing,
                                   OverwriteQuestion& question)
{
    if (row.isParent() || !row.isSendable())
        return true;
    const QByteArray from = RemotePaths::resolve(m_state.CurrentRemoteDir, row.RawName);
    const QByteArray to = RemotePaths::join(targetFolder, row.RawName);
    if (to == from)
        return true;
    if (row.isFolder() && RemotePaths::isSameOrBelow(targetFolder, from)) {
        UserDialogs::instance()->inform(
            QStringLiteral("The folder %1 cannot be moved into itself or into one of its own subfolders.")
                .arg(quoted(row.Name)),
            UserDialogs::Warning);
        return true;
    }
    if (existing.contains(row.RawName)) {
        const auto answer = question.ask(row.Name, RemoteText::decode(targetFolder));
        if (answer == OverwriteQuestion::Answer::Cancel)
            return false;
        if (answer == OverwriteQuestion::Answer::Skip)
            return true;
    }
    // The location as typed: a relative one is taken by the server from its
    // current folder.
    m_session.rename(row.RawName, typedFolder + row.RawName, existing.contains(row.RawName));
    return true;
}

// --- Make and change directory ------------------------------------------------

void RemoteFileOperations::makeDirectory()
{
    if (!canStart())
        return;
    QString text;
    if (!UserDialogs::instance()->promptLine(QStringLiteral("Make Directory"),
                                             QStringLiteral("New directory"), text) ||
        text.isEmpty())
        return;
    const QByteArray name = RemoteText::encode(text);
    if (!RemoteText::isSendable(name)) {
        log(QStringLiteral("Not made: the name contains a line break."));
        return;
    }
    const QList<QByteArray> parts = name.split('/');
    const auto named =
        std::count_if(parts.cbegin(), parts.cend(), [](const QByteArray& p) { return !p.isEmpty(); });
    const bool nested = named >= 2 && !parts.contains(".") && !parts.contains("..");
    if (nested) {
        makeNestedDirectory(name);
    } else {
        m_session.makeFolder(name);
    }
    m_listing.refreshListing();
}

void RemoteFileOperations::makeNestedDirectory(const QByteArray& typed)
{
    // A server makes one folder at a time: each missing folder of the path
    // is made in turn, from the top. Each level is listed first, so that a folder
    // there already is not taken for a refusal.
    const QByteArray origin = m_state.CurrentRemoteDir;
    QByteArray folder = typed.startsWith('/') ? QByteArray("/") : origin;
    RemoteFolderLister lister(m_session);
    const auto logLine = [this](const QString& t) { log(t); };
    QString failure;
    m_state.setBusy(true);
    for (const QByteArray& part : typed.split('/')) {
        if (part.isEmpty())
            continue;
        const QByteArray path = RemotePaths::join(folder, part);
        const auto rows = lister.list(folder, logLine);
        if (!rows) {
            failure =
                QStringLiteral("the folder %1 cannot be listed").arg(quoted(RemoteText::decode(folder)));
            break;
        }
        const auto there = std::find_if(rows->cbegin(), rows->cend(),
                                        [&part](const RemoteEntry& row) { return row.RawName == part; });
        if (there != rows->cend() && !there->isFolder()) {
            failure = QStringLiteral("%1 is a file, not a folder").arg(quoted(RemoteText::decode(path)));
            break;
        }
        if (there == rows->cend()) {
            if (const RemoteResult made = m_session.makeFolder(path); !made) {
                failure = QStringLiteral("the server refused to make %1 (%2)")
                              .arg(quoted(RemoteText::decode(path)), made.message().trimmed());
                break;
            }
        }
        folder = path;
    }
    if (m_session.isConnected() && !origin.isEmpty())
        m_session.enterFolder(origin);
    m_state.setBusy(false);
    if (!failure.isEmpty())
        UserDialogs::instance()->inform(
            QStringLiteral("The folder %1 was not made: %2.").arg(quoted(RemoteText::decode(typed)), failure),
            UserDialogs::Warning);
}

void RemoteFileOperations::changeDirectory()
{
    if (!m_state.isConnected())
        return;
    QString text = RemoteText::decode(m_state.CurrentRemoteDir);
    if (!UserDialogs::instance()->promptLine(QStringLiteral("Change Directory"),
                                             QStringLiteral("New directory"), text) ||
        text.isEmpty())
        return;
    m_listing.changeRemoteDir(RemoteText::encode(text));
}

void RemoteFileOperations::goToParentFolder()
{
    if (!canStart() || m_state.CurrentRemoteDir == "/")
        return;
    m_listing.goToParentDir();
}

// --- Properties ---------------------------------------------------------------

void RemoteFileOperations::takeListedKindAndMode(QList<RemoteEntry>& rows)
{
    // Machine listings may leave out the special mode bits (pyftpdlib does)
    // and show a link as what it points to; a mode changed on such a row
    // would clear those bits. A plain listing shows both, so they are taken
    // from it.
    RemoteFolderLister lister(m_session);
    m_state.setBusy(true);
    for (RemoteEntry& row : rows) {
        if (row.isParent())
            continue;
        const auto listed =
            lister.listedRow(m_state.CurrentRemoteDir, row.RawName, [this](const QString& t) { log(t); });
        if (!listed || listed->Attributes.isEmpty())
            continue;
        row.Attributes = listed->Attributes;
        row.Kind = listed->Kind;
        row.LinkTarget = listed->LinkTarget;
        row.SubItemCount = listed->SubItemCount;
    }
    m_state.setBusy(false);
}

void RemoteFileOperations::takeExactSizeAndTime(RemoteEntry& row)
{
    // A listing may round a size ("33.5k") and leaves out the time of an
    // older file ("Jun  1  2020"); the server tells them exactly where it
    // can (asked only for what it says it can tell).
    if (!row.isFile() || !row.isSendable())
        return;
    const RemoteCapabilities can = m_session.capabilities();
    RemoteFileInfo::Fields wanted;
    if (can.exactSizes)
        wanted |= RemoteFileInfo::Size;
    if (can.modificationTimes)
        wanted |= RemoteFileInfo::Time;
    if (!wanted)
        return;
    m_state.setBusy(true);
    RemoteFileInfo info;
    m_session.stat(row.RawName, wanted, info);
    if (info.known.testFlag(RemoteFileInfo::Size))
        row.RawSize = QString::number(info.size);
    if (info.known.testFlag(RemoteFileInfo::Time))
        row.Modified = info.modified.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    m_state.setBusy(false);
}

void RemoteFileOperations::showProperties()
{
    QList<RemoteEntry> rows = selectedEntries();
    if (rows.isEmpty())
        return;
    if (m_listing.machineListing() && canStart())
        takeListedKindAndMode(rows);
    if (rows.size() == 1 && canStart())
        takeExactSizeAndTime(rows.first());
    PropertiesDialog dialog(m_view.window());
    dialog.showRows(rows);
    const bool ok = m_hooks.runPropertiesDialog ? m_hooks.runPropertiesDialog(dialog)
                                                : dialog.exec() == QDialog::Accepted;
    if (!ok || !dialog.permissionsChanged() || !canStart())
        return;
    const int mode = dialog.bits().mode;
    m_state.setBusy(true);
    for (const RemoteEntry& row : rows) {
        if (row.isParent())
            continue;
        if (!row.isSendable()) {
            log(QStringLiteral("Permissions not changed: %1 contains a line break.").arg(quoted(row.Name)));
            continue;
        }
        m_session.setMode(row.RawName, mode);
    }
    m_listing.refreshListing();
    m_state.setBusy(false);
}
