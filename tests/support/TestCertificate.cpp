/*
 * Runs the openssl command once, in the constructor, and reads the certificate it wrote back into
 * memory. A step that fails stores its reason in m_error and leaves m_certificate null, which is
 * what isValid() tests.
 */
#include "support/TestCertificate.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>

TestCertificate::TestCertificate(const QString& commonName)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return;
    }
    QProcess openssl;
    // Puts what openssl writes to standard error into readAll(), so the message below can show it.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key without a passphrase, so a server can load it unattended.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/O=Quillmark tests/CN=") + commonName, QStringLiteral("-keyout"),
                   keyPath(), QStringLiteral("-out"), certificatePath()});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl req failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return;
    }
    // The servers may read them after dropping their privileges.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(keyPath()).constData(), 0644);
    const QList<QSslCertificate> read = QSslCertificate::fromPath(certificatePath());
    // fromPath() reports no error of its own; an empty list is the only sign of a missing or
    // unreadable file.
    if (read.isEmpty())
        m_error = QStringLiteral("cannot read the certificate openssl made");
    else
        m_certificate = read.first();
}

QString TestCertificate::certificatePath() const
{
    return m_dir.filePath(QStringLiteral("cert.pem"));
}

QString TestCertificate::keyPath() const
{
    return m_dir.filePath(QStringLiteral("key.pem"));
}
