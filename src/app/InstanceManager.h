#pragma once
// One running program per user. The first start listens on a local socket
// whose name only this user can reach (on Unix a socket with a short name
// in a folder of the user's own with mode 0700); a later start hands its
// arguments to it and ends once the first confirmed them. When no first
// instance answers in time the later start runs as an instance of its own,
// without listening; errorString() then says why.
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
    // The socket for a runtime folder: "quillmark-" and a digest of the
    // folder's path, in that folder when the whole path fits a Unix socket
    // address (at most kMaxSocketPath bytes), else in "/tmp/quillmark-<uid>".
    static QString serverNameFor(const QString& runtimeFolder);
    // A sockaddr_un holds 108 bytes with the closing NUL, but QLocalServer
    // refuses a path of 107 ("Name error"): 106 is the longest it takes.
    static constexpr int kMaxSocketPath = 106;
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
    // Why the last start() could neither hand over nor listen; empty when it could.
    QString errorString() const { return m_error; }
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
    QString m_error;
};
