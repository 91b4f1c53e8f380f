// Download and upload throughput over explicit TLS (AUTH TLS, PROT P, data
// connections resuming the control connection's session) of FtpClient
// against curl --ssl-reqd, both talking to the same local vsftpd in the
// same run. Needs root (vsftpd). Usage: bench_tls [MiB] [rounds]

#include "ftp/FtpClient.h"
#include "support/VsftpdFixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kDefaultRounds = 3;

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result().toHex();
}

bool makeFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(11);
    for (qint64 done = 0; done < size; done += block.size()) {
        gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const qint64 n = qMin<qint64>(block.size(), size - done);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return f.flush();
}

double mibPerSec(qint64 bytes, qint64 ms)
{
    return bytes / (1024.0 * 1024.0) / (qMax<qint64>(ms, 1) / 1000.0);
}

qint64 timed(const std::function<bool()>& run)
{
    QElapsedTimer t;
    t.start();
    return run() ? t.elapsed() : -1;
}

// The test certificate is self-signed and names "localhost": -k, as a user
// would after checking the fingerprint.
bool curl(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("curl"),
                             QStringList{QStringLiteral("-s"), QStringLiteral("-S"),
                                         QStringLiteral("--ssl-reqd"), QStringLiteral("-k"),
                                         QStringLiteral("--ftp-pasv")} +
                                 args) == 0;
}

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
    if (source.isEmpty() || !makeFile(source, size)) {
        std::fprintf(stderr, "cannot create the server's file\n");
        return 1;
    }
    const QByteArray sourceHash = fileHash(source);
    const QString url = QStringLiteral("ftp://anonymous:x@%1:%2/").arg(ftpd.host()).arg(ftpd.port());

    FtpClient c;
    c.HostName = ftpd.host();
    c.Port = QString::number(ftpd.port());
    c.UserName = "anonymous";
    c.PassWord = "x@example.com";
    c.Timeout = 60;
    c.Encryption = FtpClient::Security::ExplicitRequired;
    c.TrustedCertificate = FtpClient::fingerprint(ftpd.certificate());
    c.SetPassive(true);
    if (!c.Connect() || !c.TypeBinary()) {
        std::fprintf(stderr, "login failed: %s\n", qPrintable(c.ErrorMessage()));
        return 1;
    }

    qint64 best[4] = {-1, -1, -1, -1}; // ours down, curl down, ours up, curl up
    qint64 last[4] = {-1, -1, -1, -1};
    std::vector<double> roundRatios[2];
    auto keep = [&](int i, qint64 ms) {
        last[i] = ms;
        if (ms >= 0 && (best[i] < 0 || ms < best[i]))
            best[i] = ms;
    };
    const QString ourDown = local.filePath(QStringLiteral("ours.bin"));
    const QString curlDown = local.filePath(QStringLiteral("curl.bin"));
    bool intact = true;
    auto ourGet = [&] {
        c.HostFileName = "big.bin";
        c.LocalFileName = ourDown;
        return c.Get();
    };
    auto ourPut = [&] {
        c.HostFileName = "incoming/up-ours.bin";
        c.LocalFileName = ourDown;
        return c.Put();
    };
    auto curlGet = [&] { return curl({QStringLiteral("-o"), curlDown, url + QStringLiteral("big.bin")}); };
    auto curlPut = [&] {
        return curl({QStringLiteral("-T"), curlDown, url + QStringLiteral("incoming/up-curl.bin")});
    };
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == oursFirst) {
                keep(0, timed(ourGet));
                keep(2, timed(ourPut));
            } else {
                keep(1, timed(curlGet));
                keep(3, timed(curlPut));
            }
        }
        for (int k = 0; k < 2; ++k) {
            if (last[2 * k] > 0 && last[2 * k + 1] > 0)
                roundRatios[k].push_back(double(last[2 * k + 1]) / double(last[2 * k]));
        }
        intact = intact && fileHash(ourDown) == sourceHash && fileHash(curlDown) == sourceHash &&
                 fileHash(ftpd.rootPath() + QStringLiteral("/incoming/up-ours.bin")) == sourceHash &&
                 fileHash(ftpd.rootPath() + QStringLiteral("/incoming/up-curl.bin")) == sourceHash;
    }
    const QString cipher = c.CipherText();
    c.Quit();

    std::printf(
        "file: %lld MiB, %d rounds, best of each, explicit TLS (%s), passive, TYPE I, loopback vsftpd\n", mib,
        rounds, qPrintable(cipher));
    const char* names[2] = {"download", "upload"};
    for (int k = 0; k < 2; ++k) {
        const qint64 ours = best[2 * k], theirs = best[2 * k + 1];
        if (ours < 0 || theirs < 0) {
            std::printf("%-8s failed (FtpClient: %s)\n", names[k], qPrintable(c.ErrorMessage()));
            continue;
        }
        const double a = mibPerSec(size, ours), b = mibPerSec(size, theirs);
        std::vector<double>& r = roundRatios[k];
        std::sort(r.begin(), r.end());
        const double median = r.empty() ? 0.0 : r[r.size() / 2];
        std::printf("%-8s FtpClient %8.1f MiB/s   curl %8.1f MiB/s   ratio %.2f   median of rounds %.2f\n",
                    names[k], a, b, a / b, median);
    }
    std::printf("content check: %s\n", intact ? "all copies identical to the source" : "MISMATCH");
    return intact ? 0 : 2;
}
