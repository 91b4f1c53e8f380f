/*
 * Plays the server's side of an FTP session inside the test's event loop, driven wholly by socket
 * signals and timers. Control input is cut into lines, and each line is checked against the first
 * queued step, whose reply goes out before its action runs. Those actions usually drive the data
 * connection. Work asked for before that connection exists is kept, as bytes or as a single
 * pending action, and carried out when it arrives. Steps, recorded commands and failures outlive a
 * control connection, so one script can span several logins.
 */
#include "support/ScriptedFtpServer.h"

#include <QFile>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

// Builds the socket as a QSslSocket, where QTcpServer would make a plain QTcpSocket. The
// constructor's static_cast of each pending connection relies on this, and so does encrypting
// later on the same connection. A descriptor the socket cannot take is dropped and never becomes
// pending.
void ScriptedFtpServer::ControlServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(descriptor))
        addPendingConnection(socket);
    else
        delete socket;
}

ScriptedFtpServer::ScriptedFtpServer(QObject* parent, const QHostAddress& address)
    : QObject(parent), m_address(address)
{
    connect(&m_control, &QTcpServer::newConnection, this, [this] {
        while (auto* s = static_cast<QSslSocket*>(m_control.nextPendingConnection())) {
            // A second client is turned away before any state is touched, so the running session
            // keeps its inbox and its place in the script.
            if (m_client) {
                s->write("421 One client at a time\r\n");
                s->disconnectFromHost();
                continue;
            }
            ++m_connections;
            m_client = s;
            // Half a line left by the previous client must not become the start of this one's
            // first command.
            m_inbox.clear();
            m_ignoreInput = false;
            connect(s, &QTcpSocket::readyRead, this, &ScriptedFtpServer::onControlReadable);
            // A client that has gone makes way for the next one.
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                if (m_client == s)
                    m_client = nullptr;
                s->deleteLater();
            });
            // The handshake is begun before the action and the greeting, so whatever either of
            // them writes travels encrypted.
            if (m_implicitTls)
                startTls();
            if (m_onConnected)
                m_onConnected();
            if (!m_greeting.isEmpty())
                s->write(m_greeting); // held back by the socket until the handshake is done
        }
    });
    connect(&m_data, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_data.nextPendingConnection()) {
            if (m_dataSocket && m_dataSocket->state() == QAbstractSocket::ConnectedState) {
                s->abort();
                continue;
            }
            // One data connection at a time; an ended one makes way for the next.
            if (m_dataSocket)
                m_dataSocket->deleteLater();
            m_dataSocket = s;
            connect(s, &QTcpSocket::readyRead, this, [this] {
                m_received += m_dataSocket->readAll();
                if (m_threshold >= 0 && m_received.size() >= m_threshold) {
                    // Disarmed before the action runs, and the action moved out first, so that the
                    // action may itself call whenDataReceived() for a later mark. The count is not
                    // reset between data connections: the threshold is compared with everything
                    // received so far.
                    m_threshold = -1;
                    auto action = std::move(m_thresholdAction);
                    if (action)
                        action();
                }
            });
            // Bytes from sendOnData() that were waiting for a connection go out first, then the
            // pending action runs.
            flushData();
            if (auto action = std::move(m_onDataConnected)) {
                // A moved-from std::function has no guaranteed content. Clearing it keeps the
                // action from running again on the next data connection, and clearing it before
                // the call lets the action register a successor.
                m_onDataConnected = {};
                action();
            }
        }
    });
    m_control.listen(m_address, 0);
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    // A socket still open would report its end from its destructor, into
    // handlers of members already gone.
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
    }
}

void ScriptedFtpServer::expect(const QByteArray& commandPrefix, const QByteArray& rawReply,
                               std::function<void()> then)
{
    m_steps.append({commandPrefix, rawReply, std::move(then)});
}

void ScriptedFtpServer::expectLogin()
{
    expect("USER ", "331 Password required\r\n");
    expect("PASS ", "230 Logged in\r\n");
}

// Listens on a port the system picks, at the first call only. Later calls return the same number,
// so several transfers can share it.
quint16 ScriptedFtpServer::listenForData()
{
    if (!m_data.isListening())
        m_data.listen(m_address, 0);
    return m_data.serverPort();
}

// The port is split into its high and low byte: 50000 gives 195 and 80, since 195 * 256 + 80 =
// 50000.
QByteArray ScriptedFtpServer::pasvReply(quint16 port, const QByteArray& hostNumbers)
{
    return "227 Entering Passive Mode (" + hostNumbers + "," + QByteArray::number(port >> 8) + "," +
           QByteArray::number(port & 0xff) + ").\r\n";
}

QByteArray ScriptedFtpServer::epsvReply(quint16 port)
{
    return "229 Entering Extended Passive Mode (|||" + QByteArray::number(port) + "|)\r\n";
}

// Bytes from several calls add up until a connection takes them, but the close flag is that of the
// last call.
void ScriptedFtpServer::sendOnData(const QByteArray& bytes, bool close)
{
    m_outData += bytes;
    m_closeDataAfterSend = close;
    flushData();
}

void ScriptedFtpServer::whenDataReceived(qint64 threshold, std::function<void()> action)
{
    m_threshold = threshold;
    m_thresholdAction = std::move(action);
}

void ScriptedFtpServer::flushData()
{
    if (!m_dataSocket)
        return;
    if (!m_outData.isEmpty()) {
        m_dataSocket->write(m_outData);
        m_outData.clear();
    }
    // disconnectFromHost() closes only after the pending bytes are written, so nothing queued
    // above is lost. The flag is cleared so that a later connection is not closed by it.
    if (m_closeDataAfterSend) {
        m_closeDataAfterSend = false;
        m_dataSocket->disconnectFromHost();
    }
}

void ScriptedFtpServer::breakDataAfter(const QByteArray& bytes, qint64 keep, const QByteArray& reply)
{
    auto cut = [this, bytes, keep, reply] {
        QTcpSocket* data = m_dataSocket;
        // Connected before the close is asked for, so the end cannot be missed. With "abcdef" and
        // keep 4, the client gets "abcd", then the end of the data, then the reply.
        connect(data, &QTcpSocket::disconnected, this, [this, reply] { sendRaw(reply); });
        data->write(bytes.left(keep));
        data->disconnectFromHost();
    };
    if (m_dataSocket)
        cut();
    else
        m_onDataConnected = cut;
}

// Takes the first certificate in the file and reads the key as an elliptic curve key; a key of
// another kind comes out null and gives false.
bool ScriptedFtpServer::setTlsIdentity(const QString& certificatePath, const QString& keyPath)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certificatePath);
    QFile keyFile(keyPath);
    if (certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    m_certificate = certs.first();
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
    return !m_key.isNull();
}

void ScriptedFtpServer::startTls()
{
    if (!m_client || m_certificate.isNull())
        return;
    m_client->setLocalCertificate(m_certificate);
    m_client->setPrivateKey(m_key);
    m_client->setPeerVerifyMode(QSslSocket::VerifyNone);
    m_client->startServerEncryption();
}

void ScriptedFtpServer::sendRaw(const QByteArray& raw)
{
    if (m_client)
        m_client->write(raw);
}

void ScriptedFtpServer::closeControl()
{
    if (m_client) {
        m_client->flush();
        m_client->disconnectFromHost();
    }
}

// Drops the connection at once along with unsent bytes, unlike the close in sendOnData().
void ScriptedFtpServer::closeData()
{
    if (m_dataSocket)
        m_dataSocket->abort();
}

void ScriptedFtpServer::onControlReadable()
{
    if (m_ignoreInput) {
        m_client->readAll();
        return;
    }
    m_inbox += m_client->readAll();
    qsizetype lf;
    // One read may hold several commands or part of one: "USER a\r\nPA" yields "USER a" and leaves
    // "PA" for the next read. The client is checked again each round because a step's action can
    // end the connection.
    while (m_client && (lf = m_inbox.indexOf('\n')) >= 0) {
        QByteArray line = m_inbox.left(lf);
        m_inbox.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        onCommand(line);
    }
}

void ScriptedFtpServer::onCommand(const QByteArray& line)
{
    m_commands.append(line);
    // A script that does not mention FEAT plays a server without it.
    if (line == "FEAT" && (m_steps.isEmpty() || !line.startsWith(m_steps.first().expect))) {
        sendRaw("502 Command not implemented\r\n");
        return;
    }
    // A mismatch leaves the step in the queue, so the expected command can still arrive
    // afterwards. Only the start is compared: a step for "RETR a" also accepts "RETR abc".
    if (m_steps.isEmpty() || !line.startsWith(m_steps.first().expect)) {
        m_failures << QStringLiteral("unexpected command \"%1\" (expected \"%2\")")
                          .arg(QString::fromLatin1(line), m_steps.isEmpty()
                                                              ? QStringLiteral("nothing")
                                                              : QString::fromLatin1(m_steps.first().expect));
        sendRaw("500 Unexpected command\r\n");
        return;
    }
    // The step leaves the queue before its action runs, so the action can add steps or see the
    // next one as current.
    Step step = m_steps.takeFirst();
    sendRaw(step.reply);
    if (step.then)
        step.then();
}

void ScriptedFtpServer::trickle(QTcpSocket* socket, const QList<QByteArray>& pieces, int intervalMs,
                                bool repeat, std::function<void()> then)
{
    if (!socket || pieces.isEmpty())
        return;
    auto* timer = new QTimer(this);
    m_senders.append(timer);
    QPointer<QTcpSocket> target(socket);
    // The position is shared through a pointer because the lambda's own captures are constant.
    // With three pieces and repeat on, the indexes run 0, 1, 2, 0 and so on. The first piece goes
    // out after one interval, not at once.
    auto next = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, this, [target, pieces, repeat, next, timer, then] {
        if (!target || target->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        target->write(pieces.at(*next % pieces.size()));
        ++*next;
        if (!repeat && *next >= pieces.size()) {
            timer->stop();
            if (then)
                then();
        }
    });
    timer->start(intervalMs);
}

// Keeps the socket's write buffer topped up: each bytesWritten signal calls refill, which writes
// until four batches are waiting. A 100-byte unit makes a batch of 65600 bytes and a limit of
// 262400. The unit must not be empty, as the batch grows by it.
void ScriptedFtpServer::flood(QTcpSocket* socket, const QByteArray& unit)
{
    if (!socket)
        return;
    // A batch per round keeps the kernel buffers full without piling up
    // more than a few hundred KiB in our own write buffer.
    QByteArray batch;
    while (batch.size() < 64 * 1024)
        batch += unit;
    QPointer<QTcpSocket> target(socket);
    auto refill = [this, target, batch] {
        if (!target || target->state() != QAbstractSocket::ConnectedState)
            return;
        while (target->bytesToWrite() < 4 * batch.size()) {
            target->write(batch);
            m_flooded += batch.size();
        }
    };
    m_senders.append(new QObject(this)); // the connection's context: deleting it stops the flood
    connect(socket, &QTcpSocket::bytesWritten, m_senders.last(), refill);
    // The first round has to be started by hand, since bytesWritten comes only after something was
    // written.
    refill();
}

void ScriptedFtpServer::trickleControl(const QList<QByteArray>& pieces, int intervalMs, bool repeat,
                                       std::function<void()> then)
{
    trickle(m_client, pieces, intervalMs, repeat, std::move(then));
}

void ScriptedFtpServer::trickleData(const QList<QByteArray>& pieces, int intervalMs, bool repeat,
                                    std::function<void()> then)
{
    if (!m_dataSocket) {
        // The pending slot holds one action, so a later trickle, flood or break asked for before
        // the connection arrives replaces this one.
        m_onDataConnected = [this, pieces, intervalMs, repeat, then] {
            trickle(m_dataSocket, pieces, intervalMs, repeat, then);
        };
        return;
    }
    trickle(m_dataSocket, pieces, intervalMs, repeat, std::move(then));
}

void ScriptedFtpServer::floodControl(const QByteArray& unit)
{
    flood(m_client, unit);
}

void ScriptedFtpServer::floodData(const QByteArray& unit)
{
    if (!m_dataSocket) {
        m_onDataConnected = [this, unit] { flood(m_dataSocket, unit); };
        return;
    }
    flood(m_dataSocket, unit);
}

// Deleting the timers and context objects removes their connections, so no further piece or batch
// is written; bytes already handed to a socket still go out.
void ScriptedFtpServer::stopSending()
{
    qDeleteAll(m_senders);
    m_senders.clear();
}

void ScriptedFtpServer::resetDataAfter(const QByteArray& bytes, qint64 keep, const QByteArray& reply)
{
    auto cut = [this, bytes, keep, reply] {
        QPointer<QTcpSocket> data = m_dataSocket;
        auto reset = [this, data, reply] {
            if (!data)
                return;
#ifdef Q_OS_UNIX
            // A close with a zero linger time sends RST instead of FIN.
            const linger hard{1, 0};
            ::setsockopt(int(data->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
#endif
            data->abort();
            sendRaw(reply);
        };
        // The kept bytes reach the client before the reset does.
        auto scheduled = std::make_shared<bool>(false);
        // bytesWritten can fire several times, so the flag lets only one reset be scheduled, once
        // the buffer is empty. The socket is the timer's context: if it is deleted within the 100
        // ms, the reset is dropped.
        connect(data, &QTcpSocket::bytesWritten, this, [data, reset, scheduled] {
            if (data && data->bytesToWrite() == 0 && !std::exchange(*scheduled, true))
                QTimer::singleShot(100, data, reset);
        });
        data->write(bytes.left(keep));
    };
    if (m_dataSocket)
        cut();
    else
        m_onDataConnected = cut;
}
