/*
 * Merges the paths of both trees into one sorted list and gives each path a row with a state, an
 * action and a reason. An excluded row is settled first. A path on both sides goes to judgeBoth(),
 * which asks the record and falls back on judgeByTimes(); a path on one side becomes a copy, with
 * a deletion as its alternative where one is offered. Files found the same end in plan.same,
 * folders found the same in neither list, and the other rows in plan.items.
 */
#include "sync/SyncComparison.h"

#include "sync/SyncRecord.h"

#include <algorithm>

namespace {

using State = SyncItem::State;
using Action = SyncItem::Action;

// Divisions cut downwards: 5400 seconds give "1 h 30 min", 200000 give "2 days". Callers pass a
// positive span, negating it where the server's file is the later one.
QString spanText(qint64 seconds)
{
    // Less than a minute would divide to 0, so it is shown as 1 min.
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(qMax<qint64>(1, seconds / 60));
    if (seconds < 48 * 3600)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
    return QStringLiteral("%1 days").arg(seconds / 86400);
}

void judgeByTimes(SyncItem& item, const ServerClock& clock)
{
    const SyncTreeRow& l = item.local;
    const SyncTreeRow& s = item.server;
    // A negative size means unknown. It is kept apart from a difference, so two unknown sizes do
    // not pass as equal.
    const bool sizesKnown = l.size >= 0 && s.size >= 0;
    const bool sameSize = sizesKnown && l.size == s.size;
    int precision = 0;
    // Without a known clock this stays invalid, which sends the row to the comparison by size
    // below.
    const QDateTime listed =
        clock.known() ? ServerClock::listedAsLocal(s.listedTime, &precision) : QDateTime();
    // The lead is in seconds: with a lead of 300, a file listed at 12:05 was written at 12:00 by
    // this computer's clock.
    const QDateTime serverTime = listed.isValid() ? listed.addSecs(-clock.lead) : QDateTime();
    if (!serverTime.isValid() || !l.modified.isValid()) {
        if (sameSize) {
            item.state = State::Same;
            item.reason = QStringLiteral("same size (times not compared)");
        } else {
            // Nothing tells the direction here, so the upload is offered but not ticked.
            item.state = State::DifferentSizeOnly;
            item.action = Action::Upload;
            item.proposed = false;
            item.reason = sizesKnown ? QStringLiteral("sizes differ (%1 here, %2 on the server); the times "
                                                      "cannot tell which is newer")
                                           .arg(l.size)
                                           .arg(s.size)
                                     : QStringLiteral("the server does not tell its exact size");
        }
        return;
    }
    const qint64 ahead = serverTime.secsTo(l.modified); // > 0: the local file is newer
    // The margin itself already counts as a difference: with a precision of 60 and a slack of 0,
    // files 59 seconds apart are the same and files 60 seconds apart are not.
    if (qAbs(ahead) < precision + clock.slack) {
        // With times this close an unknown size is no evidence of a change, so the row counts as
        // the same.
        if (sameSize || !sizesKnown) {
            item.state = State::Same;
        } else {
            item.state = State::DifferentSizeOnly;
            item.action = Action::Upload;
            item.proposed = false;
            item.reason = QStringLiteral("same time, different size (%1 here, %2 on the server)")
                              .arg(l.size)
                              .arg(s.size);
        }
    } else if (ahead > 0) {
        // Sizes are not looked at once the times are far enough apart; equal sizes still give a
        // transfer.
        item.state = State::NewerHere;
        item.action = Action::Upload;
        item.reason = QStringLiteral("the local file is %1 later").arg(spanText(ahead));
    } else {
        item.state = State::NewerOnServer;
        item.action = Action::Download;
        item.reason = QStringLiteral("the server's file is %1 later").arg(spanText(-ahead));
    }
}

void judgeBoth(SyncItem& item, const SyncRecord& record, const ServerClock& clock)
{
    // The action stays None, so SyncRunner does nothing for such a row even if it is chosen.
    if (item.local.folder != item.server.folder) {
        item.state = State::DifferentSizeOnly;
        item.proposed = false;
        item.reason = QStringLiteral("a folder on one side, a file on the other: left alone");
        return;
    }
    if (item.folder) {
        item.state = State::Same;
        return;
    }
    if (const SyncRecord::Entry* e = record.find(item.path)) {
        // Both matches are exact, so a file set back to an older time counts as changed too. They
        // compare each side with its own past, which works without a known clock.
        const bool localSame = SyncRecord::localMatches(*e, item.local);
        const bool serverSame = SyncRecord::serverMatches(*e, item.server);
        // This holds however far apart the two times are, as after an upload that gave the
        // server's copy a later time.
        if (localSame && serverSame) {
            item.state = State::Same;
            return;
        }
        if (!localSame && serverSame) {
            item.state = State::NewerHere;
            item.action = Action::Upload;
            item.reason = QStringLiteral("changed here since the last synchronization");
            return;
        }
        if (localSame) {
            item.state = State::NewerOnServer;
            item.action = Action::Download;
            item.reason = QStringLiteral("changed on the server since the last synchronization");
            return;
        }
        // With both sides changed the record cannot give a direction. The times suggest one, but
        // the row is left unticked because a copy would overwrite the other side's change; if the
        // times and sizes agree, the file stays the same.
        judgeByTimes(item, clock);
        if (item.state != State::Same) {
            item.proposed = false;
            item.reason =
                QStringLiteral("changed on both sides since the last synchronization; ") + item.reason;
        }
        return;
    }
    judgeByTimes(item, clock);
}

} // namespace

QString SyncItem::stateText(State state)
{
    switch (state) {
    case State::NewHere:
        return QStringLiteral("new here");
    case State::NewerHere:
        return QStringLiteral("newer here");
    case State::NewOnServer:
        return QStringLiteral("new on the server");
    case State::NewerOnServer:
        return QStringLiteral("newer on the server");
    case State::Same:
        return QStringLiteral("same");
    case State::DifferentSizeOnly:
        return QStringLiteral("different size only");
    case State::Excluded:
        return QStringLiteral("excluded");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so
    // compilers can warn when a new state lacks its text.
    return QString();
}

// These texts also begin SyncRunner's failure messages for rows sent through the queue.
QString SyncItem::actionText(Action action)
{
    switch (action) {
    case Action::None:
        return QStringLiteral("Leave");
    case Action::Upload:
        return QStringLiteral("Upload");
    case Action::Download:
        return QStringLiteral("Download");
    case Action::MakeServerFolder:
        return QStringLiteral("Make folder on the server");
    case Action::MakeLocalFolder:
        return QStringLiteral("Make folder here");
    case Action::DeleteOnServer:
        return QStringLiteral("Delete on the server");
    case Action::DeleteHere:
        return QStringLiteral("Delete here");
    }
    return QString();
}

SyncPlan SyncComparison::compare(const SyncTree& local, const SyncTree& server, const SyncRecord& record,
                                 const ServerClock& clock)
{
    SyncPlan plan;
    plan.timesTrusted = clock.known();
    plan.note = clock.describe();
    QStringList paths = local.rows.keys();
    for (auto it = server.rows.constBegin(); it != server.rows.constEnd(); ++it) {
        if (!local.rows.contains(it.key()))
            paths.append(it.key());
    }
    // A folder sorts before what is below it, since its path is a prefix of theirs. Its contents
    // need not follow directly: "css-old" comes between "css" and "css/site.css".
    std::sort(paths.begin(), paths.end());
    for (const QString& path : std::as_const(paths)) {
        SyncItem item;
        item.path = path;
        const auto l = local.rows.constFind(path);
        const auto s = server.rows.constFind(path);
        item.here = l != local.rows.constEnd();
        item.onServer = s != server.rows.constEnd();
        if (item.here)
            item.local = *l;
        if (item.onServer)
            item.server = *s;
        // Where both sides have the path the local row gives the kind; judgeBoth() catches a
        // server row of another kind.
        item.folder = item.here ? item.local.folder : item.server.folder;
        const QString excludedBy = item.here ? item.local.excludedBy : item.server.excludedBy;
        if (!excludedBy.isEmpty()) {
            item.state = State::Excluded;
            item.proposed = false;
            item.reason = QStringLiteral("left out by \"%1\"").arg(excludedBy);
            plan.items.append(item);
            continue;
        }
        if (item.here && item.onServer) {
            judgeBoth(item, record, clock);
        } else if (item.here) {
            item.state = State::NewHere;
            item.action = item.folder ? Action::MakeServerFolder : Action::Upload;
            // A recorded file was once on both sides, so its absence on the server means a
            // deletion there. Without an entry it may never have been uploaded, and no deletion
            // here is offered for it.
            if (!item.folder && record.contains(path)) {
                item.reason = QStringLiteral("deleted on the server since the last synchronization");
                item.deleteAction = Action::DeleteHere;
            } else {
                item.reason = QStringLiteral("not on the server");
            }
        } else {
            item.state = State::NewOnServer;
            item.action = item.folder ? Action::MakeLocalFolder : Action::Download;
            // Offered for each row that is on the server alone, folders included; the record
            // changes only the reason shown.
            item.deleteAction = Action::DeleteOnServer;
            item.reason = !item.folder && record.contains(path)
                              ? QStringLiteral("deleted here since the last synchronization")
                              : QStringLiteral("not here");
        }
        if (item.state == State::Same) {
            // The record holds files, so a folder that is the same has no use in either list.
            if (!item.folder)
                plan.same.append(item);
            continue;
        }
        plan.items.append(item);
    }
    return plan;
}
