#include "transfers/ui/TransferCommands.h"

#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "config/AppSettings.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"
#include "transfers/ui/TransferQueueView.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace {
// The parent owns the new action. An empty key or hint leaves that property unset.
QAction* makeAction(QObject* parent, const char* name, const QString& text, const QKeySequence& key = {},
                    const QString& hint = {})
{
    auto* a = new QAction(text, parent);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    if (!hint.isEmpty())
        a->setStatusTip(hint);
    return a;
}

// Null actions are passed over, so a caller may fill only part of the Actions struct.
void connectTrigger(QAction* action, TransferCommands* target, void (TransferCommands::*slot)())
{
    if (action)
        QObject::connect(action, &QAction::triggered, target, slot);
}

void enable(QAction* action, bool on)
{
    if (action)
        action->setEnabled(on);
}

const QString kAllFiles = QStringLiteral("All files (*)");
} // namespace

// Only builds the actions; they do nothing until the struct is passed to the constructor.
// Shortcuts sit on the m actions alone, because Qt treats a key shared by two enabled actions as
// ambiguous and triggers neither.
TransferCommands::Actions TransferCommands::createActions(QObject* parent)
{
    Actions a;
    a.mDownload =
        makeAction(parent, "mDownload", QStringLiteral("&Download"), QKeySequence(Qt::CTRL | Qt::Key_D));
    a.dxDownload = makeAction(parent, "dxDownload", QStringLiteral("Download"));
    a.mUpload = makeAction(parent, "mUpload", QStringLiteral("&Upload Local File"),
                           QKeySequence(Qt::CTRL | Qt::Key_U));
    a.dxUpload = makeAction(parent, "dxUpload", QStringLiteral("Upload"));
    a.mTransferQueue =
        makeAction(parent, "mTransferQueue", QStringLiteral("&Transfer Queue"), QKeySequence(Qt::Key_F10));
    a.mTransferAuto = makeAction(
        parent, "mTransferAuto", QStringLiteral("&Auto"), {},
        QStringLiteral("The transfer mode for manual up-/download will be choosen automatically."));
    a.mTransferASCII = makeAction(parent, "mTransferASCII", QStringLiteral("A&SCII"), {},
                                  QStringLiteral("All manual file up-/downloads will be ASCII transfers"));
    a.mTransferBinary = makeAction(parent, "mTransferBinary", QStringLiteral("&Binary"), {},
                                   QStringLiteral("All manual file up-/downloads will be binary transfers"));
    return a;
}

TransferCommands::TransferCommands(TransferRunner& runner, TransferModes& modes, TransferQueueView& view,
                                   const AppSettings& settings, Actions actions, Hooks hooks, QObject* parent)
    : QObject(parent), m_runner(runner), m_modes(modes), m_view(view), m_settings(settings),
      m_actions(actions), m_hooks(std::move(hooks))
{
    assertHooksSet("TransferCommands", m_hooks.missing());
    // Failed entries go back into the run from the queue's own menu.
    connect(&m_view, &TransferQueueView::resumeRequested, this,
            [this](int row) { m_runner.resumeEntry(row); });
    connect(&m_view, &TransferQueueView::restartRequested, this,
            [this](int row) { m_runner.restartEntry(row); });
    connect(&m_view, &TransferQueueView::removeRequested, this,
            [this](int row) { m_runner.removeEntry(row); });
    connectTrigger(m_actions.mDownload, this, &TransferCommands::downloadSelection);
    connectTrigger(m_actions.dxDownload, this, &TransferCommands::downloadSelection);
    connectTrigger(m_actions.mUpload, this, &TransferCommands::uploadFile);
    connectTrigger(m_actions.dxUpload, this, &TransferCommands::uploadFile);
    if (m_actions.mTransferQueue) {
        m_actions.mTransferQueue->setCheckable(true);
        m_actions.mTransferQueue->setChecked(false); // never stored: unchecked at every start
        connect(m_actions.mTransferQueue, &QAction::triggered, this, &TransferCommands::toggleQueue);
    }

    const std::pair<QAction*, TransferModes::Mode> modeItems[] = {
        {m_actions.mTransferAuto, TransferModes::Auto},
        {m_actions.mTransferASCII, TransferModes::Ascii},
        {m_actions.mTransferBinary, TransferModes::Binary}};
    for (const auto& [action, mode] : modeItems) {
        if (!action)
            continue;
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, m = mode] { m_modes.click(m); });
    }
    connect(&m_modes, &TransferModes::changed, this, &TransferCommands::syncModeChecks);
    syncModeChecks();

    if (m_actions.dxUpload && m_actions.dxDownload && !m_actions.dxUpload->icon().isNull() &&
        !m_actions.dxDownload->icon().isNull()) {
        if (auto* model = qobject_cast<TransferQueueModel*>(m_view.model()))
            model->setDirectionIcons(m_actions.dxUpload->icon(), m_actions.dxDownload->icon());
    }

    TransferRunner::Hooks& rh = m_runner.hooks();
    rh.queueViewShow = [this] { m_view.showQueue(); };
    rh.queueViewHide = [this] { m_view.hideQueue(); };
    rh.queueViewKept = [this] { return m_actions.mTransferQueue && m_actions.mTransferQueue->isChecked(); };
}

// Safe to call from the changed signal: setChecked does not emit triggered, so no click goes back
// to m_modes and no loop starts.
void TransferCommands::syncModeChecks()
{
    // Set from the state, so an item that the action group or a click
    // checked on its own always shows what the transfers will do.
    if (m_actions.mTransferAuto)
        m_actions.mTransferAuto->setChecked(m_modes.isChecked(TransferModes::Auto));
    if (m_actions.mTransferASCII)
        m_actions.mTransferASCII->setChecked(m_modes.isChecked(TransferModes::Ascii));
    if (m_actions.mTransferBinary)
        m_actions.mTransferBinary->setChecked(m_modes.isChecked(TransferModes::Binary));
}

void TransferCommands::log(const QString& text) const
{
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

QString TransferCommands::startFolder() const
{
    if (!m_lastFolder.isEmpty())
        return m_lastFolder;
    return m_hooks.siteLocalDir ? m_hooks.siteLocalDir() : QString();
}

void TransferCommands::downloadSelection()
{
    const QList<RemoteEntry> rows = m_hooks.selectedRows ? m_hooks.selectedRows() : QList<RemoteEntry>();
    const bool batch = m_settings.BatchDownload && rows.size() >= 2;
    QString batchFolder;
    if (batch) {
        batchFolder = UserDialogs::instance()->chooseFolder(QStringLiteral("Select the download directory:"),
                                                            startFolder());
        if (batchFolder.isEmpty())
            return;
        m_lastFolder = batchFolder;
        batchFolder = AddTrailingPathSeparator(batchFolder);
    }
    QList<TransferQueueEntry> chosen;
    // One question for the whole command: its "All" answers hold for every
    // row and every file below a folder row.
    OverwriteQuestion question;
    for (const RemoteEntry& row : rows) {
        // The name becomes part of a local path: it must stay inside the
        // chosen folder.
        if (!RemoteText::isSafeLocalName(row.Name)) {
            log(QStringLiteral("Not downloaded: \"%1\" cannot be used as a local file name").arg(row.Name));
            continue;
        }
        const bool folder = row.isFolder() && !row.isParent() && m_hooks.downloadFolder;
        QString localPath;
        bool mergedWhole = false; // a folder whose merge was agreed to as a whole
        if (batch) {
            localPath = batchFolder + row.Name;
            if (QFileInfo::exists(localPath)) {
                const auto answer =
                    question.ask(row.Name, QDir::toNativeSeparators(batchFolder), row.isFolder());
                if (answer == OverwriteQuestion::Answer::Cancel)
                    return; // the whole batch: nothing of it is queued
                if (answer == OverwriteQuestion::Answer::Skip) {
                    log(QStringLiteral("Skipped: %1 (already there)")
                            .arg(QDir::toNativeSeparators(localPath)));
                    continue;
                }
                // The folder question named what a merge replaces.
                mergedWhole = row.isFolder();
            }
        } else if (folder) {
            // A folder goes into the folder chosen here. Choosing a folder
            // of its own name (one that holds an earlier download) merges
            // with it, as does choosing the folder that holds that one;
            // files of the same name are asked about one by one.
            const QString picked = UserDialogs::instance()->chooseFolder(
                QStringLiteral("Download the folder \"%1\" into:").arg(row.Name), startFolder());
            if (picked.isEmpty())
                continue;
            const QFileInfo info(QDir::cleanPath(picked));
            localPath =
                info.fileName() == row.Name ? info.filePath() : QDir(info.filePath()).filePath(row.Name);
            m_lastFolder = QFileInfo(localPath).absolutePath();
        } else {
            const QString start = startFolder();
            const QString proposed = start.isEmpty() ? row.Name : AddTrailingPathSeparator(start) + row.Name;
            localPath =
                UserDialogs::instance()->chooseSaveFile(QStringLiteral("Download"), proposed, kAllFiles);
            if (localPath.isEmpty())
                continue;
            m_lastFolder = QFileInfo(localPath).absolutePath();
        }
        if (folder) {
            // Folders are walked now: one entry per file below them.
            OverwriteQuestion whole = OverwriteQuestion::replacingAll();
            chosen << m_hooks.downloadFolder(row, localPath, mergedWhole ? whole : question);
            if (question.cancelled())
                return;
        } else {
            chosen << TransferQueueEntry::downloadRow(row.RawName, localPath, row);
        }
    }
    for (const TransferQueueEntry& entry : std::as_const(chosen))
        m_runner.enqueueTransfer(entry);
    m_runner.runTransferQueue();
}

void TransferCommands::uploadFile()
{
    QStringList paths = m_hooks.localSelection ? m_hooks.localSelection() : QStringList();
    if (paths.isEmpty()) {
        const QString siteDir = m_hooks.siteLocalDir ? m_hooks.siteLocalDir() : QString();
        const QString path =
            UserDialogs::instance()->chooseOpenFile(QStringLiteral("Upload Local File"), siteDir, kAllFiles);
        if (!path.isEmpty())
            paths.append(path);
    }
    // The one road of uploads: a name the server has already is asked about.
    if (!paths.isEmpty() && m_hooks.uploadItems)
        m_hooks.uploadItems(paths);
    // Also after a cancel: whatever is queued runs.
    m_runner.runTransferQueue();
}

void TransferCommands::toggleQueue()
{
    if (!m_actions.mTransferQueue)
        return;
    // Qt flips the check mark before it emits triggered, so this reads the new state.
    if (m_actions.mTransferQueue->isChecked())
        m_view.showQueue();
    else
        m_view.hideQueue();
}

// The queue item is left out, so it can be used without a connection. Download follows the row
// selection alone and does not look at connected.
void TransferCommands::updateCommandStates(bool rowsSelected, bool connected)
{
    enable(m_actions.mDownload, rowsSelected);
    enable(m_actions.dxDownload, rowsSelected);
    enable(m_actions.mUpload, connected);
    enable(m_actions.dxUpload, connected);
    enable(m_actions.mTransferAuto, connected);
    enable(m_actions.mTransferASCII, connected);
    enable(m_actions.mTransferBinary, connected);
}
