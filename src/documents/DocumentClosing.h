#pragma once
// What the close of a document decides without widgets: the questions
// (save the changes? keep a local copy when not connected? upload an edit
// the server never got?) and what becomes of the working copy afterwards.
// Only files the program placed itself are deleted; one whose edit is not
// on the server is kept (the recovery folder's copy, where there is one,
// holds it instead); one still being uploaded goes once its upload ended
// well. Questions go through UserDialogs.

#include "documents/DocumentRecord.h"

#include <QString>
#include <QStringList>
#include <functional>

class DocumentPages;
class MainWindowState;

class DocumentClosing
{
public:
    struct Hooks
    {
        // The save road's save and its upload to the document's own server.
        std::function<bool(DocumentRecord*)> save;
        std::function<bool(DocumentRecord*)> upload;
        // True while an upload of the document's local file still runs.
        std::function<bool(const DocumentRecord*)> workingCopyInUse;
        // Where the copy of a working copy the server did not get is kept (empty: none).
        std::function<QString(const QString&)> recoveryCopy;
        std::function<QString()> siteLocalDir;
        std::function<bool()> siteKeepsCopies; // the site keeps its working copies
        std::function<void(const QString&)> log;
    };

    DocumentClosing(MainWindowState& state, DocumentPages& pages);

    Hooks& hooks() { return m_hooks; }

    // Save changes of doc? false = the user abandoned.
    bool askSaveChanges(DocumentRecord* doc);
    // A modified document closed while not connected; false = abandoned.
    bool saveModifiedWhileOffline(DocumentRecord* doc);
    // The questions for a modified document, as the connection allows.
    bool askAboutChanges(DocumentRecord* doc);
    // The document's edit is not on its server: its last upload failed or it
    // was saved while not connected, and no upload of it runs now.
    bool hasUnsentEdit(const DocumentRecord* doc) const;
    // For such a document at exit: upload it now, keep it on this computer
    // (offered again at the next start), or Cancel. false = abandoned.
    bool askUnsentEdit(DocumentRecord* doc);

    // The document's page goes: its working copy is deleted, kept or
    // deleted once its upload ended.
    void removeWorkingCopy(const DocumentRecord* doc);
    // An upload of path ended; a close that waited for it deletes the file
    // now when ok, and keeps it when the upload failed.
    void uploadFinished(const QString& path, bool ok);
    QStringList pendingDeletions() const { return m_pendingDeletions; }
    QString recoveryCopy(const QString& workingCopy) const;

private:
    void keepNotUploaded(const QString& name, const QString& path);
    void deleteFileLogged(const QString& path);
    void writeLog(const QString& text) const;

    MainWindowState& m_state;
    DocumentPages& m_pages;
    Hooks m_hooks;
    QStringList m_pendingDeletions;
};
