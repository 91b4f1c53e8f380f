#pragma once
// One SSH connection with its sftp channel, driven by blocking calls: it
// lives on the session's worker thread and never touches a QObject. The
// requests are the SFTP packets of SftpPacket.h; each waits for its reply
// at most the time-out, reading the channel in short slices so that the
// shared cancel flag is seen between packets. Replies to a request given
// up (aborted) are recognised by their id and dropped when they come.
//
// Faults that leave the channel in an unknown state (a time-out, a lost
// connection, a packet that does not decode) end the connection; a
// refusal of the server or an abort leaves it usable.
//
// SFTP numbers no replies, so each answer in the log says how its request
// ended by the mark after its "<" ("<+", "<-", "<*"; RemoteSession::logLine).

#include "hostkeys/SshHostKey.h"
#include "remote/RemoteSession.h"
#include "sftp/SftpControl.h"
#include "sftp/SftpPacket.h"
#include "sftp/SshPrompt.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

struct ssh_session_struct;
struct ssh_channel_struct;

// What the connection needs from the GUI thread; each call blocks the
// worker until the GUI thread has answered.
struct SftpConnectionHooks
{
    std::function<void(const QByteArray&)> log;
    std::function<void(qint64)> progress;
    std::function<HostKeyDecision(const SshHostKey&)> decideHostKey;
    std::function<bool(const SshPrompt&, QByteArray&)> prompt;
};

// The session's settings as the connection sees them.
struct SftpConnectOptions
{
    int timeoutSeconds = 20;
    QList<QByteArray> recordedKeyTypes;
    QString defaultKeyFolder; // the user's ~/.ssh
};

class SftpConnection
{
public:
    enum class AuthStep { Accepted, Refused, Broken };

    SftpConnection(SftpConnectionHooks hooks, SftpControl& control);
    ~SftpConnection();
    SftpConnection(const SftpConnection&) = delete;
    SftpConnection& operator=(const SftpConnection&) = delete;

    RemoteResult open(const RemoteLogin& login, const SftpConnectOptions& options);
    // Ends the connection; polite sends the SSH goodbye first.
    void close(bool polite);
    bool isOpen() const { return m_channel != nullptr; }
    // While idle: false once the server has ended the connection.
    bool stillOpen();
    void setTimeout(int seconds) { m_timeoutSeconds = seconds; }

    const Sftp::ServerVersion& serverVersion() const { return m_version; }
    bool offers(const QByteArray& extension) const { return m_version.offers(extension); }
    QByteArray cipher() const { return m_cipher; }
    QString hostKeyFingerprint() const { return m_fingerprint; }

    // Requests. Paths are absolute, as the session resolved them.
    RemoteResult realPath(const QByteArray& path, QByteArray& resolved);
    RemoteResult statPath(Sftp::Type type, const QByteArray& path, Sftp::Attributes& attrs); // STAT, LSTAT
    RemoteResult readLink(const QByteArray& path, QByteArray& target);
    // A request answered by a STATUS alone (REMOVE, MKDIR, RMDIR, SETSTAT,
    // RENAME, posix-rename); words names it in the log ("> MKDIR /a").
    RemoteResult statusRequest(const QByteArray& packet, quint32 id, const QByteArray& words);
    RemoteResult readFolder(const QByteArray& path, QVector<Sftp::NameItem>& items);
    // For each link path: its target (READLINK) and whether it leads to a
    // folder (STAT), all requests in flight at once.
    struct LinkFacts
    {
        QByteArray target;
        bool targetKnown = false;
        bool folder = false;
    };
    RemoteResult linkFacts(const QList<QByteArray>& paths, QVector<LinkFacts>& facts);
    // The server's digest of path by check-file-name, in one of algorithms
    // (the server picks the first it can): algorithm gets the one used,
    // digest its bytes.
    RemoteResult checkFile(const QByteArray& path, const QList<QByteArray>& algorithms, QByteArray& algorithm,
                           QByteArray& digest);
    RemoteResult download(const QByteArray& path, const QString& localFile, const TransferOptions& options);
    RemoteResult upload(const QString& localFile, const QByteArray& path, const TransferOptions& options);

    quint32 nextId() { return m_nextId++; }

private:
    // SftpLogin.cpp
    RemoteResult checkHostKey(const QString& host, quint16 port);
    RemoteResult authenticate(const RemoteLogin& login, const SftpConnectOptions& options);
    AuthStep tryKeyFile(const QString& path, const QString& what);
    AuthStep tryKeyboardInteractive(const RemoteLogin& login);
    QByteArray hostKeyPreference(const QList<QByteArray>& recorded) const;

    // SftpConnection.cpp
    RemoteResult connectSocket(const QString& host, quint16 port);
    RemoteResult startSftp();
    bool send(const QByteArray& packet);
    // The next packet from the server, due by deadline (a steady-clock
    // millisecond count). Faults end the connection, except an abort.
    // idle: the deadline moves on with every byte (a transfer's rule).
    RemoteResult nextPacket(QByteArray& packet, qint64 deadline, bool idle);
    // The reply to request id; others' replies are dropped.
    RemoteResult replyTo(quint32 id, QByteArray& packet, Sftp::Reply& reply, qint64 deadline);
    RemoteResult call(const QByteArray& request, quint32 id, QByteArray& packet, Sftp::Reply& reply);
    RemoteResult lost(const QString& why);
    RemoteResult sendFailed();
    // Logs a refusal's words; passes r on.
    RemoteResult answered(const RemoteResult& r);
    // Logs a fault found here, not by the server; passes r on.
    RemoteResult logged(const RemoteResult& r);
    void forgetHandle(const QByteArray& handle);
    RemoteResult faultOfStatus(const Sftp::Reply& reply) const;
    RemoteResult closeHandle(const QByteArray& handle);
    qint64 deadlineFromNow() const;
    void log(const QByteArray& line) const;
    void log(const QString& line) const { log(line.toUtf8()); }
    void log(const char* line) const { log(QByteArray(line)); }

    // SftpTransfers.cpp
    void sayNoTextMode(const TransferOptions& options);
    RemoteResult openHandle(const QByteArray& path, quint32 flags, QByteArray& handle);
    quint32 readChunk() const;
    quint32 writeChunk() const;

    SftpConnectionHooks m_hooks;
    SftpControl& m_control;
    ssh_session_struct* m_ssh = nullptr;
    ssh_channel_struct* m_channel = nullptr;
    int m_socket = -1;
    Sftp::PacketStream m_stream;
    Sftp::ServerVersion m_version;
    Sftp::ServerLimits m_limits;
    QByteArray m_cipher;
    QString m_fingerprint;
    int m_timeoutSeconds = 20;
    quint32 m_nextId = 1;
    bool m_saidNoTextMode = false;
    std::unique_ptr<char[]> m_readBuffer;
};
