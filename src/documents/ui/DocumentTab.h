#pragma once
// One open document: a page of the page control holding either a text editor
// or a picture view, plus what the document is (names, folders, remote or
// local, encoding, line breaks). The editor is only its view; the modified
// state lives in the editor's save point and is never stored here.

#include "documents/DocumentText.h"
#include "documents/SyntaxChooser.h"
#include "ftp/RemoteFileStamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>

class DocumentEditor;
class ImageZoomView;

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

class DocumentTab : public QWidget
{
    Q_OBJECT
public:
    explicit DocumentTab(QWidget* parent = nullptr);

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
    DocumentEditor* Editor = nullptr;
    ImageZoomView* ImageView = nullptr;
    // The document has a file of its own (opened, or saved with Save As).
    bool HasFile = false;
    // Modification time of the local file after the last load or save.
    QDateTime FileTime;
    // The line (from 1) that carries the caret-line colour; 0 = none.
    int MarkedLine = 0;
    // How the file's bytes are edited and written back.
    DocumentEncoding Encoding;
    // The program itself placed the local file (a download or a working copy
    // written for a new document). Only such files are deleted on close; a
    // file the user opened or saved locally never is. Set by the opener.
    bool IsWorkingCopy = false;
    // The last upload of this document failed: it is not on the server.
    // Set and cleared by the opener; DocumentTabs shows it on the tab.
    bool UploadFailed = false;
    // The server file as it was when the document last matched it (opened
    // or uploaded); a save that finds it otherwise asks first.
    RemoteFileStamp ServerStamp;

    // LocalFolder + FileName.
    QString localPath() const;
};
