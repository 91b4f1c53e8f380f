#pragma once
// A self-signed certificate and its key made with the openssl command for a
// test's TLS servers, in a private temporary folder, for the host name
// "localhost" (so a connect to 127.0.0.1 also fails the host-name check).

#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

class TestCertificate
{
public:
    explicit TestCertificate(const QString& commonName = QStringLiteral("localhost"));

    bool isValid() const { return !m_certificate.isNull(); }
    QString errorString() const { return m_error; }
    QString certificatePath() const;
    QString keyPath() const;
    QSslCertificate certificate() const { return m_certificate; }

private:
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QString m_error;
};
