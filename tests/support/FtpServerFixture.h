#pragma once
// A real FTP server (pyftpdlib, tests/fixtures/ftpserver.py) on 127.0.0.1,
// started on a free port with a fresh temporary root for the life of the
// object and killed when it goes. Accounts:
//   anonymous      read-only at the root, full rights in "incoming"
//   alice/secret   full rights, homed at the root
//   carol/secret   the same without SITE CHMOD
// Without TLS the server is, in the test's private settings (TempSettings
// alive), one the user lets log in without encryption, as tests of
// anything but that question need.
//
//   FtpServerFixture server;
//   QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
//   server.writeFile("docs/a.html", "<p>x</p>");
//   client.HostName = server.host(); client.Port = QString::number(server.port());
//   ...
//   QCOMPARE(server.readFile("incoming/up.txt"), expected);
//
// From a shell (demo, benchmarks):
//   /usr/bin/python3 tests/fixtures/ftpserver.py --root DIR --port 0
// prints the port on its first line of output.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestCertificate;

class FtpServerFixture
{
public:
    static constexpr const char* kUser = "alice";
    static constexpr const char* kPassword = "secret";
    static constexpr const char* kNoChmodUser = "carol"; // kPassword, no SITE CHMOD

    // Starts the server and waits (bounded) until it listens.
    // refusedCommands ("MDTM", "SIZE") are answered with 500, as by a
    // server that does not have them. With a certificate it requires
    // explicit TLS for the login and the data. host "::1" serves on IPv6
    // loopback.
    explicit FtpServerFixture(const QStringList& refusedCommands = {}, const TestCertificate* tls = nullptr,
                              const QString& host = QStringLiteral("127.0.0.1"));
    ~FtpServerFixture();
    FtpServerFixture(const FtpServerFixture&) = delete;
    FtpServerFixture& operator=(const FtpServerFixture&) = delete;

    bool isRunning() const;
    QString errorString() const { return m_error; }

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    QString rootPath() const { return m_root.path(); }
    QString absolutePath(const QString& relPath) const;

    // Writes a file below the root (parent folders created); returns its path.
    QString writeFile(const QString& relPath, const QByteArray& data) const;
    // The file's bytes, or an empty array when it does not exist.
    QByteArray readFile(const QString& relPath) const;
    bool exists(const QString& relPath) const;

    // Kills the server at once (to test a server that goes away).
    void kill();
    // Starts it again on the port it had, with the same root and files (a
    // server that went away and came back); false when it cannot.
    bool restart();
    // The server's process (to stop and continue it: a server that stalls).
    qint64 processId() const { return m_process.processId(); }
    // Starts it again on its port, taking at most perAddress connections
    // from one address at once (a further one gets pyftpdlib's 421 greeting).
    bool restartWithConnectionLimit(int perAddress);

private:
    void start(quint16 port);

    QString m_host;
    QTemporaryDir m_root;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_lastPort = 0;
    QStringList m_arguments; // all but the port
    QString m_error;
};
