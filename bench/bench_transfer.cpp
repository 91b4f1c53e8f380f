// Download and upload throughput of FtpClient against curl, both talking
// to the same local pyftpdlib server in the same run, and the peak memory of
// this process (which never holds the file). Usage: bench_transfer [MiB] [rounds]
// (more rounds give steadier figures on a busy machine).

#include "TransferRace.h"
#include "common/ProcessMemory.h"
#include "ftp/FtpClient.h"
#include "support/FtpServerFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int kDefaultRounds = 4;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const qint64 size = mib * 1024 * 1024;
    const int rounds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : kDefaultRounds;

    FtpServerFixture server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "cannot start the FTP server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QTemporaryDir local;
    const QString source = server.absolutePath(QStringLiteral("big.bin"));
    if (!bench::makeFile(source, size, 7)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(source));
        return 1;
    }

    FtpClient c;
    c.HostName = server.host();
    c.Port = QString::number(server.port());
    c.UserName = FtpServerFixture::kUser;
    c.PassWord = FtpServerFixture::kPassword;
    c.Timeout = 60;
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
    race.ourUpload = "up-ours.bin";
    race.curlUrl = QStringLiteral("ftp://%1:%2@%3:%4/")
                       .arg(FtpServerFixture::kUser, FtpServerFixture::kPassword, server.host())
                       .arg(server.port());
    race.curlUpload = QStringLiteral("up-curl.bin");
    race.serverHash = [&](const QByteArray& name) {
        return bench::fileHash(server.absolutePath(QString::fromUtf8(name)));
    };
    std::printf("file: %lld MiB, %d rounds, best of each, passive mode, TYPE I, loopback pyftpdlib\n", mib,
                rounds);
    const bool intact = bench::runRace(race);
    c.quit();
    std::printf("peak RSS of this process (VmHWM): %s\n", ProcessStatusField("VmHWM:").constData());
    return intact ? 0 : 2;
}
