// Download and upload throughput over explicit TLS (AUTH TLS, PROT P, data
// connections resuming the control connection's session) of FtpClient
// against curl --ssl-reqd, both talking to the same local vsftpd in the
// same run, once with downloads that create their local file and once with
// downloads that replace it. Needs root (vsftpd). Usage: bench_tls [MiB] [rounds]

#include "TransferRace.h"
#include "ftp/FtpClient.h"
#include "support/VsftpdFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int kDefaultRounds = 3;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const qint64 size = mib * 1024 * 1024;
    const int rounds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : kDefaultRounds;

    VsftpdFixture ftpd(VsftpdFixture::Tls::Explicit);
    if (!ftpd.isRunning()) {
        std::fprintf(stderr, "cannot start vsftpd: %s\n", qPrintable(ftpd.errorString()));
        return 1;
    }
    QTemporaryDir local;
    const QString source = ftpd.writeFile(QStringLiteral("big.bin"), QByteArray());
    if (source.isEmpty() || !bench::makeFile(source, size, 11)) {
        std::fprintf(stderr, "cannot create the server's file\n");
        return 1;
    }

    FtpClient c;
    c.HostName = ftpd.host();
    c.Port = QString::number(ftpd.port());
    c.UserName = "anonymous";
    c.PassWord = "x@example.com";
    c.Timeout = 60;
    c.Encryption = FtpClient::Security::ExplicitRequired;
    c.TrustedCertificate = FtpClient::fingerprint(ftpd.certificate());
    c.setPassive(true);
    if (!c.connectToServer() || !c.typeBinary()) {
        std::fprintf(stderr, "login failed: %s\n", qPrintable(c.errorMessage()));
        return 1;
    }

    bench::Race race;
    race.client = &c;
    race.size = size;
    race.rounds = rounds;
    race.sourceHash = bench::fileHash(source);
    race.localFolder = local.path();
    race.source = "big.bin";
    race.ourUpload = "incoming/up-ours.bin";
    race.curlUrl = QStringLiteral("ftp://anonymous:x@%1:%2/").arg(ftpd.host()).arg(ftpd.port());
    race.curlUpload = QStringLiteral("incoming/up-curl.bin");
    // The test certificate is self-signed and names "localhost": -k, as a
    // user would after checking the fingerprint.
    race.curlOptions = {QStringLiteral("--ssl-reqd"), QStringLiteral("-k"), QStringLiteral("--ftp-pasv")};
    race.serverHash = [&](const QByteArray& name) {
        return bench::fileHash(ftpd.rootPath() + u'/' + QString::fromUtf8(name));
    };
    std::printf(
        "file: %lld MiB, %d rounds, best of each, explicit TLS (%s), passive, TYPE I, loopback vsftpd\n", mib,
        rounds, qPrintable(c.cipherText()));
    // A download that creates its file is not synced (the server has the
    // bytes); one that replaces a local file is, before it takes its name.
    std::printf("\ndownloads creating new local files:\n");
    race.newFiles = true;
    bool intact = bench::runRace(race);
    std::printf("\ndownloads replacing the previous copy:\n");
    race.newFiles = false;
    intact = bench::runRace(race) && intact;
    c.quit();
    return intact ? 0 : 2;
}
