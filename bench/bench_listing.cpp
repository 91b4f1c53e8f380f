// Times a whole listing refresh without the network: read a listing file,
// split it, parse every line, fill the model (one sort, one reset), and once
// more as Refresh does it in the program: a shown list whose rows (and kept
// lines) of the previous listing are replaced. The peer figure is reading
// and splitting the same file alone, the floor any parser stands on. VmHWM
// is the process's peak so far, the refresh of the shown list included.
// Then LIST beside MLSD through the engine on one folder of as many files
// (the largest count) served by pyftpdlib: the listing into memory and its
// parsing, each timed, best of three rounds, and the MLSD/LIST ratio.
// Usage: bench_listing [rows...]   (default 10000 50000 100000)

#include "common/ProcessMemory.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpDataChannel.h"
#include "ftp/ListingBuffer.h"
#include "ftp/ListingParser.h"
#include "ftp/MachineListingParser.h"
#include "ftp/RemoteListModel.h"
#include "ftp/ui/RemoteListView.h"
#include "support/FtpServerFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// A folder of n files with the sizes and times a web site has.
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
            !f.setFileTime(QDateTime::fromSecsSinceEpoch(base + gen.bounded(10 * 365 * 86400), Qt::UTC),
                           QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

struct ServerFigures
{
    double engineMs = 1e300; // the listing into memory
    double parseMs = 1e300;
    double totalMs = 1e300;
    qsizetype rows = 0;
};

void keepBest(ServerFigures& best, double engine, double parse, qsizetype rows)
{
    if (engine + parse < best.totalMs)
        best = {engine, parse, engine + parse, rows};
}

void serverListing(int n)
{
    FtpServerFixture server;
    if (!server.isRunning()) {
        std::printf("no server: %s\n", qPrintable(server.errorString()));
        return;
    }
    if (!makeServedFolder(server.rootPath() + QStringLiteral("/big"), n)) {
        std::printf("cannot make the served folder\n");
        return;
    }
    FtpClient ftp;
    ftp.HostName = server.host();
    ftp.Port = QString::number(server.port());
    ftp.UserName = FtpServerFixture::kUser;
    ftp.PassWord = FtpServerFixture::kPassword;
    ftp.Timeout = 120;
    ftp.HostDirName = "/big";
    if (!ftp.Connect() || !ftp.Cwd() || !ftp.MlsdOffered()) {
        std::printf("cannot connect or no MLSD: %s\n", qPrintable(ftp.ErrorMessage()));
        return;
    }
    ListingParser::Options options;
    options.binaryList = {".zip", ".png", ".exe"};
    ServerFigures list, mlsd;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        QList<QByteArray> lines;
        t.start();
        bool ok = ftp.DirLines(lines);
        double engine = elapsedMs(t);
        t.restart();
        {
            // The rows go after the clock stops: freeing them is no part of parsing.
            const ListingParser::Result r = ListingParser::ParseListing(lines, "/big", options);
            if (ok)
                keepBest(list, engine, elapsedMs(t), r.rows.size());
        }
        lines.clear();
        t.restart();
        ok = ftp.MlsdLines(lines);
        engine = elapsedMs(t);
        t.restart();
        {
            const ListingParser::Result r = MachineListingParser::parseListing(lines, "/big", options);
            if (ok)
                keepBest(mlsd, engine, elapsedMs(t), r.rows.size());
        }
    }
    std::printf("\nThrough the engine, %d files served by pyftpdlib (best of 3):\n", n);
    std::printf("%6s %8s %10s %9s %9s\n", "", "rows", "engine ms", "parse ms", "total ms");
    std::printf("%6s %8lld %10.1f %9.1f %9.1f\n", "LIST", qlonglong(list.rows), list.engineMs, list.parseMs,
                list.totalMs);
    std::printf("%6s %8lld %10.1f %9.1f %9.1f\n", "MLSD", qlonglong(mlsd.rows), mlsd.engineMs, mlsd.parseMs,
                mlsd.totalMs);
    std::printf("MLSD/LIST: engine %.2fx, parse %.2fx, total %.2fx\n", mlsd.engineMs / list.engineMs,
                mlsd.parseMs / list.parseMs, mlsd.totalMs / list.totalMs);
    ftp.Quit();
}

} // namespace

int main(int argc, char** argv)
{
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
