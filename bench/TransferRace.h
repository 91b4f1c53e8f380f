#pragma once
// The download and upload race of FtpClient against curl that the transfer
// benchmarks share: each round times both in turn (who goes first
// alternates, so neither always meets a warmer cache), keeps the best of
// each and the ratio of each round's pair, checks every copy against the
// source, and prints the figures.

#include "ftp/FtpClient.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result().toHex();
}

// size bytes of seeded noise (it does not compress, and repeats run to run).
inline bool makeFile(const QString& path, qint64 size, quint32 seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qint64 done = 0; done < size; done += block.size()) {
        gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const qint64 n = qMin<qint64>(block.size(), size - done);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return f.flush();
}

inline double mibPerSec(qint64 bytes, qint64 ms)
{
    return bytes / (1024.0 * 1024.0) / (qMax<qint64>(ms, 1) / 1000.0);
}

// Runs one transfer and returns its milliseconds, or -1 on failure.
inline qint64 timed(const std::function<bool()>& run)
{
    QElapsedTimer t;
    t.start();
    return run() ? t.elapsed() : -1;
}

struct Race
{
    FtpClient* client = nullptr; // logged in, TYPE I
    qint64 size = 0;
    int rounds = 1;
    QByteArray sourceHash;
    QString localFolder;     // where the downloads go
    QByteArray source;       // the server's file, for both downloads
    QByteArray ourUpload;    // where FtpClient uploads to
    QString curlUrl;         // "ftp://user:password@host:port/"
    QString curlUpload;      // where curl uploads to, below curlUrl
    QStringList curlOptions; // besides -s -S
    // Each download creates its local file (both are removed first); off,
    // each after the first replaces the previous copy.
    bool newFiles = false;
    // The hash of a file on the server's disk, by its name on the server.
    std::function<QByteArray(const QByteArray&)> serverHash;
};

// Prints "download ..." and "upload ..." lines and the content check;
// false when a copy differs from the source.
inline bool runRace(const Race& race)
{
    FtpClient& c = *race.client;
    const auto curl = [&](const QStringList& args) {
        return QProcess::execute(QStringLiteral("curl"),
                                 QStringList{QStringLiteral("-s"), QStringLiteral("-S")} + race.curlOptions +
                                     args) == 0;
    };
    qint64 best[4] = {-1, -1, -1, -1}; // ours down, curl down, ours up, curl up
    qint64 last[4] = {-1, -1, -1, -1};
    // Speed ratios of each round's pair, run back to back: on a busy machine
    // their median is steadier than the ratio of the two bests.
    std::vector<double> roundRatios[2];
    const auto keep = [&](int i, qint64 ms) {
        last[i] = ms;
        if (ms >= 0 && (best[i] < 0 || ms < best[i]))
            best[i] = ms;
    };
    const QString ourDown = race.localFolder + QStringLiteral("/ours.bin");
    const QString curlDown = race.localFolder + QStringLiteral("/curl.bin");
    const auto ourGet = [&] {
        if (race.newFiles)
            QFile::remove(ourDown);
        c.HostFileName = race.source;
        c.LocalFileName = ourDown;
        return c.get();
    };
    const auto ourPut = [&] {
        c.HostFileName = race.ourUpload;
        c.LocalFileName = ourDown;
        return c.put();
    };
    const auto curlGet = [&] {
        if (race.newFiles)
            QFile::remove(curlDown);
        return curl({QStringLiteral("-o"), curlDown, race.curlUrl + QString::fromUtf8(race.source)});
    };
    const auto curlPut = [&] {
        return curl({QStringLiteral("-T"), curlDown, race.curlUrl + race.curlUpload});
    };
    bool intact = true;
    for (int round = 0; round < race.rounds; ++round) {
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
        intact = intact && fileHash(ourDown) == race.sourceHash && fileHash(curlDown) == race.sourceHash &&
                 race.serverHash(race.ourUpload) == race.sourceHash &&
                 race.serverHash(race.curlUpload.toUtf8()) == race.sourceHash;
    }
    const char* names[2] = {"download", "upload"};
    for (int k = 0; k < 2; ++k) {
        const qint64 ours = best[2 * k], theirs = best[2 * k + 1];
        if (ours < 0 || theirs < 0) {
            std::printf("%-8s failed (FtpClient: %s)\n", names[k], qPrintable(c.errorMessage()));
            continue;
        }
        const double a = mibPerSec(race.size, ours), b = mibPerSec(race.size, theirs);
        std::vector<double>& r = roundRatios[k];
        std::sort(r.begin(), r.end());
        const double median = r.empty() ? 0.0 : r[r.size() / 2];
        std::printf("%-8s FtpClient %8.1f MiB/s   curl %8.1f MiB/s   ratio %.2f   median of rounds %.2f\n",
                    names[k], a, b, a / b, median);
    }
    std::printf("content check: %s\n", intact ? "all copies identical to the source" : "MISMATCH");
    return intact;
}

} // namespace bench
