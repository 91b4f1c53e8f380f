// SFTP against OpenSSH's own client and curl in the same run, all three
// talking to the same private sshd on 127.0.0.1 (SshdFixture, so it needs
// root): a download and an upload of one file and a listing of a folder of
// 10,000 files. Rounds are interleaved (each round runs every contender
// once, in turns) and the medians printed with the ratios. Each figure is
// a whole run, login included, as `sftp -b` and curl can only be timed so;
// ours also prints the transfer alone. The resident size is printed before
// the first transfer and at its highest during ours.
// Usage: bench_sftp [MiB] [rounds]

#include "TransferRace.h"
#include "common/ProcessMemory.h"
#include "remote/RemoteEntry.h"
#include "sftp/SftpRemoteSession.h"
#include "support/SshdFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDefaultRounds = 3;
constexpr int kListingEntries = 10000;

class TrustAll : public HostKeyCheck
{
public:
    QList<QByteArray> recordedTypes(const QString&, quint16) const override { return {}; }
    HostKeyDecision decide(const SshHostKey&) override { return HostKeyDecision::Trusted; }
};

qint64 median(std::vector<qint64> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures
{
    std::vector<qint64> whole;
    std::vector<qint64> alone; // ours: the request without the login
};

struct Bench
{
    SshdFixture& sshd;
    TrustAll trust;
    QString local;
    QString data;
    long peakKb = 0;

    RemoteLogin login() const
    {
        RemoteLogin l;
        l.host = sshd.host();
        l.port = sshd.port();
        l.user = sshd.user();
        l.keyFile = sshd.clientKeyPath();
        return l;
    }

    // One session: login, the request, quit; false on any failure.
    bool ours(const std::function<RemoteResult(SftpRemoteSession&)>& request, Figures& f)
    {
        QElapsedTimer whole;
        whole.start();
        SftpRemoteSession s(trust);
        s.setTimeout(60);
        s.setDefaultKeyFolder(QString());
        QObject::connect(&s, &RemoteSession::progress, &s,
                         [this](qint64, bool*) { peakKb = qMax(peakKb, ResidentMemoryKb()); });
        if (!s.connectTo(login()))
            return false;
        QElapsedTimer alone;
        alone.start();
        const RemoteResult r = request(s);
        const qint64 ms = alone.elapsed();
        peakKb = qMax(peakKb, ResidentMemoryKb());
        if (!r) {
            std::fprintf(stderr, "ours failed: %s\n", qPrintable(r.message()));
            return false;
        }
        s.quit();
        f.whole.push_back(whole.elapsed());
        f.alone.push_back(ms);
        return true;
    }

    bool process(const QString& program, const QStringList& args, Figures& f)
    {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                         p.readAllStandardError().constData());
            return false;
        }
        f.whole.push_back(t.elapsed());
        return true;
    }

    bool sftp(const QByteArray& batch, Figures& f)
    {
        const QString file = local + QStringLiteral("/batch.txt");
        QFile b(file);
        if (!b.open(QIODevice::WriteOnly | QIODevice::Truncate) || b.write(batch) != batch.size())
            return false;
        b.close();
        return process(QStringLiteral("sftp"),
                       {QStringLiteral("-q"), QStringLiteral("-b"), file, QStringLiteral("-i"),
                        sshd.clientKeyPath(), QStringLiteral("-P"), QString::number(sshd.port()),
                        QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"),
                        QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"),
                        QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                        QString::fromLocal8Bit(sshd.user()) + QStringLiteral("@") + sshd.host()},
                       f);
    }

    bool curl(const QStringList& extra, const QString& path, Figures& f)
    {
        QStringList args{QStringLiteral("-s"),
                         QStringLiteral("-S"),
                         QStringLiteral("-k"),
                         QStringLiteral("--key"),
                         sshd.clientKeyPath(),
                         QStringLiteral("--pubkey"),
                         sshd.clientKeyPath() + QStringLiteral(".pub"),
                         QStringLiteral("-u"),
                         QString::fromLocal8Bit(sshd.user()) + QStringLiteral(":")};
        args << extra << QStringLiteral("sftp://%1:%2%3").arg(sshd.host()).arg(sshd.port()).arg(path);
        return process(QStringLiteral("curl"), args, f);
    }
};

void printRow(const char* what, const Figures& ours, const Figures& sftp, const Figures& curl, qint64 bytes)
{
    const qint64 o = median(ours.whole);
    const qint64 s = median(sftp.whole);
    const qint64 c = median(curl.whole);
    std::printf(
        "%-9s ours %6lld ms (%lld ms without login%s)  sftp -b %6lld ms  curl %6lld ms   "
        "sftp/ours %.2f  curl/ours %.2f\n",
        what, (long long)o, (long long)median(ours.alone),
        bytes > 0
            ? qPrintable(
                  QStringLiteral(", %1 MiB/s").arg(bench::mibPerSec(bytes, median(ours.alone)), 0, 'f', 0))
            : "",
        (long long)s, (long long)c, double(s) / double(qMax<qint64>(o, 1)),
        double(c) / double(qMax<qint64>(o, 1)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const qint64 size = mib * 1024 * 1024;
    const int rounds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : kDefaultRounds;

    SshdFixture sshd;
    if (!sshd.isRunning()) {
        std::fprintf(stderr, "cannot start sshd: %s\n", qPrintable(sshd.errorString()));
        return 1;
    }
    QTemporaryDir localDir;
    Bench b{sshd, {}, localDir.path(), sshd.dataPath()};
    const QString source = b.data + QStringLiteral("/big.bin");
    const QString upSource = b.local + QStringLiteral("/up.bin");
    if (!bench::makeFile(source, size, 7) || !QFile::copy(source, upSource)) {
        std::fprintf(stderr, "cannot create the files\n");
        return 1;
    }
    const QByteArray hash = bench::fileHash(source);
    const QString many = b.data + QStringLiteral("/many");
    QDir().mkpath(many);
    for (int i = 0; i < kListingEntries; ++i) {
        QFile f(many + QStringLiteral("/file-%1.html").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1) {
            std::fprintf(stderr, "cannot create the listing's files\n");
            return 1;
        }
    }
    ReturnFreedMemory();
    const long before = ResidentMemoryKb();
    // The peak resident size counts from here (Linux: "5" resets VmHWM).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    clearRefs.close();
    std::printf("%lld MiB each way, %d files listed, %d rounds; resident before: %ld kB\n", (long long)mib,
                kListingEntries, rounds, before);

    Figures oursGet, sftpGet, curlGet, oursPut, sftpPut, curlPut, oursList, sftpList, curlList;
    const QByteArray bigRemote = QFile::encodeName(source);
    const QString down = b.local + QStringLiteral("/down.bin");
    bool ok = true;
    const auto check = [&](const QString& path, const char* who) {
        if (bench::fileHash(path) != hash) {
            std::fprintf(stderr, "%s: %s differs from the source\n", who, qPrintable(path));
            ok = false;
        }
        QFile::remove(path);
    };
    for (int round = 0; round < rounds && ok; ++round) {
        ok = b.ours([&](SftpRemoteSession& s) { return s.get(bigRemote, down, {}); }, oursGet);
        check(down, "ours");
        ok = ok && b.sftp("get " + bigRemote + " " + QFile::encodeName(down) + "\n", sftpGet);
        check(down, "sftp");
        ok = ok && b.curl({QStringLiteral("-o"), down}, source, curlGet);
        check(down, "curl");

        const QString upOurs = b.data + QStringLiteral("/up-ours.bin");
        const QString upSftp = b.data + QStringLiteral("/up-sftp.bin");
        const QString upCurl = b.data + QStringLiteral("/up-curl.bin");
        ok =
            ok && b.ours([&](SftpRemoteSession& s) { return s.put(upSource, QFile::encodeName(upOurs), {}); },
                         oursPut);
        check(upOurs, "ours");
        ok = ok &&
             b.sftp("put " + QFile::encodeName(upSource) + " " + QFile::encodeName(upSftp) + "\n", sftpPut);
        check(upSftp, "sftp");
        ok = ok && b.curl({QStringLiteral("-T"), upSource}, upCurl, curlPut);
        check(upCurl, "curl");

        QVector<RemoteEntry> rows;
        ok = ok && b.ours(
                       [&](SftpRemoteSession& s) {
                           return s.list(QFile::encodeName(many), ListingUse::Browse, rows);
                       },
                       oursList);
        if (rows.size() != kListingEntries + 1) {
            std::fprintf(stderr, "ours listed %lld rows\n", (long long)rows.size());
            ok = false;
        }
        rows.clear();
        ok = ok && b.sftp("ls -l " + QFile::encodeName(many) + "\n", sftpList);
        ok = ok && b.curl({}, many + QStringLiteral("/"), curlList);
    }
    if (!ok)
        return 1;
    printRow("download", oursGet, sftpGet, curlGet, size);
    printRow("upload", oursPut, sftpPut, curlPut, size);
    printRow("listing", oursList, sftpList, curlList, 0);
    std::printf("resident: %ld kB before, %ld kB at most while ours ran (+%ld kB, sampled with its progress)",
                before, b.peakKb, b.peakKb - before);
    if (peakReset)
        std::printf("; the process's peak since the first transfer: %s",
                    ProcessStatusField("VmHWM:").constData());
    std::printf("\n");
    return 0;
}
