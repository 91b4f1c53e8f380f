#pragma once
// OpenSSH's sshd started for a test: a private configuration in a temporary
// folder, 127.0.0.1 on a free port, its own host key, the sftp subsystem
// inside sshd, logins of the user who runs the tests by a key the fixture
// made (clientKeyPath()) and by kPassword. The machine's accounts stay as
// they are: sshd runs in a private mount namespace in which a shadow file
// of the fixture's own is bound over /etc/shadow (and an empty /run holds
// sshd's privilege-separation folder). Needs root, as CI has.
//
//   SshdFixture sshd;
//   QVERIFY2(sshd.isRunning(), qPrintable(sshd.errorString()));

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SshdFixture
{
public:
    static constexpr const char* kBinary = "/usr/sbin/sshd";
    static constexpr const char* kPassword = "sftp-test-Pa55";

    // KeyboardInteractive: the password is asked through PAM's
    // conversation (a lone "Password:" prompt) instead of by the password
    // method, with a PAM stack of the fixture's own (pam_unix alone).
    enum class Logins { KeyOrPassword, KeyOrKeyboardInteractive };

    // subsystem: the command sshd runs for the sftp subsystem (a test's
    // scripted server), or its own internal-sftp.
    explicit SshdFixture(Logins logins = Logins::KeyOrPassword,
                         const QByteArray& subsystem = "internal-sftp");
    ~SshdFixture();
    SshdFixture(const SshdFixture&) = delete;
    SshdFixture& operator=(const SshdFixture&) = delete;

    bool isRunning() const;
    // Why it is not running: missing program, not root, start failure.
    QString errorString() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QByteArray user() const { return m_user; }
    // The private key whose public half sshd accepts (no passphrase).
    QString clientKeyPath() const;
    // The ed25519 host key's type and blob (SSH wire form), as a client
    // sees it; sshd has an ECDSA key (nistp256) besides, which a client
    // gets when it prefers that type.
    QByteArray hostKeyType() const { return m_hostKeyType; }
    QByteArray hostKeyBlob() const { return m_hostKeyBlob; }
    // A folder for the test's files, reachable over SFTP by its path.
    QString dataPath() const;
    // What sshd wrote to its log so far.
    QByteArray log();

    // Signals every process of the running sessions (the listener's
    // descendants); the listener goes on taking logins.
    int signalSessions(int signal);

private:
    bool prepare();
    bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr);
    bool waitForBanner();

    Logins m_logins;
    QByteArray m_subsystem;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_user;
    QByteArray m_hostKeyType;
    QByteArray m_hostKeyBlob;
    QByteArray m_log;
    quint16 m_port = 0;
    QString m_error;
};
