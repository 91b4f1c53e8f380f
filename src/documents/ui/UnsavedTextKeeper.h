#pragma once
// Writes the text of every modified document to the unsaved-text journal a
// short time after the last change (never the working copy, never the
// server), and drops it once the document is saved or closed. A save of a
// server document writes its text at once and keeps it until the upload is
// confirmed; an edit the server never got stays (also past a normal end and
// after its tab closed) until a later upload of it succeeds. At start it
// offers the texts an earlier instance left behind: those of a crash or a
// kill, and the edits it kept that are not on the server. A restored
// document is modified and is saved only when the user saves it (a remote
// one with the check for changes on the server).

#include "documents/UnsavedJournal.h"

#include <QHash>
#include <QObject>
#include <QSet>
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
    // A normal end: the journal is cleared but for the edits the server may
    // not have.
    ~UnsavedTextKeeper() override;

    bool isOpen() const { return !m_journal.folder().isEmpty(); }
    // Asks about each text left by an instance that ended abnormally, and
    // about each edit kept because the server may not have it.
    void offerLeftovers();
    // Writes now what the timer would write.
    void writePending();
    // The instance ends, every modified text asked about: only the saved
    // edits the server may not have are kept, as they were saved.
    void writeAtEnd();

    // uploading tells whether an upload of a working copy runs or waits.
    void setUploadState(std::function<bool(const QString& workingCopy)> uploading);
    // A save of the document starts: its text is written now, before
    // anything goes to the server.
    void keepNow(DocumentTab* tab);
    // An upload of a working copy ended (the runner's report).
    void uploadFinished(const QString& workingCopy, bool ok);

private:
    QString keyOf(DocumentTab* tab);
    UnsavedJournal::Origin originOf(const DocumentTab* tab) const;
    bool notOnServer(DocumentTab* tab);
    void store(DocumentTab* tab, bool notOnServer, const QByteArray* savedText = nullptr);
    bool uploading(const QString& path) const;
    void forgetConfirmedCopies();

    DocumentTabs& m_tabs;
    std::function<QByteArray(const DocumentTab*)> m_remoteName;
    std::function<DocumentTab*(const UnsavedJournal::Entry&)> m_restore;
    UnsavedJournal m_journal;
    QTimer m_delay;
    QHash<DocumentTab*, QString> m_keys;
    // Hash of the text last kept per document, and whether it was kept as
    // not on the server: an unchanged entry is not written (and synced) again.
    struct Stored
    {
        size_t hash = 0;
        bool notOnServer = false;
        QString path; // the working copy
        QString keptCopy;
    };
    QHash<DocumentTab*, Stored> m_stored;
    // Saves whose upload has not been confirmed yet.
    QSet<DocumentTab*> m_saving;
    // Working copy -> key: the kept edits of closed documents that the
    // server may not have.
    QHash<QString, QString> m_closedUnsent;
    // Working copies whose last upload was confirmed, with no save since.
    QSet<QString> m_confirmed;
    std::function<bool(const QString&)> m_uploading;
    int m_nextKey = 1;
};
