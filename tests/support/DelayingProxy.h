#pragma once
// A TCP relay on 127.0.0.1 that holds every chunk for a fixed delay in each
// direction before passing it on: the distance of a real server, put in front
// of a local one. Used for a control connection; data connections that go to
// the control connection's peer reach the server itself (it listens on the
// same address), so only the dialogue pays the delay, as over a real link.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <deque>

class QTcpSocket;

class DelayingProxy : public QObject
{
    Q_OBJECT
public:
    DelayingProxy(quint16 targetPort, int delayMs, QObject* parent = nullptr);
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

private:
    struct Pending
    {
        qint64 due;
        QPointer<QTcpSocket> to;
        QByteArray bytes;
    };
    void onNewConnection();
    void relay(QTcpSocket* from, QTcpSocket* to);
    void flushDue();

    QTcpServer m_server;
    quint16 m_targetPort;
    int m_delayMs;
    QElapsedTimer m_clock;
    std::deque<Pending> m_pending;
};
