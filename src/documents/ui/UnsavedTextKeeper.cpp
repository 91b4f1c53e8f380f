/*
 * Keeps a crash copy of each modified document, driven by a single-shot timer that document
 * changes restart. writePending() walks the open tabs, and two hashes keyed by tab carry its
 * state: the journal key of a tab and the hash of the text last stored for it. offerLeftovers()
 * hands texts from an earlier instance to the restore function and then journals the restored tabs
 * under keys of this instance.
 */
#include "documents/ui/UnsavedTextKeeper.h"

#include "common/UserDialogs.h"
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
}

UnsavedTextKeeper::~UnsavedTextKeeper()
{
    m_journal.close();
}

// A key lasts as long as its tab and its number is never used again, so a new tab at a recycled
// address cannot take over an old entry. When the tab is destroyed its pointer serves only to look
// up the hashes and is not dereferenced.
QString UnsavedTextKeeper::keyOf(DocumentTab* tab)
{
    auto it = m_keys.find(tab);
    if (it != m_keys.end())
        return *it;
    const QString key = QStringLiteral("doc%1").arg(m_nextKey++);
    m_keys.insert(tab, key);
    connect(tab, &QObject::destroyed, this, [this, tab, key] {
        m_keys.remove(tab);
        m_stored.remove(tab);
        m_journal.drop(key);
    });
    return key;
}

UnsavedJournal::Origin UnsavedTextKeeper::originOf(const DocumentTab* tab) const
{
    // A document that is neither remote nor backed by a file gets only its name and encoding here.
    UnsavedJournal::Origin o;
    o.remote = tab->IsRemote;
    o.fileName = tab->FileName;
    o.utf8 = tab->Encoding.Utf8;
    o.bom = tab->Encoding.HasBom;
    if (tab->IsRemote) {
        o.host = tab->Server.host;
        o.port = tab->Server.port;
        o.user = tab->Server.user;
        o.remoteFolder = tab->RemoteFolder;
        o.remoteName = m_remoteName ? m_remoteName(tab) : QByteArray();
        o.stamp = tab->ServerStamp;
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
        // A tab that is still loading is passed over without dropping its entry, since its text
        // may not be complete yet.
        if (!tab->Editor || tab->IsPicture || DocumentTabs::isLoading(tab))
            continue;
        const QString key = keyOf(tab);
        if (!m_tabs.IsDocumentModified(tab)) {
            // remove() tells whether a text had been stored, so the journal is asked to drop an
            // entry only once per save.
            if (m_stored.remove(tab))
                m_journal.drop(key);
            continue;
        }
        const QByteArray text = tab->Editor->textBytes();
        const size_t hash = qHash(text);
        const auto kept = m_stored.constFind(tab);
        if (kept != m_stored.cend() && *kept == hash)
            continue;
        QString error;
        // The hash is noted only after a successful write; after a failure the next pass tries the
        // same text again.
        if (m_journal.store(key, originOf(tab), text, &error))
            m_stored.insert(tab, hash);
        else
            qWarning().noquote() << "Unsaved text not kept:" << error;
    }
}

void UnsavedTextKeeper::offerLeftovers()
{
    const QList<UnsavedJournal::Entry> entries = m_journal.takeLeftovers();
    bool allHandled = true;
    for (const UnsavedJournal::Entry& e : entries) {
        const auto answer = UserDialogs::instance()->ask(
            QStringLiteral(
                "Quillmark ended without saving %1 (%2).\nDo you want to restore the unsaved text?")
                .arg(e.origin.fileName, e.origin.displayText()),
            UserDialogs::Yes | UserDialogs::No, UserDialogs::Question);
        // No counts as handled. Yes counts only when a restore function exists and returns a tab.
        if (answer == UserDialogs::Yes && !(m_restore && m_restore(e)))
            allHandled = false;
    }
    // Restored texts live on in this instance's journal from now on; one
    // that could not be restored stays for the next start.
    m_journal.releaseLeftovers(allHandled);
    writePending();
}
