#pragma once
// The FTP engine behind the remote-session interface. It drives an FtpClient
// that it does not own (the window's engine, while callers move over to the
// interface one by one), turns each request's arguments into the engine's
// fields and calls, and maps the engine's reply codes to RemoteFault in
// faultOf(), the one place where FTP codes are read for callers.
//
// It watches the engine's dialogue whoever drives it (FtpLogWatch): the
// folder of a 257, the server type of a 220 or 215 and the 421 that ends
// the service become the session's signals, and every request the engine
// ends is reported through finished(), also one that other code started on
// the engine directly.
//
// Commands cost round trips, so a request sends only what it needs: TYPE
// only when the transfer's type differs from the session's, a stat uses one
// MLST where the server offers it and otherwise only the SIZE, MDTM or LIST
// its fields require.

#include "ftp/FtpLogWatch.h"
#include "ftp/ListingFetch.h"
#include "ftp/ListingParser.h"
#include "remote/RemoteSession.h"

#include <functional>
#include <memory>
#include <optional>

class FtpClient;

// The FTP settings of a connect that the protocol-neutral login has no
// field for.
struct FtpConnectOptions
{
    enum class Security { Plain, ExplicitIfAvailable, ExplicitRequired, Implicit };
    Security security = Security::ExplicitIfAvailable;
    bool passive = true;
};

class FtpRemoteSession : public RemoteSession
{
    Q_OBJECT
public:
    explicit FtpRemoteSession(FtpClient& engine, QObject* parent = nullptr);
    ~FtpRemoteSession() override;

    // Extensions of files shown as binary in listings (lower case, with the dot).
    void setBinaryExtensions(const QStringList& extensions);
    // Applied at each connect from now on; until set, a connect leaves the
    // engine's own TLS and passive settings as they are.
    void setConnectOptions(const FtpConnectOptions& options) { m_connectOptions = options; }
    const std::optional<FtpConnectOptions>& connectOptions() const { return m_connectOptions; }
    // The engine, for the FTP-only rules of a connect (FtpConnectRules) and
    // for the callers that still drive it directly.
    FtpClient& engine() const { return m_ftp; }

    RemoteCapabilities capabilities() const override;
    bool isConnected() const override;
    bool isBusy() const override;
    QByteArray currentFolder() const override { return m_currentFolder; }
    QString encryption() const override;
    ServerIdentity presentedIdentity() const override;

    RemoteResult connectTo(const RemoteLogin& login) override;
    RemoteResult quit() override;
    RemoteResult askServerType() override;
    RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows) override;
    RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows,
                      ListingDetails& details) override;
    RemoteResult get(const QByteArray& path, const QString& localFile,
                     const TransferOptions& options) override;
    RemoteResult put(const QString& localFile, const QByteArray& path,
                     const TransferOptions& options) override;
    bool textTransfers() const override;
    RemoteResult setTextTransfers(bool text) override;
    RemoteResult statListed(const QByteArray& path, RemoteFileInfo& info) override;
    RemoteLogin loginInfo() const override;
    int timeoutSeconds() const override;
    RemoteResult stat(const QByteArray& path, RemoteFileInfo::Fields wanted, RemoteFileInfo& info) override;
    RemoteResult makeFolder(const QByteArray& path) override;
    RemoteResult removeFolder(const QByteArray& path) override;
    RemoteResult remove(const QByteArray& path) override;
    RemoteResult rename(const QByteArray& from, const QByteArray& to, bool replaceTarget) override;
    RemoteResult setMode(const QByteArray& path, int mode) override;
    RemoteResult keepAlive() override;
    RemoteResult changeFolder(const QByteArray& folder) override;
    RemoteResult changeToParent() override;
    RemoteResult printFolder() override;
    RemoteResult sendRaw(const QByteArray& line) override;
    RemoteResult enterFolder(const QByteArray& folder) override;
    RemoteResult statEachField(const QByteArray& path, RemoteFileInfo::Fields wanted,
                               RemoteFileInfo& info) override;

    void connectAsync(const RemoteLogin& login) override;
    void quitAsync() override;
    void getAsync(const QByteArray& path, const QString& localFile, const TransferOptions& options) override;
    void putAsync(const QString& localFile, const QByteArray& path, const TransferOptions& options) override;
    void makeFolderAsync(const QByteArray& path) override;
    void removeFolderAsync(const QByteArray& path) override;
    void removeAsync(const QByteArray& path) override;
    void renameAsync(const QByteArray& from, const QByteArray& to, bool replaceTarget) override;
    void setModeAsync(const QByteArray& path, int mode) override;
    void statAsync(const QByteArray& path, RemoteFileInfo::Fields wanted) override;
    void statListedAsync(const QByteArray& path) override;
    RemoteFileInfo lastInfo() const override { return m_lastInfo; }
    void listAsync(const QByteArray& folder, ListingUse use) override;
    QVector<RemoteEntry> takeRows() override;
    void abort() override;
    void abortAndWait() override;

    // The fault of an engine request that ended with the reply code error
    // and the engine's message; exposed for the table test of the mapping.
    static RemoteFault faultOf(Request request, int error, const QString& message, bool certificateRejected,
                               bool localFileError);
    // The folder named by a 257 reply ("257 \"/a \"\"b\"\"\" is current"), the
    // doubled quotes undone; empty when the reply names none.
    static QByteArray folderOf257(const QByteArray& reply);

    // HASH, then XSHA256, then XMD5; the first the server answers with a
    // digest is used from then on, and one it refuses before any worked is
    // not sent again until the next login.
    RemoteResult fileDigest(const QByteArray& path, Digest& digest) override;
    // The digest in a reply line ("213 <hex>", or HASH's "213 SHA-256 0-49
    // <hex> name"), lower-case hex; empty when there is none. algorithm
    // gets HASH's name.
    static QByteArray digestOfReply(const QByteArray& reply, QByteArray* algorithm = nullptr);

private:
    void applyLogin(const RemoteLogin& login);
    void onDisplay(const QByteArray& line);
    void onCommand(const QByteArray& command);
    // The request a request kind of the engine stands for.
    static Request requestOfKind(int kind);
    RemoteResult outcome(Request request, bool ok);
    RemoteResult refuseIfBusy(Request request);
    // The checks before a listing goes out; a failure when it must not.
    RemoteResult startListing(const QByteArray& folder);
    static ListingFetch::Use fetchUse(ListingUse use);
    // The listing step of listAsync: argument is what LIST or MLSD names
    // (empty: where the session is), dir the folder the rows are of.
    void listRows(const QByteArray& argument, const QByteArray& dir, ListingUse use);
    bool setType(bool text);
    void prepareTransfer(const TransferOptions& options);
    // The asynchronous get (or put): the type, the options, then the engine's request.
    void startTransfer(Request request, const QByteArray& path, const QString& localFile,
                       const TransferOptions& options);
    // An asynchronous request made of engine requests one after another:
    // beginChain takes the session (a refusal is reported once the caller
    // has returned), step starts one engine request of kind and runs then
    // with its error when it ends, endChain reports the request's end.
    bool beginChain(Request request, const QList<QByteArray>& names);
    void step(int kind, const std::function<void()>& startEngine, std::function<void(int error)> then);
    void endChain(const RemoteResult& result);
    // A chain of one engine request whose end is the request's end.
    void singleStep(Request request, int kind, const std::function<void()>& startEngine);
    void statStart(const QByteArray& path, RemoteFileInfo::Fields wanted, bool eachField);
    // SIZE (after TYPE I), MDTM and LIST of path, from stage on, as wanted asks.
    enum class StatStage { Type, Size, Time, Listing, Done };
    void statByCommands(const QByteArray& path, RemoteFileInfo::Fields wanted, StatStage stage);
    void statListedByList(const QByteArray& path);
    // The facts of path's row in the LIST lines of it, into m_lastInfo.
    void readListedRow(const QByteArray& path, const QList<QByteArray>& lines);
    void onRequestDone(int kind, int error);
    // The end of the request an asynchronous form started. Connected anew
    // at each start, so it runs after every other listener of the engine's
    // completion: whoever handles the engine's failures (the window's
    // state, its log) has done so when the caller learns of the end.
    void onAsyncDone(int kind, int error);
    void listenForAsyncEnd();
    // The row of path in the LIST lines of a STAT or LIST of it.
    static bool rowOf(const QList<QByteArray>& lines, const QByteArray& path, RemoteFileInfo& info);
    RemoteResult run(Request request, const std::function<bool()>& call);
    // Starts an asynchronous form and waits in an event loop for its end.
    RemoteResult waitFor(Request request, const std::function<void()>& start);

    FtpClient& m_ftp;
    ListingParser::Options m_listingOptions;
    QByteArray m_currentFolder;
    int m_lastError = 0;
    // The request an asynchronous form started, reported when the engine ends it.
    Request m_asyncRequest = Request::Connect;
    bool m_asyncRunning = false;
    // STAT of a path does not give its row on this server (until the next login).
    bool m_statRowRefused = false;
    // Inside a waiting form: the engine's ends belong to it, reported once by it.
    int m_ownCalls = 0;
    std::optional<FtpConnectOptions> m_connectOptions;
    // The running chain's engine request and what runs at its end; a chain
    // reports the session idle only at its own end.
    int m_chainKind = 0;
    std::function<void(int)> m_chainNext;
    bool m_chainRunning = false;
    RemoteFileInfo m_lastInfo;
    // The rows of the last listAsync, and the reader of the one running.
    QVector<RemoteEntry> m_rows;
    std::unique_ptr<ListingFetch::StreamedRows> m_streamedRows;
    FtpLogWatch m_watch;
    // The digest commands not refused since the login, and whether the
    // first of them has given a digest.
    QList<QByteArray> m_digestCommands;
    bool m_digestCommandWorks = false;
    void resetDigestCommands();
};
