/*
 * Forwards traffic between each accepted client and its own connection to the target port, with
 * every read held back first. A readyRead on either socket goes to relay(), which queues the bytes
 * with a due time and arms a timer; flushDue() then writes out what has come due. All connections
 * and both directions share one queue and one clock.
 */
#include "support/DelayingProxy.h"

#include <QTcpSocket>
#include <QTimer>

DelayingProxy::DelayingProxy(quint16 targetPort, int delayMs, QObject* parent)
    : QObject(parent), m_targetPort(targetPort), m_delayMs(delayMs)
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &DelayingProxy::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

void DelayingProxy::onNewConnection()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        auto* upstream = new QTcpSocket(client);
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream] { relay(client, upstream); });
        connect(upstream, &QTcpSocket::readyRead, this,
                [this, client, upstream] { relay(upstream, client); });
        // A close travels with the same delay as the bytes before it.
        connect(upstream, &QTcpSocket::disconnected, this, [this, client] {
            QTimer::singleShot(m_delayMs, client, [client] { client->disconnectFromHost(); });
        });
        connect(client, &QTcpSocket::disconnected, this, [this, client, upstream] {
            QTimer::singleShot(m_delayMs, upstream, [upstream] { upstream->disconnectFromHost(); });
            // Deleting the client also deletes upstream, its child, so this waits past the delayed
            // close: with a delay of 200 ms, upstream closes at 200 and both go at 500.
            QTimer::singleShot(m_delayMs * 2 + 100, client, [client] { client->deleteLater(); });
        });
    }
}

void DelayingProxy::relay(QTcpSocket* from, QTcpSocket* to)
{
    const QByteArray bytes = from->readAll();
    if (bytes.isEmpty())
        return;
    m_pending.push_back({m_clock.elapsed() + m_delayMs, to, bytes});
    QTimer::singleShot(m_delayMs, this, [this] { flushDue(); });
}

void DelayingProxy::flushDue()
{
    const qint64 now = m_clock.elapsed();
    // Each chunk gets the same delay, so due times never decrease from front to back and the loop
    // may stop at the first one still in the future.
    while (!m_pending.empty() && m_pending.front().due <= now) {
        Pending p = std::move(m_pending.front());
        m_pending.pop_front();
        // The QPointer is null once the socket was deleted; a chunk for a gone or unconnected
        // socket is dropped.
        if (p.to && p.to->state() == QAbstractSocket::ConnectedState)
            p.to->write(p.bytes);
    }
}
