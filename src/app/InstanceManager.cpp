#include "app/InstanceManager.h"

#include "ftp/FtpUrl.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr char kAnswer = '1';
// Far more than any command line; a sender that goes beyond is not ours.
constexpr qint64 kMaxMessageBytes = 1 << 20;

#ifndef Q_OS_UNIX
QString userName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name;
}
#endif

// The lock that makes "is one running? else listen" one step, so two
// starts at the same moment do not both become the first.
QString lockPath(const QString& serverName)
{
    if (serverName.contains(u'/'))
        return serverName + QStringLiteral(".lock");
    return QDir::tempPath() + u'/' + serverName + QStringLiteral(".lock");
}

// The folder of a socket path must be this user's alone: another user who
// could reach the socket could take the name and receive a hand-over, which
// may hold an address with its password. Made when missing.
bool ensurePrivateFolder(const QString& serverName, QString& why)
{
#ifdef Q_OS_UNIX
    const qsizetype slash = serverName.lastIndexOf(u'/');
    if (slash <= 0)
        return true;
    const QString folder = serverName.left(slash);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFileInfo::exists(folder) && !QDir().mkdir(folder, owner)) {
        why = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != uint(::getuid())) {
        why = QStringLiteral("the folder %1 does not belong to this user").arg(folder);
        return false;
    }
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((info.permissions() & others) && !QFile::setPermissions(folder, owner)) {
        why = QStringLiteral("the folder %1 is open to other users").arg(folder);
        return false;
    }
#else
    Q_UNUSED(serverName);
    Q_UNUSED(why);
#endif
    return true;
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
    return serverNameFor(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
#else
    // Elsewhere a per-user pipe name; the server restricts access to the user.
    return QStringLiteral("quillmark-instance-") + userName();
#endif
}

QString InstanceManager::serverNameFor(const QString& runtimeFolder)
{
    // The digest keeps instances of different runtime folders apart (as
    // tests and separate sessions have) with a name of fixed, short length.
    const QString name =
        QStringLiteral("quillmark-") +
        QString::fromLatin1(
            QCryptographicHash::hash(runtimeFolder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString inRuntime = runtimeFolder + u'/' + name;
    if (!runtimeFolder.isEmpty() && QFile::encodeName(inRuntime).size() <= kMaxSocketPath)
        return inRuntime;
#ifdef Q_OS_UNIX
    // Not QDir::tempPath(): TMPDIR may be as long as the runtime folder.
    return QStringLiteral("/tmp/quillmark-%1/").arg(::getuid()) + name;
#else
    return name + u'-' + userName();
#endif
}

QStringList InstanceManager::absoluteArguments(const QStringList& args, const QString& workingFolder)
{
    QStringList out;
    out.reserve(args.size());
    const QDir base(workingFolder);
    for (const QString& arg : args) {
        // An address of any scheme is no local path, whether we speak it or not.
        if (FtpUrl::looksLikeAddress(arg)) {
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
    m_error.clear();
    if (!ensurePrivateFolder(m_name, m_error))
        return Start::Alone;
    QLockFile lock(lockPath(m_name));
    if (!lock.tryLock(waitMs)) {
        // Another start holds the lock longer than it ever should.
        m_error = QStringLiteral("another start holds %1").arg(lockPath(m_name));
        return Start::Alone;
    }
    QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // A listening instance accepts at once; refused or missing means none.
    if (socket.waitForConnected(qMin(waitMs, 1000))) {
        if (handOver(socket, arguments, deadline))
            return Start::HandedOver;
        m_error = QStringLiteral("the running instance did not answer");
        return Start::Alone;
    }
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
        m_error = QStringLiteral("cannot listen on %1: %2").arg(m_name, m_server->errorString());
        qWarning("Quillmark: %s", qPrintable(m_error));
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
