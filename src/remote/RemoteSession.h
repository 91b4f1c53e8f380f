#pragma once
// One logged-in conversation with one server, whatever protocol it speaks.
// Every caller outside a protocol's own folder talks to this interface: the
// arguments of a request are its parameters (nothing is set on the session
// before a call), and every request ends with a RemoteResult whose fault the
// caller decides on. The server's codes and words travel in the result only
// for the log.
//
// What it promises:
// - Each request exists in a waiting form (returns when the request ended,
//   running a nested event loop meanwhile, so window events and timers go on)
//   and, for the requests that take long, an asynchronous form that returns
//   at once and reports through finished().
// - One request at a time: a request started while another runs ends at once
//   with RemoteFault::Busy and leaves the running one alone. More
//   connections to one server are more sessions.
// - Paths are the server's bytes, absolute or relative to the current
//   folder; a name with CR, LF or NUL is never sent (the request fails with
//   NotFound before anything goes out).
// - A download replaces its local file only when it is complete, checked
//   against the exact size where one is known (TransferOptions).
//
// What it does not: it asks no questions and shows nothing (the log lines
// are signals), it keeps no listing cache, and it does not reconnect by
// itself. Capabilities tell a caller what a protocol cannot do instead of
// letting it test which protocol it holds.

#include "common/CheckedFileWriter.h"
#include "remote/RemoteCapabilities.h"
#include "remote/RemoteFileInfo.h"
#include "remote/RemoteResult.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

struct RemoteEntry;

// How a transfer moves its bytes.
struct TransferOptions
{
    bool text = false;        // convert line breaks (only where capabilities().textMode)
    bool keepPartial = false; // a failed download leaves what arrived in its partial file
    bool syncToDisk = true;   // a download is synced before it takes its name
    // Resume: continue the partial file / send from this byte. A server
    // that will not continue there fails the transfer with Unsupported
    // before a byte moves.
    qint64 restartAt = 0;
    // The exact size of the server's file: a download that ends with
    // another fails (a text one: with fewer bytes over the wire); -1 unknown.
    qint64 expectedSize = -1;
    // A download makes sure it has the whole file before it takes its
    // name: without an expectedSize the server is asked the file's size
    // after the data, and listedSize (a listing's exact size, never one
    // counted in blocks) judges where it does not say.
    bool verifyWhole = false;
    qint64 listedSize = -1;
};

// Where a session connects and as whom.
struct RemoteLogin
{
    QString host;
    quint16 port = 0; // 0: the protocol's default
    QByteArray user;  // empty: anonymous where the protocol has it
    QByteArray password;
};

// How a listing will be used: browsing may take the fastest form; a walk
// that must never descend through a link asks for Walk.
enum class ListingUse { Browse, Walk, Plain };

class RemoteSession : public QObject
{
    Q_OBJECT
public:
    // The requests, as finished() reports them.
    enum class Request {
        Connect,
        Quit,
        List,
        Get,
        Put,
        Stat,
        MakeFolder,
        RemoveFolder,
        Remove,
        Rename,
        SetMode,
        KeepAlive,
        ChangeFolder,
        CurrentFolder,
        Raw,
        TransferType
    };

    using QObject::QObject;
    ~RemoteSession() override = default;

    virtual RemoteCapabilities capabilities() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool isBusy() const = 0;
    // The folder the session is in (the server's bytes), as last learnt.
    virtual QByteArray currentFolder() const = 0;

    // Waiting forms.
    virtual RemoteResult connectTo(const RemoteLogin& login) = 0;
    virtual RemoteResult quit() = 0;
    // The rows of folder (empty: the current folder), unsorted, with the
    // parent row first where the folder is not the root.
    virtual RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows) = 0;
    virtual RemoteResult get(const QByteArray& path, const QString& localFile,
                             const TransferOptions& options) = 0;
    virtual RemoteResult put(const QString& localFile, const QByteArray& path,
                             const TransferOptions& options) = 0;
    // Where a download with TransferOptions::keepPartial keeps what arrived.
    static QString partialFileName(const QString& localFile)
    {
        return CheckedFileWriter::partialPath(localFile);
    }
    // The type the session's transfers go in: text converts line breaks
    // (only where capabilities().textMode). A get or put changes it by
    // itself where TransferOptions::text differs; setTextTransfers says it
    // to the server even when the session is in that type already, for a
    // run of transfers that states its type once at its start.
    virtual bool textTransfers() const = 0;
    virtual RemoteResult setTextTransfers(bool text) = 0;
    // The facts of one file or link as the server's listing shows its row:
    // the mode as listed (with the special bits where the listing shows
    // them; unknown where it shows none), kind, link target and the listed
    // size. A link is the link, never its target. NotFound when the listing
    // has no such row (a folder lists its contents, not itself). For callers
    // whose decision rests on what the listing shows, not merely on a
    // file's facts: FTP asks STAT of the path on the control connection,
    // and LIST of it where the server does not answer STAT with the row
    // (remembered until the next login).
    virtual RemoteResult statListed(const QByteArray& path, RemoteFileInfo& info) = 0;
    // Where the session is (or was last) logged in and as whom, without
    // the password: what a caller keeps about a server is keyed by it.
    virtual RemoteLogin loginInfo() const = 0;
    // Seconds a reply may take before its request times out; 0: no limit.
    virtual int timeoutSeconds() const = 0;
    virtual RemoteResult stat(const QByteArray& path, RemoteFileInfo::Fields wanted,
                              RemoteFileInfo& info) = 0;
    virtual RemoteResult makeFolder(const QByteArray& path) = 0;
    virtual RemoteResult removeFolder(const QByteArray& path) = 0;
    virtual RemoteResult remove(const QByteArray& path) = 0;
    // replaceTarget: the caller knows the target exists and means to replace
    // it; where the protocol cannot replace in one step the rename fails
    // with Unsupported rather than leave a state between the two.
    virtual RemoteResult rename(const QByteArray& from, const QByteArray& to, bool replaceTarget) = 0;
    virtual RemoteResult setMode(const QByteArray& path, int mode) = 0;
    virtual RemoteResult keepAlive() = 0;
    virtual RemoteResult changeFolder(const QByteArray& folder) = 0;
    virtual RemoteResult printFolder() = 0;
    // A command line sent as it is; Unsupported without capabilities().rawCommands.
    virtual RemoteResult sendRaw(const QByteArray& line) = 0;

    // Goes into folder (absolute) and takes it as the current folder without
    // asking the server where it landed. Walks know every path they enter
    // and list it at once (list with an empty folder); asking each time
    // would cost them a round trip per folder.
    virtual RemoteResult enterFolder(const QByteArray& folder) = 0;
    // As stat, but each field by the protocol's request for that fact alone
    // (FTP: SIZE, MDTM), never one request for all. Servers offer and refuse
    // those requests one by one; a rule whose verdict rests on which facts
    // a server tells (whether a partial download may be continued) asks
    // them this way, a field at a time, and stops once it knows enough. The
    // first refusal ends the request.
    virtual RemoteResult statEachField(const QByteArray& path, RemoteFileInfo::Fields wanted,
                                       RemoteFileInfo& info) = 0;

    // Asynchronous forms: start and return; finished() reports the end.
    virtual void connectAsync(const RemoteLogin& login) = 0;
    virtual void getAsync(const QByteArray& path, const QString& localFile,
                          const TransferOptions& options) = 0;
    virtual void putAsync(const QString& localFile, const QByteArray& path,
                          const TransferOptions& options) = 0;

    // Stops the running request at once; it ends with RemoteFault::Aborted.
    virtual void abort() = 0;

signals:
    // A line for the log: "> " a request sent, "< " an answer, "! " a status.
    void logLine(const QByteArray& line);
    // Bytes of the running transfer so far (counting a resumed transfer's
    // first part); set *cancel to stop it.
    void progress(qint64 bytes, bool* cancel);
    // Before the data of an upload move; set *cancel to stop it.
    void readyToTransmit(bool* cancel);
    // End of every request, in both forms.
    void finished(RemoteSession::Request request, const RemoteResult& result);
    // The server ended the session while no request ran.
    void closedByServer();
    // A login succeeded, whoever asked for it: what was learnt of the
    // server before need not hold any more.
    void loggedIn();
    // No request runs any more, whoever started the last one: work that
    // waited for the session may begin.
    void becameIdle();
};
