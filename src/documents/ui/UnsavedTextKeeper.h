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
//
// The pause's writes are worker jobs: the text is taken on the GUI thread
// and written (and synced) on the keeper's own single worker thread, one
// write per document at a time, the newest text waiting behind a running
// write. Every write that must be complete before something else happens
// (a save's, a close's, the end's) waits for that document's running write
// and is then made at once, so no older text can land after it.

#include "documents/UnsavedJournal.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <optional>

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

    // The journal's folder is made (and locked) by a worker job started with
    // the keeper, so a slow disk does not hold up the start; this waits for it.
    bool isOpen();
    // Asks about each text left by an instance that ended abnormally, and
    // about each edit kept because the server may not have it.
    void offerLeftovers();
    // Writes now what the timer would write, and returns once it is written.
    void writePending();
    // What the timer does: the same texts, written by the worker.
    void writeInBackground();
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
    // One entry's text and origin as taken on the GUI thread.
    struct Write
    {
        DocumentTab* tab = nullptr;
        QString key;
        QString folder; // the journal's
        UnsavedJournal::Origin origin;
        QByteArray text;
        QString path;        // the working copy
        quint64 changes = 0; // the text's change count when it was taken
        bool fromEditor = true;
    };
    struct Outcome
    {
        bool written = false;
        bool unchanged = false; // the same bytes as the last write: nothing written
        size_t hash = 0;
        QString error;
    };
    // The writes of one document: the one a worker runs and the newest text
    // waiting behind it.
    struct Writer
    {
        QFuture<Outcome> running; // while busy
        bool busy = false;
        Write runningWrite; // its text went to the job
        std::optional<Write> waiting;
    };
    enum class When { Now, InBackground };

    UnsavedJournal& journal();
    QString keyOf(DocumentTab* tab);
    UnsavedJournal::Origin originOf(const DocumentTab* tab) const;
    bool notOnServer(DocumentTab* tab);
    void store(DocumentTab* tab, bool notOnServer, When when, const QByteArray* savedText = nullptr);
    void forget(DocumentTab* tab);
    bool uploading(const QString& path) const;
    void forgetConfirmedCopies();
    void trackChanges(DocumentTab* tab);
    void startWrite(Writer& writer, Write write);
    static Outcome writeEntry(const Write& write, std::optional<size_t> previous);
    std::optional<size_t> previousHash(const Write& write) const;
    void apply(const Write& write, const Outcome& outcome);
    void writeFinished(const QString& key);
    // The document's running write is over and its outcome taken in; a
    // waiting one is dropped, for the caller writes something newer.
    void settle(const QString& key);
    void settleAll();
    void writeTexts(When when);

    DocumentTabs& m_tabs;
    std::function<QByteArray(const DocumentTab*)> m_remoteName;
    std::function<DocumentTab*(const UnsavedJournal::Entry&)> m_restore;
    UnsavedJournal m_journal;
    QThreadPool m_pool;
    QFuture<QString> m_opening; // the journal's open(): its error, if any
    bool m_openPending = false;
    bool m_openFailed = false;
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
        quint64 changes = 0;
    };
    QHash<DocumentTab*, Stored> m_stored;
    QHash<QString, Writer> m_writers;
    // Edits per document since the keeper first looked at it: a text whose
    // count has not moved since its last write is not taken again.
    struct Changes
    {
        const QObject* editor = nullptr;
        quint64 count = 0;
    };
    QHash<DocumentTab*, Changes> m_changes;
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
