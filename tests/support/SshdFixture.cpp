/*
 * Starts a real sshd for tests on a loopback port, with its own host keys, client key,
 * configuration and password file in a temporary folder. The constructor checks the requirements,
 * lets prepare() write the files, launches sshd in a private mount namespace and returns once the
 * server has greeted or failed. A failure is kept as text in m_error, and isRunning() then stays
 * false. Output is gathered through log(), while signalSessions() reaches the processes below
 * sshd, which the destructor uses to end them first.
 */
#include "support/SshdFixture.h"

#include "support/ProcessTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Used twice in a row: for launching the process, then again for waiting for the greeting.
constexpr int kStartTimeoutMs = 10000;

// Lets the system choose a port and reads its number. The probe stops listening on return, which
// leaves the port for sshd to bind; 0 means that listening failed.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A short write counts as failure. The mode is set explicitly afterwards because the one a new
// file gets depends on the umask.
bool writeFile(const QString& path, const QByteArray& data, mode_t mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}
} // namespace

SshdFixture::SshdFixture(Logins logins, const QByteArray& subsystem)
    : m_logins(logins), m_subsystem(subsystem)
{
    if (!QFileInfo::exists(QString::fromLatin1(kBinary))) {
        m_error = QStringLiteral("%1 is not installed (openssh-server)").arg(QString::fromLatin1(kBinary));
        return;
    }
    // Root is needed early: prepare() reads /etc/shadow, and the script below mounts over system
    // paths.
    if (::geteuid() != 0) {
        m_error = QStringLiteral("sshd must be started as root (it changes users and needs a private mount "
                                 "namespace for its test password)");
        return;
    }
    if (!prepare())
        return;
    // sshd logs to standard error because of -e; merging the channels lets log() collect
    // everything from one stream.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    const QString config = m_dir.filePath(QStringLiteral("sshd_config"));
    // The private namespace: the fixture's shadow file over the system's,
    // and a /run of its own for sshd's privilege-separation folder; the
    // machine's files are never touched.
    const QString pam = m_logins == Logins::KeyOrKeyboardInteractive
                            ? QStringLiteral("mount --bind '%1' /etc/pam.d/sshd && ")
                                  .arg(m_dir.filePath(QStringLiteral("pam_sshd")))
                            : QString();
    // The steps are joined with &&, so sshd never starts if a mount failed and cannot run against
    // the machine's own password file. The exec puts sshd in the shell's place, so the process id
    // that QProcess knows is sshd's, which signalSessions() depends on. -D keeps sshd from
    // detaching, which would break that link.
    const QString script =
        QStringLiteral("mount --bind '%1' /etc/shadow && %4"
                       "mount -t tmpfs -o mode=0755 tmpfs /run && mkdir -m 0755 /run/sshd && "
                       "exec %2 -D -e -f '%3'")
            .arg(m_dir.filePath(QStringLiteral("shadow")), QString::fromLatin1(kBinary), config, pam);
    m_process.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    // This only shows that unshare was launched. A failing mount or a rejected configuration ends
    // the process later and shows up as a missing greeting.
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start sshd through unshare: ") + m_process.errorString();
        return;
    }
    if (!waitForBanner()) {
        m_process.kill();
        m_process.waitForFinished(3000);
        m_error = QStringLiteral("sshd did not greet on port %1 (output: \"%2\")")
                      .arg(m_port)
                      .arg(QString::fromLocal8Bit(log().trimmed()));
        // Cleared last because the message above still quotes the port; a zero port makes
        // isRunning() false.
        m_port = 0;
    }
}

SshdFixture::~SshdFixture()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Sessions are signalled while sshd still runs: afterwards signalSessions() does nothing,
        // and they could no longer be found below its process id. SIGCONT wakes those that a test
        // had stopped.
        signalSessions(SIGCONT);
        signalSessions(SIGKILL);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Runs a helper program to its end, for at most 20 seconds. A program that cannot start, crashes,
// exits with a code other than 0 or takes too long sets m_error with its output. The out array is
// filled only on success and holds standard error too.
bool SshdFixture::run(const QString& program, const QStringList& args, QByteArray* out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll().trimmed()));
        return false;
    }
    if (out)
        *out = p.readAll();
    return true;
}

// Creates all that sshd needs before it starts: keys, password file, port, configuration and data
// folder. It stops at the first failure with m_error set, and the constructor then launches
// nothing.
bool SshdFixture::prepare()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    const struct passwd* me = ::getpwuid(::geteuid());
    if (!me) {
        m_error = QStringLiteral("the user running the tests has no account entry");
        return false;
    }
    // Copied at once, since a later account lookup may overwrite the record that getpwuid()
    // returned.
    m_user = me->pw_name;
    const QString hostKey = m_dir.filePath(QStringLiteral("host_ed25519"));
    const QString otherHostKey = m_dir.filePath(QStringLiteral("host_ecdsa"));
    const QString clientKey = clientKeyPath();
    const QStringList quiet{QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                            QStringLiteral("-N"), QString()};
    // Two host keys of different types let a client meet the same server under either; the third
    // pair is the client's login key.
    if (!run(QStringLiteral("ssh-keygen"), quiet + QStringList{QStringLiteral("-f"), hostKey}) ||
        !run(QStringLiteral("ssh-keygen"), quiet + QStringList{QStringLiteral("-f"), clientKey}) ||
        !run(QStringLiteral("ssh-keygen"),
             {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-N"),
              QString(), QStringLiteral("-f"), otherHostKey}))
        return false;
    QFile hostPublic(hostKey + QStringLiteral(".pub"));
    QFile clientPublic(clientKey + QStringLiteral(".pub"));
    if (!hostPublic.open(QIODevice::ReadOnly) || !clientPublic.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("ssh-keygen wrote no public keys");
        return false;
    }
    // A public key line reads type, base64 data, comment. The first two columns of the ed25519 key
    // are kept, the data decoded to raw bytes, so a test can compare them with what a client was
    // shown.
    const QList<QByteArray> hostColumns = hostPublic.readAll().trimmed().split(' ');
    m_hostKeyType = hostColumns.value(0);
    m_hostKeyBlob = QByteArray::fromBase64(hostColumns.value(1));

    // The account's password for sshd only: a copy of the shadow file with
    // the test's password on this user's line.
    QByteArray hash;
    if (!run(QStringLiteral("openssl"),
             {QStringLiteral("passwd"), QStringLiteral("-6"), QString::fromLatin1(kPassword)}, &hash))
        return false;
    QFile systemShadow(QStringLiteral("/etc/shadow"));
    if (!systemShadow.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read /etc/shadow: ") + systemShadow.errorString();
        return false;
    }
    QByteArray shadow;
    bool found = false;
    for (const QByteArray& line : systemShadow.readAll().split('\n')) {
        // The file's final newline makes split() return an empty last piece, which would otherwise
        // add a blank line to the copy.
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields = line.split(':');
        if (fields.value(0) == m_user && fields.size() > 2) {
            fields[1] = hash.trimmed();
            // The third field is the day of the last password change, counted from 1970:
            // 1700000000 seconds / 86400 gives day 19675. Setting it to today keeps password
            // ageing rules on this line from treating the test's password as expired.
            fields[2] = QByteArray::number(QDateTime::currentSecsSinceEpoch() / 86400);
            found = true;
        }
        shadow += fields.join(':') + '\n';
    }
    if (!found) {
        m_error =
            QStringLiteral("the user %1 has no line in /etc/shadow").arg(QString::fromLocal8Bit(m_user));
        return false;
    }
    m_port = freePort();
    const bool interactive = m_logins == Logins::KeyOrKeyboardInteractive;
    // PAM as sshd's only: the password checked against the fixture's shadow
    // file, nothing else done at the login.
    const QByteArray pamStack = "auth required pam_unix.so\n"
                                "account required pam_permit.so\n"
                                "session required pam_permit.so\n"
                                "password required pam_deny.so\n";
    const QByteArray dir = QFile::encodeName(m_dir.path());
    // With PAM off, sshd checks the password itself against the mounted shadow file; with PAM on,
    // the stack above does so through keyboard-interactive. StrictModes is off so that the
    // ownership and modes of the temporary folder's path do not get the authorized key refused.
    // MaxStartups leaves room for many logins at once, and DEBUG1 gives log() the detail of each
    // session.
    const QByteArray config = "Port " + QByteArray::number(m_port) +
                              "\n"
                              "ListenAddress 127.0.0.1\n"
                              "HostKey " +
                              QFile::encodeName(hostKey) +
                              "\n"
                              "HostKey " +
                              QFile::encodeName(otherHostKey) +
                              "\n"
                              "PidFile none\n" +
                              (interactive ? "UsePAM yes\n"
                                             "PasswordAuthentication no\n"
                                             "KbdInteractiveAuthentication yes\n"
                                           : "UsePAM no\n"
                                             "PasswordAuthentication yes\n"
                                             "KbdInteractiveAuthentication no\n") +
                              "PermitRootLogin yes\n"
                              "StrictModes no\n"
                              "PubkeyAuthentication yes\n"
                              "AuthorizedKeysFile " +
                              dir +
                              "/authorized_keys\n"
                              "Subsystem sftp " +
                              m_subsystem +
                              "\n"
                              "MaxStartups 100\n"
                              "LogLevel DEBUG1\n";
    // The PAM file is written for both kinds of login, but the constructor mounts it only for the
    // interactive one. The client's public key is read here for the first time, so the whole line
    // lands in authorized_keys.
    if (!writeFile(m_dir.filePath(QStringLiteral("sshd_config")), config, 0600) ||
        !writeFile(m_dir.filePath(QStringLiteral("authorized_keys")), clientPublic.readAll(), 0600) ||
        !writeFile(m_dir.filePath(QStringLiteral("shadow")), shadow, 0600) ||
        !writeFile(m_dir.filePath(QStringLiteral("pam_sshd")), pamStack, 0644) ||
        !QDir().mkpath(dataPath())) {
        m_error = QStringLiteral("cannot write the fixture's files");
        return false;
    }
    return true;
}

bool SshdFixture::waitForBanner()
{
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(host(), m_port);
        if (probe.waitForConnected(500) && probe.waitForReadyRead(2000))
            return probe.readAll().startsWith("SSH-2.0-");
        QThread::msleep(50);
    }
    return false;
}

bool SshdFixture::isRunning() const
{
    return m_port != 0 && m_process.state() == QProcess::Running;
}

QString SshdFixture::clientKeyPath() const
{
    return m_dir.filePath(QStringLiteral("client_ed25519"));
}

QString SshdFixture::dataPath() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

// Reading empties the process's buffer, so the pieces are added to m_log and each call returns the
// whole output since the start.
QByteArray SshdFixture::log()
{
    m_log += m_process.readAll();
    return m_log;
}

// Signals what runs below sshd. Without a running process there is no valid process id to start
// from, so it returns 0.
int SshdFixture::signalSessions(int signal)
{
    if (m_process.state() != QProcess::Running)
        return 0;
    return ProcessTree::signalDescendants(m_process.processId(), signal);
}
