#pragma once
// Opening a document: a server file is retrieved into its working copy and
// shown, a local file is shown where it lies. A retrieval goes to a name of
// its own and replaces the working copy only when it is complete, so a
// failed open never shows or destroys anything; an edit in the old working
// copy that never reached the server is set aside first. The record of the
// server file taken at open rests on what arrived (ReceivedBytes) and what
// the server says of the file. A document already open is made current
// instead of being opened twice.

#include "documents/DocumentContext.h"

#include <QByteArray>
#include <QString>

class ReceivedBytes;
class SaveConflictGuard;
class UnsentEdits;

class DocumentOpening
{
public:
    DocumentOpening(DocumentContext& context, SaveConflictGuard& conflicts, UnsentEdits& unsent);

    // folder is the server folder; name the file's name in it (the
    // server's bytes). listedSize: the exact size the remote list shows
    // (-1: none); the retrieval is measured by it. Null when nothing opened.
    DocumentRecord* openRemote(const QByteArray& folder, const QByteArray& name, qint64 listedSize = -1);
    DocumentRecord* openLocal(const QString& folder, const QString& name);

private:
    // The tab of a local file, or of a server file: the same server,
    // folder and name; null when none is open.
    DocumentRecord* findOpen(const QString& fileName, const QString& localFolder) const;
    DocumentRecord* findOpen(const DocumentServer& server, const QByteArray& remoteFolder,
                             const QByteArray& name) const;
    // folder, unless an open document's file is folder + name already (a
    // file of that name from another server or folder): then a folder of
    // its own below the temporary folder. Empty when none can be made.
    QString freeWorkingFolder(const QString& folder, const QString& name) const;
    bool retrieve(const QByteArray& folder, const QByteArray& name, const QString& workingCopy,
                  qint64 listedSize, ReceivedBytes& received);
    DocumentRecord* show(const QString& name, const QString& localFolder, const QByteArray& remoteFolder,
                         bool remote);

    DocumentContext& m_context;
    SaveConflictGuard& m_conflicts;
    UnsentEdits& m_unsent;
    QString m_fetchFailure; // the server's reply when the last fetch of a document failed
};
