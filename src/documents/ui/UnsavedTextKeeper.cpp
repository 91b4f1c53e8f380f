#include "documents/ui/UnsavedTextKeeper.h"

#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/DocumentText.h"
#include "documents/RecoveryFolder.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"

#include <QDebug>
#include <QPromise>

UnsavedTextKeeper::UnsavedTextKeeper(DocumentTabs& tabs,
                                     std::function<QByteArray(const DocumentTab*)> remoteName,
                                     std::function<DocumentTab*(const UnsavedJournal::Entry&)> restore,
                                     const QString& root, QObject* parent)
    : QObject(parent), m_tabs(tabs), m_remoteName(std::move(remoteName)), m_restore(std::move(restore)),
      m_journal(root)
{
    // One worker: the writes of all documents take turns, and a document's
    // writes keep their order. It ends itself after a while without work.
    m_pool.setMaxThreadCount(1);
    auto opened = std::make_shared<QPromise<QString>>();
    m_opening = opened->future();
    m_openPending = true;
    m_pool.start([this, opened] {
        opened->start();
        QString error;
        // A lock file is synced to disk: no business of the GUI thread.
        if (!m_journal.open(&error))
            opened->addResult(error.isEmpty() ? QStringLiteral("Cannot open the unsaved-text folder")
                                              : error);
        opened->finish();
    });
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &UnsavedTextKeeper::writeInBackground);
    // Every change, save and close passes here; the timer restarts, so the
    // text is written once typing pauses.
    connect(&m_tabs, &DocumentTabs::documentStateChanged, this, [this] {
        if (!m_openFailed)
            m_delay.start();
    });
    // What the server lacks is kept as it is now: after the close the
    // document can no longer be asked.
    connect(&m_tabs, &DocumentTabs::documentClosing, this, [this](DocumentTab* tab) {
        if (!isOpen() || !tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
            return;
        if (notOnServer(tab))
            store(tab, true, When::Now);
        else
            forget(tab);
    });
}

UnsavedTextKeeper::~UnsavedTextKeeper()
{
    settleAll();
    m_pool.waitForDone();
    journal().close();
}

UnsavedJournal& UnsavedTextKeeper::journal()
{
    // Not isValid(): a future is valid only once its job has started.
    if (m_openPending) {
        m_openPending = false;
        m_opening.waitForFinished();
        if (m_opening.resultCount() > 0) {
            m_openFailed = true;
            qWarning().noquote() << m_opening.result();
        }
        m_opening = {};
    }
    return m_journal;
}

bool UnsavedTextKeeper::isOpen()
{
    return !journal().folder().isEmpty();
}

QString UnsavedTextKeeper::keyOf(DocumentTab* tab)
{
    auto it = m_keys.find(tab);
    if (it != m_keys.end())
        return *it;
    const QString key = QStringLiteral("doc%1").arg(m_nextKey++);
    m_keys.insert(tab, key);
    connect(tab, &QObject::destroyed, this, [this, tab, key] {
        settle(key);
        m_keys.remove(tab);
        m_saving.remove(tab);
        m_changes.remove(tab);
        const Stored kept = m_stored.take(tab);
        const QString path = NormalizedFilePath(kept.path);
        const bool confirmed = m_confirmed.contains(path) && !uploading(kept.path);
        // Closing a document does not send its edit anywhere: one the server
        // may not have stays until an upload of its working copy succeeds.
        if (kept.notOnServer && !kept.path.isEmpty() && !confirmed)
            m_closedUnsent.insert(path, key);
        else
            journal().drop(key);
    });
    return key;
}

void UnsavedTextKeeper::trackChanges(DocumentTab* tab)
{
    Changes& c = m_changes[tab];
    if (c.editor == tab->Editor)
        return;
    // A new editor is a new text as far as the journal knows.
    c.editor = tab->Editor;
    ++c.count;
    connect(tab->Editor, &QsciScintilla::textChanged, this, [this, tab, editor = tab->Editor] {
        if (auto it = m_changes.find(tab); it != m_changes.end() && it->editor == editor)
            ++it->count;
    });
}

void UnsavedTextKeeper::setUploadState(std::function<bool(const QString&)> uploading)
{
    m_uploading = std::move(uploading);
}

bool UnsavedTextKeeper::uploading(const QString& path) const
{
    return m_uploading && m_uploading(path);
}

bool UnsavedTextKeeper::notOnServer(DocumentTab* tab)
{
    if (!tab->IsRemote)
        return false;
    const QString path = tab->localPath();
    if (tab->UploadFailed || uploading(path))
        return true;
    if (!m_saving.contains(tab))
        return false;
    if (m_confirmed.contains(NormalizedFilePath(path))) {
        m_saving.remove(tab);
        return false;
    }
    // A modified text is kept anyway, and a normal end asked about it. An
    // unmodified one was written by the save, which has not reported an
    // upload yet: the server may not have it.
    return !m_tabs.isDocumentModified(tab);
}

void UnsavedTextKeeper::store(DocumentTab* tab, bool unsent, When when, const QByteArray* savedText)
{
    const QString key = keyOf(tab);
    trackChanges(tab);
    UnsavedJournal::Origin origin = originOf(tab);
    origin.notOnServer = unsent;
    const quint64 changes = m_changes.value(tab).count;
    const auto same = [&](bool keptUnsent, const QString& keptCopy, quint64 keptChanges) {
        return !savedText && keptChanges == changes && keptUnsent == unsent && keptCopy == origin.keptCopy;
    };
    if (when == When::InBackground) {
        // Taking a large text costs a copy: not again while nothing changed.
        const auto kept = m_stored.constFind(tab);
        const auto writer = m_writers.constFind(key);
        const Write* newest = writer == m_writers.cend() ? nullptr
                              : writer->waiting          ? &*writer->waiting
                                                         : &writer->runningWrite;
        if (newest ? newest->fromEditor &&
                         same(newest->origin.notOnServer, newest->origin.keptCopy, newest->changes)
                   : kept != m_stored.cend() && same(kept->notOnServer, kept->keptCopy, kept->changes))
            return;
    }
    Write write{tab,
                key,
                journal().folder(),
                origin,
                savedText ? *savedText : tab->Editor->textBytes(),
                tab->localPath(),
                changes,
                savedText == nullptr};
    if (when == When::Now) {
        settle(key);
        apply(write, writeEntry(write, previousHash(write)));
        return;
    }
    if (write.folder.isEmpty())
        return;
    Writer& writer = m_writers[key];
    if (writer.busy)
        writer.waiting = std::move(write);
    else
        startWrite(writer, std::move(write));
}

std::optional<size_t> UnsavedTextKeeper::previousHash(const Write& write) const
{
    const auto kept = m_stored.constFind(write.tab);
    if (kept == m_stored.cend() || kept->notOnServer != write.origin.notOnServer ||
        kept->keptCopy != write.origin.keptCopy)
        return std::nullopt;
    return kept->hash;
}

UnsavedTextKeeper::Outcome UnsavedTextKeeper::writeEntry(const Write& write, std::optional<size_t> previous)
{
    Outcome o;
    o.hash = qHash(write.text);
    if (previous && *previous == o.hash)
        o.unchanged = true;
    else
        o.written = UnsavedJournal::writeEntry(write.folder, write.key, write.origin, write.text, &o.error);
    return o;
}

void UnsavedTextKeeper::startWrite(Writer& writer, Write write)
{
    // The job owns the text; the writer keeps the rest for the outcome.
    auto job = std::make_shared<QPromise<Outcome>>();
    writer.running = job->future();
    writer.busy = true;
    const std::optional<size_t> previous = previousHash(write);
    writer.runningWrite = write;
    writer.runningWrite.text.clear();
    const QString key = write.key;
    m_pool.start([this, job, previous, write = std::move(write)] {
        job->start();
        job->addResult(writeEntry(write, previous));
        job->finish();
        // Dropped unposted if the keeper is gone; its destructor waited anyway.
        QMetaObject::invokeMethod(
            this, [this, key = write.key] { writeFinished(key); }, Qt::QueuedConnection);
    });
}

void UnsavedTextKeeper::writeFinished(const QString& key)
{
    auto it = m_writers.find(key);
    // Settled already by a write that could not wait for this report.
    if (it == m_writers.end() || !it->busy || !it->running.isFinished())
        return;
    apply(it->runningWrite, it->running.result());
    it->busy = false;
    if (it->waiting) {
        Write next = std::move(*it->waiting);
        it->waiting.reset();
        startWrite(*it, std::move(next));
    } else {
        m_writers.erase(it);
    }
}

void UnsavedTextKeeper::settle(const QString& key)
{
    auto it = m_writers.find(key);
    if (it == m_writers.end())
        return;
    if (it->busy) {
        it->running.waitForFinished();
        apply(it->runningWrite, it->running.result());
    }
    m_writers.erase(it);
}

void UnsavedTextKeeper::settleAll()
{
    const QList<QString> keys = m_writers.keys();
    for (const QString& key : keys)
        settle(key);
}

void UnsavedTextKeeper::apply(const Write& write, const Outcome& outcome)
{
    if (outcome.written) {
        m_stored.insert(write.tab, Stored{outcome.hash, write.origin.notOnServer, write.path,
                                          write.origin.keptCopy, write.fromEditor ? write.changes : ~0ull});
        journal().noteStored(write.key, write.origin.notOnServer);
    } else if (outcome.unchanged) {
        if (auto kept = m_stored.find(write.tab); kept != m_stored.end() && write.fromEditor)
            kept->changes = write.changes;
    } else {
        qWarning().noquote() << "Unsaved text not kept:" << outcome.error;
    }
}

void UnsavedTextKeeper::forget(DocumentTab* tab)
{
    const QString key = keyOf(tab);
    settle(key);
    if (m_stored.remove(tab))
        journal().drop(key);
}

void UnsavedTextKeeper::keepNow(DocumentTab* tab)
{
    if (!isOpen() || !tab || !tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
        return;
    // Until the server confirms the upload, the text may be nowhere else.
    if (tab->IsRemote)
        m_saving.insert(tab);
    m_confirmed.remove(NormalizedFilePath(tab->localPath()));
    store(tab, tab->IsRemote || notOnServer(tab), When::Now);
}

void UnsavedTextKeeper::uploadFinished(const QString& workingCopy, bool ok)
{
    const QString key = NormalizedFilePath(workingCopy);
    if (ok)
        m_confirmed.insert(key);
    else
        m_confirmed.remove(key);
    // Judged on the next write, once the opener has taken the report in.
    if (isOpen())
        m_delay.start();
}

void UnsavedTextKeeper::forgetConfirmedCopies()
{
    for (auto it = m_closedUnsent.begin(); it != m_closedUnsent.end();) {
        bool reopened = false;
        for (DocumentTab* tab : m_tabs.documents())
            reopened = reopened || NormalizedFilePath(tab->localPath()) == it.key();
        if (m_confirmed.contains(it.key()) && !reopened && !uploading(it.key())) {
            journal().drop(it.value());
            it = m_closedUnsent.erase(it);
        } else {
            ++it;
        }
    }
}

UnsavedJournal::Origin UnsavedTextKeeper::originOf(const DocumentTab* tab) const
{
    UnsavedJournal::Origin o;
    o.remote = tab->IsRemote;
    o.fileName = tab->FileName;
    o.utf8 = tab->Encoding.Utf8;
    o.bom = tab->Encoding.HasBom;
    if (tab->IsRemote) {
        o.host = tab->Server.host;
        o.port = tab->Server.port;
        o.user = tab->Server.user;
        o.protocol = protocolFromScheme(tab->Server.protocol);
        o.remoteFolder = tab->RemoteFolder;
        o.remoteName = m_remoteName ? m_remoteName(tab) : QByteArray();
        o.stamp = tab->ServerStamp;
        o.keptCopy = m_tabs.recoveryCopy(tab->localPath());
    } else if (tab->HasFile) {
        o.localPath = tab->localPath();
    }
    return o;
}

void UnsavedTextKeeper::writePending()
{
    writeTexts(When::Now);
}

void UnsavedTextKeeper::writeInBackground()
{
    writeTexts(When::InBackground);
}

void UnsavedTextKeeper::writeTexts(When when)
{
    m_delay.stop();
    if (!isOpen())
        return;
    for (DocumentTab* tab : m_tabs.documents()) {
        if (!tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
            continue;
        const bool unsent = notOnServer(tab);
        if (!unsent && !m_tabs.isDocumentModified(tab)) {
            forget(tab);
            continue;
        }
        store(tab, unsent, when);
    }
    forgetConfirmedCopies();
}

void UnsavedTextKeeper::writeAtEnd()
{
    m_delay.stop();
    if (!isOpen())
        return;
    settleAll();
    for (DocumentTab* tab : m_tabs.documents()) {
        if (!tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
            continue;
        if (!notOnServer(tab)) {
            forget(tab);
            continue;
        }
        // Changes made since the save were declined at the close question.
        const LoadedDocument saved =
            m_tabs.isDocumentModified(tab) ? DocumentText::load(tab->localPath()) : LoadedDocument{};
        store(tab, true, When::Now, saved.ok ? &saved.text : nullptr);
    }
    forgetConfirmedCopies();
}

void UnsavedTextKeeper::offerLeftovers()
{
    const QList<UnsavedJournal::Entry> entries = journal().takeLeftovers();
    for (const UnsavedJournal::Entry& e : entries) {
        const QString question =
            e.origin.notOnServer
                ? QStringLiteral(
                      "The edit of %1 (%2) was kept on this computer: the server never confirmed it.\n"
                      "Do you want to open it again?\n"
                      "No discards it; Cancel asks again at the next start.")
                : QStringLiteral(
                      "Quillmark ended without saving %1 (%2).\nDo you want to restore the unsaved text?");
        const int buttons =
            UserDialogs::Yes | UserDialogs::No | (e.origin.notOnServer ? UserDialogs::Cancel : 0);
        const auto answer = UserDialogs::instance()->ask(
            question.arg(e.origin.fileName, e.origin.displayText()), buttons, UserDialogs::Question);
        // Restored texts live on in this instance's journal from now on; one
        // that could not be restored, or was put off, stays for the next start.
        if (answer == UserDialogs::No) {
            // Discarded: its copy in the recovery folder goes too.
            RecoveryFolder::discard(e.origin.keptCopy);
            journal().discardLeftover(e);
        } else if (answer == UserDialogs::Yes && m_restore && m_restore(e)) {
            journal().discardLeftover(e);
        }
    }
    journal().releaseLeftovers(false);
    writePending();
}
