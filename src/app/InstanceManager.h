#pragma once
// One running program per user. The first start listens on a local socket
// whose name only this user can reach (on Linux a socket in the user's
// runtime folder); a later start hands its arguments to it and ends once
// the first confirmed them. When no first instance answers in time the
// later start runs as an instance of its own, without listening.
//
// Message: a QDataStream of the magic kMagic and the arguments as a list;
// the answer is the single byte '1' once the first instance took them.

#include <QObject>
#include <QString>
#include <QStringList>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

class InstanceManager : public QObject
{
    Q_OBJECT
public:
    enum class Start {
        First,      // no other instance: this one listens for later starts
        HandedOver, // a running instance took the arguments; end this process
        Alone,      // another instance exists but did not answer; run anyway
    };

    static constexpr quint32 kMagic = 0x514D4931; // "QMI1"
    static constexpr int kDefaultWaitMs = 5000;

    // serverName: a socket path or name; the default is private to the user.
    explicit InstanceManager(const QString& serverName = defaultServerName(), QObject* parent = nullptr);
    ~InstanceManager() override;

    static QString defaultServerName();
    // Local paths made absolute against workingFolder; ftp:// addresses and
    // absolute paths kept as they are.
    static QStringList absoluteArguments(const QStringList& args, const QString& workingFolder);
    // A saved site to connect to, as one of the handed-over arguments: a
    // form no absolute path or ftp:// address can take.
    static QString siteArgument(const QString& siteName);
    // The site's name when argument is a siteArgument(), else empty.
    static QString siteOf(const QString& argument);

    // Hands arguments to a running instance, waiting at most waitMs for its
    // answer, or becomes the first instance.
    Start start(const QStringList& arguments, int waitMs = kDefaultWaitMs);
    bool isListening() const;
    QString serverName() const { return m_name; }

signals:
    // A later start's arguments (already absolute). Handlers run before the
    // later start is told that the hand-over succeeded.
    void argumentsReceived(const QStringList& arguments);

private:
    bool handOver(QLocalSocket& socket, const QStringList& arguments, const QDeadlineTimer& deadline);
    bool listen();
    void readMessage(QLocalSocket* socket);

    QString m_name;
    QLocalServer* m_server = nullptr;
};
