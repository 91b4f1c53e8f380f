#pragma once
// Writes the text of every modified document to the unsaved-text journal a
// short time after the last change (never the working copy, never the
// server), and drops it once the document is saved or closed. At start it
// offers the texts an earlier instance left behind when it crashed or was
// killed; a restored document is modified and is saved only when the user
// saves it (a remote one with the check for changes on the server).

#include "documents/UnsavedJournal.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>

class DocumentTab;
class DocumentTabs;

class UnsavedTextKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDelayMs = 1500;

    // remoteName gives the name a remote document has on the server;
    // restore opens a kept text as a modified document.
    UnsavedTextKeeper(DocumentTabs& tabs, std::function<QByteArray(const DocumentTab*)> remoteName,
                      std::function<DocumentTab*(const UnsavedJournal::Entry&)> restore,
                      const QString& root = {}, QObject* parent = nullptr);
    ~UnsavedTextKeeper() override; // a normal end: the journal is cleared

    bool isOpen() const { return !m_journal.folder().isEmpty(); }
    // Asks about each text left by an instance that ended abnormally.
    void offerLeftovers();
    // Writes now what the timer would write.
    void writePending();

private:
    QString keyOf(DocumentTab* tab);
    UnsavedJournal::Origin originOf(const DocumentTab* tab) const;

    DocumentTabs& m_tabs;
    std::function<QByteArray(const DocumentTab*)> m_remoteName;
    std::function<DocumentTab*(const UnsavedJournal::Entry&)> m_restore;
    UnsavedJournal m_journal;
    QTimer m_delay;
    QHash<DocumentTab*, QString> m_keys;
    // Hash of the text last kept per document: an unchanged text is not
    // written (and synced) again.
    QHash<DocumentTab*, size_t> m_stored;
    int m_nextKey = 1;
};
