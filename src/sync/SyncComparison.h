#pragma once
// Compares a site's local tree with its server tree and proposes what to
// move. A file on both sides is judged by the record of the last
// synchronization where it has one (which side changed since), else by its
// times on one clock (ServerClock; times closer than the listing's
// precision are the same) and its size; where the server's times cannot be
// trusted, by its size alone, and the plan says so. A file on one side only
// is new there, or - where the record had it on both - gone on the other:
// it is copied unless the user asks to delete what is missing, which the
// plan offers as each row's alternative (server files missing here, and
// local files the server no longer has since the last synchronization).

#include "sync/ServerClock.h"
#include "sync/SyncTree.h"

#include <QList>
#include <QString>

class SyncRecord;

struct SyncItem
{
    enum class State { NewHere, NewerHere, NewOnServer, NewerOnServer, Same, DifferentSizeOnly, Excluded };
    enum class Action {
        None,
        Upload,
        Download,
        MakeServerFolder,
        MakeLocalFolder,
        DeleteOnServer,
        DeleteHere
    };

    QString path; // below the site's folders, "/" separators
    bool folder = false;
    State state = State::Same;
    Action action = Action::None;
    // What a ticked "delete what is missing on the other side" does instead.
    Action deleteAction = Action::None;
    // Ticked in the preview at first (a row whose direction is a guess is not).
    bool proposed = true;
    QString reason;
    SyncTreeRow local;  // empty when the file is not here
    SyncTreeRow server; // empty when it is not on the server
    bool here = false;
    bool onServer = false;

    static QString stateText(State state);
    static QString actionText(Action action);
};

struct SyncPlan
{
    QList<SyncItem> items; // every row but the files that are the same, in path order
    QList<SyncItem> same;  // the files that are the same (for the record)
    int sameCount() const { return int(same.size()); }
    bool timesTrusted = false;
    QString note; // how times were judged, for the preview and the log
};

namespace SyncComparison {

SyncPlan compare(const SyncTree& local, const SyncTree& server, const SyncRecord& record,
                 const ServerClock& clock);

} // namespace SyncComparison
