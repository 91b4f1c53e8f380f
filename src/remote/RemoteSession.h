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
    qint64 restartAt = 0;     // resume: continue the partial file / send from this byte
    qint64 expectedSize = -1; // the exact size the downloaded file must have; -1 unknown
};

// Where a session connects and as whom.
struct RemoteLogin
{
    QString host;
    quint16 port = 0; // 0: the protocol's default
    QByteArray user;  // empty: anonymous where the protocol has it
    QByteArray password;
    QString keyFile; // SSH: the site's private key, tried before any other; empty: none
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
        Raw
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
};
