/*
 * Runs a whole-site synchronization in steps that share m_plan, m_record and m_clock. compare()
 * comes first: it scans both trees, learns the server's clock if none is known and builds the
 * plan. compareContents() may then move rows of that plan to the same ones, and run() carries out
 * the chosen items, updates the record and learns the clock again from the uploads.
 */
#include "sync/SiteSynchronization.h"

#include "common/RemoteText.h"
#include "remote/RemoteSession.h"
#include "sync/ContentCheck.h"
#include "sync/SyncRunner.h"

#include <QFileInfo>

#include <algorithm>

SiteSynchronization::SiteSynchronization(RemoteSession& session, const Site& site, Log log)
    : m_session(session), m_site(site), m_log(std::move(log)), m_folders(site.localDir, site.remoteDir),
      m_excludes(site.excludes), m_record(site.name, m_folders.localFolder(), m_folders.serverFolder())
{
    // A stored lead gets a slack of 60 seconds and keeps compare() from asking the server for a
    // sample time.
    if (site.clockKnown) {
        m_clock.source = ServerClock::Source::Stored;
        m_clock.lead = site.clockLead;
        m_clock.slack = 60;
    }
}

// False leaves the reason in m_problem. Local conditions are tested first, so a missing folder is
// found before the server is walked.
bool SiteSynchronization::compare()
{
    if (m_folders.localFolder().isEmpty()) {
        m_problem = m_site.localDir.trimmed().isEmpty()
                        ? QStringLiteral("The site has no local folder to synchronize with.")
                        : m_folders.refusal();
        return false;
    }
    if (!QFileInfo(m_folders.localFolder()).isDir()) {
        m_problem = QStringLiteral("The local folder %1 does not exist.").arg(m_folders.localFolder());
        return false;
    }
    m_record.load();
    const SyncTree local = SyncTreeScan::local(m_folders.localFolder(), m_excludes);
    const SyncTree server =
        SyncTreeScan::server(m_session, m_folders.serverFolder(), m_excludes, m_log, m_walkPool, m_walkLimit);
    // Gives up only when nothing at all was read. If some folders failed but rows exist, the plan
    // is still made and its note gives their number.
    if (server.unreadable > 0 && server.rows.isEmpty()) {
        m_problem = QStringLiteral("The server folder %1 could not be read.")
                        .arg(RemoteText::decode(m_folders.serverFolder()));
        return false;
    }
    if (!m_clock.known())
        learnClockFromStat(server);
    m_plan = SyncComparison::compare(local, server, m_record, m_clock);
    if (server.unreadable > 0)
        m_plan.note +=
            QStringLiteral(" %1 server folders could not be read and are left out.").arg(server.unreadable);
    if (local.linksSkipped + server.linksSkipped > 0)
        m_plan.note += QStringLiteral(" Links are not followed (%1 left out).")
                           .arg(local.linksSkipped + server.linksSkipped);
    return true;
}

// One stat call serves the whole site. Without a usable sample or answer the clock stays unknown,
// and the comparison goes ahead with it so.
void SiteSynchronization::learnClockFromStat(const SyncTree& server)
{
    if (!m_session.capabilities().modificationTimes)
        return;
    // The newest listed file: its listing shows minutes, not just a year.
    const SyncTreeRow* sample = nullptr;
    QDateTime newest;
    for (const SyncTreeRow& row : server.rows) {
        const QDateTime t = ServerClock::listedAsLocal(row.listedTime);
        if (!row.folder && row.excludedBy.isEmpty() && t.isValid() && (!sample || t > newest)) {
            sample = &row;
            newest = t;
        }
    }
    if (!sample)
        return;
    RemoteFileInfo info;
    if (!m_session.stat(sample->serverPath, RemoteFileInfo::Time, info) || !info.modified.isValid())
        return;
    // If the listed time reads as 12:00:00 UTC and the exact one is 10:00:40, the difference of
    // 7160 seconds is rounded up to a lead of 7200.
    const std::optional<int> lead = ServerClock::leadFromStat(sample->listedTime, info.modified);
    if (!lead)
        return;
    m_clock.source = ServerClock::Source::StatBesideListing;
    m_clock.lead = *lead;
    m_clock.slack = 0;
    m_clockLearnt = true;
    m_log(QStringLiteral("Learnt the server's clock from the time of %1: %2")
              .arg(RemoteText::decode(sample->serverPath), m_clock.describe()));
}

void SiteSynchronization::run(const QList<SyncItem>& chosen)
{
    SyncRunner runner(m_session, m_folders.localFolder(), m_folders.serverFolder(), m_log);
    runner.setQueueRun(m_queueRun);
    // Files already the same are recorded too, though nothing is transferred for them, so a later
    // run has something to compare them with. Existing entries are left as they are.
    for (const SyncItem& same : m_plan.same) {
        if (!m_record.contains(same.path))
            m_record.put(same.path, same.local, same.server);
    }
    runner.run(chosen, m_record);
    m_done = runner.done();
    m_failed = runner.failed();
    // Uploads overrule a stored lead or one from a stat. Without a usable upload time there is no
    // lead and the clock stays as it was.
    if (const std::optional<int> lead = ServerClock::leadFromUploads(runner.uploadTimes())) {
        if (m_clock.source != ServerClock::Source::Uploads || m_clock.lead != *lead) {
            m_clock.source = ServerClock::Source::Uploads;
            m_clock.lead = *lead;
            m_clock.slack = 60;
            m_clockLearnt = true;
            m_log(QStringLiteral("Learnt the server's clock from the files just uploaded: ") +
                  m_clock.describe());
        }
    }
    // For a site without a name the test stops before save(), so nothing is written and no failure
    // is logged.
    if (!m_site.name.isEmpty() && !m_record.save())
        m_log(QStringLiteral("The record of this synchronization could not be written to %1; the next one "
                             "compares by times again.")
                  .arg(m_record.filePath()));
}

// Counts the rows compareContents() could decide, without asking for a digest; 0 when the server
// offers none.
int SiteSynchronization::contentCandidates() const
{
    if (m_session.capabilities().fileDigests == 0)
        return 0;
    return int(std::count_if(m_plan.items.cbegin(), m_plan.items.cend(), &ContentCheck::canDecide));
}

// Works on the plan compare() left. Rows found the same move to m_plan.same, so a following run()
// records them.
bool SiteSynchronization::compareContents()
{
    ContentCheck check(m_session, m_folders.localFolder(), m_log);
    if (!check.check(m_plan))
        return false;
    m_log(QStringLiteral("Compared the contents of %1 files with %2.")
              .arg(check.checked())
              .arg(check.algorithmsUsed()));
    return true;
}
