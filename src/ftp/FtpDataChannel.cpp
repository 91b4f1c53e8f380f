#include "ftp/FtpDataChannel.h"

#include "common/StreamDigest.h"

#include <QFileDevice>
#include <QTcpServer>
#include <QTcpSocket>

#include <limits>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {
// Uploads go in smaller pieces than downloads: each piece is copied from the
// file into our buffer, into the socket's buffer and into the kernel, and at
// 64 KiB those copies stay in the CPU cache (measured with bench_transfer
// against pyftpdlib: in most runs a few per cent faster than 256 KiB pieces).
// A few pieces queued keep the socket busy; the kernel buffers do the rest.
constexpr qint64 kUploadChunk = 64 * 1024;
constexpr qint64 kUploadHighWater = 4 * kUploadChunk;
constexpr qint64 kReadBuffer = 4 * FtpDataChannel::kChunk;
// Large enough that the extra flush and system call do not show, small
// enough that the disk starts early (a sync of 256 MiB at the end cost about
// a quarter of a second on an ext4 disk).
constexpr qint64 kWriteBehindStep = 8 * 1024 * 1024;

// Accepts connections as QSslSocket where the channel is to be encrypted,
// so that an active-mode connection can be encrypted like a passive one.
class DataServer : public QTcpServer
{
public:
    DataServer(bool tls, QObject* parent) : QTcpServer(parent), m_tls(tls) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }

private:
    bool m_tls;
};
} // namespace

FtpDataChannel::FtpDataChannel(QObject* parent) : QObject(parent) {}

FtpDataChannel::~FtpDataChannel()
{
    abort();
}

bool FtpDataChannel::listen(const QHostAddress& localAddress, const QHostAddress& serverAddress,
                            QString* error)
{
    m_expectedPeer = serverAddress;
    m_server = new DataServer(m_tls, this);
    if (!m_server->listen(localAddress, 0)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            // Only the server we talk to may deliver the data; anything else
            // would be someone racing for our port.
            QHostAddress peer = s->peerAddress();
            bool same = peer.isEqual(m_expectedPeer, QHostAddress::TolerantConversion);
            if (!same || m_socket) {
                s->abort();
                s->deleteLater();
                continue;
            }
            m_server->close();
            adopt(s);
        }
    });
    return true;
}

quint16 FtpDataChannel::listenPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void FtpDataChannel::connectTo(const QHostAddress& host, quint16 port)
{
    QTcpSocket* s = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    adopt(s);
    s->connectToHost(host, port);
}

void FtpDataChannel::setTls(const QSslConfiguration& config, const QString& peerName,
                            const QSslCertificate& accepted)
{
    m_tls = true;
    m_tlsSetup = std::make_unique<TlsSetup>(TlsSetup{config, peerName, accepted});
}

qint64 FtpDataChannel::pendingBytes() const
{
    // A TLS socket passes what it has encrypted on to its TCP socket at
    // once; without the encrypted backlog an upload would pile up in memory.
    return m_socket->bytesToWrite() + (m_tls ? tlsSocket()->encryptedBytesToWrite() : 0);
}

void FtpDataChannel::setDownload(QIODevice* sink)
{
    m_sink = sink;
    m_buffer.resize(kChunk);
}

void FtpDataChannel::setUpload(QIODevice* source)
{
    m_source = source;
    m_buffer.resize(kUploadChunk);
}

void FtpDataChannel::startUpload()
{
    if (m_uploading || !m_source)
        return;
    m_uploading = true;
    pumpUpload();
}

void FtpDataChannel::digestDownload(StreamDigest* into)
{
    if (!into) {
        m_ownDigest = std::make_unique<StreamDigest>();
        into = m_ownDigest.get();
    }
    m_digest = into;
}

void FtpDataChannel::convertLineBreaks()
{
    m_lineBreaks.emplace(m_sink ? LineBreakConverter::FromWire : LineBreakConverter::ToWire);
}

bool FtpDataChannel::writeToSink(const char* data, qint64 n)
{
    QByteArray converted;
    if (m_lineBreaks) {
        converted = m_lineBreaks->convert(QByteArrayView(data, n));
        data = converted.constData();
        n = converted.size();
    }
    return writeOut(data, n);
}

bool FtpDataChannel::writeOut(const char* data, qint64 n)
{
    if (m_digest)
        m_digest->add(QByteArrayView(data, n));
    m_written += n;
    // A disk that fills up takes part of a write without an error; the
    // write of the rest is the one that fails and names the reason.
    while (n > 0) {
        const qint64 written = m_sink->write(data, n);
        if (written <= 0)
            return false;
        data += written;
        n -= written;
    }
    if (m_writeBehind && m_written - m_writeBehindMark >= kWriteBehindStep)
        return startWriteBack();
    return true;
}

bool FtpDataChannel::startWriteBack()
{
    m_writeBehindMark = m_written;
    auto* file = qobject_cast<QFileDevice*>(m_sink);
    if (!file)
        return true;
    // A flush that fails is a write that failed, as it would be at commit.
    if (!file->flush())
        return false;
#ifdef Q_OS_LINUX
    // Only starts the write-back of what is dirty and returns; pages already
    // on their way are left alone. Its result changes nothing: the sync at
    // commit is what says the bytes are on disk.
    if (file->handle() >= 0)
        (void)::sync_file_range(file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    return true;
}

void FtpDataChannel::adopt(QTcpSocket* socket)
{
    m_socket = socket;
    socket->setParent(this);
    socket->setReadBufferSize(kReadBuffer);
    auto onConnected = [this] {
        if (!m_tls)
            onOpened();
        else if (!m_tlsDeferred)
            startTls();
    };
    connect(socket, &QTcpSocket::connected, this, onConnected);
    if (QSslSocket* tls = tlsSocket()) {
        connect(tls, &QSslSocket::encrypted, this, &FtpDataChannel::onOpened);
        connect(tls, &QSslSocket::sslErrors, this, [this](const QList<QSslError>&) {
            // The control connection has accepted this certificate already.
            QSslSocket* s = tlsSocket();
            if (!m_tlsSetup->accepted.isNull() && s->peerCertificate() == m_tlsSetup->accepted)
                s->ignoreSslErrors();
        });
        connect(tls, &QSslSocket::encryptedBytesWritten, this, [this](qint64) { pumpUpload(); });
    }
    connect(socket, &QTcpSocket::readyRead, this, [this] { onReadable(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64) { pumpUpload(); });
    connect(socket, &QTcpSocket::disconnected, this, &FtpDataChannel::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // The peer closing is the normal end of a download; disconnected()
        // follows and finishes it. Over TLS this is the server's
        // close_notify, after which some servers (vsftpd) wait for us to
        // close the TCP connection.
        if (e == QAbstractSocket::RemoteHostClosedError && !m_uploading) {
            // Asked before anything of ours goes out: our own close_notify
            // could be answered with a reset.
            if (failedByReset())
                return;
            if (m_tls && m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
                m_socket->disconnectFromHost();
            return;
        }
        if (e == QAbstractSocket::RemoteHostClosedError && m_sourceAtEnd)
            return;
        fail(m_socket ? m_socket->errorString() : QStringLiteral("data connection error"));
    });
    if (socket->state() == QAbstractSocket::ConnectedState) {
        onConnected();
        if (!m_tls && socket->bytesAvailable() > 0)
            onReadable();
    }
}

void FtpDataChannel::startTls()
{
    if (m_tlsStarted || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_tlsStarted = true;
    QSslSocket* tls = tlsSocket();
    tls->setSslConfiguration(m_tlsSetup->config);
    tls->setPeerVerifyName(m_tlsSetup->peerName);
    tls->startClientEncryption();
}

void FtpDataChannel::permitTls()
{
    m_tlsDeferred = false;
    if (m_tls && !m_ended)
        startTls();
}

void FtpDataChannel::onOpened()
{
    m_everConnected = true;
    m_clock.start();
    if (m_watchReset && m_sink && m_socket)
        m_endWatch.hold(m_socket->socketDescriptor());
    emit opened();
    if (m_uploading)
        pumpUpload();
    if (m_socket && m_socket->bytesAvailable() > 0)
        onReadable();
}

void FtpDataChannel::onReadable(bool drain)
{
    // Before the handshake nothing that arrives is the file's.
    if (!m_socket || m_ended || (m_tls && !m_everConnected))
        return;
    if (!m_sink) {
        // Nothing expected on an upload's connection; do not let it pile up.
        m_socket->readAll();
        return;
    }
    // A fast server keeps the socket full: a turn of the event loop after
    // every few chunks, or the window would stand still for the whole file.
    qint64 budget = drain ? std::numeric_limits<qint64>::max() : kReadBuffer;
    while (m_socket->bytesAvailable() > 0) {
        if (budget <= 0) {
            if (!m_readQueued) {
                m_readQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_readQueued = false;
                        onReadable();
                    },
                    Qt::QueuedConnection);
            }
            break;
        }
        const qint64 n = m_socket->read(m_buffer.data(), kChunk);
        if (n <= 0)
            break;
        if (!writeToSink(m_buffer.constData(), n)) {
            fail(QStringLiteral("cannot write the local file: ") + m_sink->errorString());
            return;
        }
        m_bytes += n;
        budget -= n;
    }
    emit bytesMoved(m_bytes);
}

void FtpDataChannel::pumpUpload()
{
    if (!m_uploading || !m_socket || m_ended || m_sourceAtEnd)
        return;
    if (m_socket->state() != QAbstractSocket::ConnectedState || !m_everConnected)
        return;
    bool moved = false;
    while (pendingBytes() < kUploadHighWater) {
        const qint64 n = m_source->read(m_buffer.data(), kUploadChunk);
        if (n < 0) {
            fail(QStringLiteral("cannot read the local file: ") + m_source->errorString());
            return;
        }
        if (n == 0) {
            m_sourceAtEnd = true;
            // Closing the connection is how the server learns the upload
            // is complete; disconnectFromHost() sends what is queued first
            // and, on TLS, a close_notify before the TCP close. Over TLS the
            // server may have sent bytes (session tickets) we never read:
            // the linger keeps Qt's close from turning into a reset that
            // would cost the server the upload's tail.
            if (m_tls)
                m_linger.hold(m_socket->socketDescriptor());
            m_socket->disconnectFromHost();
            break;
        }
        if (m_lineBreaks)
            m_socket->write(m_lineBreaks->convert(QByteArrayView(m_buffer.constData(), n)));
        else
            m_socket->write(m_buffer.constData(), n);
        m_bytes += n;
        moved = true;
    }
    if (moved)
        emit bytesMoved(m_bytes);
}

void FtpDataChannel::onDisconnected()
{
    // Qt has handed everything to the kernel and closed its descriptor.
    m_linger.finishSending();
    if (m_ended)
        return;
    if (m_tls && !m_everConnected) {
        // Not an empty file: nothing could be trusted to have come.
        fail(QStringLiteral("the server closed the data connection before its TLS handshake was complete"));
        return;
    }
    if (m_sink) {
        if (failedByReset())
            return;
        onReadable(true);
        if (m_ended)
            return;
        if (!m_sink->isOpen()) {
            fail(QStringLiteral("local file closed"));
            return;
        }
        const QByteArray tail = m_lineBreaks ? m_lineBreaks->finish() : QByteArray();
        if (!tail.isEmpty() && !writeOut(tail.constData(), tail.size())) {
            fail(QStringLiteral("cannot write the local file: ") + m_sink->errorString());
            return;
        }
        m_done = true;
    } else if (m_sourceAtEnd && m_socket && pendingBytes() == 0) {
        m_done = true;
    } else {
        fail(QStringLiteral("the server closed the data connection before the upload was complete"));
        return;
    }
    m_ended = true;
    emit ended();
}

bool FtpDataChannel::failedByReset()
{
    if (!m_endWatch.holding() || m_endWatch.takeEnd() != TcpEndWatch::End::Reset)
        return false;
    // What arrived before the reset still goes into the file: a binary
    // download keeps it to continue from.
    onReadable(true);
    if (m_ended)
        return true;
    m_reset = true;
    fail(QStringLiteral("the server reset the data connection after %1 bytes").arg(m_bytes));
    return true;
}

void FtpDataChannel::fail(const QString& reason)
{
    if (m_ended)
        return;
    m_endWatch.release();
    m_ended = true;
    m_failure = reason.isEmpty() ? QStringLiteral("data connection failed") : reason;
    if (m_socket)
        m_socket->abort();
    emit ended();
}

void FtpDataChannel::abort()
{
    m_ended = true;
    m_endWatch.release();
    if (m_server) {
        m_server->close();
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}
