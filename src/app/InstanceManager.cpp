#include "app/InstanceManager.h"

#include "ftp/FtpUrl.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr char kAnswer = '1';
// Far more than any command line; a sender that goes beyond is not ours.
constexpr qint64 kMaxMessageBytes = 1 << 20;

QString userName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name;
}

// The lock that makes "is one running? else listen" one step, so two
// starts at the same moment do not both become the first.
QString lockPath(const QString& serverName)
{
    if (serverName.contains(u'/'))
        return serverName + QStringLiteral(".lock");
    return QDir::tempPath() + u'/' + serverName + QStringLiteral(".lock");
}

} // namespace

InstanceManager::InstanceManager(const QString& serverName, QObject* parent)
    : QObject(parent), m_name(serverName)
{
}

InstanceManager::~InstanceManager() = default;

QString InstanceManager::defaultServerName()
{
#ifdef Q_OS_UNIX
    // The runtime folder belongs to the user alone (mode 0700), so no other
    // user can even reach the socket in it.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/quillmark-instance");
#endif
    // Elsewhere a per-user pipe name; the server restricts access to the user.
    return QStringLiteral("quillmark-instance-") + userName();
}

QStringList InstanceManager::absoluteArguments(const QStringList& args, const QString& workingFolder)
{
    QStringList out;
    out.reserve(args.size());
    const QDir base(workingFolder);
    for (const QString& arg : args) {
        if (FtpUrl::looksLikeFtpUrl(arg)) {
            out.append(arg);
            continue;
        }
        // Desktops hand local files over as file: addresses.
        QString path = arg;
        if (arg.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            path = QUrl(arg).toLocalFile();
        out.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return out;
}

namespace {
const QLatin1String kSitePrefix("--site=");
}

QString InstanceManager::siteArgument(const QString& siteName)
{
    return kSitePrefix + siteName;
}

QString InstanceManager::siteOf(const QString& argument)
{
    return argument.startsWith(kSitePrefix) ? argument.mid(kSitePrefix.size()) : QString();
}

bool InstanceManager::isListening() const
{
    return m_server && m_server->isListening();
}

InstanceManager::Start InstanceManager::start(const QStringList& arguments, int waitMs)
{
    QLockFile lock(lockPath(m_name));
    if (!lock.tryLock(waitMs)) {
        // Another start holds the lock longer than it ever should.
        return Start::Alone;
    }
    QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // A listening instance accepts at once; refused or missing means none.
    if (socket.waitForConnected(qMin(waitMs, 1000)))
        return handOver(socket, arguments, deadline) ? Start::HandedOver : Start::Alone;
    return listen() ? Start::First : Start::Alone;
}

bool InstanceManager::handOver(QLocalSocket& socket, const QStringList& arguments,
                               const QDeadlineTimer& deadline)
{
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << arguments;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAnswer;
}

bool InstanceManager::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered: a socket left behind by an instance that crashed.
    QLocalServer::removeServer(m_name);
    if (!m_server->listen(m_name)) {
        qWarning("Quillmark: cannot listen for later starts on %s: %s", qPrintable(m_name),
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
            readMessage(socket);
        }
    });
    return true;
}

void InstanceManager::readMessage(QLocalSocket* socket)
{
    if (socket->bytesAvailable() > kMaxMessageBytes) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_0);
    in.startTransaction();
    quint32 magic = 0;
    QStringList arguments;
    in >> magic >> arguments;
    if (!in.commitTransaction())
        return; // more to come
    if (magic != kMagic) {
        socket->abort();
        return;
    }
    // Taken only once the handlers have it (queued or opened).
    emit argumentsReceived(arguments);
    socket->putChar(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
}
