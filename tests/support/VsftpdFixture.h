#pragma once
// vsftpd started standalone for interoperability tests: a private config,
// 127.0.0.1 (or "::1") on a free port, anonymous login only (vsftpd's local users need
// PAM and system accounts, which a test cannot create). The anonymous root
// is read-only and owned by root, as vsftpd insists; "incoming" below it is
// owned by the "ftp" user and takes uploads, folders, renames and deletes.
// Files vsftpd serves to anonymous users must be world-readable; writeFile()
// makes them so. Needs root (vsftpd chroots and drops to "ftp").
//
// In a TLS mode it serves the self-signed TestCertificate and insists on
// TLS for the login and every data connection, on data connections that
// resume the control connection's session, and on uploads that end with a
// TLS close_notify.
//
//   VsftpdFixture ftpd;
//   if (!ftpd.isRunning()) QSKIP(qPrintable(ftpd.errorString()));

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "support/TestCertificate.h"

class VsftpdFixture
{
public:
    static constexpr const char* kBinary = "/usr/sbin/vsftpd";

    enum class Tls { None, Explicit, Implicit };

    explicit VsftpdFixture(Tls tls = Tls::None, const QString& host = QStringLiteral("127.0.0.1"));
    ~VsftpdFixture();
    VsftpdFixture(const VsftpdFixture&) = delete;
    VsftpdFixture& operator=(const VsftpdFixture&) = delete;

    bool isRunning() const;
    // Why it is not running: missing binary, not root, start failure.
    QString errorString() const { return m_error; }

    QSslCertificate certificate() const { return m_certificate.certificate(); }
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    QString rootPath() const;
    QString writeFile(const QString& relPath, const QByteArray& data) const;
    QByteArray readFile(const QString& relPath) const;
    bool exists(const QString& relPath) const;
    // Kills every session process (the clients' connections drop in the
    // middle of whatever they do); the listener goes on taking logins.
    int killSessions();

private:
    bool prepare();
    bool waitForGreeting();

    QByteArray tlsConfig() const;

    Tls m_tls;
    QString m_host;
    TestCertificate m_certificate;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
