/*
 * Runs the Python server script as a child process and learns its port from the first line it
 * prints. The constructor builds the argument list once, and start() adds just the port, so a
 * restart repeats the same configuration on the same root. Failures leave a text in m_error and
 * m_port at 0 instead of throwing, which is why callers check isRunning() first. For a server
 * without TLS, a successful start also registers the address as agreed for plain login, and the
 * destructor withdraws it.
 */
#include "support/FtpServerFixture.h"

#include "ftp/FtpUrl.h"
#include "support/TempSettings.h"
#include "support/TestCertificate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr int kStartTimeoutMs = 15000;
}

FtpServerFixture::FtpServerFixture(const QStringList& refusedCommands, const TestCertificate* tls,
                                   const QString& host)
    : m_host(host)
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("cannot create a temporary root folder");
        return;
    }
    // The server's error output goes straight to the test's own, so standard output carries the
    // port line without log text mixed in.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString script = QStringLiteral(QM_TEST_FIXTURES "/ftpserver.py");
    // --watch-stdin: the server ends when our end of its stdin pipe closes,
    // so a crashed test never leaves a server behind.
    m_arguments = QStringList{script, QStringLiteral("--root"), m_root.path()};
    m_arguments << QStringLiteral("--host") << m_host << QStringLiteral("--watch-stdin");
    for (const QString& command : refusedCommands)
        m_arguments << QStringLiteral("--refuse") << command;
    if (tls)
        m_arguments << QStringLiteral("--tls") << QStringLiteral("--certfile") << tls->certificatePath()
                    << QStringLiteral("--keyfile") << tls->keyPath();
    start(0);
}

void FtpServerFixture::start(quint16 wantedPort)
{
    m_error.clear();
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList(m_arguments) << QStringLiteral("--port") << QString::number(wantedPort));
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start /usr/bin/python3: ") + m_process.errorString();
        return;
    }
    QByteArray line;
    // One deadline covers all the reads together, so output arriving in small pieces cannot
    // stretch the wait. The loop also ends when the process exits early.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!line.contains('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // The time left may reach 0 after the loop's check; at least 1 ms is passed on.
        if (m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            line += m_process.readAllStandardOutput();
    }
    bool ok = false;
    const uint port = line.trimmed().toUInt(&ok);
    // "2121\n" gives 2121. Empty output, other text, 0 or 70000 all end here, and the process is
    // killed so that no half-started server remains.
    if (!ok || port == 0 || port > 65535) {
        m_error = QStringLiteral("ftpserver.py did not report a port (output: \"%1\")")
                      .arg(QString::fromLocal8Bit(line.trimmed()));
        kill();
        return;
    }
    // kill() resets m_port but not m_lastPort, which restart() and the destructor still need after
    // the server is gone.
    m_port = m_lastPort = quint16(port);
    if (!m_arguments.contains(QStringLiteral("--tls")))
        TempSettings::agreePlainLogin(FtpUrl::authorityText(m_host, m_port));
}

bool FtpServerFixture::restart()
{
    kill();
    // No start has reported a port yet, so there is none to come back on.
    if (m_lastPort == 0)
        return false;
    start(m_lastPort);
    return isRunning() && m_port == m_lastPort;
}

FtpServerFixture::~FtpServerFixture()
{
    if (m_lastPort != 0)
        TempSettings::withdrawPlainLogin(FtpUrl::authorityText(m_host, m_lastPort));
    kill();
}

bool FtpServerFixture::isRunning() const
{
    return m_port != 0 && m_process.state() == QProcess::Running;
}

QString FtpServerFixture::absolutePath(const QString& relPath) const
{
    return QDir(m_root.path()).filePath(relPath);
}

QString FtpServerFixture::writeFile(const QString& relPath, const QByteArray& data) const
{
    const QString path = absolutePath(relPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return QString();
    return path;
}

QByteArray FtpServerFixture::readFile(const QString& relPath) const
{
    QFile f(absolutePath(relPath));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool FtpServerFixture::exists(const QString& relPath) const
{
    return QFileInfo::exists(absolutePath(relPath));
}

void FtpServerFixture::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_port = 0;
}

bool FtpServerFixture::restartWithConnectionLimit(int perAddress)
{
    // The flag and its value go together before the new pair is appended: a limit of 2 followed by
    // one of 3 leaves just the 3. The limit stays in m_arguments, so a later plain restart() keeps
    // it.
    const int at = int(m_arguments.indexOf(QStringLiteral("--max-cons-per-ip")));
    if (at >= 0)
        m_arguments.remove(at, 2);
    m_arguments << QStringLiteral("--max-cons-per-ip") << QString::number(perAddress);
    return restart();
}
