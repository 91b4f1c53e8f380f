/*
 * Gives a test its own session bus with an unlocked keyring, apart from the user's. The
 * constructor makes temporary folders, starts the bus and then the keyring daemon with
 * environment(), and on success points this process at the new bus; a failing step leaves its
 * reason in m_error and the old address in place. lookup() reads a stored secret through
 * secret-tool. The destructor restores the variable and ends the bus.
 */
#include "support/SecretServiceFixture.h"

#include <QDir>
#include <QStandardPaths>

SecretServiceFixture::SecretServiceFixture()
{
    // qgetenv() gives an empty array for both an unset and an empty variable, so this flag tells
    // the destructor whether to set or unset it.
    m_hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    m_oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    for (const char* sub : {"home", "data", "run"})
        QDir(m_dir.path()).mkpath(QLatin1String(sub));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The bus must come first, because the keyring daemon is started with its address.
    if (startBus() && startKeyring())
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

SecretServiceFixture::~SecretServiceFixture()
{
    if (m_hadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // gnome-keyring-daemon ends with the bus it was started on.
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000)) {
            m_bus.kill();
            m_bus.waitForFinished(5000);
        }
    }
}

QProcessEnvironment SecretServiceFixture::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    env.remove(QStringLiteral("DISPLAY"));
    // Empty until startBus() has read the address; from then on child processes are sent to the
    // private bus.
    if (!m_address.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return env;
}

bool SecretServiceFixture::startBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    m_bus.setProcessEnvironment(environment());
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays the child that m_bus can later terminate. The address goes to
    // standard output, and separate channels keep error text out of it.
    m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_bus.errorString();
        return false;
    }
    // Output may arrive in parts, so this waits for a full line. It gives up when five seconds
    // pass without output or the process ends.
    while (!m_bus.canReadLine() && m_bus.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    return true;
}

bool SecretServiceFixture::startKeyring()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("gnome-keyring-daemon is not installed");
        return false;
    }
    // --unlock reads the login keyring's password from standard input; an
    // empty one creates the keyring unlocked, without a prompt. The daemon
    // forks into the background and prints its environment.
    QProcess keyring;
    keyring.setProcessEnvironment(environment());
    keyring.start(daemon, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring.waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: ") + keyring.errorString();
        return false;
    }
    keyring.write("\n");
    // Closing the channel marks the end of input, so the daemon does not wait for more.
    keyring.closeWriteChannel();
    // The process started here ends once the daemon is in the background, so finishing in time
    // with code 0 counts as success.
    if (!keyring.waitForFinished(10000) || keyring.exitCode() != 0) {
        m_error = QStringLiteral("gnome-keyring-daemon --unlock failed: ") +
                  QString::fromLocal8Bit(keyring.readAllStandardError()).trimmed();
        return false;
    }
    // The daemon is in place once secret-tool can reach its login keyring.
    QProcess probe;
    probe.setProcessEnvironment(environment());
    probe.start(QStringLiteral("secret-tool"),
                {QStringLiteral("search"), QStringLiteral("probe"), QStringLiteral("none")});
    if (!probe.waitForFinished(10000) && probe.error() == QProcess::FailedToStart) {
        m_error = QStringLiteral("secret-tool is not installed");
        return false;
    }
    return true;
}

// Matches on the attributes server and user. An empty result can mean no match, a timeout or a
// tool that did not start.
QByteArray SecretServiceFixture::lookup(const QString& service, const QString& key) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}
