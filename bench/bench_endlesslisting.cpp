// The resident size around a listing that never ends: a scripted server
// sends LIST lines as fast as the engine reads them, the engine stops the
// listing at its line bound, and the figures are the resident size before
// the listing, at the stop, and 2 s after it (goal: within 20 MB of before).
// The peak resident size (VmHWM) is printed too.
// Usage: bench_endlesslisting [line bound]   (default the engine's bound)

#include "common/ProcessMemory.h"
#include "ftp/FtpClient.h"
#include "support/ScriptedFtpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kLine = "-rw-r--r--   1 web      users        5120 Jan  1  2024 page_000000.html\r\n";

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double mb(long kb)
{
    return double(kb) / 1024.0;
}

void printFigures(const char* who, long before, long atStop, long after)
{
    std::printf(
        "%-34s before %7.1f MB   at the stop %7.1f MB   2 s after %7.1f MB   after - before %+7.1f MB\n", who,
        mb(before), mb(atStop), mb(after), mb(after - before));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype bound = argc > 1 ? qsizetype(std::atoll(argv[1])) : FtpClient::kMaxListingLines;

    ScriptedFtpServer server;
    server.expectLogin();
    server.expect("PASV", ScriptedFtpServer::pasvReply(server.listenForData()));
    server.expect("LIST", "150 Listing\r\n", [&] { server.floodData(kLine); });
    server.expect("ABOR", "426 Aborted\r\n226 ABOR done\r\n");
    server.expect("NOOP", "200 OK\r\n");

    FtpClient ftp;
    ftp.HostName = QStringLiteral("127.0.0.1");
    ftp.Port = QString::number(server.port());
    ftp.UserName = "user";
    ftp.PassWord = "pw";
    ftp.MaxListingLines = bound;
    if (!ftp.connectToServer()) {
        std::printf("login failed: %s\n", qPrintable(ftp.errorMessage()));
        return 1;
    }
    runEventsFor(500);
    const long before = ResidentMemoryKb();
    QElapsedTimer t;
    t.start();
    QList<QByteArray> lines;
    const bool listed = ftp.dirLines(lines);
    const qint64 ms = t.elapsed();
    const long atStop = ResidentMemoryKb();
    const QByteArray peak = ProcessStatusField("VmHWM:");
    runEventsFor(2000);
    const long after = ResidentMemoryKb();
    std::printf("listing of %lld lines of %lld bytes stopped after %lld ms: %s (%s); peak resident %s\n",
                static_cast<long long>(bound), static_cast<long long>(kLine.size()),
                static_cast<long long>(ms), listed ? "not stopped" : "stopped",
                qPrintable(ftp.errorMessage()), peak.constData());
    printFigures("Quillmark", before, atStop, after);
    ftp.quit();

    return 0;
}
