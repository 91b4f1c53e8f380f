/*
 * Carries out the window's synchronization commands, finds and opens the web addresses of files,
 * and turns the lasting keep-in-step mode on and off. A synchronization goes from connecting
 * through comparison, optional digests, the user's review and a question about deletions to the
 * run itself. The window is marked busy around the comparing and running, not while a dialog
 * waits, so m_synchronizing is what refuses a second start in between. Keep-in-step lives in an
 * object of its own, made anew at each start and stopped when the connection ends.
 */
#include "sync/ui/SyncCommands.h"

#include "common/EventLoopWait.h"
#include "common/MainWindowState.h"
#include "common/UserDialogs.h"
#include "config/CurrentSite.h"
#include "remote/RemoteSession.h"
#include "sync/KeepInStep.h"
#include "sync/SiteSynchronization.h"
#include "sync/WebAddressMap.h"
#include "sync/WebBrowser.h"
#include "transfers/TransferRunner.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace {

using Action = SyncItem::Action;

// Bounded: a login with its start folder takes a few round trips.
constexpr qint64 kConnectWaitMs = 60000;

// withOption ties a row to the "delete what is missing" option: 1 counts only with it ticked, -1
// only without it, 0 either way. A row for the ticked option starts checked whatever the plan
// proposed, since ticking the option is already the choice; the others follow the proposal.
UserDialogs::ReviewRow rowFor(const SyncItem& item, Action action, int withOption)
{
    UserDialogs::ReviewRow row;
    const QString name = item.folder ? item.path + u'/' : item.path;
    row.text = SyncItem::actionText(action) + u' ' + name;
    row.detail = SyncItem::stateText(item.state) + QStringLiteral(": ") + item.reason;
    row.checked = withOption > 0 || item.proposed;
    row.withOption = withOption;
    return row;
}

// Pairs setBusy(true) with setBusy(false) on each way out of a block, early returns included.
class BusyScope
{
public:
    explicit BusyScope(MainWindowState& state) : m_state(state) { m_state.setBusy(true); }
    ~BusyScope() { m_state.setBusy(false); }

private:
    MainWindowState& m_state;
};

} // namespace

SyncCommands::SyncCommands(RemoteSession& session, CurrentSite& site, MainWindowState& state, Hooks hooks,
                           QObject* parent)
    : QObject(parent), m_session(session), m_site(site), m_state(state), m_hooks(std::move(hooks))
{
    // With this as the context object, the connection ends together with it and the lambda cannot
    // run on a destroyed object.
    connect(&m_state, &MainWindowState::connectedChanged, this, [this](bool connected) {
        if (!connected && m_keep && m_keep->isOn())
            m_keep->stop(QStringLiteral("the connection ended"));
    });
}

void SyncCommands::log(const QString& text) const
{
    if (m_hooks.writeLog)
        m_hooks.writeLog(text);
}

// True at once when the session is connected, even if it is at work; synchronize() tests for that
// itself. Without a connection, a busy window or a missing connect hook means that no attempt is
// made.
bool SyncCommands::ensureConnected()
{
    if (m_session.isConnected())
        return true;
    if (m_state.busy() || !m_hooks.connectToSite)
        return false;
    m_hooks.connectToSite();
    // Being connected is not enough to go on: the wait also lasts until window and session are
    // idle, so that what follows the login can finish. Events are handled meanwhile.
    RunEventLoopUntil([this] { return m_session.isConnected() && !m_state.busy() && !m_session.isBusy(); },
                      kConnectWaitMs);
    // The wait may have ended by its time limit, so the state is read again.
    return m_session.isConnected() && !m_state.busy();
}

void SyncCommands::synchronize()
{
    // Dialogs and waits below handle events, so the command can be called again while this call is
    // still on the stack.
    if (m_synchronizing) {
        log(QStringLiteral("Synchronize waits: a synchronization is running."));
        return;
    }
    // Puts the flag back on each of the many returns below.
    const QScopedValueRollback<bool> running(m_synchronizing, true);
    UserDialogs* dialogs = UserDialogs::instance();
    if (m_site.localDir().trimmed().isEmpty()) {
        dialogs->inform(QStringLiteral("The site has no local folder to synchronize with."),
                        UserDialogs::Warning);
        return;
    }
    if (!ensureConnected()) {
        dialogs->inform(QStringLiteral("Synchronize needs a connection to the site."), UserDialogs::Warning);
        return;
    }
    if (m_state.busy() || m_session.isBusy()) {
        log(QStringLiteral("Synchronize waits: the connection is busy."));
        return;
    }
    SiteSynchronization::Site site;
    site.name = m_site.savedSiteName();
    site.localDir = m_site.localDir();
    site.remoteDir = m_site.remoteDir();
    site.excludes = m_site.syncExcludes();
    // The call fills clockLead, and its result tells whether that value may be used.
    site.clockKnown = m_site.serverClockOffset(site.clockLead);
    SiteSynchronization sync(m_session, site, [this](const QString& line) { log(line); });
    // The server's tree is listed on the queue's further sessions where it
    // has them; poolForOtherWork gives none while a queue run holds them.
    if (TransferRunner* runner = m_hooks.queueRun().runner)
        sync.setServerWalk(runner->poolForOtherWork(), runner->simultaneousLimit());
    bool compared = false;
    {
        // The block ends the busy state before a message about a failed comparison is shown.
        BusyScope busy(m_state);
        log(QStringLiteral("Comparing %1 with the server folder...").arg(sync.folders().localFolder()));
        compared = sync.compare();
    }
    if (!compared) {
        dialogs->inform(sync.problem(), UserDialogs::Warning);
        return;
    }
    // Asked only where digests could settle something. Without a Yes the plan stays as the
    // comparison left it.
    if (const int candidates = sync.contentCandidates(); candidates > 0) {
        const UserDialogs::Button answer = dialogs->ask(
            QStringLiteral("%1 files have the same size on both sides but look different. Compare their "
                           "contents by digests the server computes?")
                .arg(candidates),
            UserDialogs::Yes | UserDialogs::No);
        if (answer == UserDialogs::Yes) {
            BusyScope busy(m_state);
            if (!sync.compareContents())
                log(QStringLiteral("The server computes no digests of files: those files are "
                                   "judged by their sizes and times."));
        }
    }
    const SyncPlan& plan = sync.plan();
    log(plan.note);

    // Each row with its alternative for a ticked "delete what is missing".
    QList<UserDialogs::ReviewRow> rows;
    // Runs parallel to rows: each append to one needs an append to the other, because the choice
    // is read back below by the same index.
    QList<QPair<int, Action>> rowItems; // the plan item and what the row does
    int uploads = 0, downloads = 0, excluded = 0;
    for (int i = 0; i < plan.items.size(); ++i) {
        const SyncItem& item = plan.items.at(i);
        if (item.state == SyncItem::State::Excluded) {
            UserDialogs::ReviewRow row;
            row.text = QStringLiteral("Left out ") + (item.folder ? item.path + u'/' : item.path);
            row.detail = item.reason;
            // Shown for information only; the loop over the chosen rows passes over whatever is
            // not checkable.
            row.checkable = false;
            row.checked = false;
            rows.append(row);
            rowItems.append({i, Action::None});
            ++excluded;
            continue;
        }
        if (item.action == Action::None)
            continue;
        // An item that could be either uploaded or deleted here gets two rows, the upload with -1
        // and the deletion with 1, so that exactly one of them counts for either setting of the
        // option.
        const bool alternative = item.deleteAction != Action::None;
        rows.append(rowFor(item, item.action, alternative ? -1 : 0));
        rowItems.append({i, item.action});
        if (alternative) {
            rows.append(rowFor(item, item.deleteAction, 1));
            rowItems.append({i, item.deleteAction});
        }
        // Counts the plain actions, so the summary describes the plan with the delete option
        // unticked.
        if (item.action == Action::Upload)
            ++uploads;
        else if (item.action == Action::Download)
            ++downloads;
    }
    const QString summary = QStringLiteral("%1 to upload, %2 to download, %3 the same, %4 left out. %5")
                                .arg(uploads)
                                .arg(downloads)
                                .arg(plan.sameCount())
                                .arg(excluded)
                                .arg(plan.note);
    bool deleteMissing = false;
    // The dialog hands the user's ticks back in rows and the option in deleteMissing; both are
    // read below.
    if (!dialogs->reviewRows(QStringLiteral("Synchronize"), summary, rows, deleteOptionText(),
                             deleteMissing)) {
        log(QStringLiteral("Synchronization cancelled: nothing was changed."));
        return;
    }
    QList<SyncItem> chosen;
    int deletions = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const UserDialogs::ReviewRow& row = rows.at(r);
        // With deleteMissing true, a row with 1 counts and one with -1 does not; with false it is
        // the other way round. The tick alone would not do: the row that does not apply may still
        // be checked, and one item would then be both transferred and deleted.
        const bool shown = row.withOption == 0 || (row.withOption > 0) == deleteMissing;
        if (!row.checkable || !row.checked || !shown)
            continue;
        // A copy, so that the row's action can replace the planned one without changing the plan.
        SyncItem item = plan.items.at(rowItems.at(r).first);
        item.action = rowItems.at(r).second;
        if (item.action == Action::DeleteHere || item.action == Action::DeleteOnServer)
            ++deletions;
        chosen.append(item);
    }
    // Cancel gives up the whole synchronization, while No drops only the deletions and lets the
    // chosen transfers run.
    if (deletions > 0) {
        const UserDialogs::Button answer = dialogs->ask(
            QStringLiteral("Delete %1 files and folders that are missing on the other side?").arg(deletions),
            UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel, UserDialogs::Warning);
        if (answer == UserDialogs::Cancel) {
            log(QStringLiteral("Synchronization cancelled: nothing was changed."));
            return;
        }
        if (answer != UserDialogs::Yes) {
            chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                        [](const SyncItem& item) {
                                            return item.action == Action::DeleteHere ||
                                                   item.action == Action::DeleteOnServer;
                                        }),
                         chosen.end());
        }
    }
    if (m_hooks.queueRun) {
        SyncRunner::QueueRun queue = m_hooks.queueRun();
        // Lets a queue run lower and raise the busy state while the scope below is open, since the
        // window's session is free for much of such a run.
        queue.setWindowBusy = [this](bool on) { m_state.setBusy(on); };
        sync.setQueueRun(std::move(queue));
    }
    {
        BusyScope busy(m_state);
        sync.run(chosen);
    }
    // Storing is tried only when the run learnt the clock, so the message appears only when there
    // was a value to keep.
    if (sync.clockLearnt() && !m_site.storeServerClockOffset(sync.clock().lead))
        log(QStringLiteral("The server's clock is not kept: the site is not saved."));
    log(QStringLiteral("Synchronization done: %1 changes made, %2 failed.")
            .arg(sync.done())
            .arg(sync.failed()));
    // Both views are refreshed after failures too, because the rows that did succeed have changed
    // files.
    m_hooks.refreshListing();
    m_hooks.refreshLocalExplorer();
}

// The map is built on each call, so changed site settings count at once. problem may be null;
// otherwise it is overwritten even on success, with an empty text.
QUrl SyncCommands::addressOfServerPath(const QByteArray& path, QString* problem) const
{
    const WebAddressMap map(m_site.webAddress(), m_site.webRoot(),
                            SiteFolders(m_site.localDir(), m_site.remoteDir()));
    const WebAddressMap::Result r = map.forServerPath(path);
    if (problem)
        *problem = r.problem;
    return r.address;
}

// Works like addressOfServerPath, but a file outside the site's local folder already fails at the
// mapping to a server path.
QUrl SyncCommands::addressOfLocalPath(const QString& path, QString* problem) const
{
    const WebAddressMap map(m_site.webAddress(), m_site.webRoot(),
                            SiteFolders(m_site.localDir(), m_site.remoteDir()));
    const WebAddressMap::Result r = map.forLocalPath(path);
    if (problem)
        *problem = r.problem;
    return r.address;
}

// Takes the address and problem as the two lookups above give them. An invalid address without a
// reason gets a general message.
void SyncCommands::viewOnWeb(const QUrl& address, const QString& problem)
{
    if (!address.isValid()) {
        UserDialogs::instance()->inform(problem.isEmpty() ? QStringLiteral("Nothing to view on the web.")
                                                          : problem,
                                        UserDialogs::Information);
        return;
    }
    // toDisplayString() leaves out a password contained in the address, so it reaches neither the
    // log nor the message below.
    log(QStringLiteral("Opening %1").arg(address.toDisplayString()));
    if (!WebBrowser::instance().open(address))
        UserDialogs::instance()->inform(
            QStringLiteral("No browser could open %1.").arg(address.toDisplayString()), UserDialogs::Warning);
}

// A stopped object stays in m_keep until the next start, so the pointer alone does not tell
// whether the mode is on.
bool SyncCommands::keepsInStep() const
{
    return m_keep && m_keep->isOn();
}

// Kept here as well as passed on, so that a choice made while the mode is off reaches the object
// created later.
void SyncCommands::setMirrorDeletions(bool on)
{
    m_mirrorDeletions = on;
    if (m_keep)
        m_keep->setMirrorDeletions(on);
}

// The result tells whether the wanted state holds: turning off always succeeds, turning on when
// already on changes nothing, and false means that the start failed.
bool SyncCommands::setKeepInStep(bool on)
{
    if (!on) {
        if (m_keep)
            m_keep->stop(QStringLiteral("turned off"));
        return true;
    }
    if (keepsInStep())
        return true;
    SiteSynchronization::Site site;
    site.name = m_site.savedSiteName();
    site.localDir = m_site.localDir();
    site.remoteDir = m_site.remoteDir();
    site.excludes = m_site.syncExcludes();
    KeepInStep::Hooks h;
    h.log = [this](const QString& text) { log(text); };
    h.isOwnFile = m_hooks.isOwnFile;
    // Only an explicit Yes replaces the file; any other answer leaves it.
    h.askReplace = [](const QString&, const QString& why) {
        return UserDialogs::instance()->ask(why + QStringLiteral(" Replace it with the local file?"),
                                            UserDialogs::Yes | UserDialogs::No,
                                            UserDialogs::Warning) == UserDialogs::Yes;
    };
    h.windowBusy = [this] { return m_state.busy(); };
    h.setWindowBusy = [this](bool on) { m_state.setBusy(on); };
    // A running object has returned above, so this removes only a stopped one, or nothing at the
    // first start.
    delete m_keep;
    m_keep = new KeepInStep(m_session, site, std::move(h), this);
    m_keep->setMirrorDeletions(m_mirrorDeletions);
    // Connected before start(), so that a signal sent during the start is passed on too.
    connect(m_keep, &KeepInStep::statusChanged, this, &SyncCommands::keepInStepStatus);
    connect(m_keep, &KeepInStep::stopped, this, &SyncCommands::keepInStepStopped);
    QString problem;
    if (!m_keep->start(&problem)) {
        UserDialogs::instance()->inform(problem, UserDialogs::Warning);
        return false;
    }
    return true;
}
