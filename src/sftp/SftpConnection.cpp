/*
 * Runs one SSH connection with an SFTP channel on it: libssh does the transport, while the SFTP
 * packets are built and read here. open() goes through socket, handshake, host key, login and
 * subsystem in that order, and requests work only after it has succeeded. A request takes a fresh
 * id and goes out through send(); its answer comes back through nextPacket(), which collects
 * channel bytes in m_stream until a packet is whole. A broken stream closes everything, while a
 * refusal by the server leaves the connection up. The shared SftpControl carries the cancel and
 * stalled flags and the socket with which a blocked call can be stopped.
 */
#include "sftp/SftpConnection.h"

#include "common/RemoteText.h"
#include "sftp/SftpEntries.h"

#include <libssh/libssh.h>

#include <QHash>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The most bytes one channel read may return; the buffer is allocated once per connection object
// and reused by each read.
constexpr int kReadBuffer = 256 * 1024;
// A slice of waiting in the library: the cancel flag is looked at this often.
constexpr int kSliceMs = 100;
// Entries of one folder kept in memory at most; a server that lists more is
// broken or hostile.
constexpr qsizetype kMaxFolderEntries = 2000000;
// Link lookups in flight at once: enough to hide the round trips, few
// enough that the server's answers never wait for our window.
constexpr int kLinkRequestsInFlight = 32;

} // namespace

// control is shared with the caller and must outlive this object: the destructor's close() still
// withdraws the socket from it.
SftpConnection::SftpConnection(SftpConnectionHooks hooks, SftpControl& control)
    : m_hooks(std::move(hooks)), m_control(control), m_readBuffer(new char[kReadBuffer])
{
}

SftpConnection::~SftpConnection()
{
    close(false);
}

void SftpConnection::log(const QByteArray& line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

qint64 SftpConnection::deadlineFromNow() const
{
    // A time-out of zero or less becomes a full day. With 30 seconds the deadline lies 30000 ms
    // ahead. The cast to qint64 comes before the multiplication, because a setting of 3000000
    // seconds would already overflow an int once turned into milliseconds.
    return SftpControl::now() + qint64(m_timeoutSeconds > 0 ? m_timeoutSeconds : 24 * 3600) * 1000;
}

// Tries the addresses of the host in the order of the lookup until one accepts, then hands the
// connected socket to libssh. The deadline is set once, after the lookup, and covers all addresses
// together, so several silent ones do not multiply the time-out.
RemoteResult SftpConnection::connectSocket(const QString& host, quint16 port)
{
    addrinfo hints{};
    // AF_UNSPEC asks for IPv4 and IPv6 alike; the stream type keeps the lookup from listing each
    // address again for other kinds of socket.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (const int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &found); rc != 0)
        return RemoteResult::failure(RemoteFault::ConnectionLost,
                                     QStringLiteral("Cannot find the server \"%1\": %2")
                                         .arg(host, QString::fromLocal8Bit(::gai_strerror(rc))));
    QString why;
    int fd = -1;
    const qint64 deadline = deadlineFromNow();
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        // SOCK_CLOEXEC keeps programs started later from inheriting the connection. A family this
        // system cannot open gives -1, and the loop moves on to the next address.
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // The socket is non-blocking by now, so this returns at once. EINPROGRESS leads into the
        // wait below; another error goes straight to the failure branch.
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            // Waited in slices, so that an abort is seen at once.
            for (;;) {
                pollfd p{fd, POLLOUT, 0};
                rc = ::poll(&p, 1, kSliceMs);
                if (rc > 0) {
                    // Writable only means that the attempt is over; SO_ERROR says how it ended.
                    // The value goes into errno so that the strerror() below names the cause of a
                    // waited failure just as it does for an immediate one.
                    int error = 0;
                    socklen_t len = sizeof error;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
                    errno = error;
                    rc = error == 0 ? 0 : -1;
                    break;
                }
                // poll() gave 0 for an empty slice or -1, for instance when a signal interrupted
                // it; both just lead to another round until the deadline.
                if (m_control.cancel.load()) {
                    ::close(fd);
                    ::freeaddrinfo(found);
                    return RemoteResult::failure(RemoteFault::Aborted,
                                                 RemoteResult::faultText(RemoteFault::Aborted));
                }
                if (SftpControl::now() > deadline) {
                    ::close(fd);
                    ::freeaddrinfo(found);
                    return RemoteResult::failure(
                        RemoteFault::TimedOut,
                        QStringLiteral("The server did not answer within %1 seconds").arg(m_timeoutSeconds));
                }
            }
        }
        if (rc != 0) {
            // The reason is read before the socket is closed, since close() may change errno.
            why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            // Back to -1, the loop goes on with the next address. If there is none, why holds the
            // reason of the last failed connect for the message below.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return RemoteResult::failure(
            RemoteFault::ConnectionLost,
            QStringLiteral("Cannot connect to %1 port %2: %3").arg(host).arg(port).arg(why));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Requests are small and each waits for its answer: never hold one back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_control.setSocket(fd);
    m_socket = fd;
    socket_t s = fd;
    // Given a descriptor, ssh_connect() uses it and opens no socket of its own; that is what
    // allows the cancellable wait above.
    ssh_options_set(m_ssh, SSH_OPTIONS_FD, &s);
    return RemoteResult::success();
}

// Drops whatever connection there was and builds a new one. Failures of the socket and of the
// handshake are cleaned up here; those of the later steps are returned as they come.
RemoteResult SftpConnection::open(const RemoteLogin& login, const SftpConnectOptions& options)
{
    close(false);
    m_timeoutSeconds = options.timeoutSeconds;
    m_saidNoTextMode = false;
    m_control.touch();
    // SftpConnectRules::prepare() already replaces port 0; this does the same for a login that was
    // built elsewhere.
    const quint16 port = login.port == 0 ? 22 : login.port;
    m_ssh = ssh_new();
    if (!m_ssh)
        return RemoteResult::failure(RemoteFault::ConnectionLost,
                                     QStringLiteral("Cannot start an SSH session"));
    // The site says where and how; the user's OpenSSH configuration does not
    // change it behind the program's back.
    int no = 0;
    int yes = 1;
    // A long on purpose: libssh reads this option through a pointer to long and would read past
    // the end of an int. A negative setting becomes 0.
    long seconds = options.timeoutSeconds > 0 ? options.timeoutSeconds : 0;
    const QByteArray host = login.host.toUtf8();
    ssh_options_set(m_ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(m_ssh, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_ssh, SSH_OPTIONS_NODELAY, &yes);
    ssh_options_set(m_ssh, SSH_OPTIONS_TIMEOUT, &seconds);
    // AES-GCM first: with the processor's AES instructions libssh moves
    // data about half again as fast in it as in chacha20-poly1305 (measured
    // on loopback against OpenSSH), and it is as sound.
    static const char kCiphers[] =
        "aes256-gcm@openssh.com,aes128-gcm@openssh.com,chacha20-poly1305@openssh.com,"
        "aes256-ctr,aes192-ctr,aes128-ctr";
    // SSH agrees on a cipher for each direction separately, so the same list is set twice. The
    // list is also a limit: a server that offers none of these names fails the handshake.
    ssh_options_set(m_ssh, SSH_OPTIONS_CIPHERS_C_S, kCiphers);
    ssh_options_set(m_ssh, SSH_OPTIONS_CIPHERS_S_C, kCiphers);
    const QByteArray keys = hostKeyPreference(options.recordedKeyTypes);
    ssh_options_set(m_ssh, SSH_OPTIONS_HOSTKEYS, keys.constData());

    log(QStringLiteral("! Connecting to %1 port %2").arg(login.host).arg(port));
    if (RemoteResult r = connectSocket(login.host, port); !r) {
        close(false);
        return r;
    }
    m_control.touch();
    if (ssh_connect(m_ssh) != SSH_OK) {
        // The text belongs to the session, so it is copied before close() frees that.
        const QString error = QString::fromUtf8(ssh_get_error(m_ssh));
        const bool stalled = m_control.stalled.load();
        const bool cancelled = m_control.cancel.load();
        close(false);
        // Cancel is tested first: an abort may shut the socket under the library, which then
        // reports an error or a stall that would only mislead the user.
        if (cancelled)
            return RemoteResult::failure(RemoteFault::Aborted, RemoteResult::faultText(RemoteFault::Aborted));
        // A time-out of libssh's own sets no flag here and shows only in the wording of its error.
        if (stalled || error.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
            return RemoteResult::failure(
                RemoteFault::TimedOut,
                QStringLiteral("The server did not answer within %1 seconds").arg(m_timeoutSeconds));
        log(QStringLiteral("! The SSH connection failed: %1").arg(error));
        return RemoteResult::failure(RemoteFault::ConnectionLost, error);
    }
    m_control.touch();
    if (const char* banner = ssh_get_serverbanner(m_ssh))
        log("<+ " + QByteArray(banner));
    m_cipher = QByteArray(ssh_get_cipher_out(m_ssh));
    log(QStringLiteral("! Encrypted with %1, key exchange %2")
            .arg(QString::fromLatin1(m_cipher), QString::fromLatin1(ssh_get_kex_algo(m_ssh))));
    // The host key comes before the login, so that neither a password nor a signature goes to a
    // server that has not been accepted.
    if (RemoteResult r = checkHostKey(login.host, port); !r)
        return r;
    if (RemoteResult r = authenticate(login, options); !r)
        return r;
    return startSftp();
}

// Opens the channel, starts the sftp subsystem on it and exchanges versions. The version exchange
// carries no request id, so it uses send() and nextPacket() directly; call() would wait for an id
// that never comes.
RemoteResult SftpConnection::startSftp()
{
    m_channel = ssh_channel_new(m_ssh);
    if (!m_channel || ssh_channel_open_session(m_channel) != SSH_OK ||
        ssh_channel_request_subsystem(m_channel, "sftp") != SSH_OK) {
        const QString error = QString::fromUtf8(ssh_get_error(m_ssh));
        return lost(QStringLiteral("The server did not open its file transfer subsystem: %1").arg(error));
    }
    m_control.touch();
    if (!send(Sftp::initPacket()))
        return lost(QStringLiteral("The connection broke at the start of the file transfer"));
    QByteArray packet;
    if (RemoteResult r = nextPacket(packet, deadlineFromNow(), false); !r)
        return r;
    // Without a usable version the later packets have no agreed form, so the connection is given
    // up here.
    if (!Sftp::decodeVersion(packet, m_version) || m_version.version < 3)
        return lost(QStringLiteral("The server does not speak the SFTP version 3"));
    QStringList names;
    for (const auto& e : std::as_const(m_version.extensions))
        names << QString::fromLatin1(e.first + ' ' + e.second);
    log(QStringLiteral("<+ SFTP version %1, extensions: %2")
            .arg(m_version.version)
            .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))));
    // An extension is asked for only when the server's version packet announced it.
    if (offers("limits@openssh.com")) {
        const quint32 id = nextId();
        Sftp::Reply reply;
        log("> limits@openssh.com");
        if (RemoteResult r = call(Sftp::limitsPacket(id), id, packet, reply); !r)
            return r;
        if (reply.type == Sftp::ExtendedReply && Sftp::decodeLimits(reply.extended, m_limits)) {
            log(QStringLiteral("<+ at most %1 bytes read and %2 bytes written in one request")
                    .arg(SftpEntries::number(qint64(m_limits.maxRead)),
                         SftpEntries::number(qint64(m_limits.maxWrite))));
        } else {
            // An offered extension that is refused or cannot be read does not fail the connect:
            // whatever decodeLimits() left behind is dropped and the defaults apply.
            m_limits = {};
        }
    }
    return RemoteResult::success();
}

// Releases the channel before its session and the session before the socket. Each part is cleared
// once released, so calling this twice, or on a connection that never opened, does no harm. The
// failure paths pass false, which leaves out the goodbye to a server that may no longer answer.
void SftpConnection::close(bool polite)
{
    if (m_channel) {
        if (polite) {
            ssh_channel_send_eof(m_channel);
            ssh_channel_close(m_channel);
        }
        ssh_channel_free(m_channel);
        // A null channel is how send(), nextPacket() and stillOpen() recognise a closed
        // connection.
        m_channel = nullptr;
    }
    if (m_ssh) {
        if (polite)
            ssh_disconnect(m_ssh);
        // The number stops being shut down from the GUI thread before the
        // library closes it and the system may hand it out again.
        m_control.setSocket(-1);
        ssh_free(m_ssh);
        m_ssh = nullptr;
    }
    // libssh leaves a socket it was given open.
    if (m_socket >= 0) {
        m_control.setSocket(-1);
        ::close(m_socket);
        m_socket = -1;
    }
    // Bytes of a half-received packet must not end up in front of the first packet of the next
    // connection.
    m_stream = Sftp::PacketStream();
    m_version = {};
    m_limits = {};
}

// Asks the library without waiting, as a connection may have died while it was unused. Waiting
// data counts as open. A dead connection is closed right here, so later requests fail at once and
// do not run into the time-out.
bool SftpConnection::stillOpen()
{
    if (!m_channel)
        return false;
    // Handles what the server sent meanwhile without waiting.
    const int rc = ssh_channel_poll_timeout(m_channel, 0, 0);
    if (rc == SSH_ERROR || rc == SSH_EOF || ssh_channel_is_eof(m_channel) || !ssh_is_connected(m_ssh)) {
        close(false);
        return false;
    }
    return true;
}

// Ends a connection whose stream can no longer be used. The socket is shut down before close(),
// because close() withdraws the number that shutdownSocket() works with.
RemoteResult SftpConnection::lost(const QString& why)
{
    log(QStringLiteral("! ") + why);
    m_control.shutdownSocket();
    close(false);
    return RemoteResult::failure(RemoteFault::ConnectionLost, why);
}

// Writes the whole packet, in several pieces when the channel takes only part of it. A count of 0
// is a failure too, or the loop would spin. After false the server may hold half a packet and
// nothing more can follow it; sendFailed() therefore closes the connection on each of its paths.
bool SftpConnection::send(const QByteArray& packet)
{
    if (!m_channel)
        return false;
    qsizetype at = 0;
    while (at < packet.size()) {
        const int n = ssh_channel_write(m_channel, packet.constData() + at, uint32_t(packet.size() - at));
        if (n <= 0)
            return false;
        at += n;
    }
    m_control.touch();
    return true;
}

// Hands out the next whole packet, waiting for more bytes as needed. With idle false the deadline
// is fixed, so a server that trickles bytes cannot stretch it. With idle true each arrival moves
// it on by the original span: for 30 seconds, data after 20 seconds moves the end to second 50.
RemoteResult SftpConnection::nextPacket(QByteArray& packet, qint64 deadline, bool idle)
{
    const qint64 span = deadline - SftpControl::now();
    for (;;) {
        // Bytes already received come first: one read may bring several packets, and those are
        // handed out before the flags or the channel are looked at.
        switch (m_stream.take(packet)) {
        case Sftp::PacketStream::Next::Packet:
            return RemoteResult::success();
        case Sftp::PacketStream::Next::TooLarge:
            return lost(
                QStringLiteral("The server sent a packet larger than %1 bytes").arg(Sftp::kMaxPacket));
        case Sftp::PacketStream::Next::NeedMore:
            break;
        }
        if (!m_channel)
            return RemoteResult::failure(RemoteFault::ConnectionLost,
                                         RemoteResult::faultText(RemoteFault::ConnectionLost));
        // An abort noticed between two reads leaves the connection and the buffered bytes as they
        // are. The answer still on its way is skipped later by its id.
        if (m_control.cancel.load())
            return RemoteResult::failure(RemoteFault::Aborted, RemoteResult::faultText(RemoteFault::Aborted));
        const qint64 left = deadline - SftpControl::now();
        if (left <= 0 || m_control.stalled.load()) {
            const QString why =
                QStringLiteral("The server did not answer within %1 seconds").arg(m_timeoutSeconds);
            log(QStringLiteral("! ") + why);
            m_control.shutdownSocket();
            close(false);
            return RemoteResult::failure(RemoteFault::TimedOut, why);
        }
        // Waits no longer than the time left: with 40 ms to go it reads for 40 ms and not for a
        // full slice.
        const int n = ssh_channel_read_timeout(m_channel, m_readBuffer.get(), kReadBuffer, 0,
                                               int(qMin<qint64>(left, kSliceMs)));
        if (n > 0) {
            m_stream.append(QByteArrayView(m_readBuffer.get(), n));
            m_control.touch();
            if (idle)
                deadline = SftpControl::now() + span;
            continue;
        }
        // Zero bytes mean a quiet slice, but also the end of the channel; only the two extra
        // checks tell them apart.
        if (n == 0 && !ssh_channel_is_eof(m_channel) && ssh_is_connected(m_ssh))
            continue;
        if (m_control.stalled.load())
            continue; // reported as a time-out above
        if (m_control.cancel.load()) {
            // The GUI thread shut the socket to stop a call that blocked.
            close(false);
            return RemoteResult::failure(RemoteFault::Aborted, RemoteResult::faultText(RemoteFault::Aborted));
        }
        return lost(QStringLiteral("The server closed the connection"));
    }
}

// Waits for the answer to one request and drops replies with other ids. Skipped replies do not
// extend the deadline. Code with several requests in flight must read with nextPacket() itself, as
// linkFacts() does, or it would lose answers here.
RemoteResult SftpConnection::replyTo(quint32 id, QByteArray& packet, Sftp::Reply& reply, qint64 deadline)
{
    for (;;) {
        if (RemoteResult r = nextPacket(packet, deadline, false); !r)
            return r;
        if (!Sftp::decodeReply(packet, reply))
            return lost(QStringLiteral("The server sent a reply that cannot be read"));
        // A reply to a request that was given up.
        if (reply.id == id)
            return RemoteResult::success();
    }
}

RemoteResult SftpConnection::call(const QByteArray& request, quint32 id, QByteArray& packet,
                                  Sftp::Reply& reply)
{
    if (!send(request))
        return sendFailed();
    // The deadline starts after the request has gone out, so a slow write does not shorten the
    // wait for the answer.
    return replyTo(id, packet, reply, deadlineFromNow());
}

RemoteResult SftpConnection::sendFailed()
{
    // A write that waited the time-out for the server's window (libssh's
    // own time-out, or the GUI thread's watchdog) is a stalled server.
    const bool waitedOut = m_timeoutSeconds > 0 && SftpControl::now() - m_control.lastActivity.load() >=
                                                       m_timeoutSeconds * 1000 - 100;
    // With a time-out of 30 seconds, 29900 ms without activity already count as waited out. The
    // 100 ms make up for a library timer that ends a little before our own clock does.
    if (m_control.stalled.load() || waitedOut) {
        log(QStringLiteral("! The server did not take data for %1 seconds").arg(m_timeoutSeconds));
        m_control.shutdownSocket();
        close(false);
        return RemoteResult::failure(
            RemoteFault::TimedOut,
            QStringLiteral("The server did not answer within %1 seconds").arg(m_timeoutSeconds));
    }
    if (m_control.cancel.load()) {
        close(false);
        return RemoteResult::failure(RemoteFault::Aborted, RemoteResult::faultText(RemoteFault::Aborted));
    }
    return lost(QStringLiteral("The connection broke while sending a request"));
}

// Turns a reply that is not the hoped-for type into a result. A reply other than a status counts
// as a refusal that names its type.
RemoteResult SftpConnection::faultOfStatus(const Sftp::Reply& reply) const
{
    if (reply.type != Sftp::Status)
        return RemoteResult::failure(
            RemoteFault::Refused,
            QStringLiteral("Unexpected answer %1").arg(QString::fromLatin1(Sftp::typeName(reply.type))));
    // Codes without a case below, the server's general failure among them, stay Refused; the
    // number itself still travels in the result.
    RemoteFault fault = RemoteFault::Refused;
    switch (reply.status) {
    case Sftp::StatusOk:
        return RemoteResult::success();
    case Sftp::StatusNoSuchFile:
        fault = RemoteFault::NotFound;
        break;
    case Sftp::StatusPermissionDenied:
        fault = RemoteFault::PermissionDenied;
        break;
    case Sftp::StatusOpUnsupported:
        fault = RemoteFault::Unsupported;
        break;
    case Sftp::StatusNoConnection:
    case Sftp::StatusConnectionLost:
        fault = RemoteFault::ConnectionLost;
        break;
    default:
        break;
    }
    // The server's own words win; the built-in text stands in when it sent none.
    const QByteArray words = reply.message.isEmpty() ? Sftp::statusText(reply.status) : reply.message;
    return RemoteResult::failure(fault, RemoteText::decode(words), int(reply.status));
}

// Passes a result through and logs a refusal on the way. Lost connections and time-outs are left
// out, since lost(), nextPacket() and sendFailed() write their own lines.
RemoteResult SftpConnection::answered(const RemoteResult& r)
{
    if (!r && r.fault != RemoteFault::ConnectionLost && r.fault != RemoteFault::TimedOut)
        log(QStringLiteral("<- ") + r.message());
    return r;
}

// Unlike answered(), this logs whatever it is given, success included.
RemoteResult SftpConnection::logged(const RemoteResult& r)
{
    log(QStringLiteral("! ") + r.message());
    return r;
}

// Waits for the answer, because a server may report only at the close that written data could not
// be stored.
RemoteResult SftpConnection::closeHandle(const QByteArray& handle)
{
    const quint32 id = nextId();
    QByteArray packet;
    Sftp::Reply reply;
    if (RemoteResult r = call(Sftp::handlePacket(Sftp::Close, id, handle), id, packet, reply); !r)
        return r;
    return faultOfStatus(reply);
}

// For handles whose close result does not matter, such as those of readFolder(); it saves a round
// trip. replyTo() and linkFacts() skip the late answer, as nobody waits for its id.
void SftpConnection::forgetHandle(const QByteArray& handle)
{
    // Sent without waiting: the answer is dropped when it comes.
    if (m_channel)
        send(Sftp::handlePacket(Sftp::Close, nextId(), handle));
}

RemoteResult SftpConnection::realPath(const QByteArray& path, QByteArray& resolved)
{
    log("> REALPATH " + path);
    const quint32 id = nextId();
    QByteArray packet;
    Sftp::Reply reply;
    if (RemoteResult r = call(Sftp::pathPacket(Sftp::Realpath, id, path), id, packet, reply); !r)
        return r;
    if (reply.type != Sftp::Name)
        return answered(faultOfStatus(reply));
    // The protocol answers REALPATH with exactly one name; resolved is written only when that name
    // is there and not empty.
    if (reply.names.size() != 1 || reply.names.first().name.isEmpty())
        return answered(
            RemoteResult::failure(RemoteFault::Refused, QStringLiteral("The server named no folder")));
    resolved = reply.names.first().name;
    log("<+ " + resolved);
    return RemoteResult::success();
}

// type decides what is described: STAT follows a link to its target, LSTAT describes the link
// itself. attrs changes only on success.
RemoteResult SftpConnection::statPath(Sftp::Type type, const QByteArray& path, Sftp::Attributes& attrs)
{
    log(QByteArray("> ") + Sftp::typeName(type) + ' ' + path);
    const quint32 id = nextId();
    QByteArray packet;
    Sftp::Reply reply;
    if (RemoteResult r = call(Sftp::pathPacket(type, id, path), id, packet, reply); !r)
        return r;
    if (reply.type != Sftp::Attrs)
        return answered(faultOfStatus(reply));
    attrs = reply.attributes;
    log(QStringLiteral("<+ ") + SftpEntries::answerWords(attrs));
    return RemoteResult::success();
}

RemoteResult SftpConnection::readLink(const QByteArray& path, QByteArray& target)
{
    log("> READLINK " + path);
    const quint32 id = nextId();
    QByteArray packet;
    Sftp::Reply reply;
    if (RemoteResult r = call(Sftp::pathPacket(Sftp::Readlink, id, path), id, packet, reply); !r)
        return r;
    if (reply.type != Sftp::Name || reply.names.size() != 1)
        return answered(faultOfStatus(reply));
    // The target is kept as the server gave it: it may be relative to the link's folder, and
    // nothing says that it exists.
    target = reply.names.first().name;
    log("<+ " + target);
    return RemoteResult::success();
}

// The common way of requests that are answered by a bare status. id must be the one packed into
// packetToSend: with another, replyTo() would skip the real answer and wait until the time-out.
// words serve only the log.
RemoteResult SftpConnection::statusRequest(const QByteArray& packetToSend, quint32 id,
                                           const QByteArray& words)
{
    log("> " + words);
    QByteArray packet;
    Sftp::Reply reply;
    if (RemoteResult r = call(packetToSend, id, packet, reply); !r)
        return r;
    const RemoteResult r = faultOfStatus(reply);
    if (r)
        log("<+ Done");
    return answered(r);
}

// Opens the folder, collects its entries batch by batch and gives the handle back. After a failure
// items may hold the batches read so far, so callers must go by the result.
RemoteResult SftpConnection::readFolder(const QByteArray& path, QVector<Sftp::NameItem>& items)
{
    items.clear();
    log("> OPENDIR " + path);
    QByteArray packet;
    Sftp::Reply reply;
    quint32 id = nextId();
    if (RemoteResult r = call(Sftp::pathPacket(Sftp::Opendir, id, path), id, packet, reply); !r)
        return r;
    if (reply.type != Sftp::Handle)
        return answered(faultOfStatus(reply));
    const QByteArray handle = reply.handle;
    // READDIR goes one at a time: each continues where the last one ended.
    for (;;) {
        id = nextId();
        if (RemoteResult r = call(Sftp::handlePacket(Sftp::Readdir, id, handle), id, packet, reply); !r)
            return r;
        // The end of the folder comes as a status, not as an empty list, so it has to be tested
        // before the type check below would take it for a refusal.
        if (reply.type == Sftp::Status && reply.status == Sftp::StatusEof)
            break;
        if (reply.type != Sftp::Name) {
            forgetHandle(handle);
            return answered(faultOfStatus(reply));
        }
        // Tested before the batch is added, so the limit is not exceeded even for a moment:
        // 1999950 entries held and 100 more arriving end the listing.
        if (items.size() + reply.names.size() > kMaxFolderEntries) {
            forgetHandle(handle);
            return answered(RemoteResult::failure(
                RemoteFault::TooLarge,
                QStringLiteral("The folder holds more than %1 entries").arg(kMaxFolderEntries)));
        }
        items += std::move(reply.names);
    }
    forgetHandle(handle);
    log(QStringLiteral("<+ %1 entries").arg(SftpEntries::number(items.size())));
    return RemoteResult::success();
}

// Finds out where links point and whether they lead to folders, with many requests under way at
// once. facts runs parallel to paths, in whatever order the answers arrive. A link that cannot be
// read, or that leads nowhere, does not fail the call; its entry just stays without a target or is
// not marked as a folder.
RemoteResult SftpConnection::linkFacts(const QList<QByteArray>& paths, QVector<LinkFacts>& facts)
{
    facts = QVector<LinkFacts>(paths.size());
    if (paths.isEmpty())
        return RemoteResult::success();
    log(QStringLiteral("> READLINK and STAT of %1 link(s)").arg(paths.size()));
    // id -> (index, whether it is the STAT)
    QHash<quint32, QPair<qsizetype, bool>> pending;
    qsizetype next = 0;
    QByteArray packet;
    Sftp::Reply reply;
    while (next < paths.size() || !pending.isEmpty()) {
        // Each link adds two requests, so the first filling stops at 16 links. The test comes
        // before a pair is added: after one answer 31 are pending, and the next pair makes 33.
        while (next < paths.size() && pending.size() < kLinkRequestsInFlight) {
            const quint32 readId = nextId();
            const quint32 statId = nextId();
            if (!send(Sftp::pathPacket(Sftp::Readlink, readId, paths.at(next))) ||
                !send(Sftp::pathPacket(Sftp::Stat, statId, paths.at(next))))
                return sendFailed();
            pending.insert(readId, {next, false});
            pending.insert(statId, {next, true});
            ++next;
        }
        // Each packet gets a deadline of its own, so a long list may take longer than the time-out
        // as long as answers keep coming.
        if (RemoteResult r = nextPacket(packet, deadlineFromNow(), false); !r)
            return r;
        if (!Sftp::decodeReply(packet, reply))
            return lost(QStringLiteral("The server sent a reply that cannot be read"));
        // An unknown id belongs to an earlier request, for instance the close sent by
        // forgetHandle().
        const auto it = pending.constFind(reply.id);
        if (it == pending.constEnd())
            continue;
        LinkFacts& f = facts[it->first];
        if (it->second)
            f.folder = reply.type == Sftp::Attrs && reply.attributes.isFolder();
        else if (reply.type == Sftp::Name && reply.names.size() == 1) {
            f.target = reply.names.first().name;
            f.targetKnown = true;
        }
        pending.erase(it);
    }
    // Logged only now, because answers come in any order and the log is to follow that of paths.
    for (qsizetype i = 0; i < paths.size(); ++i)
        log("<+ " + paths.at(i) + " -> " + facts.at(i).target + (facts.at(i).folder ? " (folder)" : ""));
    return RemoteResult::success();
}

// Asks the server for a digest of the file, so that nothing has to be downloaded for it. The
// server picks one of the offered algorithms, and algorithm tells which.
RemoteResult SftpConnection::checkFile(const QByteArray& path, const QList<QByteArray>& algorithms,
                                       QByteArray& algorithm, QByteArray& digest)
{
    const QByteArray names = algorithms.join(',');
    log("> check-file-name " + path + " (" + names + ")");
    const quint32 id = nextId();
    QByteArray packet;
    Sftp::Reply reply;
    if (RemoteResult r = call(Sftp::checkFileNamePacket(id, path, names), id, packet, reply); !r)
        return r;
    if (reply.type != Sftp::ExtendedReply)
        return answered(faultOfStatus(reply));
    // The offered names go along so that a digest of another kind is refused and never compared
    // with the wrong one.
    if (!Sftp::decodeCheckFile(reply.extended, algorithms, algorithm, digest))
        return answered(RemoteResult::failure(
            RemoteFault::Refused, QStringLiteral("The server's digest is not one of those asked for")));
    log("<+ " + algorithm + ' ' + digest.toHex());
    return RemoteResult::success();
}
