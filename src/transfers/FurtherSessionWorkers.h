#pragma once
// The runs over the pool's further sessions (the queue, the tree delete, the
// folder walk) each keep one worker per session they hold; finding and
// dropping a session's worker is the same for all of them.

#include "remote/RemoteSession.h"

#include <memory>
#include <vector>

namespace FurtherSessionWorkers {

template <class Worker>
Worker* of(const std::vector<std::unique_ptr<Worker>>& workers, const RemoteSession* session)
{
    for (const auto& w : workers)
        if (w->session == session)
            return w.get();
    return nullptr;
}

// Drops the session's worker and everything the run listened to on it.
template <class Worker>
void remove(std::vector<std::unique_ptr<Worker>>& workers, RemoteSession* session, const QObject* run)
{
    for (auto it = workers.begin(); it != workers.end(); ++it) {
        if ((*it)->session == session) {
            session->disconnect(run);
            workers.erase(it);
            return;
        }
    }
}

} // namespace FurtherSessionWorkers
