#pragma once
// Keeps a save from silently replacing a server file that someone changed
// since the document was opened from it. Each remote document carries the
// stamp of its server file (taken at open and after each upload); before a
// save uploads, the server is asked again, and a changed or deleted file
// stops the save with a question: compare the texts, overwrite, upload the
// text under a free name beside the file, or cancel. Nothing here writes
// the working copy: a stopped save leaves the document modified.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

class DisplayLineProcessor;
class DocumentPages;
class DocumentRecord;
class ReceivedBytes;
class MainWindowState;
class RemoteSession;
class ServerFileCheck;
struct RemoteFileStamp;

class SaveConflictGuard
{
public:
    // The document texts compared and copied come from pages.
    SaveConflictGuard(MainWindowState& state, RemoteSession& session, DocumentPages& pages,
                      DisplayLineProcessor* log);
    ~SaveConflictGuard();

    // path: the server file (absolute, the server's bytes). At open, what
    // arrived (its digest and size) and what the server tells of the file
    // make the record, here and nowhere else; after an upload, local: the
    // bytes sent, in a local file, and learnt: what the upload found out
    // about the new file (unknown: ask).
    void recordOpen(DocumentRecord* tab, const QByteArray& path, const ReceivedBytes& received);
    void recordUpload(DocumentRecord* tab, const QByteArray& path, const QString& local,
                      const RemoteFileStamp& learnt);
    // True when the save may upload to path; false when the user chose
    // otherwise (a copy may have been uploaded beside it).
    bool allowSave(DocumentRecord* tab, const QByteArray& path);
    // What the last allowSave found on the server, and whether the file was
    // as recorded (so what the record knows of it still holds).
    const RemoteFileStamp& lastFound() const;
    bool lastUnchanged() const { return m_lastUnchanged; }

    // "index (conflict 2026-12-21 0412).html" for "index.html"; n > 1 is
    // added for a name that is taken.
    static QByteArray copyName(const QByteArray& name, const QDateTime& when, int n = 1);

    // The server's current bytes of path; false when they cannot be fetched
    // (the reason, when asked for, in why).
    bool fetchServerBytes(const QByteArray& path, QByteArray* bytes, QString* why = nullptr);
    bool serverHas(const QByteArray& path);

private:
    enum class Answer { Overwrite, Copy, Cancel };

    ServerFileCheck makeCheck() const;
    QString tempFolder() const;
    Answer ask(DocumentRecord* tab, bool deleted, const RemoteFileStamp& now, const QByteArray& path);
    Answer compare(DocumentRecord* tab, const QByteArray& path);
    bool uploadCopy(DocumentRecord* tab, const QByteArray& path);
    void writeLog(const QString& text);

    MainWindowState& m_state;
    RemoteSession& m_session;
    DocumentPages& m_pages;
    DisplayLineProcessor* m_log;
    std::unique_ptr<RemoteFileStamp> m_lastFound;
    bool m_lastUnchanged = false;
};
