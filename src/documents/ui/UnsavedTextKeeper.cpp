#include "documents/ui/UnsavedTextKeeper.h"

#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/DocumentText.h"
#include "documents/RecoveryFolder.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"

#include <QDebug>

UnsavedTextKeeper::UnsavedTextKeeper(DocumentTabs& tabs,
                                     std::function<QByteArray(const DocumentTab*)> remoteName,
                                     std::function<DocumentTab*(const UnsavedJournal::Entry&)> restore,
                                     const QString& root, QObject* parent)
    : QObject(parent), m_tabs(tabs), m_remoteName(std::move(remoteName)), m_restore(std::move(restore)),
      m_journal(root)
{
    QString error;
    if (!m_journal.open(&error))
        qWarning().noquote() << error;
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &UnsavedTextKeeper::writePending);
    // Every change, save and close passes here; the timer restarts, so the
    // text is written once typing pauses.
    connect(&m_tabs, &DocumentTabs::documentStateChanged, this, [this] {
        if (isOpen())
            m_delay.start();
    });
    // What the server lacks is kept as it is now: after the close the
    // document can no longer be asked.
    connect(&m_tabs, &DocumentTabs::documentClosing, this, [this](DocumentTab* tab) {
        if (!isOpen() || !tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
            return;
        if (notOnServer(tab))
            store(tab, true);
        else if (m_stored.remove(tab))
            m_journal.drop(keyOf(tab));
    });
}

UnsavedTextKeeper::~UnsavedTextKeeper()
{
    m_journal.close();
}

QString UnsavedTextKeeper::keyOf(DocumentTab* tab)
{
    auto it = m_keys.find(tab);
    if (it != m_keys.end())
        return *it;
    const QString key = QStringLiteral("doc%1").arg(m_nextKey++);
    m_keys.insert(tab, key);
    connect(tab, &QObject::destroyed, this, [this, tab, key] {
        m_keys.remove(tab);
        m_saving.remove(tab);
        const Stored kept = m_stored.take(tab);
        const QString path = NormalizedFilePath(kept.path);
        const bool confirmed = m_confirmed.contains(path) && !uploading(kept.path);
        // Closing a document does not send its edit anywhere: one the server
        // may not have stays until an upload of its working copy succeeds.
        if (kept.notOnServer && !kept.path.isEmpty() && !confirmed)
            m_closedUnsent.insert(path, key);
        else
            m_journal.drop(key);
    });
    return key;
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
    return !m_tabs.IsDocumentModified(tab);
}

void UnsavedTextKeeper::store(DocumentTab* tab, bool unsent, const QByteArray* savedText)
{
    const QString key = keyOf(tab);
    const QByteArray text = savedText ? *savedText : tab->Editor->textBytes();
    const size_t hash = qHash(text);
    UnsavedJournal::Origin origin = originOf(tab);
    origin.notOnServer = unsent;
    const auto kept = m_stored.constFind(tab);
    if (kept != m_stored.cend() && kept->hash == hash && kept->notOnServer == unsent &&
        kept->keptCopy == origin.keptCopy)
        return;
    QString error;
    if (m_journal.store(key, origin, text, &error))
        m_stored.insert(tab, Stored{hash, unsent, tab->localPath(), origin.keptCopy});
    else
        qWarning().noquote() << "Unsaved text not kept:" << error;
}

void UnsavedTextKeeper::keepNow(DocumentTab* tab)
{
    if (!isOpen() || !tab || !tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
        return;
    // Until the server confirms the upload, the text may be nowhere else.
    if (tab->IsRemote)
        m_saving.insert(tab);
    m_confirmed.remove(NormalizedFilePath(tab->localPath()));
    store(tab, tab->IsRemote || notOnServer(tab));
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
            m_journal.drop(it.value());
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
    m_delay.stop();
    if (!isOpen())
        return;
    for (DocumentTab* tab : m_tabs.documents()) {
        if (!tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
            continue;
        const QString key = keyOf(tab);
        const bool unsent = notOnServer(tab);
        if (!unsent && !m_tabs.IsDocumentModified(tab)) {
            if (m_stored.remove(tab))
                m_journal.drop(key);
            continue;
        }
        store(tab, unsent);
    }
    forgetConfirmedCopies();
}

void UnsavedTextKeeper::writeAtEnd()
{
    m_delay.stop();
    if (!isOpen())
        return;
    for (DocumentTab* tab : m_tabs.documents()) {
        if (!tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
            continue;
        if (!notOnServer(tab)) {
            if (m_stored.remove(tab))
                m_journal.drop(keyOf(tab));
            continue;
        }
        // Changes made since the save were declined at the close question.
        const LoadedDocument saved =
            m_tabs.IsDocumentModified(tab) ? DocumentText::load(tab->localPath()) : LoadedDocument{};
        store(tab, true, saved.ok ? &saved.text : nullptr);
    }
    forgetConfirmedCopies();
}

void UnsavedTextKeeper::offerLeftovers()
{
    const QList<UnsavedJournal::Entry> entries = m_journal.takeLeftovers();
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
            m_journal.discardLeftover(e);
        } else if (answer == UserDialogs::Yes && m_restore && m_restore(e)) {
            m_journal.discardLeftover(e);
        }
    }
    m_journal.releaseLeftovers(false);
    writePending();
}
