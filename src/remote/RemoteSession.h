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
//   and, for the requests that take long and the small ones a walk spreads
//   over several sessions, an asynchronous form that returns at once and
//   reports through finished(). A refusal of an asynchronous small request
//   (Busy, a name that cannot be sent) is reported after the call returned,
//   never from inside it.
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
//
// What a protocol learns from its server besides the answer to a request
// (the folder it is in, the server's system, an announced end of service)
// comes as signals, so the window's state follows them whoever asked. A
// connect carries only what every protocol has (RemoteLogin); a protocol's
// own settings and questions live with it (RemoteConnectRules), and an
// identity the user must judge is a ServerIdentity. The window holds one
// WindowSession and puts the session of each connect's protocol behind it.

#include "common/CheckedFileWriter.h"
#include "remote/RemoteCapabilities.h"
#include "remote/RemoteFileInfo.h"
#include "remote/RemoteResult.h"
#include "remote/ServerIdentity.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

struct RemoteEntry;
class StreamDigest;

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
    // A download feeds the bytes it writes into this digest while they
    // arrive (after a text conversion: the local file's bytes; a continued
    // download's existing part first), so that nobody reads the file again
    // to learn its digest. After a successful get it is ready with the
    // digest of the finished local file (empty where the existing part
    // could not be read); after a failed one it is left unfinished. It must
    // outlive the request.
    StreamDigest* digest = nullptr;
};

// Where a session connects and as whom. What only one protocol needs to
// connect (FTP's TLS mode, passive mode and proxy) is that protocol's own
// setting, not a field here.
struct RemoteLogin
{
    QString host;
    quint16 port = 0; // 0: the protocol's default
    QByteArray user;  // empty: anonymous where the protocol has it
    QByteArray password;
    // The SHA-256 fingerprint of a server identity the user accepted for
    // this server although it could not be verified; the session takes
    // exactly that identity and no other (ServerIdentity.h).
    QByteArray trustedIdentity{};
    QString keyFile{}; // SSH: the site's private key, tried before any other; empty: none
};

// What a listing told beyond its rows, for the window's own list.
struct ListingDetails
{
    // Called once the answer has arrived, before its rows are built, so the
    // caller can drop the rows it shows first and two large listings are
    // never in memory at once.
    std::function<void()> beforeRows;
    QList<QByteArray> lines;      // the listing as the server sent it
    bool machine = false;         // the lines are a machine listing (FTP's MLSD)
    bool serverIsWindows = false; // the lines are in a Windows server's form
    int skippedLines = 0;         // lines that could not be read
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
        TransferType,
        ServerType,
        FileDigest
    };

    using QObject::QObject;
    ~RemoteSession() override = default;

    virtual RemoteCapabilities capabilities() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool isBusy() const = 0;
    // The folder the session is in (the server's bytes), as last learnt.
    virtual QByteArray currentFolder() const = 0;
    // What protects the connected session ("TLSv1.3, TLS_AES_256_GCM_SHA384");
    // empty when nothing does.
    virtual QString encryption() const = 0;
    // The identity the server presented at the last connect: the one a
    // connect refused with IdentityRejected stands on, or the connected
    // session's. Invalid when none was presented.
    virtual ServerIdentity presentedIdentity() const = 0;

    // Waiting forms.
    virtual RemoteResult connectTo(const RemoteLogin& login) = 0;
    virtual RemoteResult quit() = 0;
    // Asks the server which system it runs; the answer comes as
    // serverTypeReported(). Unsupported without capabilities().serverType.
    virtual RemoteResult askServerType() = 0;
    // The rows of folder (empty: the current folder), unsorted, with the
    // parent row first where the folder is not the root.
    virtual RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows) = 0;
    // As list, telling also what the window's list shows beside the rows.
    virtual RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows,
                              ListingDetails& details) = 0;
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
    // Up to the parent of the current folder, and where that landed.
    virtual RemoteResult changeToParent() = 0;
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
    virtual void quitAsync() = 0;
    virtual void getAsync(const QByteArray& path, const QString& localFile,
                          const TransferOptions& options) = 0;
    virtual void putAsync(const QString& localFile, const QByteArray& path,
                          const TransferOptions& options) = 0;
    // Asynchronous forms of the small requests: start and return; finished()
    // reports the end with the same Request the waiting form reports.
    virtual void makeFolderAsync(const QByteArray& path) = 0;
    virtual void removeFolderAsync(const QByteArray& path) = 0;
    virtual void removeAsync(const QByteArray& path) = 0;
    virtual void renameAsync(const QByteArray& from, const QByteArray& to, bool replaceTarget) = 0;
    virtual void setModeAsync(const QByteArray& path, int mode) = 0;
    virtual void statAsync(const QByteArray& path, RemoteFileInfo::Fields wanted) = 0; // Request::Stat
    virtual void statListedAsync(const QByteArray& path) = 0;                          // Request::Stat
    // The facts the last stat / statListed (either form) learnt; read it in
    // the finished() slot of that request (it is replaced by the next one).
    virtual RemoteFileInfo lastInfo() const = 0;
    // The asynchronous list (Request::List): the rows of folder as the
    // waiting list gives them, taken with takeRows() in the finished() slot
    // (they are replaced by the next listing). A Walk of a named folder
    // lists that folder or fails: a protocol that lists by a path which
    // could stand for something else goes into the folder first (the
    // session's current folder is then that folder).
    virtual void listAsync(const QByteArray& folder, ListingUse use) = 0;
    virtual QVector<RemoteEntry> takeRows() = 0;

    // Stops the running request at once; it ends with RemoteFault::Aborted.
    virtual void abort() = 0;
    // As abort, returning once the stopped request has reported its end.
    virtual void abortAndWait() = 0;

    // The digest the server computes of a file's bytes, so that a local
    // copy can be compared without fetching it: algorithm is "MD5",
    // "SHA-1", "SHA-256" or "SHA-512", hex the digest in lower-case hex.
    // Unsupported where the server computes none (capabilities().fileDigests
    // is none from then on); another fault concerns that file alone.
    struct Digest
    {
        QByteArray algorithm;
        QByteArray hex;
    };
    virtual RemoteResult fileDigest(const QByteArray& path, Digest& digest) = 0;

signals:
    // A line for the log: "> " a request sent, "< " an answer, "! " a status.
    // A protocol whose answers carry no reply code says how each ended by
    // the character after the "<" instead of the blank: "<+" done, "<-"
    // refused or failed, "<*" a further step is asked for (LogRenderer).
    void logLine(const QByteArray& line);
    // Bytes of the running transfer so far (counting a resumed transfer's
    // first part); set *cancel to stop it.
    void progress(qint64 bytes, bool* cancel);
    // Before the data of an upload move; set *cancel to stop it.
    void readyToTransmit(bool* cancel);
    // End of every request, in both forms. A protocol whose engine other
    // code still drives directly reports those requests too, so whoever
    // watches the session sees every request end.
    void finished(RemoteSession::Request request, const RemoteResult& result);
    // The server ended the session while no request ran.
    void closedByServer();
    // A login succeeded, whoever asked for it: what was learnt of the
    // server before need not hold any more.
    void loggedIn();
    // No request runs any more, whoever started the last one: work that
    // waited for the session may begin.
    void becameIdle();
    // The server announced that it ends the session and a new connection is
    // worth trying (FTP: the reply that closes the service); the session is
    // about to drop.
    void reconnectAdvised();
    // The server named the folder the session is in (after a change, or asked).
    void currentFolderReported(const QByteArray& folder);
    // The server told what system it runs, in a greeting or when asked.
    void serverTypeReported(bool windows);
    // A transfer's data begin to move; offset is where a resumed transfer
    // starts (0 for a whole file).
    void transferStarted(bool upload, qint64 offset);
};
