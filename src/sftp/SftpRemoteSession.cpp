/*
 * Runs SFTP requests one at a time on a worker thread and reports their ends as signals on the
 * session's own thread. A request is first checked by mayStart or mayStartLater, then start posts
 * a job that works on the SftpConnection and fills an Outcome. The Outcome travels back as a
 * queued call to finish, which updates the session's state, hands the data over and emits the
 * signals. The blocking calls run the same path inside a local event loop, so other events, abort
 * included, are still handled while they wait. Host key questions and prompts go the other way:
 * the worker sleeps until the session's thread has answered. A watchdog timer shuts the socket
 * down when the worker seems stuck.
 */
#include "sftp/SftpRemoteSession.h"

#include "common/EventLoopWait.h"
#include "remote/RemoteEntry.h"
#include "sftp/SftpConnection.h"
#include "sftp/SftpEntries.h"
#include "sftp/SftpWorker.h"

#include <QDir>
#include <QEventLoop>
#include <algorithm>
#include <optional>

namespace {

// QByteArray can hold a zero byte in its middle, so that is looked for as well as the line ends.
// Names from callers with such a byte are refused, while listAsync still shows such a link but
// does not ask for its target.
bool hasUnsendableByte(const QByteArray& name)
{
    return name.contains('\r') || name.contains('\n') || name.contains('\0');
}

RemoteResult unsendable()
{
    return RemoteResult::failure(RemoteFault::NotFound,
                                 QStringLiteral("The name cannot be sent to the server"));
}

// Avoids a double slash at the root: "/" and "a" give "/a", "/srv" and "a" give "/srv/a". An empty
// folder would turn a relative name into an absolute one, which is why resolve puts "." in its
// place.
QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// A wait longer than the time-out by this much means a library call blocks:
// the socket is shut down to release it.
constexpr qint64 kStallMarginMs = 2000;
// An abort the worker did not see within this long is a blocked call.
constexpr qint64 kAbortGraceMs = 1500;

} // namespace

SftpRemoteSession::SftpRemoteSession(HostKeyCheck& hostKeys, QObject* parent)
    : RemoteSession(parent), m_hostKeys(hostKeys),
      m_defaultKeyFolder(QDir::homePath() + QStringLiteral("/.ssh"))
{
    // The hooks are called from the worker's jobs, so none of them may touch the session directly.
    // Log lines and progress are posted and not waited for; the host key and prompt hooks block
    // the worker until there is an answer.
    SftpConnectionHooks hooks;
    hooks.log = [this](const QByteArray& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { emit logLine(line); }, Qt::QueuedConnection);
    };
    hooks.progress = [this](qint64 bytes) {
        QMetaObject::invokeMethod(
            this,
            [this, bytes] {
                // The transfer has already moved on when the slots see this count, so a cancel
                // cannot be returned to it. It goes through abort(), which raises the flag shared
                // with the worker.
                bool cancel = false;
                emit progress(bytes, &cancel);
                if (cancel)
                    abort();
            },
            Qt::QueuedConnection);
    };
    // Refused is the answer when the session is being destroyed before the user has decided, so an
    // unanswered key is not accepted.
    hooks.decideHostKey = [this](const SshHostKey& key) {
        return askOnGui<HostKeyDecision>([this, key] { return m_hostKeys.decide(key); },
                                         HostKeyDecision::Refused);
    };
    hooks.prompt = [this](const SshPrompt& prompt, QByteArray& answer) {
        // An empty optional stands for three cases: no prompt hook is set, the hook declined, or
        // the session is stopping. An empty answer that was really given is still an answer, which
        // a bare QByteArray could not tell apart.
        auto given = askOnGui<std::optional<QByteArray>>(
            [this, prompt]() -> std::optional<QByteArray> {
                QByteArray a;
                if (!m_promptHook || !m_promptHook(prompt, a))
                    return std::nullopt;
                return a;
            },
            std::nullopt);
        if (!given)
            return false;
        answer = *given;
        given->fill('\0');
        return true;
    };
    m_worker = std::make_unique<SftpWorker>(std::move(hooks), m_control, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // While a request runs, its own Outcome tells finish whether the connection is
                // still open, so this notice is ignored then. It counts when the session was idle
                // and believed itself connected. The flag falls before the signals, so a slot that
                // starts a request gets "Not connected".
                if (m_running || !m_connected)
                    return;
                m_connected = false;
                emit logLine("! The server closed the connection");
                emit closedByServer();
            },
            Qt::QueuedConnection);
    });
    m_worker->start();
    m_watchdog.setInterval(250);
    connect(&m_watchdog, &QTimer::timeout, this, &SftpRemoteSession::checkStall);
}

// The order matters. A worker asleep in askOnGui waits for this thread, which no longer handles
// events, so it has to be woken by m_stopping first. A running job is then cancelled and its
// socket shut down, and the worker is stopped last.
SftpRemoteSession::~SftpRemoteSession()
{
    {
        // The flag is set under the lock the waiting side uses for its test; otherwise the wake-up
        // could fall between that test and the sleep and be lost.
        std::lock_guard<std::mutex> hold(m_answerLock);
        m_stopping = true;
    }
    m_answered.notify_all();
    if (m_running) {
        m_control.cancel.store(true);
        m_control.shutdownSocket();
    }
    m_worker->stop();
}

// Runs f on the session's thread and blocks the calling thread until it is done or the session is
// stopping, when the fallback is returned. It must be called from the worker: on the session's own
// thread it would wait for an event that thread can no longer handle.
template <class T> T SftpRemoteSession::askOnGui(std::function<T()> f, T fallback)
{
    struct Answer
    {
        bool done = false;
        T value;
    };
    // Shared between both threads, because the posted call may still hold the answer after the
    // waiting side has given up and returned the fallback.
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        this,
        [this, answer, f] {
            // f may keep a dialog open for long, so it runs before the lock is taken. Only the
            // storing of value and done is locked, so the waiting side sees both or neither.
            T value = f();
            {
                std::lock_guard<std::mutex> hold(m_answerLock);
                answer->value = std::move(value);
                answer->done = true;
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> hold(m_answerLock);
    m_answered.wait(hold, [&] { return answer->done || m_stopping; });
    return answer->done ? answer->value : fallback;
}

// A negative time counts as 0, and 0 turns off the stall check in checkStall. A running job keeps
// the time-out copied by start, while the watchdog reads the new value at its next tick.
void SftpRemoteSession::setTimeout(int seconds)
{
    m_timeoutSeconds = qMax(0, seconds);
}

void SftpRemoteSession::setBinaryExtensions(const QStringList& extensions)
{
    m_binaryExtensions = extensions;
}

// The hook is called on the session's thread through askOnGui, not on the worker. With no hook
// set, prompts are declined.
void SftpRemoteSession::setPromptHook(SshPromptHook hook)
{
    m_promptHook = std::move(hook);
}

void SftpRemoteSession::setDefaultKeyFolder(const QString& folder)
{
    m_defaultKeyFolder = folder;
}

RemoteCapabilities SftpRemoteSession::capabilities() const
{
    RemoteCapabilities c;
    c.textMode = false;
    c.rawCommands = false;
    c.serverType = false;
    // READDIR's attributes are LSTAT's: a link is always a link.
    c.listingsMayHideLinks = false;
    c.listingsShowSpecialBits = true;
    // Before the login: what the protocol can do at best.
    c.atomicReplace = !m_connected || m_posixRename;
    c.setMode = true;
    c.exactSizes = true;
    c.modificationTimes = true;
    c.resume = true;
    c.certificates = false;
    c.statInOneRequest = true;
    const QList<QByteArray> digests = m_connected ? m_checkFile : Sftp::checkFileAlgorithmsKnown();
    // The last branch takes any name other than the three tested as Sha512, so an algorithm added
    // to these lists needs its own branch here.
    for (const QByteArray& a : digests)
        c.fileDigests |= a == "md5"      ? RemoteCapabilities::Md5
                         : a == "sha1"   ? RemoteCapabilities::Sha1
                         : a == "sha256" ? RemoteCapabilities::Sha256
                                         : RemoteCapabilities::Sha512;
    return c;
}

// Makes the path a job will use, without asking the server. With the current folder "/home/u",
// "docs" gives "/home/u/docs", an empty path or "." gives "/home/u", and "/etc" stays as it is.
// With no current folder yet, "docs" gives "./docs". A ".." is not folded: it gives "/home/u/.."
// and is left to the server.
QByteArray SftpRemoteSession::resolve(const QByteArray& currentFolder, const QByteArray& path)
{
    if (path.startsWith('/'))
        return path;
    const QByteArray base = currentFolder.isEmpty() ? QByteArray(".") : currentFolder;
    if (path.isEmpty() || path == ".")
        return base;
    return joined(base, path);
}

// Lets a request through or refuses it with finished emitted before the return, so the caller's
// slots run inside this call. Connect and Quit are the two requests allowed without a connection.
// Busy is tested first and has no exception.
bool SftpRemoteSession::mayStart(Request request, RemoteResult* refusal)
{
    RemoteResult r;
    if (m_running)
        r = RemoteResult::failure(RemoteFault::Busy, RemoteResult::faultText(RemoteFault::Busy));
    else if (!m_connected && request != Request::Connect && request != Request::Quit)
        r = RemoteResult::failure(RemoteFault::ConnectionLost, QStringLiteral("Not connected."));
    else
        return true;
    if (refusal)
        *refusal = r;
    emit finished(request, r);
    return false;
}

// Must follow a passed mayStart or mayStartLater, since it overwrites the state of whatever was
// running. The job runs on the worker and works on copies made by its caller; deliver runs on the
// session's thread, inside finish.
void SftpRemoteSession::start(Request request, Job job, Deliver deliver)
{
    m_running = true;
    m_abortAt = 0;
    // The flags are reset before the job is posted; afterwards the worker could still meet the
    // cancel or stall of the request before. The touch lets checkStall count from now and not from
    // the last activity before an idle spell.
    m_control.cancel.store(false);
    m_control.stalled.store(false);
    m_control.touch();
    m_deliver = std::move(deliver);
    m_watchdog.start();
    const quint64 serial = ++m_serial;
    const int timeout = m_timeoutSeconds;
    m_worker->post([this, job = std::move(job), request, serial, timeout](SftpConnection& c) {
        c.setTimeout(timeout);
        // The connection belongs to the worker, so everything finish wants to know about it is
        // read here and copied into the Outcome. The shared pointer lets finish move data out of
        // it, which a by-value capture in this lambda would not allow.
        auto outcome = std::make_shared<Outcome>(job(c));
        outcome->connected = c.isOpen();
        outcome->posixRename = c.offers("posix-rename@openssh.com");
        outcome->cipher = QString::fromLatin1(c.cipher());
        outcome->fingerprint = c.hostKeyFingerprint();
        outcome->checkFile = c.isOpen() ? Sftp::checkFileAlgorithms(c.serverVersion()) : QList<QByteArray>();
        QMetaObject::invokeMethod(
            this, [this, request, serial, outcome] { finish(request, serial, *outcome); },
            Qt::QueuedConnection);
    });
}

// Updates the state first, then delivers the data, then emits the signals. A slot therefore finds
// the new state and data in place, and may start the next request at once because m_running is
// already false.
void SftpRemoteSession::finish(Request request, quint64 serial, Outcome& outcome)
{
    // An outcome counts just for the request started last; any other serial is dropped.
    if (serial != m_serial)
        return;
    m_running = false;
    m_watchdog.stop();
    m_connected = outcome.connected;
    m_posixRename = outcome.posixRename;
    // Learnt at the login; later requests keep it, as fileDigest cleared
    // it where the server refused the extension it announced.
    if (!m_connected || request == Request::Connect)
        m_checkFile = outcome.checkFile;
    m_cipher = m_connected ? outcome.cipher : QString();
    // A refused key stays the presented identity, for the window's message.
    const bool keyRefused =
        request == Request::Connect && outcome.result.fault == RemoteFault::IdentityRejected;
    m_fingerprint = m_connected || keyRefused ? outcome.fingerprint : QString();
    // A job that leaves folder empty leaves the current folder alone, which is how a failed
    // changeFolder keeps the session where it was.
    if (!outcome.folder.isEmpty())
        m_currentFolder = outcome.folder;
    // Taken out of the member before it is called, so a request started from within the callback
    // or a slot can store its own. It also lets go of callbacks that refer to a waiting caller's
    // local variables.
    const Deliver deliver = std::exchange(m_deliver, {});
    if (deliver)
        deliver(outcome);
    if (request == Request::Connect && outcome.result.ok())
        emit loggedIn();
    // The window follows the folder a login, a change or an ask resolved,
    // as it follows an FTP server's answers; the folders a walk enters are
    // the walk's own.
    if (outcome.folderNamed && outcome.result.ok())
        emit currentFolderReported(m_currentFolder);
    emit finished(request, outcome.result);
    // A slot of finished may have started the next request, and the session is not idle then.
    if (!m_running)
        emit becameIdle();
}

// Waits by the deliver callback, not by the finished signal. loop.quit() merely marks the loop:
// finish goes on to emit its signals before control returns to exec, so finished has been emitted
// by the time the result is returned.
RemoteResult SftpRemoteSession::waitFor(Request request, Job job, Deliver deliver)
{
    RemoteResult result;
    if (!mayStart(request, &result))
        return result;
    bool done = false;
    QEventLoop loop;
    start(request, std::move(job), [&](Outcome& o) {
        if (deliver)
            deliver(o);
        result = o.result;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return result;
}

// Called every 250 ms while a request runs. Time spent on a question to the user is not counted,
// and in that time an abort does not shut the socket down either.
void SftpRemoteSession::checkStall()
{
    if (!m_running || m_control.waitingForUser.load())
        return;
    const qint64 now = SftpControl::now();
    // With a time-out of 20 seconds the worker counts as blocked after more than 20 * 1000 + 2000
    // = 22000 ms without activity. The cast keeps the product in 64 bits.
    const bool blocked = m_timeoutSeconds > 0 && now - m_control.lastActivity.load() >
                                                     qint64(m_timeoutSeconds) * 1000 + kStallMarginMs;
    if (blocked) {
        // Set before the shutdown, so the flag already stands when the blocked call returns on the
        // worker.
        m_control.stalled.store(true);
        m_control.shutdownSocket();
    } else if (m_abortAt > 0 && now - m_abortAt > kAbortGraceMs) {
        m_control.shutdownSocket();
    }
}

// Asks for the end and returns at once; the request still ends through finish. A repeated call
// keeps the first time, so asking again does not put off the socket shutdown in checkStall.
void SftpRemoteSession::abort()
{
    if (!m_running)
        return;
    m_control.cancel.store(true);
    if (m_abortAt == 0)
        m_abortAt = SftpControl::now();
}

RemoteResult SftpRemoteSession::connectTo(const RemoteLogin& login)
{
    return waitForEnd(Request::Connect, [&] { connectAsync(login); });
}

// Turns an asynchronous request into a blocking one by waiting for its finished signal. That
// covers the ends that never reach finish too, such as a bad name or a cancelled upload.
RemoteResult SftpRemoteSession::waitForEnd(Request request, const std::function<void()>& begin)
{
    RemoteResult result;
    if (!mayStart(request, &result))
        return result;
    bool done = false;
    QEventLoop loop;
    // While this call waits, its event loop may let a second request of the same kind be tried.
    // That one is refused as Busy with the same Request value while m_running is still true, and
    // must not end this wait. The end of our own request comes after finish has cleared m_running.
    const auto c = connect(this, &RemoteSession::finished, &loop, [&](Request ended, const RemoteResult& r) {
        if (done || ended != request || m_running)
            return;
        result = r;
        done = true;
        loop.quit();
    });
    begin();
    // begin() may have emitted finished already, as startTransfer does for a bad name. A quit()
    // sent before exec() has no effect, so entering the loop then would wait for a signal that has
    // passed.
    if (!done)
        loop.exec();
    disconnect(c);
    return result;
}

void SftpRemoteSession::connectAsync(const RemoteLogin& login)
{
    if (!mayStart(Request::Connect, nullptr))
        return;
    SftpConnectOptions options;
    options.timeoutSeconds = m_timeoutSeconds;
    // The recorded key types are asked for here, on the session's thread, where m_hostKeys is also
    // used for the decision. They are looked up under port 22 when the login names no port.
    options.recordedKeyTypes = m_hostKeys.recordedTypes(login.host, login.port == 0 ? 22 : login.port);
    options.defaultKeyFolder = m_defaultKeyFolder;
    m_currentFolder.clear();
    // The session keeps the login for presentedIdentity, without its password; the job carries its
    // own full copy to the worker.
    m_login = login;
    m_login.password.clear();
    if (m_login.port == 0)
        m_login.port = 22;
    start(Request::Connect, [login, options](SftpConnection& c) {
        Outcome o;
        o.result = c.open(login, options);
        // The real path of "." is the folder the server starts in. It becomes the current folder,
        // so that relative names resolve to absolute ones from here on.
        if (o.result)
            o.result = c.realPath(".", o.folder);
        o.folderNamed = true;
        if (!o.result)
            o.folder.clear();
        return o;
    });
}

// Goes through the worker even when nothing is open and then simply succeeds. During another
// request it is refused as Busy, so a running one has to be aborted first.
RemoteResult SftpRemoteSession::quit()
{
    return waitFor(Request::Quit, [](SftpConnection& c) {
        if (c.isOpen()) {
            c.close(true);
        }
        Outcome o;
        return o;
    });
}

RemoteResult SftpRemoteSession::list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows)
{
    rows.clear();
    const RemoteResult r = waitForEnd(Request::List, [&] { listAsync(folder, use); });
    if (r)
        rows = takeRows();
    return r;
}

// The worker reads the folder, turns the items into rows and then asks for the targets of all
// links in one call. A refusal is reported through the event loop, after this method has returned.
void SftpRemoteSession::listAsync(const QByteArray& folder, ListingUse use)
{
    Q_UNUSED(use); // links are links in every listing over SFTP
    m_rows.clear();
    if (!mayStartLater(Request::List, {folder}))
        return;
    const QByteArray dir = resolve(m_currentFolder, folder);
    const QStringList binary = m_binaryExtensions;
    start(
        Request::List,
        [dir, binary](SftpConnection& c) {
            Outcome o;
            QVector<Sftp::NameItem> items;
            o.result = c.readFolder(dir, items);
            if (!o.result)
                return o;
            o.rows.reserve(items.size() + 1);
            // The row for the parent folder is made here, and the server's own "." and ".." are
            // skipped below, so it appears once. The root has none.
            if (dir != "/")
                o.rows.append(RemoteEntry::parentRow());
            QList<QByteArray> links;
            QList<qsizetype> linkRows;
            for (const Sftp::NameItem& item : std::as_const(items)) {
                if (item.name == "." || item.name == ".." || item.name.isEmpty())
                    continue;
                o.rows.append(SftpEntries::entryOf(item, binary));
                // links and linkRows grow together: the link at index i belongs to the row at
                // linkRows[i]. In "/srv" with a file "a" and a link "b", the rows are parent, "a",
                // "b", so "/srv/b" is paired with row 2.
                if (o.rows.last().isLink() && !hasUnsendableByte(item.name)) {
                    links << joined(dir, item.name);
                    linkRows << o.rows.size() - 1;
                }
            }
            QVector<SftpConnection::LinkFacts> facts;
            // If this fails as a whole, the listing fails and its rows are dropped. A single link
            // whose target is not known keeps its row without a target.
            o.result = c.linkFacts(links, facts);
            for (qsizetype i = 0; o.result && i < facts.size(); ++i)
                if (facts.at(i).targetKnown)
                    o.rows[linkRows.at(i)].LinkTarget =
                        SftpEntries::linkTargetText(facts.at(i).target, facts.at(i).folder);
            if (!o.result)
                o.rows.clear();
            return o;
        },
        [this](Outcome& o) { m_rows = std::move(o.rows); });
}

// Hands the rows over by emptying the member, so a second call returns none. They are in place
// before finished is emitted, so a slot may call this.
QVector<RemoteEntry> SftpRemoteSession::takeRows()
{
    return std::exchange(m_rows, {});
}

// Shared by get and put. Its refusals are emitted before it returns, unlike those of the path
// requests, which come later through the event loop.
void SftpRemoteSession::startTransfer(Request request, const QByteArray& path, const QString& localFile,
                                      const TransferOptions& options)
{
    if (!mayStart(request, nullptr))
        return;
    if (hasUnsendableByte(path)) {
        emit finished(request, unsendable());
        return;
    }
    if (request == Request::Put) {
        bool cancel = false;
        // Asked before start, so a cancelled upload ends as Aborted without any job reaching the
        // worker.
        emit readyToTransmit(&cancel);
        if (cancel) {
            emit finished(request, RemoteResult::failure(RemoteFault::Aborted,
                                                         RemoteResult::faultText(RemoteFault::Aborted)));
            return;
        }
    }
    const QByteArray remote = resolve(m_currentFolder, path);
    start(request, [request, remote, localFile, options](SftpConnection& c) {
        Outcome o;
        // The two calls take their paths in opposite order, source first in both.
        o.result = request == Request::Put ? c.upload(localFile, remote, options)
                                           : c.download(remote, localFile, options);
        return o;
    });
}

RemoteResult SftpRemoteSession::get(const QByteArray& path, const QString& localFile,
                                    const TransferOptions& options)
{
    return waitForEnd(Request::Get, [&] { getAsync(path, localFile, options); });
}

RemoteResult SftpRemoteSession::put(const QString& localFile, const QByteArray& path,
                                    const TransferOptions& options)
{
    return waitForEnd(Request::Put, [&] { putAsync(localFile, path, options); });
}

void SftpRemoteSession::getAsync(const QByteArray& path, const QString& localFile,
                                 const TransferOptions& options)
{
    startTransfer(Request::Get, path, localFile, options);
}

void SftpRemoteSession::putAsync(const QString& localFile, const QByteArray& path,
                                 const TransferOptions& options)
{
    startTransfer(Request::Put, path, localFile, options);
}

// Queued, so the caller of an asynchronous method gets control back before finished arrives. Under
// waitForEnd the local loop picks it up.
void SftpRemoteSession::reportLater(Request request, const RemoteResult& result)
{
    QMetaObject::invokeMethod(
        this, [this, request, result] { emit finished(request, result); }, Qt::QueuedConnection);
}

// Like mayStart, but it checks the names too, reports a refusal later and makes no exception for
// Connect or Quit. An r that no branch has set counts as success.
bool SftpRemoteSession::mayStartLater(Request request, const QList<QByteArray>& names)
{
    RemoteResult r;
    if (m_running)
        r = RemoteResult::failure(RemoteFault::Busy, RemoteResult::faultText(RemoteFault::Busy));
    else if (!m_connected)
        r = RemoteResult::failure(RemoteFault::ConnectionLost, QStringLiteral("Not connected."));
    else if (std::any_of(names.begin(), names.end(), hasUnsendableByte))
        r = unsendable();
    if (r)
        return true;
    reportLater(request, r);
    return false;
}

// The common path of requests that take one name and return just a status. call runs on the worker
// and gets the resolved path; an empty path stands for the current folder.
void SftpRemoteSession::pathRequest(Request request, const QByteArray& path,
                                    std::function<RemoteResult(SftpConnection&, const QByteArray&)> call)
{
    if (!mayStartLater(request, {path}))
        return;
    const QByteArray remote = resolve(m_currentFolder, path);
    start(request, [remote, call](SftpConnection& c) {
        Outcome o;
        o.result = call(c, remote);
        return o;
    });
}

// The attributes are fetched whatever wanted says; it merely decides whether a link costs a second
// request for its target. If that second one fails, the request fails, but the attributes already
// read are still delivered to m_lastInfo.
void SftpRemoteSession::statAsync(const QByteArray& path, RemoteFileInfo::Fields wanted)
{
    m_lastInfo = RemoteFileInfo();
    if (!mayStartLater(Request::Stat, {path}))
        return;
    const QByteArray remote = resolve(m_currentFolder, path);
    start(
        Request::Stat,
        [remote, wanted](SftpConnection& c) {
            Outcome o;
            Sftp::Attributes attrs;
            // LSTAT: a link is reported as the link it is.
            o.result = c.statPath(Sftp::Lstat, remote, attrs);
            if (!o.result)
                return o;
            o.info = SftpEntries::infoOf(attrs);
            if (attrs.isLink() && (wanted & RemoteFileInfo::LinkTarget)) {
                o.result = c.readLink(remote, o.info.linkTarget);
                if (o.result)
                    o.info.known |= RemoteFileInfo::LinkTarget;
            }
            return o;
        },
        [this](Outcome& o) { m_lastInfo = o.info; });
}

RemoteResult SftpRemoteSession::stat(const QByteArray& path, RemoteFileInfo::Fields wanted,
                                     RemoteFileInfo& info)
{
    const RemoteResult r = waitForEnd(Request::Stat, [&] { statAsync(path, wanted); });
    info = r.fault == RemoteFault::Busy ? RemoteFileInfo() : m_lastInfo;
    return r;
}

RemoteResult SftpRemoteSession::statEachField(const QByteArray& path, RemoteFileInfo::Fields wanted,
                                              RemoteFileInfo& info)
{
    // One LSTAT is the protocol's request for each of these facts.
    return stat(path, wanted, info);
}

void SftpRemoteSession::makeFolderAsync(const QByteArray& path)
{
    pathRequest(Request::MakeFolder, path, [](SftpConnection& c, const QByteArray& p) {
        // SFTP replies carry the id of their request, so the packet and the wait for its status
        // must be given the same one. It is drawn inside the job because the connection belongs to
        // the worker.
        const quint32 id = c.nextId();
        return c.statusRequest(Sftp::mkdirPacket(id, p), id, "MKDIR " + p);
    });
}

void SftpRemoteSession::removeFolderAsync(const QByteArray& path)
{
    pathRequest(Request::RemoveFolder, path, [](SftpConnection& c, const QByteArray& p) {
        const quint32 id = c.nextId();
        return c.statusRequest(Sftp::pathPacket(Sftp::Rmdir, id, p), id, "RMDIR " + p);
    });
}

void SftpRemoteSession::removeAsync(const QByteArray& path)
{
    pathRequest(Request::Remove, path, [](SftpConnection& c, const QByteArray& p) {
        const quint32 id = c.nextId();
        return c.statusRequest(Sftp::pathPacket(Sftp::Remove, id, p), id, "REMOVE " + p);
    });
}

// Both names are resolved against the current folder. Replacing needs the server's extension;
// without it the request fails and nothing is sent, so the target is not touched.
void SftpRemoteSession::renameAsync(const QByteArray& from, const QByteArray& to, bool replaceTarget)
{
    if (!mayStartLater(Request::Rename, {from, to}))
        return;
    const QByteArray source = resolve(m_currentFolder, from);
    const QByteArray target = resolve(m_currentFolder, to);
    start(Request::Rename, [source, target, replaceTarget](SftpConnection& c) {
        Outcome o;
        const quint32 id = c.nextId();
        if (!replaceTarget)
            // Version 3's RENAME refuses an existing target.
            o.result = c.statusRequest(Sftp::renamePacket(id, source, target), id,
                                       "RENAME " + source + " " + target);
        else if (!c.offers("posix-rename@openssh.com"))
            o.result = RemoteResult::failure(RemoteFault::Unsupported,
                                             QStringLiteral("The server cannot replace a file in one step "
                                                            "(it does not offer posix-rename@openssh.com)"));
        else
            o.result = c.statusRequest(Sftp::posixRenamePacket(id, source, target), id,
                                       "posix-rename " + source + " " + target);
        return o;
    });
}

void SftpRemoteSession::setModeAsync(const QByteArray& path, int mode)
{
    // Accepts the twelve permission bits, 0 to 07777 (4095): 0755 passes, 010000 does not. This
    // comes before the other checks, so a bad mode is reported as Refused even during another
    // request.
    if (mode < 0 || mode > 07777) {
        reportLater(Request::SetMode,
                    RemoteResult::failure(RemoteFault::Refused,
                                          QStringLiteral("The mode or name cannot be sent to the server")));
        return;
    }
    pathRequest(Request::SetMode, path, [mode](SftpConnection& c, const QByteArray& p) {
        const quint32 id = c.nextId();
        Sftp::Attributes attrs;
        // Marks the permissions as the one attribute in the packet, so size and times are not part
        // of the change.
        attrs.flags = Sftp::Attributes::HasPermissions;
        attrs.permissions = quint32(mode);
        // The text shows the mode as four octal digits: 0644 is 420, printed in base 8 as "644"
        // and padded to "0644".
        return c.statusRequest(Sftp::setstatPacket(id, p, attrs), id,
                               "SETSTAT " + p + " " + QByteArray::number(mode, 8).rightJustified(4, '0'));
    });
}

void SftpRemoteSession::statListedAsync(const QByteArray& path)
{
    // READDIR and LSTAT tell the same attributes: the listed row is the stat.
    statAsync(path, RemoteFileInfo::Size | RemoteFileInfo::Time | RemoteFileInfo::Mode |
                        RemoteFileInfo::KindField | RemoteFileInfo::LinkTarget);
}

RemoteResult SftpRemoteSession::makeFolder(const QByteArray& path)
{
    return waitForEnd(Request::MakeFolder, [&] { makeFolderAsync(path); });
}

RemoteResult SftpRemoteSession::removeFolder(const QByteArray& path)
{
    return waitForEnd(Request::RemoveFolder, [&] { removeFolderAsync(path); });
}

RemoteResult SftpRemoteSession::remove(const QByteArray& path)
{
    return waitForEnd(Request::Remove, [&] { removeAsync(path); });
}

RemoteResult SftpRemoteSession::rename(const QByteArray& from, const QByteArray& to, bool replaceTarget)
{
    return waitForEnd(Request::Rename, [&] { renameAsync(from, to, replaceTarget); });
}

RemoteResult SftpRemoteSession::setMode(const QByteArray& path, int mode)
{
    return waitForEnd(Request::SetMode, [&] { setModeAsync(path, mode); });
}

RemoteResult SftpRemoteSession::keepAlive()
{
    return waitForEnd(Request::KeepAlive, [&] {
        // The empty path resolves to the current folder, so this is a STAT of it whose attributes
        // are thrown away. The exchange with the server is the point.
        pathRequest(Request::KeepAlive, {}, [](SftpConnection& c, const QByteArray& p) {
            Sftp::Attributes attrs;
            return c.statPath(Sftp::Stat, p, attrs);
        });
    });
}

// The server first turns the name into an absolute one, then STAT confirms that it is a folder.
// From "/home/u", ".." is sent as "/home/u/.." and may come back as "/home". STAT follows links,
// so a link to a folder is accepted.
RemoteResult SftpRemoteSession::changeFolder(const QByteArray& folder)
{
    if (hasUnsendableByte(folder)) {
        const RemoteResult r = unsendable();
        emit finished(Request::ChangeFolder, r);
        return r;
    }
    const QByteArray remote = resolve(m_currentFolder, folder);
    return waitFor(Request::ChangeFolder, [remote](SftpConnection& c) {
        Outcome o;
        QByteArray resolved;
        o.result = c.realPath(remote, resolved);
        Sftp::Attributes attrs;
        if (o.result)
            o.result = c.statPath(Sftp::Stat, resolved, attrs);
        if (o.result && !attrs.isFolder())
            o.result = RemoteResult::failure(RemoteFault::NotFound, QStringLiteral("Not a folder"));
        if (o.result)
            o.folder = resolved;
        o.folderNamed = true;
        return o;
    });
}

// Asks the server for the real path of the current folder, or of "." if none is known. The answer
// also replaces the current folder.
RemoteResult SftpRemoteSession::printFolder()
{
    const QByteArray current = resolve(m_currentFolder, {});
    return waitFor(Request::CurrentFolder, [current](SftpConnection& c) {
        Outcome o;
        o.result = c.realPath(current, o.folder);
        o.folderNamed = true;
        return o;
    });
}

// The lighter form of changeFolder: it skips the real path request and keeps the name as resolved
// here, ".." included. folderNamed stays unset, so currentFolderReported is not emitted, though
// the request is still reported as ChangeFolder.
RemoteResult SftpRemoteSession::enterFolder(const QByteArray& folder)
{
    if (hasUnsendableByte(folder)) {
        const RemoteResult r = unsendable();
        emit finished(Request::ChangeFolder, r);
        return r;
    }
    const QByteArray remote = resolve(m_currentFolder, folder);
    return waitFor(Request::ChangeFolder, [remote](SftpConnection& c) {
        Outcome o;
        Sftp::Attributes attrs;
        o.result = c.statPath(Sftp::Stat, remote, attrs);
        if (o.result && !attrs.isFolder())
            o.result = RemoteResult::failure(RemoteFault::NotFound, QStringLiteral("Not a folder"));
        if (o.result)
            o.folder = remote;
        return o;
    });
}

// Answered on the spot without the worker, so it does not depend on a connection or on what is
// running.
RemoteResult SftpRemoteSession::sendRaw(const QByteArray& line)
{
    Q_UNUSED(line);
    const RemoteResult r = RemoteResult::failure(RemoteFault::Unsupported,
                                                 QStringLiteral("SFTP has no command line to send as it is"));
    emit finished(Request::Raw, r);
    return r;
}

// Empty until a fingerprint is known. After a refused key it still describes that key, as finish
// keeps the fingerprint in that case.
ServerIdentity SftpRemoteSession::presentedIdentity() const
{
    ServerIdentity identity;
    if (m_fingerprint.isEmpty())
        return identity;
    identity.kind = ServerIdentity::Kind::HostKey;
    identity.host = m_login.host;
    identity.port = m_login.port;
    identity.fingerprintText = m_fingerprint;
    // "SHA256:" and the unpadded base64 of the digest: the digest's bytes.
    identity.fingerprint = QByteArray::fromBase64(m_fingerprint.section(QLatin1Char(':'), 1).toLatin1());
    identity.details = m_fingerprint;
    return identity;
}

RemoteResult SftpRemoteSession::list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows,
                                     ListingDetails& details)
{
    // Rows come from the attributes the server sends, not from lines.
    details.lines.clear();
    details.machine = true;
    details.serverIsWindows = false;
    details.skippedLines = 0;
    QVector<RemoteEntry> arrived;
    // Collected apart from the caller's rows, so that beforeRows runs when the listing is known to
    // have succeeded and before any row is handed over. On failure the callback is not called and
    // rows stays empty.
    const RemoteResult r = list(folder, use, arrived);
    rows.clear();
    if (r) {
        if (details.beforeRows)
            details.beforeRows();
        rows = std::move(arrived);
    }
    return r;
}

RemoteResult SftpRemoteSession::askServerType()
{
    const RemoteResult r = RemoteResult::failure(RemoteFault::Unsupported,
                                                 QStringLiteral("SFTP servers do not name their system"));
    emit finished(Request::ServerType, r);
    return r;
}

// Succeeds for either value and emits no finished signal, as nothing is sent.
RemoteResult SftpRemoteSession::setTextTransfers(bool text)
{
    // Every transfer is byte for byte; asked for text, the log says so once.
    if (text && !m_toldNoTextMode) {
        m_toldNoTextMode = true;
        emit logLine("! SFTP has no text mode: files are transferred byte for byte");
    }
    return RemoteResult::success();
}

RemoteResult SftpRemoteSession::statListed(const QByteArray& path, RemoteFileInfo& info)
{
    const RemoteResult r = waitForEnd(Request::Stat, [&] { statListedAsync(path); });
    info = r.fault == RemoteFault::Busy ? RemoteFileInfo() : m_lastInfo;
    return r;
}

RemoteResult SftpRemoteSession::changeToParent()
{
    return changeFolder("..");
}

// The limit follows the time-out: 20 seconds give 22000 ms, and 0 is counted as 1 second, giving
// 3000 ms. Even that is longer than the abort grace of 1500 ms plus a watchdog tick, so the socket
// shutdown has its turn before the wait ends.
void SftpRemoteSession::abortAndWait()
{
    abort();
    RunEventLoopUntil([this] { return !m_running; },
                      qint64(qMax(m_timeoutSeconds, 1)) * 1000 + kStallMarginMs);
}

// The counterpart of quit for callers that cannot wait; the end shows as finished with
// Request::Quit.
void SftpRemoteSession::quitAsync()
{
    if (!mayStart(Request::Quit, nullptr))
        return;
    start(Request::Quit, [](SftpConnection& c) {
        if (c.isOpen())
            c.close(true);
        return Outcome();
    });
}

RemoteResult SftpRemoteSession::fileDigest(const QByteArray& path, Digest& digest)
{
    digest = Digest();
    RemoteResult refusal;
    // Tested just while connected. Without a connection the list says nothing about the server,
    // and waitFor then reports the missing connection.
    if (m_connected && m_checkFile.isEmpty())
        refusal = RemoteResult::failure(RemoteFault::Unsupported,
                                        QStringLiteral("The server does not offer check-file-name"));
    else if (hasUnsendableByte(path))
        refusal = unsendable();
    if (!refusal) {
        emit finished(Request::FileDigest, refusal);
        return refusal;
    }
    const QByteArray remote = resolve(m_currentFolder, path);
    const QList<QByteArray> algorithms = m_checkFile;
    return waitFor(
        Request::FileDigest,
        [remote, algorithms](SftpConnection& c) {
            Outcome o;
            QByteArray algorithm, bytes;
            o.result = c.checkFile(remote, algorithms, algorithm, bytes);
            if (o.result) {
                // The names callers compare by.
                o.digest.algorithm = algorithm == "md5"    ? QByteArray("MD5")
                                     : algorithm == "sha1" ? QByteArray("SHA-1")
                                                           : "SHA-" + algorithm.mid(3);
                o.digest.hex = bytes.toHex();
            }
            return o;
        },
        [this, &digest](Outcome& o) {
            // The reference to the caller's digest holds because waitFor runs this before it
            // returns. finish refills m_checkFile at a login or when the connection is gone, so an
            // emptied list lasts until then, and capabilities() stops offering digests too.
            digest = o.digest;
            // A server that announced it and refuses it is not asked again.
            if (o.result.fault == RemoteFault::Unsupported)
                m_checkFile.clear();
        });
}
