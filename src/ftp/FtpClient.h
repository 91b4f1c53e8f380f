#pragma once
// Asynchronous FTP client on Qt Network, no widgets. Each operation exists in
// an asynchronous form (start, returns at once; completion via requestDone)
// and a waiting form (runs a nested event loop until requestDone; returns
// success). Data streams
// between the socket and a file in large chunks; bytes are never rewritten.
// Names and paths are the server's bytes; a name containing CR or LF is never
// sent (the request fails with a status line).
//
// Errors the client finds itself come with these codes and an ErrorMessage
// that starts with the code: 426 for connection trouble (cannot connect,
// connection lost, invalid reply, "426 Timeout", "426 Operation aborted.",
// "426 Transfer cancelled.", "426 Not connected."), 425 when a data
// connection cannot be opened, 501 for a refused name or port, 503 when a
// request is started while another one runs (that request is left alone),
// 550 when the local file cannot be read or written. A server's 421 ends
// the session (connected() false); 552 when a listing in memory passes its
// bounds. A download that could not write its local file is the one
// exception to the text's code: its ErrorMessage says what failed on this
// computer ("The local disk is full: ...") without a code, and
// localFileError() has the system's reason; the error reported is 550.
//
// Timeout, in both forms: every reply must be complete within Timeout
// seconds of the moment it became due (the greeting from the start of the
// connection, a command's reply from the command, a transfer's closing reply
// from the end of its data), however slowly its bytes trickle in. The data
// of a transfer may take as long as it needs while it moves; it times out
// after Timeout seconds without a byte, a listing in memory after Timeout
// seconds that brought less than kListingProgressBytes. Either ends the
// request with "426 Timeout". A download replaces LocalFileName only when
// it succeeded. A download whose data connection the server reset fails
// with 426, whatever its closing reply says, unless the server's exact size
// (ExpectedFileSize, or the SIZE a VerifyWholeFile Get asks) shows that
// every byte had arrived.
//
// Data connections: EPSV (passive) and EPRT (active) when the server lists
// them in its FEAT answer, PASV and PORT when it does not or when it refused
// the extended command once in the session (500-502, 522); an IPv6 session
// always takes EPSV and EPRT. Passive data connections go to the control
// connection's peer whatever the server's reply names.
//
// FTP over TLS: Encryption chooses plain FTP, explicit TLS (AUTH TLS, then
// PBSZ 0 and PROT P, so that data connections are encrypted too; "if
// available" logs in plainly after a status line when AUTH is refused) or
// implicit TLS (TLS from the first byte). Certificates must verify against
// the system's trust store and HostName, unless the leaf certificate's
// SHA-256 digest is TrustedCertificate. A connect refused for the
// certificate fails with certificateRejected() true; peerCertificate() and
// certificateProblem() then say what was offered and why it failed. Data
// connections resume the control connection's TLS session and accept only
// the certificate the control connection accepted.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <memory>

class FtpClientPrivate;
class FtpFeatures;
class ListingLineSink;
class StreamDigest;
struct FtpStep;

class FtpClient : public QObject
{
    Q_OBJECT
public:
    // Request kinds, reported with each completion.
    enum Kind {
        KindNone = 0,
        KindCwd = 4,
        KindConnect = 5,
        KindDir = 7,
        KindGet = 10,
        KindQuit = 15,
        KindPut = 18,
        KindMkd = 22,
        KindRmd = 23,
        KindDele = 25,
        KindRen = 26,
        KindPwd = 32,
        KindQuote = 33,
        KindCDup = 34,
        KindType = 37,
        KindSize = 38,
        KindMdtm = 39,
        KindMlst = 40,
        KindStat = 41,
    };

    enum class Security { Plain, ExplicitIfAvailable, ExplicitRequired, Implicit };

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    // Properties, set before the operations that use them.
    QString HostName;
    QString Port = QStringLiteral("21");
    QByteArray UserName;
    QByteArray PassWord;
    QByteArray HostDirName;  // CWD argument
    QByteArray HostFileName; // remote file or folder argument; RNFR name
    QString LocalFileName;   // local file receiving/supplying data (Get, Put, Dir)
    QByteArray RenameTarget; // RNTO argument of Ren
    QByteArray QuoteLine;    // the command line Quote sends as it is
    // The next Get or Put converts line breaks (CRLF on the wire, the local
    // convention on disk), as an ASCII transfer should. Cleared when any
    // request starts, so it never outlives the transfer it was set for.
    bool ConvertLineBreaks = false;
    // Resume, for binary transfers only (an offset means nothing after a
    // line-break conversion: with ConvertLineBreaks the transfer starts at
    // 0 and keeps nothing). All three are cleared when any request starts.
    // KeepPartial: the next Get writes to partialFileName(LocalFileName)
    // and leaves what arrived there when it fails; only a complete file
    // takes LocalFileName. RestartAt > 0: the next Get continues that
    // partial file, which must have exactly RestartAt bytes, and the next
    // Put sends LocalFileName from that byte on; either sends REST first
    // and fails without moving a byte (restartRefused()) unless the server
    // answers 350. ExpectedFileSize >= 0: the size the whole downloaded
    // file must have (the server's SIZE in TYPE I); a binary Get that ends
    // with another size fails and keeps no partial file larger than it, an
    // ASCII Get fails when fewer bytes came over the wire (converting line
    // breaks only ever adds bytes on the way down).
    bool KeepPartial = false;
    qint64 RestartAt = 0;
    qint64 ExpectedFileSize = -1;
    // VerifyWholeFile: the next Get makes sure it has the whole file before
    // it takes LocalFileName. Without an ExpectedFileSize, when fewer bytes
    // came than ListedFileSize (a listing's exact size, LIST or MLSD; never
    // a size counted in blocks), or when there is no ListedFileSize, it
    // asks SIZE once more after the data (in TYPE I, and back to TYPE A
    // after an ASCII transfer) and judges by that as by ExpectedFileSize;
    // by ListedFileSize when the server does not answer. A download found
    // short fails with 426 ("... is incomplete: 124000 of 248000 bytes
    // arrived"); a binary one keeps what came in its partial file when
    // KeepPartial asks for it. Both cleared when any request starts.
    bool VerifyWholeFile = false;
    qint64 ListedFileSize = -1;
    static QString partialFileName(const QString& localFile);
    Security Encryption = Security::Plain;
    QByteArray TrustedCertificate; // SHA-256 digest of a certificate trusted without verifying
    int Timeout = 20;              // seconds, see above; 0 = no limit
    // A Get that replaces an existing LocalFileName is synced to disk
    // before it takes its place, so that a system failure cannot cost the
    // old file; one that creates a new file is not (the server still has
    // the bytes, and nothing else is lost). Off: never synced, for copies
    // that are thrown away or whose old file holds nothing of its own.
    // Every download is checked to its last byte either way.
    bool SyncDownload = true;
    // The next Get takes the SHA-256 of the bytes it writes while they
    // arrive (lastDownloadDigest()), on a worker thread, so that nobody has
    // to read the file again to learn it; the Get ends when the digest is
    // complete. The pieces not yet digested wait in memory: for files held
    // whole in memory anyway (documents). Cleared when any request starts.
    bool DigestDownload = false;
    // As DigestDownload, but into the caller's digest, which must live until
    // the Get has ended: fed with the bytes written to the local file (after
    // a line-break conversion), a continued download's existing part first,
    // and finished before a successful Get reports its end. Cleared when any
    // request starts.
    StreamDigest* DownloadDigestSink = nullptr;

    // Bounds of a listing kept in memory (DirLines): past either one the
    // request ends with 552 and memory stays at that size.
    static constexpr qsizetype kMaxListingLines = 5'000'000;
    static constexpr qint64 kMaxListingBytes = qint64(1) << 30;
    // A listing slower than this per Timeout counts as stalled.
    static constexpr qint64 kListingProgressBytes = 64 * 1024;
    qsizetype MaxListingLines = kMaxListingLines;
    qint64 MaxListingBytes = kMaxListingBytes;

    bool binary() const;
    void setPassive(bool on);
    bool passive() const;
    QString errorMessage() const;
    bool connected() const; // control connection open and logged in
    // What the server listed in its answer to the FEAT sent after the
    // login (empty when it refused FEAT, and until the next login ends).
    // When it lists UTF8, the login sends OPTS UTF8 ON too.
    const FtpFeatures& features() const;
    bool hasFeature(QByteArrayView name) const; // "MLST", "UTF8"; any case
    bool running() const;                       // a request is in flight
    // The control connection is encrypted; data connections are too when
    // dataProtected() (PROT P accepted).
    bool encrypted() const;
    bool dataProtected() const;
    QString cipherText() const; // "TLSv1.3, TLS_AES_256_GCM_SHA384"; empty when plain
    // Set when the last connect failed because the certificate did not
    // verify and was not TrustedCertificate; cleared by the next connect.
    bool certificateRejected() const;
    QSslCertificate peerCertificate() const;
    // The server's reply to AUTH TLS when the last connect's server refused
    // it ("502 Command not implemented."); empty when it accepted or was
    // not asked. Cleared by the next connect.
    QString tlsRefusal() const;
    QString certificateProblem() const;
    static QByteArray fingerprint(const QSslCertificate& certificate); // SHA-256 digest
    // Why the last request could not write its local file (the system's
    // reason, "No space left on device"); empty when that was not the fault.
    QString localFileError() const;
    // The final reply line ("213 20261221041200") of the last request that
    // got one; cleared when a request starts.
    QByteArray lastReply() const;
    // The last Get or Put failed because the server refused its REST.
    bool restartRefused() const;
    // Of the last Get that succeeded, until the next Get starts: the
    // SHA-256 of the local file it wrote (after a line-break conversion,
    // of the converted bytes) and that file's size, when DigestDownload
    // asked for it and the Get wrote the whole file (not a continued
    // partial one); otherwise empty and -1. And whether the file was
    // synced to disk before it took LocalFileName's place.
    QByteArray lastDownloadDigest() const;
    qint64 lastDownloadSize() const;
    bool lastDownloadSynced() const;

    // Asynchronous forms.
    void connectToServerAsync();
    void quitAsync();
    void putAsync();
    void getAsync();
    void dirAsync();
    // The short requests and the listing in memory, for callers that keep
    // several sessions busy at once. Their results are read in the
    // requestDone handler as after the waiting forms: lastReply(),
    // mlstEntry(), takeStatLines(), takeListingLines().
    void mkdAsync();
    void rmdAsync();
    void deleAsync();
    void renAsync();
    void quoteAsync();
    void sizeAsync();
    void mdtmAsync();
    void mlstAsync();
    void statLinesAsync();
    void dirLinesAsync();
    void typeAsync(bool ascii);
    void cwdAsync();
    // dirInto and mlsdInto without the wait; sink must live until the
    // request has ended.
    void dirIntoAsync(ListingLineSink& sink);
    void mlsdIntoAsync(ListingLineSink& sink);
    // The LIST lines of the last statLinesAsync that succeeded (as
    // statLines gives them), and the lines of the last dirLinesAsync; each
    // taken once.
    QList<QByteArray> takeStatLines();
    QList<QByteArray> takeListingLines();

    // Waiting forms: return true when the request succeeded.
    bool connectToServer();
    bool quit();
    bool cwd();
    bool pwd();
    bool cdUp();
    bool dir();
    // LIST of HostFileName kept in memory, never in a file: lines holds the
    // listing's lines (see ListingBuffer) on success and nothing on failure.
    bool dirLines(QList<QByteArray>& lines);
    // MLSD of HostFileName (RFC 3659) kept in memory as DirLines keeps LIST:
    // the same bounds, timeouts and data connection, reported as KindDir.
    // Before the first machine listing of a session, OPTS MLST turns on the
    // facts the listing reads that the server offers but has off.
    bool mlsdLines(QList<QByteArray>& lines);
    // DirLines and MlsdLines that keep no lines: each line goes to sink as
    // it arrives (the last one when the listing has ended), so that it can
    // be parsed while the data comes. On failure the sink has had a part.
    bool dirInto(ListingLineSink& sink);
    bool mlsdInto(ListingLineSink& sink);
    // MLST of HostFileName: the entry line of the 250 answer, without its
    // leading blank, is in mlstEntry() on success.
    bool mlst();
    QByteArray mlstEntry() const;
    // STAT of HostFileName: the server's LIST lines of it, sent on the
    // control connection (no data connection), in lines on success.
    bool statLines(QList<QByteArray>& lines);
    // FEAT listed MLST and the server has not answered MLSD (or MLST) with
    // 500 or 502 since the login: then it has none, and asking again is
    // pointless until the next login.
    bool mlsdOffered() const;
    bool mlstOffered() const;
    // What readers of this session's machine listings learnt: a row whose
    // facts marked it as a link. Cleared by the next login.
    void noteLinksMarked();
    bool linksMarked() const;
    bool get();
    bool put();
    bool typeBinary();
    bool typeAscii();
    bool mkd();
    bool rmd();
    bool dele();
    bool ren();
    bool quote();
    // SIZE and MDTM of HostFileName (RFC 3659), reply 213; read the value
    // from lastReply(). Servers refuse SIZE in TYPE A: send TYPE I first.
    bool size();
    bool mdtm();

    // Closes both connections at once; a running request completes with
    // error 426 and ErrorMessage "426 Operation aborted.".
    void abort();
    // Abort and wait until the aborted request has reported its completion.
    void abortAndWait();

signals:
    // "> " + command, "< " + reply line, "! " + status text.
    void display(const QByteArray& line);
    // The command about to be sent.
    void command(const QByteArray& cmd);
    // Bytes transferred so far; set *abort to cancel the transfer.
    void progress(qint64 bytes, bool* abort);
    // Before the data of an upload are sent.
    void readyToTransmit(bool* cancel);
    // End of every request: its kind and 0 or the failing reply code.
    void requestDone(int kind, int error);
    // The server closed the control connection while no request ran.
    void sessionClosed();

private:
    QList<FtpStep> machineListingSteps(const QByteArray& command);

    std::unique_ptr<FtpClientPrivate> d;
};
