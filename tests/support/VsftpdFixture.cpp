/*
 * Starts one vsftpd process on a generated configuration and counts it as ready only after a probe
 * connection has succeeded. The constructor runs the whole sequence: check the preconditions, lay
 * out folders and configuration, start the process, wait for it to answer. A step that fails
 * leaves its reason in the error string and stops the sequence. The file helpers work directly on
 * the disk below the anonymous root, so a test can prepare or check files without going through
 * FTP.
 */
#include "support/VsftpdFixture.h"

#include "support/ProcessTree.h"

#include <csignal>
#include <sys/types.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kStartTimeoutMs = 10000;

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Listening on port 0 lets the system choose an unused port. The probe closes when the function
// returns, which frees the number for vsftpd to bind. The result is 0 when the host address cannot
// be bound.
quint16 freePort(const QString& host)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(host), 0))
        return 0;
    return probe.serverPort();
}
} // namespace

VsftpdFixture::VsftpdFixture(Tls tls, const QString& host) : m_tls(tls), m_host(host)
{
    if (!QFileInfo::exists(QString::fromLatin1(kBinary))) {
        m_error = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(kBinary));
        return;
    }
    if (::geteuid() != 0) {
        m_error = QStringLiteral("vsftpd must be started as root (it chroots and changes user)");
        return;
    }
    // The certificate member is made in every mode, but a failure to make it matters only when TLS
    // is wanted; plain FTP tests still run without it.
    if (m_tls != Tls::None && !m_certificate.isValid()) {
        m_error = m_certificate.errorString();
        return;
    }
    if (!prepare())
        return;
    // Merging stderr into stdout lets the readAll() below quote whatever vsftpd printed on either
    // channel when it fails to greet.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QString::fromLatin1(kBinary), {m_dir.filePath(QStringLiteral("vsftpd.conf"))});
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start vsftpd: ") + m_process.errorString();
        return;
    }
    if (!waitForGreeting()) {
        m_process.kill();
        m_process.waitForFinished(3000);
        m_error = QStringLiteral("vsftpd did not greet on port %1 (output: \"%2\")")
                      .arg(m_port)
                      .arg(QString::fromLocal8Bit(m_process.readAll().trimmed()));
        // Cleared only after the message above has used the number. A port of 0 is what
        // isRunning() takes as "never came up".
        m_port = 0;
    }
}

VsftpdFixture::~VsftpdFixture()
{
    // Waiting here reaps the listener before the members go: the temporary folder with its
    // configuration and root is removed after this body has run.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int VsftpdFixture::killSessions()
{
    // A process that is not running has the id 0, which must not be used as the root of a search
    // for descendants.
    if (m_process.state() != QProcess::Running)
        return 0;
    return ProcessTree::signalDescendants(m_process.processId(), SIGKILL);
}

bool VsftpdFixture::prepare()
{
    // getpwnam() returns a pointer to storage that a later passwd lookup may overwrite, so no
    // other lookup may come between this line and the chown() below.
    const struct passwd* ftp = ::getpwnam("ftp");
    if (!ftp) {
        m_error = QStringLiteral("there is no \"ftp\" user for vsftpd's anonymous sessions");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    const QString root = rootPath();
    const QString empty = m_dir.filePath(QStringLiteral("empty"));
    const QString incoming = root + QStringLiteral("/incoming");
    QDir().mkpath(incoming);
    QDir().mkpath(empty);
    // vsftpd refuses a chroot the session user can write to; it also needs to
    // reach the root through our private folder once it has dropped to "ftp".
    const bool modes = setMode(m_dir.path(), 0755) && setMode(root, 0755) && setMode(empty, 0755) &&
                       setMode(incoming, 0755) &&
                       ::chown(QFile::encodeName(incoming).constData(), ftp->pw_uid, ftp->pw_gid) == 0;
    if (!modes) {
        m_error = QStringLiteral("cannot set up the folders' owners and modes");
        return false;
    }
    m_port = freePort(m_host);
    // vsftpd listens either on IPv4 or on IPv6, each with its own keys.
    const bool v6 = m_host.contains(u':');
    const QByteArray listen = v6 ? "listen=NO\nlisten_ipv6=YES\nlisten_address6=" + m_host.toLatin1() + "\n"
                                 : "listen=YES\nlisten_ipv6=NO\nlisten_address=" + m_host.toLatin1() + "\n";
    const QByteArray conf = listen + "listen_port=" + QByteArray::number(m_port) +
                            "\n"
                            "background=NO\n"
                            "seccomp_sandbox=NO\n"
                            "anonymous_enable=YES\n"
                            "local_enable=NO\n"
                            "no_anon_password=YES\n"
                            "ftp_username=ftp\n"
                            "anon_root=" +
                            QFile::encodeName(root) +
                            "\n"
                            "write_enable=YES\n"
                            "anon_upload_enable=YES\n"
                            "anon_mkdir_write_enable=YES\n"
                            "anon_other_write_enable=YES\n"
                            "anon_umask=022\n"
                            "pasv_enable=YES\n"
                            "port_enable=YES\n"
                            "connect_from_port_20=NO\n"
                            "secure_chroot_dir=" +
                            QFile::encodeName(empty) +
                            "\n"
                            "xferlog_enable=NO\n"
                            "syslog_enable=NO\n"
                            "vsftpd_log_file=/dev/null\n"
                            "use_localtime=NO\n"
                            "ftpd_banner=vsftpd interoperability server\n" +
                            tlsConfig();
    QFile f(m_dir.filePath(QStringLiteral("vsftpd.conf")));
    // vsftpd rejects a config file that others may write.
    if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size()) {
        m_error = QStringLiteral("cannot write vsftpd.conf");
        return false;
    }
    f.close();
    setMode(f.fileName(), 0600);
    return true;
}

QByteArray VsftpdFixture::tlsConfig() const
{
    // Without TLS the configuration simply ends after the banner line. Explicit and Implicit share
    // all the settings below and differ in the last one alone.
    if (m_tls == Tls::None)
        return {};
    return "ssl_enable=YES\n"
           "rsa_cert_file=" +
           QFile::encodeName(m_certificate.certificatePath()) +
           "\n"
           "rsa_private_key_file=" +
           QFile::encodeName(m_certificate.keyPath()) +
           "\n"
           "allow_anon_ssl=YES\n"
           "force_anon_logins_ssl=YES\n"
           "force_anon_data_ssl=YES\n"
           "force_local_logins_ssl=YES\n"
           "force_local_data_ssl=YES\n"
           "require_ssl_reuse=YES\n"
           // vsftpd 3.0.3 offers only DES-CBC3-SHA by default, which OpenSSL 3
           // no longer allows: without this only TLS 1.3 would be left.
           "ssl_ciphers=HIGH\n"
           "strict_ssl_read_eof=YES\n" +
           QByteArray(m_tls == Tls::Implicit ? "implicit_ssl=YES\n" : "");
}

// Tries a new connection about every 50 ms until the deadline. The loop also ends as soon as the
// process exits, so a rejected configuration is reported at once instead of after 10 seconds.
bool VsftpdFixture::waitForGreeting()
{
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(host(), m_port);
        // An implicit TLS server sends nothing before the handshake, so waiting for "220" would
        // use up the deadline; an accepted connection has to be proof enough.
        if (m_tls == Tls::Implicit && probe.waitForConnected(500))
            return true; // its greeting comes after a handshake
        // The first bytes received decide: an answer that does not begin with 220 ends the wait as
        // a failure, without another try. Only a missing connection or a silent one is tried
        // again.
        if (probe.waitForConnected(500) && probe.waitForReadyRead(2000))
            return probe.readAll().startsWith("220");
        QThread::msleep(50);
    }
    return false;
}

bool VsftpdFixture::isRunning() const
{
    return m_port != 0 && m_process.state() == QProcess::Running;
}

QString VsftpdFixture::rootPath() const
{
    return m_dir.filePath(QStringLiteral("root"));
}

// Creates missing parent folders, replaces an existing file and returns its full disk path. An
// empty string means that opening or writing failed.
QString VsftpdFixture::writeFile(const QString& relPath, const QByteArray& data) const
{
    const QString path = rootPath() + QLatin1Char('/') + relPath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return QString();
    f.close();
    setMode(path, 0644);
    return path;
}

// A missing file and an empty one both give an empty array; exists() tells them apart.
QByteArray VsftpdFixture::readFile(const QString& relPath) const
{
    QFile f(rootPath() + QLatin1Char('/') + relPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool VsftpdFixture::exists(const QString& relPath) const
{
    return QFileInfo::exists(rootPath() + QLatin1Char('/') + relPath);
}
