/*
 * Runs remote-file requests on an FTP engine: each request is turned into engine properties and a
 * call, and the engine's signals and reply codes become results and session signals. A request
 * runs as a blocking engine call counted in m_ownCalls, as one asynchronous engine request, or as
 * a chain of engine requests joined by continuations. The last two share m_asyncRunning,
 * m_asyncRequest and onAsyncDone, so one of them runs at a time; waitFor makes a blocking method
 * out of an asynchronous one with a local event loop. outcome() judges the end by m_lastError,
 * which is cleared before an engine request and set when it ends, so it has to be asked before
 * another request starts.
 */
#include "ftp/FtpRemoteSession.h"

#include "ftp/FtpClient.h"
#include "ftp/ListingFetch.h"
#include "ftp/MachineListingParser.h"
#include "ftp/RemoteFileStamp.h"
#include "remote/PermissionBits.h"
#include "remote/RemoteEntry.h"

#include "common/RemoteText.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QSslCertificate>
#include <algorithm>

#include <cctype>

namespace {

// A CR or LF in a name would end the FTP command there, and the server would read the rest as a
// further command. beginChain, startListing and fileDigest ask this before they send anything.
bool hasUnsendableByte(const QByteArray& name)
{
    return name.contains('\r') || name.contains('\n') || name.contains('\0');
}

// Reads the facts of an MLST entry line ("size=12;modify=2026...; name").
void readMlstFacts(const QByteArray& entry, RemoteFileInfo& info)
{
    // The facts end at the first blank. The name behind it may itself hold '=' or ';' and so has
    // to be cut off before the split; an entry with no blank is taken as facts only.
    const qsizetype blank = entry.indexOf(' ');
    const QByteArray facts = blank < 0 ? entry : entry.left(blank);
    for (const QByteArray& fact : facts.split(';')) {
        const qsizetype eq = fact.indexOf('=');
        // Skips the empty piece behind the last ';' and a piece that has no name before its '='.
        if (eq <= 0)
            continue;
        // Fact names are compared in lower case because MLST lets servers write them either way;
        // the value keeps its case, which a link target needs.
        const QByteArray name = fact.left(eq).toLower();
        const QByteArray value = fact.mid(eq + 1);
        // A "sizd" value is read but not stored: only a plain "size" of zero or more sets the Size
        // field.
        if (name == "size" || name == "sizd") {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok && size >= 0 && name == "size") {
                info.size = size;
                info.known |= RemoteFileInfo::Size;
            }
        } else if (name == "modify") {
            // The value has the same form as the time in an MDTM reply, so a reply code is put in
            // front and that parser reads it: "modify=20260102030405" is parsed as "213
            // 20260102030405".
            const QDateTime t = RemoteFileStamp::parseMdtmReply("213 " + value);
            if (t.isValid()) {
                info.modified = t;
                info.known |= RemoteFileInfo::Time;
            }
        } else if (name == "unix.mode") {
            int mode = 0;
            if (MachineListingParser::readUnixMode(value, mode)) {
                // Keeps the nine permission bits and the three special ones and drops the file
                // type: 0100644 becomes 0644.
                info.mode = mode & 07777;
                info.known |= RemoteFileInfo::Mode;
            }
        } else if (name == "type") {
            const QByteArray type = value.toLower();
            if (type == "file")
                info.kind = RemoteFileInfo::Kind::File;
            else if (type == "dir" || type == "cdir" || type == "pdir")
                info.kind = RemoteFileInfo::Kind::Folder;
            else if (type.startsWith("os.unix=slink") || type.startsWith("os.unix=symlink")) {
                // The piece was split at its first '=', so for "type=OS.unix=slink:/srv/Data" the
                // value is "OS.unix=slink:/srv/Data". The target "/srv/Data" is cut from value and
                // not from the lower-cased type, which would change its letters.
                info.kind = RemoteFileInfo::Kind::Link;
                const qsizetype colon = value.indexOf(':');
                if (colon > 0) {
                    info.linkTarget = value.mid(colon + 1);
                    info.known |= RemoteFileInfo::LinkTarget;
                }
            }
            // A type that matches none of the forms above leaves the kind Unknown and the field
            // unmarked, so a caller can tell "not told" from an answer.
            if (info.kind != RemoteFileInfo::Kind::Unknown)
                info.known |= RemoteFileInfo::KindField;
        }
    }
}

} // namespace

FtpRemoteSession::FtpRemoteSession(FtpClient& engine, QObject* parent) : RemoteSession(parent), m_ftp(engine)
{
    connect(&m_ftp, &FtpClient::display, this, &FtpRemoteSession::onDisplay);
    connect(&m_ftp, &FtpClient::command, this, &FtpRemoteSession::onCommand);
    connect(&m_ftp, &FtpClient::progress, this, &RemoteSession::progress);
    connect(&m_ftp, &FtpClient::readyToTransmit, this, &RemoteSession::readyToTransmit);
    connect(&m_ftp, &FtpClient::sessionClosed, this, &RemoteSession::closedByServer);
    // Connected here, before any onAsyncDone connection: Qt calls slots in the order they were
    // connected, so m_lastError already holds the code when onAsyncDone asks for the outcome.
    connect(&m_ftp, &FtpClient::requestDone, this, &FtpRemoteSession::onRequestDone);
    resetDigestCommands();
}

FtpRemoteSession::~FtpRemoteSession()
{
    // The engine may outlive the session: a listing still running must not
    // feed a reader that is gone.
    if (m_streamedRows && m_ftp.running())
        m_ftp.abort();
}

void FtpRemoteSession::onDisplay(const QByteArray& line)
{
    FtpLogWatch::Facts facts;
    const QByteArray shown = m_watch.watchLine(line, facts);
    // A set but empty folder is a report too: the reply named none, and m_currentFolder is cleared
    // rather than left at a folder that may no longer hold.
    if (facts.folder) {
        m_currentFolder = *facts.folder;
        emit currentFolderReported(*facts.folder);
    }
    if (facts.closing)
        emit reconnectAdvised();
    if (facts.windows)
        emit serverTypeReported(*facts.windows);
    // Comes last, so a listener that reads the log line has already been told the folder, the
    // closing and the server type it brought.
    emit logLine(shown);
}

void FtpRemoteSession::onCommand(const QByteArray& command)
{
    if (const auto start = m_watch.watchCommand(command))
        emit transferStarted(start->upload, start->offset);
}

// An empty text stands for a session that is not encrypted.
QString FtpRemoteSession::encryption() const
{
    return m_ftp.encrypted() ? m_ftp.cipherText() : QString();
}

ServerIdentity FtpRemoteSession::presentedIdentity() const
{
    ServerIdentity id;
    const QSslCertificate cert = m_ftp.peerCertificate();
    // Without a certificate the identity goes back as constructed, with no kind, host or
    // fingerprint filled in.
    if (cert.isNull())
        return id;
    id.kind = ServerIdentity::Kind::Certificate;
    id.host = m_ftp.HostName;
    id.port = m_ftp.Port.toUShort();
    id.fingerprint = FtpClient::fingerprint(cert);
    // The same fingerprint in readable form, in upper-case hex pairs with colons: the bytes ab 01
    // give "AB:01".
    id.fingerprintText = QString::fromLatin1(id.fingerprint.toHex(':').toUpper());
    // Qt gives a list for a certificate field because it may occur more than once; all values are
    // shown, with commas between them.
    const auto names = [](const QStringList& parts) { return parts.join(QStringLiteral(", ")); };
    id.details = QStringLiteral("Subject: %1\nIssuer: %2\nValid from %3 to %4\nSHA-256 fingerprint: %5")
                     .arg(names(cert.subjectInfo(QSslCertificate::CommonName) +
                                cert.subjectInfo(QSslCertificate::Organization)),
                          names(cert.issuerInfo(QSslCertificate::CommonName) +
                                cert.issuerInfo(QSslCertificate::Organization)),
                          cert.effectiveDate().toUTC().toString(Qt::ISODate),
                          cert.expiryDate().toUTC().toString(Qt::ISODate), id.fingerprintText);
    id.problem = m_ftp.certificateProblem();
    return id;
}

// Several engine kinds fold into one request: SIZE, MDTM, MLST and STAT all count as Stat.
// onAsyncDone uses this to tell whether an end belongs to the single request it waits for; a chain
// compares the engine's own kind instead, since a CWD inside a listing would come out here as
// ChangeFolder.
RemoteSession::Request FtpRemoteSession::requestOfKind(int kind)
{
    switch (kind) {
    case FtpClient::KindConnect:
        return Request::Connect;
    case FtpClient::KindQuit:
        return Request::Quit;
    case FtpClient::KindDir:
        return Request::List;
    case FtpClient::KindGet:
        return Request::Get;
    case FtpClient::KindPut:
        return Request::Put;
    case FtpClient::KindMkd:
        return Request::MakeFolder;
    case FtpClient::KindRmd:
        return Request::RemoveFolder;
    case FtpClient::KindDele:
        return Request::Remove;
    case FtpClient::KindRen:
        return Request::Rename;
    case FtpClient::KindCwd:
    case FtpClient::KindCDup:
        return Request::ChangeFolder;
    case FtpClient::KindPwd:
        return Request::CurrentFolder;
    case FtpClient::KindSize:
    case FtpClient::KindMdtm:
    case FtpClient::KindMlst:
    case FtpClient::KindStat:
        return Request::Stat;
    default:
        return Request::Raw;
    }
}

void FtpRemoteSession::setBinaryExtensions(const QStringList& extensions)
{
    m_listingOptions.binaryList = extensions;
}

// Built anew on each call, because the answer changes during a session: with the features known
// after login, with an MLST the engine stops offering, and with each digest command fileDigest
// drops.
RemoteCapabilities FtpRemoteSession::capabilities() const
{
    RemoteCapabilities c;
    c.textMode = true;
    c.rawCommands = true;
    c.serverType = true;
    c.listingsMayHideLinks = ListingFetch::browsingMayHideLinks(m_ftp);
    // LIST shows the special bits as s/S/t/T; a machine listing's unix.mode
    // carries them too, so either way a listed mode is whole.
    c.listingsShowSpecialBits = true;
    // RNTO over an existing name replaces it on every common server.
    c.atomicReplace = true;
    c.setMode = true;
    c.exactSizes = m_ftp.mlstOffered() || m_ftp.hasFeature("SIZE");
    c.modificationTimes = m_ftp.mlstOffered() || m_ftp.hasFeature("MDTM");
    c.resume = m_ftp.hasFeature("REST");
    c.certificates = true;
    // One MLST answers size, time, mode and kind together; without it statByCommands needs up to
    // SIZE, MDTM and LIST for the same.
    c.statInOneRequest = m_ftp.mlstOffered();
    // Servers list these commands in FEAT rarely: one is known only once tried.
    for (const QByteArray& command : m_digestCommands)
        c.fileDigests |= command == "XMD5"      ? RemoteCapabilities::Md5
                         : command == "XSHA256" ? RemoteCapabilities::Sha256
                                                : RemoteCapabilities::Md5 | RemoteCapabilities::Sha1 |
                                                      RemoteCapabilities::Sha256 | RemoteCapabilities::Sha512;
    return c;
}

bool FtpRemoteSession::isConnected() const
{
    return m_ftp.connected();
}

bool FtpRemoteSession::isBusy() const
{
    return m_ftp.running();
}

// The order of the tests matters. A fault of the local file comes first, since the engine's code
// and text then say little about the server, and a rejected certificate counts only while
// connecting; the reply code decides what is left.
RemoteFault FtpRemoteSession::faultOf(Request request, int error, const QString& message,
                                      bool certificateRejected, bool localFileError)
{
    if (error == 0)
        return RemoteFault::None;
    if (localFileError)
        return RemoteFault::LocalFileError;
    if (certificateRejected && request == Request::Connect)
        return RemoteFault::IdentityRejected;
    switch (error) {
    // Timeout is looked for before the abort words, so a text that holds both counts as TimedOut.
    // A 426 with none of these words is a lost connection.
    case 426:
        // The engine's own faults carry 426 and say which in their text.
        if (message.contains(QLatin1String("Timeout"), Qt::CaseInsensitive))
            return RemoteFault::TimedOut;
        if (message.contains(QLatin1String("aborted"), Qt::CaseInsensitive) ||
            message.contains(QLatin1String("cancelled"), Qt::CaseInsensitive))
            return RemoteFault::Aborted;
        return RemoteFault::ConnectionLost;
    case 421:
    case 425:
        return RemoteFault::ConnectionLost;
    // While connecting, 530 means that the login itself was refused; later in the session it is
    // about one request, and asking for another password would not help.
    case 530:
        return request == Request::Connect ? RemoteFault::LoginRefused : RemoteFault::PermissionDenied;
    // Unsupported is what lets statStart go from MLST to the single commands, and statListedAsync
    // from STAT to LIST.
    case 500:
    case 502:
    case 504:
        return RemoteFault::Unsupported;
    // For a listing, 552 is reported as too large; for other requests, such as an upload the
    // server has no room for, it is a plain refusal.
    case 552:
        return request == Request::List ? RemoteFault::TooLarge : RemoteFault::Refused;
    case 450:
    case 550: {
        // FTP has one code for "not there" and "not allowed"; servers say
        // which only in words.
        static const char* const kDenied[] = {"permission", "denied", "not allowed", "access"};
        // "550 Permission denied" gives PermissionDenied and "550 No such file" gives NotFound,
        // which is also the answer when none of the words occurs.
        for (const char* word : kDenied)
            if (message.contains(QLatin1String(word), Qt::CaseInsensitive))
                return RemoteFault::PermissionDenied;
        return RemoteFault::NotFound;
    }
    case 553:
        return RemoteFault::PermissionDenied;
    default:
        return RemoteFault::Refused;
    }
}

// Returns the quoted folder of a 257 reply, with each doubled quote read as one: 257 "/a""b" is
// current gives /a"b. An empty result means that there was no quoted name, that the quote was not
// closed, or that the name was empty.
QByteArray FtpRemoteSession::folderOf257(const QByteArray& reply)
{
    const qsizetype open = reply.indexOf('"');
    if (open < 0)
        return {};
    QByteArray folder;
    for (qsizetype i = open + 1; i < reply.size(); ++i) {
        if (reply.at(i) != '"') {
            folder += reply.at(i);
            continue;
        }
        // A quote followed by another belongs to the name, and both are consumed; a single one
        // ends it, and the words behind it are ignored.
        if (i + 1 < reply.size() && reply.at(i + 1) == '"') {
            folder += '"';
            ++i;
            continue;
        }
        return folder;
    }
    return {}; // no closing quote
}

// Sees the end of every engine request, whoever started it. It runs before onAsyncDone and stores
// the code that outcome() reads.
void FtpRemoteSession::onRequestDone(int kind, int error)
{
    m_lastError = error;
    if (kind == FtpClient::KindConnect && error == 0) {
        // What was learnt from refusals holds for one login only: the next server may answer STAT
        // with a row or know other digest commands.
        m_statRowRefused = false;
        resetDigestCommands();
        emit loggedIn();
    }
    // A request someone started on the engine itself: reported too, so
    // that watching the session sees every end the engine reports.
    if (!m_asyncRunning && m_ownCalls == 0) {
        // Neither an own asynchronous request nor an own blocking call is under way. Those emit
        // finished themselves, and a report from here would give one request two ends.
        const Request request = requestOfKind(kind);
        emit finished(request, outcome(request, error == 0));
    }
    // Between two steps of a chain the engine may stand still while the session is still at work,
    // so a chain reports becameIdle from endChain.
    if (!m_ftp.running() && !m_chainRunning)
        emit becameIdle();
}

void FtpRemoteSession::listenForAsyncEnd()
{
    // Dropping the old connection first keeps it single; with two, one end of the engine would run
    // onAsyncDone twice and so skip a step of a chain.
    disconnect(&m_ftp, &FtpClient::requestDone, this, &FtpRemoteSession::onAsyncDone);
    connect(&m_ftp, &FtpClient::requestDone, this, &FtpRemoteSession::onAsyncDone);
}

void FtpRemoteSession::onAsyncDone(int kind, int error)
{
    if (m_asyncRunning && m_chainRunning) {
        // Another caller's request the engine refused as busy is not this step's end.
        if (kind != m_chainKind || !m_chainNext)
            return;
        // The continuation is moved out before it is called, because it usually calls step(),
        // which stores the next one in m_chainNext. Called in place it would be overwritten while
        // it runs.
        std::exchange(m_chainNext, {})(error);
        return;
    }
    // Another caller's request the engine refused as busy is not this one's end.
    if (!m_asyncRunning || requestOfKind(kind) != m_asyncRequest)
        return;
    disconnect(&m_ftp, &FtpClient::requestDone, this, &FtpRemoteSession::onAsyncDone);
    // Cleared before finished is emitted: waitFor ignores a finished while this is set, and a
    // caller may start its next request from the slot.
    m_asyncRunning = false;
    // A transfer's choice not to sync ends with it: callers that drive the
    // engine directly rely on its default.
    m_ftp.SyncDownload = true;
    // Worked out before the signal goes out, since a slot that starts another request changes
    // m_lastError and the engine's texts.
    const RemoteResult result = outcome(m_asyncRequest, error == 0);
    emit finished(m_asyncRequest, result);
}

// Turns the end of the last engine request into a result. It reads the engine's texts as they are
// now, so it has to be called before the next request replaces them.
RemoteResult FtpRemoteSession::outcome(Request request, bool ok)
{
    if (ok)
        return RemoteResult::success();
    RemoteResult r;
    // A failure that left no code is treated as the engine's own 426: it becomes TimedOut or
    // Aborted if the text says so, otherwise ConnectionLost, and counts as transient.
    const int error = m_lastError != 0 ? m_lastError : 426;
    r.fault = faultOf(request, error, m_ftp.errorMessage(), m_ftp.certificateRejected(),
                      !m_ftp.localFileError().isEmpty());
    // A REST the server refused moved no byte; whatever its code, the
    // server cannot continue the transfer there.
    if ((request == Request::Get || request == Request::Put) && m_ftp.restartRefused())
        r.fault = RemoteFault::Unsupported;
    r.serverCode = error;
    r.serverText = m_ftp.errorMessage();
    r.localError = m_ftp.localFileError();
    // FTP uses the 4xx codes for failures that may pass when tried again: 450 is transient, 550 is
    // not.
    r.transient = error >= 400 && error < 500;
    // True only where the error text is the server's last reply itself, which the log shows as a
    // line of its own, and not a text worded by the engine.
    r.inLog = !r.serverText.isEmpty() && r.serverText == RemoteText::decode(m_ftp.lastReply());
    return r;
}

// Success means that the engine is free. On a refusal finished has already been emitted, before
// this returns, so the caller has only to return and must not report the end again.
RemoteResult FtpRemoteSession::refuseIfBusy(Request request)
{
    if (!m_ftp.running())
        return RemoteResult::success();
    RemoteResult r = RemoteResult::failure(RemoteFault::Busy, RemoteResult::faultText(RemoteFault::Busy));
    emit finished(request, r);
    return r;
}

bool FtpRemoteSession::setType(bool text)
{
    // The engine knows the session's type; TYPE costs a round trip, so it
    // goes out only on a change.
    if (text)
        return !m_ftp.binary() || m_ftp.typeAscii();
    return m_ftp.binary() || m_ftp.typeBinary();
}

// Every option is set for every transfer, because the engine keeps its properties from one request
// to the next and would otherwise use those of the transfer before.
void FtpRemoteSession::prepareTransfer(const TransferOptions& options)
{
    m_ftp.ConvertLineBreaks = options.text;
    m_ftp.KeepPartial = options.keepPartial;
    m_ftp.SyncDownload = options.syncToDisk;
    // A text transfer starts at the beginning: once line breaks are converted, a local length is
    // no longer an offset in the remote file. A restartAt of 1000 is thus used in binary and
    // becomes 0 in text.
    m_ftp.RestartAt = options.text ? 0 : options.restartAt;
    m_ftp.ExpectedFileSize = options.expectedSize;
    m_ftp.VerifyWholeFile = options.verifyWhole;
    m_ftp.ListedFileSize = options.listedSize;
    m_ftp.DownloadDigestSink = options.digest;
}

void FtpRemoteSession::applyLogin(const RemoteLogin& login)
{
    m_ftp.HostName = login.host;
    // A port of 0 stands for "not given" and becomes 21, the FTP control port.
    m_ftp.Port = QString::number(login.port == 0 ? 21 : login.port);
    m_ftp.UserName = login.user.isEmpty() ? QByteArray("anonymous") : login.user;
    m_ftp.PassWord = login.password;
    // Without connect options the engine keeps the passive mode, encryption and trusted
    // certificate that were set on it directly.
    if (m_connectOptions) {
        m_ftp.setPassive(m_connectOptions->passive);
        using Security = FtpConnectOptions::Security;
        switch (m_connectOptions->security) {
        case Security::Plain:
            m_ftp.Encryption = FtpClient::Security::Plain;
            break;
        case Security::ExplicitIfAvailable:
            m_ftp.Encryption = FtpClient::Security::ExplicitIfAvailable;
            break;
        case Security::ExplicitRequired:
            m_ftp.Encryption = FtpClient::Security::ExplicitRequired;
            break;
        case Security::Implicit:
            m_ftp.Encryption = FtpClient::Security::Implicit;
            break;
        }
        m_ftp.TrustedCertificate = login.trustedIdentity;
    }
}

RemoteResult FtpRemoteSession::connectTo(const RemoteLogin& login)
{
    if (RemoteResult busy = refuseIfBusy(Request::Connect); !busy)
        return busy;
    applyLogin(login);
    // Without this a failure that brings no code of its own would be reported with the code of an
    // earlier request.
    m_lastError = 0;
    // While the count is above zero onRequestDone leaves finished to this method; the guard takes
    // it back when the method returns.
    ++m_ownCalls;
    const auto own = qScopeGuard([this] { --m_ownCalls; });
    const RemoteResult r = outcome(Request::Connect, m_ftp.connectToServer());
    m_currentFolder.clear();
    emit finished(Request::Connect, r);
    return r;
}

void FtpRemoteSession::connectAsync(const RemoteLogin& login)
{
    if (!refuseIfBusy(Request::Connect))
        return;
    applyLogin(login);
    m_currentFolder.clear();
    m_lastError = 0;
    m_asyncRequest = Request::Connect;
    // The state is set and the slot connected before the engine starts, so that an end reported
    // from inside the call is not missed.
    m_asyncRunning = true;
    listenForAsyncEnd();
    m_ftp.connectToServerAsync();
}

void FtpRemoteSession::quitAsync()
{
    if (!refuseIfBusy(Request::Quit))
        return;
    m_lastError = 0;
    m_asyncRequest = Request::Quit;
    m_asyncRunning = true;
    listenForAsyncEnd();
    m_ftp.quitAsync();
}

// The result only says how the exchange went. The type itself comes through onDisplay, which reads
// the reply line and emits serverTypeReported.
RemoteResult FtpRemoteSession::askServerType()
{
    return run(Request::ServerType, [&] {
        m_ftp.QuoteLine = "SYST";
        return m_ftp.quote();
    });
}

RemoteResult FtpRemoteSession::quit()
{
    if (RemoteResult busy = refuseIfBusy(Request::Quit); !busy)
        return busy;
    m_lastError = 0;
    ++m_ownCalls;
    const auto own = qScopeGuard([this] { --m_ownCalls; });
    const RemoteResult r = outcome(Request::Quit, m_ftp.quit());
    emit finished(Request::Quit, r);
    return r;
}

// The listing callers that want only rows get them parsed while the data
// arrive; the window's listing also keeps the lines as the server sent them.
RemoteResult FtpRemoteSession::list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows)
{
    rows.clear();
    // The rows are collected in m_rows by the chain and taken over only on success; after a
    // failure the caller's vector stays empty.
    const RemoteResult r = waitFor(Request::List, [&] { listAsync(folder, use); });
    if (r)
        rows = takeRows();
    return r;
}

// A walk into a named folder takes two steps, CWD and a listing without a path; the other uses
// take one, with the path as the argument. An empty folder means the current one: nothing is sent
// as the argument, and m_currentFolder tells the parser where the rows lie.
void FtpRemoteSession::listAsync(const QByteArray& folder, ListingUse use)
{
    m_rows.clear();
    if (!beginChain(Request::List, {folder}))
        return;
    if (use != ListingUse::Walk || folder.isEmpty()) {
        listRows(folder, folder.isEmpty() ? m_currentFolder : folder, use);
        return;
    }
    // LIST of a path may give a file's row, a pattern's matches or, on some
    // servers, nothing at all for a folder that is not there: a walk goes
    // into the folder and lists where it is, so that its rows can only be
    // that folder's.
    m_ftp.HostDirName = folder;
    step(
        FtpClient::KindCwd, [this] { m_ftp.cwdAsync(); },
        [this, folder, use](int error) {
            // A refused CWD is reported as the failure of the listing, because that is the request
            // the caller waits for.
            const RemoteResult r = outcome(Request::List, error == 0);
            if (!r) {
                endChain(r);
                return;
            }
            // Taken as it was given, which saves a PWD. The listing that follows has no argument,
            // since the server is already in the folder.
            m_currentFolder = folder;
            listRows({}, folder, use);
        });
}

// The argument is what the server gets, dir is the folder the rows belong to. They differ after a
// CWD: a walk into "/pub" passes an empty argument and "/pub" as dir.
void FtpRemoteSession::listRows(const QByteArray& argument, const QByteArray& dir, ListingUse use)
{
    const bool machine = ListingFetch::takesMachineListing(m_ftp, fetchUse(use));
    // Kept in a member because the engine writes into its sink while the data arrive, long after
    // this method has returned. It may be released only once the request has ended, which is why
    // the destructor aborts a running one.
    m_streamedRows = std::make_unique<ListingFetch::StreamedRows>(machine, dir, m_listingOptions);
    m_ftp.HostFileName = argument;
    step(
        FtpClient::KindDir,
        [this, machine] {
            if (machine)
                m_ftp.mlsdIntoAsync(m_streamedRows->sink());
            else
                m_ftp.dirIntoAsync(m_streamedRows->sink());
        },
        [this, argument, dir, use, machine](int error) {
            if (error == 0) {
                // finish() gives the rows of the data received, so it has to come before the
                // reader is released.
                m_rows = std::move(m_streamedRows->finish(m_ftp).rows);
                m_streamedRows.reset();
                endChain(RemoteResult::success());
                return;
            }
            // The reader of the failed attempt goes first, so that nothing it has read can mix
            // with the rows of a second attempt.
            m_streamedRows.reset();
            if (machine && ListingFetch::listAfterFailedMlsd(m_ftp)) {
                listRows(argument, dir, use); // the server has no MLSD: LIST now
                return;
            }
            endChain(outcome(Request::List, false));
        });
}

// Hands the rows over and leaves none behind: a second call gives an empty vector until another
// listing has ended.
QVector<RemoteEntry> FtpRemoteSession::takeRows()
{
    return std::exchange(m_rows, {});
}

RemoteResult FtpRemoteSession::list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows,
                                    ListingDetails& details)
{
    rows.clear();
    details.lines.clear();
    if (RemoteResult refused = startListing(folder); !refused)
        return refused;
    ListingFetch::Listing listing;
    // The listing may take several engine requests; while the count is up none of them is reported
    // as a request of its own, and the single finished below stands for all.
    ++m_ownCalls;
    const bool fetched = ListingFetch::fetch(m_ftp, fetchUse(use), listing);
    --m_ownCalls;
    const RemoteResult r = outcome(Request::List, fetched);
    details.machine = listing.machine;
    if (r) {
        // Called once the data are here and before they are parsed, and only when the listing
        // succeeded.
        if (details.beforeRows)
            details.beforeRows();
        const QByteArray dir = folder.isEmpty() ? m_currentFolder : folder;
        ListingParser::Result parsed =
            ListingFetch::parse(m_ftp, listing.lines, listing.machine, dir, m_listingOptions);
        rows = std::move(parsed.rows);
        details.serverIsWindows = parsed.isWindows;
        details.skippedLines = parsed.skippedLines;
    }
    // Moved last because parse reads the lines above. They are handed over after a failure too,
    // with whatever fetch left in them.
    details.lines = std::move(listing.lines);
    emit finished(Request::List, r);
    return r;
}

RemoteResult FtpRemoteSession::startListing(const QByteArray& folder)
{
    if (RemoteResult busy = refuseIfBusy(Request::List); !busy)
        return busy;
    if (hasUnsendableByte(folder))
        return RemoteResult::failure(RemoteFault::NotFound, tr("The name cannot be sent to the server"));
    m_ftp.HostFileName = folder;
    m_lastError = 0;
    return RemoteResult::success();
}

ListingFetch::Use FtpRemoteSession::fetchUse(ListingUse use)
{
    return use == ListingUse::Browse ? ListingFetch::Use::Browse
           : use == ListingUse::Walk ? ListingFetch::Use::Walk
                                     : ListingFetch::Use::List;
}

// Blocks the caller while events go on being handled, so slots and timers run during the wait. The
// start function has to lead to a finished of this session, at once or later, or the loop does not
// end.
RemoteResult FtpRemoteSession::waitFor(Request request, const std::function<void()>& start)
{
    if (RemoteResult busy = refuseIfBusy(request); !busy)
        return busy;
    RemoteResult result;
    bool done = false;
    QEventLoop loop;
    // While the request runs, a finished() can only be another caller's
    // request refused as busy; the request's own end clears m_asyncRunning
    // before it is reported.
    const auto c = connect(this, &RemoteSession::finished, &loop, [&](Request, const RemoteResult& r) {
        if (done || m_asyncRunning)
            return;
        result = r;
        done = true;
        loop.quit();
    });
    start();
    // The end may come from inside start(), as for a transfer whose TYPE was refused. A quit()
    // given before exec() has no effect, so entering the loop then would wait for a second end.
    if (!done)
        loop.exec();
    // The slot refers to local variables of this call, which must not be reached once it returns.
    disconnect(c);
    return result;
}

RemoteResult FtpRemoteSession::get(const QByteArray& path, const QString& localFile,
                                   const TransferOptions& options)
{
    return waitFor(Request::Get, [&] { getAsync(path, localFile, options); });
}

RemoteResult FtpRemoteSession::put(const QString& localFile, const QByteArray& path,
                                   const TransferOptions& options)
{
    return waitFor(Request::Put, [&] { putAsync(localFile, path, options); });
}

// Common path of both directions. TYPE goes out as a blocking call where it is needed, then the
// transfer starts asynchronously and onAsyncDone reports its end.
void FtpRemoteSession::startTransfer(Request request, const QByteArray& path, const QString& localFile,
                                     const TransferOptions& options)
{
    if (!refuseIfBusy(request))
        return;
    // Counted as an own call, so that onRequestDone does not report the end of TYPE as a finished
    // request.
    ++m_ownCalls;
    const bool typed = setType(options.text);
    --m_ownCalls;
    if (!typed) {
        emit finished(request, outcome(request, false));
        return;
    }
    prepareTransfer(options);
    m_ftp.HostFileName = path;
    m_ftp.LocalFileName = localFile;
    // Cleared again after TYPE, whose code must not be taken for that of the transfer.
    m_lastError = 0;
    m_asyncRequest = request;
    m_asyncRunning = true;
    listenForAsyncEnd();
    if (request == Request::Put)
        m_ftp.putAsync();
    else
        m_ftp.getAsync();
}

void FtpRemoteSession::getAsync(const QByteArray& path, const QString& localFile,
                                const TransferOptions& options)
{
    startTransfer(Request::Get, path, localFile, options);
}

void FtpRemoteSession::putAsync(const QString& localFile, const QByteArray& path,
                                const TransferOptions& options)
{
    startTransfer(Request::Put, path, localFile, options);
}

bool FtpRemoteSession::textTransfers() const
{
    return !m_ftp.binary();
}

// Sends TYPE even if the session already has that type, unlike setType. The choice lasts until a
// transfer or a SIZE needs the other type.
RemoteResult FtpRemoteSession::setTextTransfers(bool text)
{
    return run(Request::TransferType, [&] { return text ? m_ftp.typeAscii() : m_ftp.typeBinary(); });
}

// Looks for the file's own row in the lines of a STAT or LIST and fills info from the first match.
// Folder rows are passed over, so a folder of that name counts as not listed; with no match info
// stays untouched.
bool FtpRemoteSession::rowOf(const QList<QByteArray>& lines, const QByteArray& path, RemoteFileInfo& info)
{
    const ListingParser::Result parsed =
        ListingParser::ParseListing(lines, QByteArray(), ListingParser::Options{});
    // The part behind the last slash: "/pub/a.txt" gives "a.txt". Without a slash lastIndexOf
    // gives -1, and the whole path is the name.
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    for (const RemoteEntry& row : parsed.rows) {
        // Some servers name the row by the whole path they were asked.
        if (row.isParent() || row.isFolder() || (row.RawName != name && row.RawName != path))
            continue;
        info.exists = true;
        const QChar type = PermissionBits::typeOf(row.Attributes);
        // A row without a type letter counts as a file; a letter for something else, such as a
        // device or a pipe, leaves the kind Unknown.
        info.kind = row.isLink()                    ? RemoteFileInfo::Kind::Link
                    : type.isNull() || type == u'-' ? RemoteFileInfo::Kind::File
                                                    : RemoteFileInfo::Kind::Unknown;
        if (info.kind != RemoteFileInfo::Kind::Unknown)
            info.known |= RemoteFileInfo::KindField;
        // A link's own bits say nothing of what it points to.
        if (row.Attributes.size() == 10 && !row.isLink()) {
            info.mode = PermissionBits::fromString(row.Attributes).mode;
            info.known |= RemoteFileInfo::Mode;
        }
        if (row.isLink() && !row.LinkTarget.isEmpty()) {
            info.linkTarget = row.LinkTarget.toUtf8();
            info.known |= RemoteFileInfo::LinkTarget;
        }
        bool numeric = false;
        // The size is taken from the row's text, and one that is not a whole number of zero or
        // more leaves it unknown instead of giving 0.
        const qint64 size = row.RawSize.toLongLong(&numeric);
        if (numeric && size >= 0) {
            info.size = size;
            info.known |= RemoteFileInfo::Size;
        }
        return true;
    }
    return false;
}

RemoteResult FtpRemoteSession::statListed(const QByteArray& path, RemoteFileInfo& info)
{
    const RemoteResult r = waitFor(Request::Stat, [&] { statListedAsync(path); });
    // On Busy no stat of this call has run, so m_lastInfo may belong to somebody else's request
    // and is not handed out.
    info = r.fault == RemoteFault::Busy ? RemoteFileInfo() : m_lastInfo;
    return r;
}

// Asks STAT first and LIST if that brings no row. Once STAT has failed to give one,
// m_statRowRefused sends later calls straight to LIST until the next login.
void FtpRemoteSession::statListedAsync(const QByteArray& path)
{
    m_lastInfo = RemoteFileInfo();
    if (!beginChain(Request::Stat, {path}))
        return;
    if (m_statRowRefused) {
        statListedByList(path);
        return;
    }
    // STAT gives the row on the control connection, a round trip less than
    // LIST; LIST where the server will not or does not list the file there.
    m_ftp.HostFileName = path;
    step(
        FtpClient::KindStat, [this] { m_ftp.statLinesAsync(); },
        [this, path](int error) {
            const RemoteResult r = outcome(Request::Stat, error == 0);
            const QList<QByteArray> lines = r ? m_ftp.takeStatLines() : QList<QByteArray>();
            if (r && rowOf(lines, path, m_lastInfo)) {
                endChain(r);
                return;
            }
            // A lost connection, a missing file or a denied one is a final answer, and LIST would
            // only repeat it. Any other failure, such as a 502, and a STAT that succeeded without
            // the file's row lead on to LIST.
            if (!r && (!m_ftp.connected() || r.fault == RemoteFault::NotFound ||
                       r.fault == RemoteFault::PermissionDenied)) {
                endChain(r);
                return;
            }
            m_statRowRefused = true;
            statListedByList(path);
        });
}

void FtpRemoteSession::statListedByList(const QByteArray& path)
{
    m_lastInfo = RemoteFileInfo();
    m_ftp.HostFileName = path;
    step(
        FtpClient::KindDir, [this] { m_ftp.dirLinesAsync(); },
        [this, path](int error) {
            RemoteResult r = outcome(Request::Stat, error == 0);
            // Taken whatever the result is, so that no lines of this listing stay behind in the
            // engine.
            const QList<QByteArray> lines = m_ftp.takeListingLines();
            if (r && !rowOf(lines, path, m_lastInfo))
                r = RemoteResult::failure(RemoteFault::NotFound, tr("Not in the server's listing"));
            endChain(r);
        });
}

// The password is left out of what is returned. The port comes from the engine's text, and one
// that is not a number gives 0, which applyLogin turns into 21.
RemoteLogin FtpRemoteSession::loginInfo() const
{
    RemoteLogin login;
    login.host = m_ftp.HostName;
    login.port = quint16(m_ftp.Port.trimmed().toUInt());
    login.user = m_ftp.UserName;
    return login;
}

int FtpRemoteSession::timeoutSeconds() const
{
    return m_ftp.Timeout;
}

// Claims the session for a chain. True obliges the caller to start a step, and the chain to reach
// endChain once; after false the caller just returns, because finished is already on its way.
bool FtpRemoteSession::beginChain(Request request, const QList<QByteArray>& names)
{
    RemoteResult refusal;
    // m_asyncRunning is asked as well as the engine: between two steps the engine can be idle
    // while the chain is not over.
    if (m_ftp.running() || m_asyncRunning)
        refusal = RemoteResult::failure(RemoteFault::Busy, RemoteResult::faultText(RemoteFault::Busy));
    else if (std::any_of(names.begin(), names.end(), hasUnsendableByte))
        refusal = RemoteResult::failure(RemoteFault::NotFound, tr("The name cannot be sent to the server"));
    // A RemoteResult that was not given a fault counts as success, so this holds only if one of
    // the two refusals above was set.
    if (!refusal) {
        // After the call has returned, as every other end of an
        // asynchronous request: a caller may start the next from its slot.
        QMetaObject::invokeMethod(
            this, [this, request, refusal] { emit finished(request, refusal); }, Qt::QueuedConnection);
        return false;
    }
    m_asyncRequest = request;
    m_asyncRunning = true;
    m_chainRunning = true;
    listenForAsyncEnd();
    return true;
}

// Starts one engine request and keeps what to do at its end. The kind has to be the one the engine
// reports for that request, otherwise onAsyncDone ignores the end and the chain never goes on. The
// engine's properties have to be set before the call.
void FtpRemoteSession::step(int kind, const std::function<void()>& startEngine, std::function<void(int)> then)
{
    m_chainKind = kind;
    m_chainNext = std::move(then);
    // Each step is judged by its own code, not by one left from the step before.
    m_lastError = 0;
    startEngine();
}

// The single way out of a chain, for success and failure alike. The state is cleared before
// finished goes out, so that a slot can start the next request.
void FtpRemoteSession::endChain(const RemoteResult& result)
{
    disconnect(&m_ftp, &FtpClient::requestDone, this, &FtpRemoteSession::onAsyncDone);
    m_asyncRunning = false;
    m_chainRunning = false;
    m_chainNext = {};
    emit finished(m_asyncRequest, result);
    // Asked after the signal, since a slot may have started another request; the session is then
    // not idle.
    if (!m_ftp.running())
        emit becameIdle();
}

// A chain of one request: the engine's answer is at once the result of the whole.
void FtpRemoteSession::singleStep(Request request, int kind, const std::function<void()>& startEngine)
{
    step(kind, startEngine, [this, request](int error) { endChain(outcome(request, error == 0)); });
}

// Gathers the wanted fields stage by stage: Type, Size, Time, Listing, Done. A stage that is not
// needed passes on at once, the others go on from the end of their engine request. With only Time
// wanted, MDTM is the one command sent; with Size and Mode, SIZE and then LIST, after a TYPE if
// the session was in text mode.
void FtpRemoteSession::statByCommands(const QByteArray& path, RemoteFileInfo::Fields wanted, StatStage stage)
{
    // The path and the fields are captured by value, because the stages run long after the
    // caller's arguments are gone.
    const auto next = [this, path, wanted](StatStage s) { statByCommands(path, wanted, s); };
    // Each engine request's failure ends the stat with its fault.
    const auto failed = [this](int error) {
        // On a failure the chain is ended here, so a continuation that gets true has to return at
        // once and start nothing more.
        const RemoteResult r = outcome(Request::Stat, error == 0);
        if (!r)
            endChain(r);
        return !r;
    };
    const bool wantsSize = wanted & RemoteFileInfo::Size;
    const bool wantsTime = wanted & RemoteFileInfo::Time;
    // These fields have no command of their own: without MLST they can only be read from the
    // file's row in a LIST.
    const bool wantsListing =
        wanted & (RemoteFileInfo::Mode | RemoteFileInfo::KindField | RemoteFileInfo::LinkTarget);
    switch (stage) {
    case StatStage::Type:
        // SIZE counts the file's bytes only in TYPE I; servers refuse it in
        // TYPE A. TYPE costs a round trip, so it goes out only on a change.
        if (wantsSize && !m_ftp.binary()) {
            step(
                FtpClient::KindType, [this] { m_ftp.typeAsync(false); },
                [next, failed](int error) {
                    if (!failed(error))
                        next(StatStage::Size);
                });
            return;
        }
        next(StatStage::Size);
        return;
    case StatStage::Size:
        if (!wantsSize) {
            next(StatStage::Time);
            return;
        }
        m_ftp.HostFileName = path;
        step(
            FtpClient::KindSize, [this] { m_ftp.sizeAsync(); },
            [this, next, failed, path](int error) {
                if (failed(error))
                    return;
                m_lastInfo.exists = true;
                m_lastInfo.size = RemoteFileStamp::parseSizeReply(m_ftp.lastReply());
                // A positive reply shows that the file exists even if its number cannot be read; a
                // negative size then leaves the field unmarked, and the stat goes on.
                if (m_lastInfo.size >= 0)
                    m_lastInfo.known |= RemoteFileInfo::Size;
                next(StatStage::Time);
            });
        return;
    case StatStage::Time:
        if (!wantsTime) {
            next(StatStage::Listing);
            return;
        }
        m_ftp.HostFileName = path;
        step(
            FtpClient::KindMdtm, [this] { m_ftp.mdtmAsync(); },
            [this, next, failed, path](int error) {
                if (failed(error))
                    return;
                m_lastInfo.exists = true;
                m_lastInfo.modified = RemoteFileStamp::parseMdtmReply(m_ftp.lastReply());
                // As with the size, an unreadable time is left unmarked and does not fail the
                // stat.
                if (m_lastInfo.modified.isValid())
                    m_lastInfo.known |= RemoteFileInfo::Time;
                next(StatStage::Listing);
            });
        return;
    case StatStage::Listing:
        if (!wantsListing) {
            next(StatStage::Done);
            return;
        }
        m_ftp.HostFileName = path;
        step(
            FtpClient::KindDir, [this] { m_ftp.dirLinesAsync(); },
            [this, next, failed, path](int error) {
                // Taken before the failure test, so that the lines leave the engine on both paths.
                const QList<QByteArray> lines = m_ftp.takeListingLines();
                if (failed(error))
                    return;
                readListedRow(path, lines);
                // SIZE or MDTM may already have shown that the file exists. A missing row then
                // only leaves mode, kind and link target unknown; it is an error when nothing else
                // has proved the file.
                if (!m_lastInfo.exists) {
                    endChain(RemoteResult::failure(RemoteFault::NotFound, tr("Not in the server's listing")));
                    return;
                }
                next(StatStage::Done);
            });
        return;
    case StatStage::Done:
        endChain(RemoteResult::success());
        return;
    }
}

// Fills m_lastInfo from the row whose name equals the last part of the path, and leaves it alone
// if there is none. Unlike rowOf, it accepts folder rows and stores a link's own mode.
void FtpRemoteSession::readListedRow(const QByteArray& path, const QList<QByteArray>& lines)
{
    const QVector<RemoteEntry> rows =
        ListingFetch::parse(m_ftp, lines, false, QByteArray("/"), m_listingOptions).rows;
    // LIST of a file gives its row; of a folder, the folder's contents.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = slash < 0 ? path : path.mid(slash + 1);
    for (const RemoteEntry& row : rows) {
        if (row.RawName != name)
            continue;
        RemoteFileInfo& info = m_lastInfo;
        info.exists = true;
        if (!row.Attributes.isEmpty()) {
            info.mode = PermissionBits::fromString(row.Attributes).mode;
            info.known |= RemoteFileInfo::Mode;
        }
        info.kind = row.isLink()     ? RemoteFileInfo::Kind::Link
                    : row.isFolder() ? RemoteFileInfo::Kind::Folder
                                     : RemoteFileInfo::Kind::File;
        info.known |= RemoteFileInfo::KindField;
        if (row.isLink()) {
            info.linkTarget = row.LinkTarget.toUtf8();
            info.known |= RemoteFileInfo::LinkTarget;
        }
        return;
    }
}

// Takes one MLST where the server offers it, else the single commands; eachField forces the
// latter. The result collects in m_lastInfo, which the blocking callers read after the end.
void FtpRemoteSession::statStart(const QByteArray& path, RemoteFileInfo::Fields wanted, bool eachField)
{
    m_lastInfo = RemoteFileInfo();
    if (!beginChain(Request::Stat, {path}))
        return;
    if (eachField || !m_ftp.mlstOffered()) {
        statByCommands(path, wanted, StatStage::Type);
        return;
    }
    m_ftp.HostFileName = path;
    step(
        FtpClient::KindMlst, [this] { m_ftp.mlstAsync(); },
        [this, path, wanted](int error) {
            const QByteArray entry = m_ftp.mlstEntry();
            // A positive answer without an entry line tells nothing about the file and is treated
            // as a failure.
            const RemoteResult r = outcome(Request::Stat, error == 0 && !entry.isEmpty());
            if (r) {
                m_lastInfo.exists = true;
                // All facts the server sent are stored, whether they were wanted or not, so a
                // caller has to look at known for those it needs.
                readMlstFacts(entry, m_lastInfo);
                endChain(r);
                return;
            }
            // A server may list MLST and still refuse it (the engine then stops
            // offering it); fall back to the single commands.
            if (r.fault == RemoteFault::Unsupported && !m_ftp.mlstOffered()) {
                m_lastInfo = RemoteFileInfo();
                statByCommands(path, wanted, StatStage::Type);
                return;
            }
            endChain(r);
        });
}

void FtpRemoteSession::statAsync(const QByteArray& path, RemoteFileInfo::Fields wanted)
{
    statStart(path, wanted, false);
}

RemoteResult FtpRemoteSession::stat(const QByteArray& path, RemoteFileInfo::Fields wanted,
                                    RemoteFileInfo& info)
{
    const RemoteResult r = waitFor(Request::Stat, [&] { statAsync(path, wanted); });
    info = r.fault == RemoteFault::Busy ? RemoteFileInfo() : m_lastInfo;
    return r;
}

// Frame of the blocking requests: the busy test, the call, its outcome and one finished. The
// callers set the engine's properties inside the call, so they are touched only once the engine is
// known to be free.
RemoteResult FtpRemoteSession::run(Request request, const std::function<bool()>& call)
{
    if (RemoteResult busy = refuseIfBusy(request); !busy)
        return busy;
    m_lastError = 0;
    ++m_ownCalls;
    const bool ok = call();
    // Taken back before finished is emitted, so that requests a slot starts on the engine are
    // reported again.
    --m_ownCalls;
    const RemoteResult r = outcome(request, ok);
    emit finished(request, r);
    return r;
}

void FtpRemoteSession::makeFolderAsync(const QByteArray& path)
{
    if (!beginChain(Request::MakeFolder, {path}))
        return;
    // Set only after beginChain has agreed: a request still running may be using the same engine
    // property. The methods below keep to this order too.
    m_ftp.HostFileName = path;
    singleStep(Request::MakeFolder, FtpClient::KindMkd, [this] { m_ftp.mkdAsync(); });
}

void FtpRemoteSession::removeFolderAsync(const QByteArray& path)
{
    if (!beginChain(Request::RemoveFolder, {path}))
        return;
    m_ftp.HostFileName = path;
    singleStep(Request::RemoveFolder, FtpClient::KindRmd, [this] { m_ftp.rmdAsync(); });
}

void FtpRemoteSession::removeAsync(const QByteArray& path)
{
    if (!beginChain(Request::Remove, {path}))
        return;
    m_ftp.HostFileName = path;
    singleStep(Request::Remove, FtpClient::KindDele, [this] { m_ftp.deleAsync(); });
}

void FtpRemoteSession::renameAsync(const QByteArray& from, const QByteArray& to, bool replaceTarget)
{
    // RNTO replaces an existing target on FTP servers; the choice matters
    // to protocols whose rename does not.
    Q_UNUSED(replaceTarget);
    // Both names are checked before anything is sent, because the rename goes out as two commands,
    // RNFR with the old name and RNTO with the new.
    if (!beginChain(Request::Rename, {from, to}))
        return;
    m_ftp.HostFileName = from;
    m_ftp.RenameTarget = to;
    singleStep(Request::Rename, FtpClient::KindRen, [this] { m_ftp.renAsync(); });
}

RemoteResult FtpRemoteSession::makeFolder(const QByteArray& path)
{
    return waitFor(Request::MakeFolder, [&] { makeFolderAsync(path); });
}

RemoteResult FtpRemoteSession::removeFolder(const QByteArray& path)
{
    return waitFor(Request::RemoveFolder, [&] { removeFolderAsync(path); });
}

RemoteResult FtpRemoteSession::remove(const QByteArray& path)
{
    return waitFor(Request::Remove, [&] { removeAsync(path); });
}

RemoteResult FtpRemoteSession::rename(const QByteArray& from, const QByteArray& to, bool replaceTarget)
{
    return waitFor(Request::Rename, [&] { renameAsync(from, to, replaceTarget); });
}

RemoteResult FtpRemoteSession::keepAlive()
{
    return run(Request::KeepAlive, [&] {
        // In lower case, as the keep-alive has always gone out.
        m_ftp.QuoteLine = "noop";
        return m_ftp.quote();
    });
}

// Changes the folder and records the name the server gives it, which can differ from the one asked
// for, as with a relative path or "..". Listeners get one finished, for ChangeFolder, even if a
// PWD was needed.
RemoteResult FtpRemoteSession::changeFolder(const QByteArray& folder)
{
    if (RemoteResult busy = refuseIfBusy(Request::ChangeFolder); !busy)
        return busy;
    m_ftp.HostDirName = folder;
    m_lastError = 0;
    ++m_ownCalls;
    const auto own = qScopeGuard([this] { --m_ownCalls; });
    RemoteResult r = outcome(Request::ChangeFolder, m_ftp.cwd());
    // Where the server names the folder in its CWD answer take it, else ask.
    if (r) {
        const QByteArray named = folderOf257(m_ftp.lastReply());
        if (m_ftp.lastReply().startsWith("257") && !named.isEmpty()) {
            m_currentFolder = named;
        } else {
            // PWD is a request of its own and must not be judged by the code of the CWD before it.
            m_lastError = 0;
            // If PWD fails, its fault is the result of the whole call, and m_currentFolder is not
            // set here.
            r = outcome(Request::CurrentFolder, m_ftp.pwd());
            if (r)
                m_currentFolder = folderOf257(m_ftp.lastReply());
        }
    }
    emit finished(Request::ChangeFolder, r);
    return r;
}

RemoteResult FtpRemoteSession::changeToParent()
{
    if (RemoteResult busy = refuseIfBusy(Request::ChangeFolder); !busy)
        return busy;
    m_lastError = 0;
    ++m_ownCalls;
    const auto own = qScopeGuard([this] { --m_ownCalls; });
    RemoteResult r = outcome(Request::ChangeFolder, m_ftp.cdUp());
    if (r) {
        m_lastError = 0;
        // The name of the parent is asked from the server and not cut from m_currentFolder, which
        // may be empty.
        r = outcome(Request::CurrentFolder, m_ftp.pwd());
        if (r)
            m_currentFolder = folderOf257(m_ftp.lastReply());
    }
    emit finished(Request::ChangeFolder, r);
    return r;
}

RemoteResult FtpRemoteSession::printFolder()
{
    return run(Request::CurrentFolder, [&] {
        const bool ok = m_ftp.pwd();
        if (ok)
            m_currentFolder = folderOf257(m_ftp.lastReply());
        return ok;
    });
}

void FtpRemoteSession::setModeAsync(const QByteArray& path, int mode)
{
    // Octal 7777 is the largest mode with the special bits. The refusal is queued, like those of
    // beginChain, so finished never comes before the call has returned.
    if (mode < 0 || mode > 07777) {
        const RemoteResult r =
            RemoteResult::failure(RemoteFault::Refused, tr("The mode or name cannot be sent to the server"));
        QMetaObject::invokeMethod(
            this, [this, r] { emit finished(Request::SetMode, r); }, Qt::QueuedConnection);
        return;
    }
    if (!beginChain(Request::SetMode, {path}))
        return;
    // Three digits at least ("site chmod 044 p"), a fourth for the special bits.
    m_ftp.QuoteLine = "site chmod " + PermissionBits{mode}.octalText().toLatin1() + ' ' + path;
    step(
        FtpClient::KindQuote, [this] { m_ftp.quoteAsync(); },
        [this](int error) {
            // Quote takes any answer; a refusal is in its code.
            const QByteArray reply = m_ftp.lastReply();
            bool ok = error == 0;
            if (ok && !reply.startsWith('2')) {
                ok = false;
                // The reply's code takes the place of the error the engine did not report, so that
                // outcome() can judge it: "502 ..." gives 502 and thus Unsupported. It has to be
                // set before outcome() is asked.
                m_lastError = reply.left(3).toInt();
            }
            RemoteResult r = outcome(Request::SetMode, ok);
            // The engine may have no error text for an answer it accepted; the server's own reply
            // then explains the refusal.
            if (!ok && r.serverText.isEmpty())
                r.serverText = QString::fromUtf8(reply);
            endChain(r);
        });
}

RemoteResult FtpRemoteSession::setMode(const QByteArray& path, int mode)
{
    return waitFor(Request::SetMode, [&] { setModeAsync(path, mode); });
}

// Success means that the server answered, not that it agreed, since quote takes any reply; the
// code is in the reply line.
RemoteResult FtpRemoteSession::sendRaw(const QByteArray& line)
{
    return run(Request::Raw, [&] {
        m_ftp.QuoteLine = line;
        return m_ftp.quote();
    });
}

// A CWD without the PWD of changeFolder: one round trip, and m_currentFolder becomes the folder as
// the caller wrote it.
RemoteResult FtpRemoteSession::enterFolder(const QByteArray& folder)
{
    return run(Request::ChangeFolder, [&] {
        m_ftp.HostDirName = folder;
        const bool ok = m_ftp.cwd();
        if (ok)
            m_currentFolder = folder;
        return ok;
    });
}

RemoteResult FtpRemoteSession::statEachField(const QByteArray& path, RemoteFileInfo::Fields wanted,
                                             RemoteFileInfo& info)
{
    const RemoteResult r = waitFor(Request::Stat, [&] { statStart(path, wanted, true); });
    info = r.fault == RemoteFault::Busy ? RemoteFileInfo() : m_lastInfo;
    return r;
}

void FtpRemoteSession::abort()
{
    m_ftp.abort();
}

void FtpRemoteSession::abortAndWait()
{
    m_ftp.abortAndWait();
}

// Sets the order of trial: HASH first, then XSHA256, and XMD5 last. Called for each login, so what
// one server refused is tried again on the next.
void FtpRemoteSession::resetDigestCommands()
{
    m_digestCommands = {"HASH", "XSHA256", "XMD5"};
    m_digestCommandWorks = false;
}

QByteArray FtpRemoteSession::digestOfReply(const QByteArray& reply, QByteArray* algorithm)
{
    // simplified() turns line ends and runs of blanks into single blanks, so the split gives no
    // empty words and the positions below hold.
    const QList<QByteArray> words = reply.simplified().split(' ');
    if (words.size() < 2 || !words.first().startsWith('2'))
        return {};
    const auto isHex = [](const QByteArray& w) {
        // An MD5 digest has 32 hex digits and the others have more, so a shorter word, such as a
        // size, is not taken for a digest.
        if (w.size() < 32)
            return false;
        for (char c : w) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        }
        return true;
    };
    // HASH: "213 SHA-256 0-49 <hex> name"; the X commands: "213 <hex>".
    if (words.size() >= 4 && !isHex(words.at(1)) && isHex(words.at(3))) {
        if (algorithm)
            *algorithm = words.at(1).toUpper();
        return words.at(3).toLower();
    }
    return isHex(words.at(1)) ? words.at(1).toLower() : QByteArray();
}

// Tries the commands that are left until one gives a digest, and drops each that the server does
// not answer with one. If HASH gets a 502 and XSHA256 a digest, HASH is gone, and the next file
// starts with XSHA256.
RemoteResult FtpRemoteSession::fileDigest(const QByteArray& path, Digest& digest)
{
    digest = Digest();
    if (hasUnsendableByte(path)) {
        const RemoteResult r =
            RemoteResult::failure(RemoteFault::NotFound, tr("The name cannot be sent to the server"));
        emit finished(Request::FileDigest, r);
        return r;
    }
    while (!m_digestCommands.isEmpty()) {
        const QByteArray command = m_digestCommands.first();
        RemoteResult r = run(Request::FileDigest, [&] {
            m_ftp.QuoteLine = command + ' ' + path;
            return m_ftp.quote();
        });
        // The algorithm the command's name stands for. HASH may use another, and digestOfReply
        // then replaces the value with the one named in the reply.
        QByteArray algorithm = command == "XMD5" ? QByteArray("MD5") : QByteArray("SHA-256");
        const QByteArray hex = r ? digestOfReply(m_ftp.lastReply(), &algorithm) : QByteArray();
        if (!hex.isEmpty()) {
            m_digestCommandWorks = true;
            digest = Digest{algorithm, hex};
            return r;
        }
        // A positive answer without a digest counts as a refusal, so the next command gets its
        // turn.
        if (r)
            r = RemoteResult::failure(RemoteFault::Refused, tr("No digest in the server's reply"));
        if (m_digestCommandWorks || r.fault == RemoteFault::Busy || r.fault == RemoteFault::ConnectionLost ||
            r.fault == RemoteFault::TimedOut || r.fault == RemoteFault::Aborted)
            return r; // a command that worked before, or no answer at all: this file only
        emit logLine("! The server does not answer " + command + ": " + RemoteText::encode(r.message()));
        // Removed for the rest of this login, so that later files do not pay a round trip for it
        // again.
        m_digestCommands.removeFirst();
    }
    // Reached when the list is empty. Until the next login, later calls come here directly and
    // send nothing.
    const RemoteResult r = RemoteResult::failure(
        RemoteFault::Unsupported, tr("The server offers no hash command (HASH, XSHA256, XMD5)"));
    emit finished(Request::FileDigest, r);
    return r;
}
