#pragma once
// Carries out the chosen rows of a synchronization: folders first (parents
// before children), then the files, then deletions (files before their
// folders). An upload that replaces a server file takes the save's road
// (AtomicUpload: a temporary name, the page's permissions, a rename over
// it, and the save's question where that cannot be); a new file goes to a
// temporary name and is renamed into place, so no visitor ever sees half a
// page. A download replaces the local file only when complete. Every file
// that ends in step goes into the record, and the uploads teach the
// server's clock (ServerClock::leadFromUploads).
//
// With a transfer queue that moves several files at once (QueueRun), the
// server's rows go through it as its entries, on its further sessions,
// each row in the queue's view; the window's session is free meanwhile.
// Otherwise all runs on the session given, one request at a time.
//
// The record takes the server's side of a download from the walk's row,
// and of an upload from what the upload learnt of its temporary file
// before the rename (size and exact time), written as the listing writes
// times: one folder of uploaded files is listed afterwards to learn that
// form (SyncRecord::listingShift), and folders are listed for the record
// only where an upload learnt nothing or the form cannot be learnt.

#include "ftp/RemoteFileStamp.h"
#include "sync/SyncComparison.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class RemoteSession;
class SyncRecord;
class TransferQueueModel;
class TransferRunner;
struct RemoteResult;

class SyncRunner
{
public:
    using Log = std::function<void(const QString&)>;

    struct QueueRun
    {
        TransferRunner* runner = nullptr; // whose session is the one given
        TransferQueueModel* queue = nullptr;
        // The window is busy only while its own session works for the run.
        std::function<void(bool)> setWindowBusy;
    };

    SyncRunner(RemoteSession& session, const QString& localFolder, const QByteArray& serverFolder, Log log);
    void setQueueRun(QueueRun queue) { m_queueRun = std::move(queue); }

    // Runs items (in any order); the record learns each file in step.
    void run(const QList<SyncItem>& items, SyncRecord& record);
    // Asks the running run to stop after the file it is at. A request that
    // was aborted or lost its connection stops the run as well.
    void stop() { m_stopped = true; }

    int done() const { return m_done; }
    int failed() const { return m_failed; }
    // Each upload's end on this clock and the file's listed time afterwards.
    const QList<QPair<QDateTime, QString>>& uploadTimes() const { return m_uploadTimes; }

    // The server path of a row, made from its local path where the server
    // does not have it yet.
    QByteArray serverPathOf(const SyncItem& item) const;
    QString localPathOf(const SyncItem& item) const;

private:
    void runThroughQueue(const QList<SyncItem>& folders, const QList<SyncItem>& files,
                         const QList<SyncItem>& deletions, SyncRecord& record);
    bool upload(const SyncItem& item, const QByteArray& target);
    bool download(const SyncItem& item);
    bool deleteHere(const SyncItem& item);
    void learnServerRows(const QList<SyncItem>& files, SyncRecord& record,
                         const QList<QPair<QString, QDateTime>>& uploadEnds);
    bool fail(const QString& what, const QString& why);
    bool fail(const QString& what, const RemoteResult& result);

    RemoteSession& m_session;
    QString m_localFolder;
    QByteArray m_serverFolder;
    Log m_log;
    bool m_stopped = false;
    int m_done = 0;
    int m_failed = 0;
    QList<QPair<QDateTime, QString>> m_uploadTimes;
    QueueRun m_queueRun;
    // What each upload that ended well learnt of its file, by the row's path.
    QHash<QString, RemoteFileStamp> m_learnt;
};
