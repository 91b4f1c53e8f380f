#pragma once
// What one open document is, apart from the widget that shows it: its names
// and folders, remote or local, the server it belongs to, how its bytes are
// edited, and what the server held when the document last matched it. The
// roads that open, save and restore documents work on this record without
// widgets; the page that shows a document derives from it (DocumentTab).

#include "documents/DocumentText.h"
#include "documents/SyntaxChooser.h"
#include "ftp/RemoteFileStamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>

// The server a remote document came from or was saved to: a save goes
// there and nowhere else, and a file of the same folder and name on
// another server is another document.
struct DocumentServer
{
    QString host;
    quint16 port = 0;
    QByteArray user;
    // The address scheme of the protocol the session speaks.
    QString protocol = QStringLiteral("ftp");

    bool isEmpty() const { return host.isEmpty(); }
    bool sameAs(const DocumentServer& other) const
    {
        return protocol.compare(other.protocol, Qt::CaseInsensitive) == 0 &&
               host.compare(other.host, Qt::CaseInsensitive) == 0 && port == other.port && user == other.user;
    }
    // user@host:port, for questions and the log.
    QString displayText() const;
};

class DocumentRecord
{
public:
    virtual ~DocumentRecord() = default;

    // The object whose end is the document's end (its page). Questions and
    // waits run the event loop, and the user may close the document
    // meanwhile: code that waits holds a DocumentGuard.
    virtual QObject* lifetime() = 0;

    // Remote: the local file is a working copy of a server file (or a new
    // document's file in the temporary folder); Save uploads it.
    bool IsRemote = false;
    // Folder of the local file, ending with "/".
    QString LocalFolder;
    // The file name without folder; also the tab's caption and hint.
    QString FileName;
    // The server folder as the server's bytes; empty for local and new documents.
    QByteArray RemoteFolder;
    // The server of RemoteFolder; empty while the document has none.
    DocumentServer Server;
    ::SyntaxKind SyntaxKind = skText;
    bool IsPicture = false;
    // The document has a file of its own (opened, or saved with Save As).
    bool HasFile = false;
    // Modification time of the local file after the last load or save.
    QDateTime FileTime;
    // How the file's bytes are edited and written back.
    DocumentEncoding Encoding;
    // The program itself placed the local file (a download or a working copy
    // written for a new document). Only such files are deleted on close; a
    // file the user opened or saved locally never is. Set by the opener.
    bool IsWorkingCopy = false;
    // The last upload of this document failed: it is not on the server.
    // Set and cleared by the save road; the page shows it on the tab.
    bool UploadFailed = false;
    // The server file as it was when the document last matched it (opened
    // or uploaded); a save that finds it otherwise asks first.
    RemoteFileStamp ServerStamp;

    // The name the file has on the server, as the server's bytes, where
    // FileName (the name as shown) does not give them back.
    QByteArray ServerName;

    // LocalFolder + FileName.
    QString localPath() const { return LocalFolder + FileName; }
    // The name the document has on the server (the server's bytes).
    QByteArray remoteName() const;
    // The server file, absolute where its folder is known.
    QByteArray serverPath() const;
};

// A record that may go while the event loop turns: false once its page is gone.
class DocumentGuard
{
public:
    explicit DocumentGuard(DocumentRecord* doc) : m_doc(doc), m_alive(doc ? doc->lifetime() : nullptr) {}
    explicit operator bool() const { return !m_alive.isNull(); }
    DocumentRecord* get() const { return m_alive ? m_doc : nullptr; }

private:
    DocumentRecord* m_doc;
    QPointer<QObject> m_alive;
};
