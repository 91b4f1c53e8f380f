#pragma once
// One FTP data connection: opened either by connecting to the server's
// passive port or by accepting the server's connection on a local listening
// port (active mode), then streaming between the socket and a local device
// in large chunks. A download ends when the server closes the connection and
// every byte has been written out; an upload ends when every byte of the
// source has been sent and the connection has been closed. Memory stays flat:
// at most a few chunks are in flight at any time.
//
// With setTls() the connection is encrypted, with us as the TLS client in
// both modes (an accepted active-mode connection too); it counts as opened
// once the handshake is done. The certificate must verify against the
// control connection's host name or be the one the control connection
// accepted. An upload's end is a TLS close_notify before the TCP close, so
// the server can tell a complete upload from a cut one.
//
// After watchForReset(), a download whose connection the server resets
// fails (wasReset()), however many bytes came before: only an orderly close
// says that the file has ended. Where the system cannot tell a reset from a
// close (see TcpEndWatch), both end the download.

#include "ftp/LineBreakConverter.h"
#include "ftp/TcpEndWatch.h"
#include "ftp/TcpLinger.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <memory>
#include <optional>

class QIODevice;
class QTcpServer;
class StreamDigest;

class FtpDataChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kChunk = 256 * 1024;

    explicit FtpDataChannel(QObject* parent = nullptr);
    ~FtpDataChannel() override;

    // Active mode: listen on localAddress and accept one connection from
    // serverAddress (connections from elsewhere are refused).
    bool listen(const QHostAddress& localAddress, const QHostAddress& serverAddress, QString* error);
    quint16 listenPort() const;
    // Passive mode.
    void connectTo(const QHostAddress& host, quint16 port);
    // Encrypt the connection (call before listen/connectTo). config carries
    // the control connection's session to resume.
    void setTls(const QSslConfiguration& config, const QString& peerName, const QSslCertificate& accepted);

    // Active mode over TLS: some servers (pyftpdlib) connect at PORT and
    // drop a data connection that speaks before they have a transfer
    // command for it, and a TLS client speaks first. After deferTls() the
    // handshake on an accepted connection waits for permitTls().
    void deferTls() { m_tlsDeferred = true; }
    void permitTls();
    bool hasConnection() const { return m_socket != nullptr; }

    // Data written into sink as it arrives.
    void setDownload(QIODevice* sink);
    // Data read from source; sending starts with startUpload().
    void setUpload(QIODevice* source);
    void startUpload();
    // ASCII transfer: convert line breaks between the wire and the local file
    // (call after setDownload/setUpload). Progress counts the wire's bytes of
    // a download and the file's bytes of an upload.
    void convertLineBreaks();
    void watchForReset() { m_watchReset = true; }
    // The download's file will be synced to disk when it is complete: the
    // system is asked to start writing it out every few megabytes as it
    // arrives, so that the final sync waits only for the last of it. The
    // sync itself stays the writer's; this only spreads its work.
    void writeBehind() { m_writeBehind = true; }
    // A download's bytes go into a SHA-256 digest as they are written to the
    // sink (after a line-break conversion: the bytes of the local file), so
    // that nobody has to read the file again to learn it: into a digest of
    // the channel's own, or into the caller's, which must outlive the channel.
    void digestDownload(StreamDigest* into = nullptr);
    // The digest of what was written, for its owner to finish once the
    // download has ended; null without digestDownload().
    StreamDigest* digest() const { return m_digest; }
    qint64 bytesWritten() const { return m_written; }

    bool isOpen() const { return m_socket && m_everConnected; }
    bool isDone() const { return m_done; }
    bool hasFailed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    bool wasReset() const { return m_reset; }
    qint64 bytesTransferred() const { return m_bytes; }
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    // Drops the connection at once; no further signals.
    void abort();

signals:
    void opened();
    void bytesMoved(qint64 total);
    // Finished or failed; check isDone()/failure().
    void ended();

private:
    void adopt(QTcpSocket* socket);
    QSslSocket* tlsSocket() const { return qobject_cast<QSslSocket*>(m_socket.data()); }
    void startTls();
    void onOpened();
    qint64 pendingBytes() const;
    // drain: everything there is now, at the end of the data.
    void onReadable(bool drain = false);
    void pumpUpload();
    void onDisconnected();
    void fail(const QString& reason);
    bool writeToSink(const char* data, qint64 n);
    bool writeOut(const char* data, qint64 n);
    bool failedByReset();
    bool startWriteBack();

    QTcpServer* m_server = nullptr;
    // A QSslSocket when m_tls, else a plain one: a plain channel touches
    // nothing of TLS, not even an empty configuration or certificate, as
    // either would load the TLS library.
    QPointer<QTcpSocket> m_socket;
    bool m_tls = false;
    bool m_tlsDeferred = false;
    bool m_tlsStarted = false;
    struct TlsSetup
    {
        QSslConfiguration config;
        QString peerName;
        QSslCertificate accepted;
    };
    std::unique_ptr<TlsSetup> m_tlsSetup;
    QHostAddress m_expectedPeer;
    QIODevice* m_sink = nullptr;
    QIODevice* m_source = nullptr;
    QByteArray m_buffer;
    std::optional<LineBreakConverter> m_lineBreaks;
    std::unique_ptr<StreamDigest> m_ownDigest;
    StreamDigest* m_digest = nullptr; // m_ownDigest or the caller's
    qint64 m_written = 0;             // into the sink, after any conversion
    QElapsedTimer m_clock;
    qint64 m_bytes = 0;
    bool m_everConnected = false;
    bool m_uploading = false;
    bool m_sourceAtEnd = false;
    bool m_done = false;
    bool m_ended = false;
    QString m_failure;
    TcpLinger m_linger;     // an upload's TLS connection, after the socket has closed it
    TcpEndWatch m_endWatch; // a download's connection, to tell a reset from its end
    bool m_watchReset = false;
    bool m_reset = false;
    bool m_readQueued = false; // onReadable continues after a turn of the loop
    bool m_writeBehind = false;
    qint64 m_writeBehindMark = 0; // m_written when the last write-back was started
};
