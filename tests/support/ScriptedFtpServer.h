#pragma once
// An FTP server that answers from a script, for the faults a real server
// will not produce on demand: dropped connections, 421, malformed or endless
// replies, a PASV reply naming another host, silence, a transfer that
// breaks off, a refused REST. It runs in the test's own thread on 127.0.0.1
// (or another address given) and serves one control connection at a time.
//
//   ScriptedFtpServer s;
//   s.setGreeting("220 hi\r\n");
//   s.expectLogin();
//   s.expect("PASV", ScriptedFtpServer::pasvReply(s.listenForData()));
//   s.expect("RETR a", "150 go\r\n", [&] { s.sendOnData("abc"); s.sendRaw("226 ok\r\n"); });
//
// A command that arrives when the script is used up, or that does not start
// with the expected text, is answered "500" and recorded in failures().
// FEAT, unless the script expects it, is answered "502" like a server
// without it.
//
// With setTlsIdentity() the control connection can speak TLS: startTls()
// (from the `then` of the step that answered AUTH TLS with 234) begins the
// server's side of the handshake, and setImplicitTls(true) begins it on every
// connection before the greeting. Data connections stay plain TCP: a TLS
// client on one sends its hello and never hears an answer.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

class ScriptedFtpServer : public QObject
{
    Q_OBJECT
public:
    // address: where it listens for control and data connections.
    explicit ScriptedFtpServer(QObject* parent = nullptr,
                               const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ~ScriptedFtpServer() override;

    bool isListening() const { return m_control.isListening(); }
    quint16 port() const { return m_control.serverPort(); }

    // Raw bytes sent when a client connects; empty sends nothing at all.
    void setGreeting(const QByteArray& raw) { m_greeting = raw; }
    // The next command must start with commandPrefix; rawReply is sent as
    // is (line ends included), then `then` runs.
    void expect(const QByteArray& commandPrefix, const QByteArray& rawReply, std::function<void()> then = {});
    // USER (331) and PASS (230).
    void expectLogin();

    // A passive data port on its address; returns its number.
    quint16 listenForData();
    // "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2).\r\n"
    static QByteArray pasvReply(quint16 port, const QByteArray& hostNumbers = "127,0,0,1");
    // "229 Entering Extended Passive Mode (|||port|)\r\n"
    static QByteArray epsvReply(quint16 port);

    // Sends bytes on the data connection (now, or as soon as it arrives),
    // then closes it when close is true.
    void sendOnData(const QByteArray& bytes, bool close = true);
    // Runs action once when at least threshold bytes arrived on the data connection.
    void whenDataReceived(qint64 threshold, std::function<void()> action);
    QByteArray dataReceived() const { return m_received; }
    bool dataConnected() const { return m_dataSocket != nullptr; }

    // A download that breaks off: the first keep bytes of bytes go out on
    // the data connection (now, or as soon as it arrives), which then
    // closes; once it has, reply follows on the control connection.
    void breakDataAfter(const QByteArray& bytes, qint64 keep,
                        const QByteArray& reply = "426 Connection closed; transfer aborted.\r\n");
    // The next command must be a REST, which is refused as by a server that
    // cannot continue transfers.
    void expectRestRefused(const QByteArray& reply = "502 Command REST not implemented.\r\n")
    {
        expect("REST ", reply);
    }

    // The certificate and key (PEM files) a TLS control connection shows.
    bool setTlsIdentity(const QString& certificatePath, const QString& keyPath);
    void setImplicitTls(bool on) { m_implicitTls = on; }
    void startTls();
    // From now until the next connection, whatever the client sends is read
    // and dropped: a server that stalls a handshake must not answer the
    // client's hello as if it were a command.
    void ignoreInput() { m_ignoreInput = true; }
    bool controlEncrypted() const { return m_client && m_client->isEncrypted(); }
    bool clientConnected() const { return m_client != nullptr; }
    // Control connections accepted so far.
    int connectionCount() const { return m_connections; }

    void sendRaw(const QByteArray& raw);
    void closeControl();
    void closeData();

    // Slow and endless senders. trickle* sends the pieces one every
    // intervalMs, and repeats the list for ever when repeat is true (else
    // then runs after the last piece);
    // flood* writes unit again and again as fast as the client reads.
    // Each stops when its connection goes; stopSending() stops them all.
    void trickleControl(const QList<QByteArray>& pieces, int intervalMs, bool repeat = false,
                        std::function<void()> then = {});
    void trickleData(const QList<QByteArray>& pieces, int intervalMs, bool repeat = false,
                     std::function<void()> then = {});
    void floodControl(const QByteArray& unit);
    void floodData(const QByteArray& unit);
    void stopSending();
    // Runs action when a client connects (before the greeting, if any).
    void whenConnected(std::function<void()> action) { m_onConnected = std::move(action); }
    // Bytes written by the flood* senders so far.
    qint64 floodedBytes() const { return m_flooded; }

    // Like breakDataAfter, but the data connection ends with a reset (RST)
    // once the kept bytes are out, as when the sender's process dies.
    void resetDataAfter(const QByteArray& bytes, qint64 keep,
                        const QByteArray& reply = "426 Connection closed; transfer aborted.\r\n");

    QList<QByteArray> commands() const { return m_commands; }
    QStringList failures() const { return m_failures; }

private:
    // Accepts every connection as a QSslSocket, which stays plain TCP
    // until told to encrypt.
    class ControlServer : public QTcpServer
    {
    protected:
        void incomingConnection(qintptr descriptor) override;
    };

    struct Step
    {
        QByteArray expect;
        QByteArray reply;
        std::function<void()> then;
    };

    void onControlReadable();
    void onCommand(const QByteArray& line);
    void flushData();
    void trickle(QTcpSocket* socket, const QList<QByteArray>& pieces, int intervalMs, bool repeat,
                 std::function<void()> then);
    void flood(QTcpSocket* socket, const QByteArray& unit);

    QHostAddress m_address;
    ControlServer m_control;
    QTcpServer m_data;
    QPointer<QSslSocket> m_client;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_implicitTls = false;
    bool m_ignoreInput = false;
    int m_connections = 0;
    QPointer<QTcpSocket> m_dataSocket;
    QByteArray m_greeting = "220 Scripted server ready\r\n";
    QByteArray m_inbox;
    QList<Step> m_steps;
    QList<QByteArray> m_commands;
    QStringList m_failures;

    QByteArray m_outData;
    bool m_closeDataAfterSend = false;
    QByteArray m_received;
    qint64 m_threshold = -1;
    std::function<void()> m_thresholdAction;

    std::function<void()> m_onConnected;
    std::function<void()> m_onDataConnected;
    QList<QObject*> m_senders; // timers and connections of the slow and endless senders
    qint64 m_flooded = 0;
};
