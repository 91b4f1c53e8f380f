// Times a whole listing refresh without the network: read a listing file,
// split it, parse every line, fill the model (one sort, one reset), and once
// more as Refresh does it in the program: a shown list whose rows (and kept
// lines) of the previous listing are replaced. The peer figure is reading
// and splitting the same file alone, the floor any parser stands on. VmHWM
// is the process's peak so far, the refresh of the shown list included.
//
// Then the listing of one folder of as many files (the largest count)
// through the remote session, from the connect to the rows in hand, beside
// curl fetching the same listing from the same server: vsftpd (LIST) and
// pyftpdlib (LIST and MLSD; curl sends MLSD in LIST's place with -X). Each
// of ours runs in a fresh process of this program, which reports its time
// (from the connect) and how far its resident size rose during the listing
// above what it was once connected (its peak, VmHWM, reset first). curl's time is its own time_total (the
// connect to the end of the transfer, without its process start); its
// memory is its peak resident size as /usr/bin/time tells it. Five rounds,
// the order of the two turned each round; the figures are the medians.
// Usage: bench_listing [rows...]   (default 10000 50000 100000)

#include "common/ProcessMemory.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpDataChannel.h"
#include "ftp/FtpRemoteSession.h"
#include "ftp/ListingBuffer.h"
#include "ftp/ListingParser.h"
#include "ftp/MachineListingParser.h"
#include "remote/RemoteEntry.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "support/FtpServerFixture.h"
#include "support/VsftpdFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray makeListing(int rows)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* exts[] = {".html", ".php", ".txt", ".zip", ".png", ".css"};
    QRandomGenerator gen(7);
    QByteArray out = "total " + QByteArray::number(rows * 4) + "\r\n";
    out.reserve(rows * 72);
    for (int i = 0; i < rows; ++i) {
        const bool folder = i % 10 == 0;
        const int m = int(gen.bounded(12));
        const int d = 1 + int(gen.bounded(28));
        QByteArray when =
            (i % 3) ? QByteArray::number(2000 + gen.bounded(25))
                    : QByteArray::number(gen.bounded(24)) + ':' + QByteArray::number(10 + gen.bounded(50));
        out += folder ? "drwxr-xr-x" : "-rw-r--r--";
        out += "   1 web      users    " + QByteArray::number(gen.bounded(5000000)) + ' ' + months[m] + ' ' +
               QByteArray::number(d) + ' ' + when + " file_" + QByteArray::number(gen.bounded(1u << 30), 16) +
               (folder ? "" : exts[i % 6]) + "\r\n";
    }
    return out;
}

struct Figures
{
    double peerMs;
    double parseMs; // read, split and parse
    double modelMs; // the whole refresh: parse plus model fill and sort
    double viewMs;  // the refresh of a shown list, its painting included
    double paintMs; // of which the view's layout and painting
    int rows;
};

// The steps of the program's refresh: the listing's bytes arrive in the
// data connection's chunks and are cut into lines as they come.
void refresh(RemoteListModel& model, QList<QByteArray>& lines, const QString& path,
             const ListingParser::Options& options)
{
    lines.clear();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    model.beginRefill();
    ListingBuffer received(FtpClient::kMaxListingLines, FtpClient::kMaxListingBytes);
    QByteArray chunk(FtpDataChannel::kChunk, Qt::Uninitialized);
    for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;)
        received.write(chunk.constData(), n);
    lines = received.takeLines();
    ListingParser::Result r = ListingParser::ParseListing(lines, "/bench", options);
    model.endRefill(std::move(r.rows));
}

double elapsedMs(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

Figures runOnce(const QString& path, int rows)
{
    Figures f{0, 0, 0, 0, 0, 0};
    ListingParser::Options options;
    options.binaryList = {".zip", ".png", ".exe"};
    {
        QElapsedTimer t;
        t.start();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = ListingParser::SplitLines(file.readAll());
        f.peerMs = elapsedMs(t);
        Q_ASSERT(lines.size() == rows + 1);
    }
    {
        RemoteListModel model;
        QElapsedTimer t;
        t.start();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = ListingParser::SplitLines(file.readAll());
        ListingParser::Result r = ListingParser::ParseListing(lines, "/bench", options);
        f.parseMs = elapsedMs(t);
        model.setEntries(std::move(r.rows));
        f.modelMs = elapsedMs(t);
        f.rows = model.rowCount();
    }
    {
        RemoteListModel model;
        RemoteListView view;
        view.setModel(&model);
        view.resize(800, 600);
        view.show();
        QList<QByteArray> kept; // the state's copy of the listing's lines
        refresh(model, kept, path, options);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        refresh(model, kept, path, options);
        const double filled = elapsedMs(t);
        QCoreApplication::processEvents(); // the view lays out and paints once
        f.viewMs = elapsedMs(t);
        f.paintMs = f.viewMs - filled;
    }
    return f;
}

// A folder of n files with the sizes and times a web site has, readable by all.
bool makeServedFolder(const QString& folder, int n)
{
    if (!QDir().mkpath(folder))
        return false;
    static const char* exts[] = {".html", ".php", ".txt", ".zip", ".png", ".css"};
    QRandomGenerator gen(11);
    const qint64 base = QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    for (int i = 0; i < n; ++i) {
        QFile f(folder +
                QStringLiteral("/file_%1_%2%3").arg(i).arg(gen.bounded(1u << 30), 0, 16).arg(exts[i % 6]));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(gen.bounded(5000000)) ||
            !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther) ||
            !f.setFileTime(QDateTime::fromSecsSinceEpoch(base + gen.bounded(10 * 365 * 86400), Qt::UTC),
                           QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

struct Target
{
    const char* server;
    const char* command; // LIST or MLSD
    QString host;
    quint16 port;
    QByteArray user;
    QByteArray password;
};

struct Run
{
    double ms = 0;
    double mb = 0; // above the resident size before
    qlonglong rows = 0;
};

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// One listing through the session in this process: "ms rows kB-above".
int listOnce(char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("bench_listing"));
    const QString host = QString::fromLatin1(argv[2]);
    const quint16 port = quint16(QByteArray(argv[3]).toUInt());
    const QByteArray command = argv[6];
    FtpClient engine;
    engine.Timeout = 120;
    FtpRemoteSession session(engine);
    QElapsedTimer t;
    t.start();
    RemoteLogin login;
    login.host = host;
    login.port = port;
    login.user = argv[4];
    login.password = argv[5];
    if (!session.connectTo(login)) {
        std::printf("connect failed\n");
        return 1;
    }
    if (command == "MLSD" && !session.capabilities().listingsMayHideLinks) {
        std::printf("no MLSD\n");
        return 1;
    }
    // The program is connected before it lists: its size then is the base.
    ReturnFreedMemory();
    const long before = ResidentMemoryKb();
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // the peak starts again from now
    }
    QVector<RemoteEntry> rows;
    const RemoteResult r =
        session.list("/big", command == "MLSD" ? ListingUse::Browse : ListingUse::Plain, rows);
    const double ms = elapsedMs(t);
    const long peak = QByteArray(ProcessStatusField("VmHWM:")).split(' ').first().toLong();
    if (!r) {
        std::printf("list failed: %s\n", qPrintable(r.message()));
        return 1;
    }
    std::printf("%.3f %lld %ld\n", ms, qlonglong(rows.size()), peak - before);
    session.quit();
    return 0;
}

Run oursOnce(const Target& t)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--list-once"), t.host, QString::number(t.port), QString::fromLatin1(t.user),
                 QString::fromLatin1(t.password), QString::fromLatin1(t.command)});
    child.waitForFinished(300000);
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    Run run;
    if (f.size() == 3) {
        run.ms = f.at(0).toDouble();
        run.rows = f.at(1).toLongLong();
        run.mb = f.at(2).toDouble() / 1024.0;
    } else {
        std::printf("our run failed: %s\n", f.join(' ').constData());
    }
    return run;
}

Run curlOnce(const Target& t)
{
    QStringList args{QStringLiteral("-f"),
                     QStringLiteral("%M"),
                     QStringLiteral("curl"),
                     QStringLiteral("-s"),
                     QStringLiteral("-S"),
                     QStringLiteral("-o"),
                     QStringLiteral("/dev/null"),
                     QStringLiteral("-w"),
                     QStringLiteral("%{time_total}"),
                     QStringLiteral("--user"),
                     QString::fromLatin1(t.user + ':' + t.password)};
    if (QByteArray(t.command) == "MLSD")
        args << QStringLiteral("-X") << QStringLiteral("MLSD");
    args << QStringLiteral("ftp://%1:%2/big/").arg(t.host).arg(t.port);
    QProcess curl;
    curl.start(QStringLiteral("/usr/bin/time"), args);
    curl.waitForFinished(300000);
    Run run;
    run.ms = curl.readAllStandardOutput().trimmed().toDouble() * 1000.0;
    const QList<QByteArray> err = curl.readAllStandardError().trimmed().split('\n');
    run.mb = err.last().trimmed().toDouble() / 1024.0;
    if (curl.exitCode() != 0)
        std::printf("curl failed: %s\n", err.join(' ').constData());
    return run;
}

void serverListing(int n)
{
    FtpServerFixture pyftpd;
    VsftpdFixture vsftpd;
    QList<Target> targets;
    if (vsftpd.isRunning() && makeServedFolder(vsftpd.rootPath() + QStringLiteral("/big"), n))
        targets.append({"vsftpd", "LIST", vsftpd.host(), vsftpd.port(), "anonymous", "bench@"});
    else
        std::printf("no vsftpd: %s\n", qPrintable(vsftpd.errorString()));
    if (pyftpd.isRunning() && makeServedFolder(pyftpd.rootPath() + QStringLiteral("/big"), n)) {
        for (const char* command : {"LIST", "MLSD"})
            targets.append({"pyftpdlib", command, pyftpd.host(), pyftpd.port(), FtpServerFixture::kUser,
                            FtpServerFixture::kPassword});
    } else {
        std::printf("no pyftpdlib: %s\n", qPrintable(pyftpd.errorString()));
    }
    QList<QList<Run>> ours(targets.size()), peers(targets.size());
    for (int round = 0; round < 5; ++round) {
        for (qsizetype i = 0; i < targets.size(); ++i) {
            if (round % 2 == 0) {
                peers[i].append(curlOnce(targets.at(i)));
                ours[i].append(oursOnce(targets.at(i)));
            } else {
                ours[i].append(oursOnce(targets.at(i)));
                peers[i].append(curlOnce(targets.at(i)));
            }
        }
    }
    std::printf("\nA folder of %d files, connect to rows (medians of 5 interleaved runs):\n", n);
    std::printf("%-10s %-5s %8s %9s %9s %7s %12s %10s %12s\n", "server", "cmd", "rows", "ours ms", "curl ms",
                "ratio", "ours +MB", "curl MB", "ours max +MB");
    for (qsizetype i = 0; i < targets.size(); ++i) {
        QList<double> oMs, pMs, oMb, pMb;
        qlonglong rows = 0;
        for (const Run& r : std::as_const(ours[i]))
            oMs << r.ms, oMb << r.mb, rows = r.rows;
        for (const Run& r : std::as_const(peers[i]))
            pMs << r.ms, pMb << r.mb;
        std::printf("%-10s %-5s %8lld %9.1f %9.1f %6.2fx %12.1f %10.1f %12.1f\n", targets.at(i).server,
                    targets.at(i).command, rows, median(oMs), median(pMs), median(oMs) / median(pMs),
                    median(oMb), median(pMb), *std::max_element(oMb.begin(), oMb.end()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && QByteArray(argv[1]) == "--list-once") {
        QCoreApplication app(argc, argv);
        return listOnce(argv);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 50000, 100000};

    QTemporaryDir dir;
    std::printf("%8s %8s %9s %9s %9s %9s %9s %10s %11s %8s %12s\n", "lines", "rows", "read ms", "parse ms",
                "total ms", "refresh", "of paint", "lines/s", "ms/1k lines", "vs read", "VmHWM");
    for (int n : sizes) {
        const QString path = dir.filePath(QStringLiteral("listing.txt"));
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(makeListing(n));
        out.close();
        runOnce(path, n); // warm the caches and the allocator
        const Figures f = runOnce(path, n);
        std::printf("%8d %8d %9.1f %9.1f %9.1f %9.1f %9.1f %10.0f %11.3f %7.1fx %12s\n", n, f.rows, f.peerMs,
                    f.parseMs, f.modelMs, f.viewMs, f.paintMs, n / (f.modelMs / 1000.0),
                    f.modelMs / (n / 1000.0), f.modelMs / f.peerMs, ProcessStatusField("VmHWM:").constData());
    }
    serverListing(*std::max_element(sizes.begin(), sizes.end()));
    return 0;
}
