// How long Ctrl+S of an existing 100 KB page takes on a connected session
// when the server is a web host's distance away: a relay adds 25 ms each way
// on the control connection. Beside it, in the same run and through the same
// relay, curl -T uploading the same page (its login included). The save runs
// as the window runs it: the check for changes on the server, the upload
// through a temporary name and rename, the new record. Runs are interleaved;
// the figures are medians. Then the same without MLST on the server.
//
//   bench_save [runs] [delay ms each way]

#include "documents/OpenerTestRig.h"
#include "ftp/ListingFetch.h"
#include "support/DelayingProxy.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

QByteArray pageOfSize(qsizetype size)
{
    QByteArray data;
    data.reserve(size + 80);
    for (int n = 0; data.size() < size; ++n)
        data += "<p>The quick brown fox jumps over the lazy dog, line " + QByteArray::number(n) + "</p>\n";
    data.truncate(size);
    return data;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Milliseconds curl -T needs through the relay, login included; negative on failure.
double curlUpload(quint16 port, const QString& localFile, const QString& remotePath)
{
    QProcess curl;
    QElapsedTimer t;
    t.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-T"), localFile,
                QStringLiteral("ftp://alice:secret@127.0.0.1:%1/%2").arg(port).arg(remotePath)});
    // The relay runs on this thread's event loop: wait in it, not in waitForFinished.
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (curl.state() != QProcess::NotRunning || curl.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// Milliseconds from Ctrl+S until the upload reported; negative on failure.
double saveOnce(OpenerRig& rig, DocumentTab* tab, int n)
{
    replaceBytes(tab->Editor, 0, 0, "<!-- edit " + QByteArray::number(n) + " -->\n");
    bool done = false, ok = false;
    QEventLoop loop;
    const auto c = QObject::connect(rig.opener.get(), &DocumentOpener::documentUploaded, &loop,
                                    [&](DocumentTab*, bool uploaded) {
                                        done = true;
                                        ok = uploaded;
                                        loop.quit();
                                    });
    QElapsedTimer t;
    t.start();
    if (rig.opener->saveDocument() && !done) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    return done && ok ? ms : -1;
}

int benchOne(const QStringList& refused, int runs, int delayMs)
{
    FtpServerFixture server(refused);
    if (!server.isRunning()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    DelayingProxy proxy(server.port(), delayMs);
    const QByteArray page = pageOfSize(100 * 1024);
    server.writeFile("www/page.html", page);
    server.writeFile("www/curl.html", page);

    ScriptedDialogs dialogs;
    OpenerRig rig;
    rig.ftp.Timeout = 60;
    if (!proxy.isListening() || !rig.connectTo(proxy.port()) || !rig.cd("/www")) {
        std::fprintf(stderr, "cannot log in through the relay\n");
        return 1;
    }
    // The page is opened from its row of the folder's listing, as in the window.
    rig.ftp.HostFileName.clear();
    ListingFetch::Listing listing;
    if (!ListingFetch::fetch(rig.ftp, ListingFetch::Use::Browse, listing)) {
        std::fprintf(stderr, "cannot list /www\n");
        return 1;
    }
    for (const RemoteEntry& row :
         ListingFetch::parse(rig.ftp, listing.lines, listing.machine, "/www", {}).rows)
        if (row.RawName == "page.html")
            rig.rows = {row};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    if (!tab || !tab->Editor) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    const QString local = rig.temp.filePath(QStringLiteral("curl-page.html"));
    {
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly) || f.write(page) != page.size())
            return 1;
    }

    QList<double> saves, curls;
    QList<QByteArray> firstCommands, lastCommands;
    for (int i = 0; i < runs; ++i) {
        rig.commands.clear();
        const double s = saveOnce(rig, tab, i);
        lastCommands = rig.commands;
        if (i == 0)
            firstCommands = rig.commands;
        const double c = curlUpload(proxy.port(), local, QStringLiteral("www/curl.html"));
        if (s < 0 || c < 0) {
            std::fprintf(stderr, "run %d failed (save %s, curl %s)\n", i, s < 0 ? "failed" : "ok",
                         c < 0 ? "failed" : "ok");
            return 1;
        }
        saves << s;
        curls << c;
    }
    const double s = median(saves), c = median(curls);
    std::printf("%-14s %5d %10.1f %10.1f %7.2f %9lld\n", refused.isEmpty() ? "with MLST" : "without MLST",
                runs, s, c, c > 0 ? s / c : 0.0, static_cast<long long>(lastCommands.size()));
    const auto verbsOf = [](const QList<QByteArray>& commands) {
        QByteArrayList verbs;
        for (const QByteArray& cmd : commands) {
            const qsizetype blank = cmd.indexOf(' ');
            verbs << (cmd.left(4).toUpper() == "SITE" ? cmd.left(cmd.indexOf(' ', 5))
                                                      : cmd.left(blank < 0 ? cmd.size() : blank));
        }
        return verbs.join(" | ");
    };
    std::printf("  commands of the first save (%lld): %s\n", static_cast<long long>(firstCommands.size()),
                verbsOf(firstCommands).constData());
    std::printf("  commands of the last save:       %s\n", verbsOf(lastCommands).constData());
    rig.tabs->closeDocument();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int delayMs = argc > 2 ? std::max(0, atoi(argv[2])) : 25;
    std::printf("Ctrl+S of an existing 100 KB page, %d ms each way on the control connection\n", delayMs);
    std::printf("%-14s %5s %10s %10s %7s %9s\n", "server", "runs", "save ms", "curl -T ms", "ratio",
                "commands");
    if (benchOne({}, runs, delayMs) != 0 ||
        benchOne({QStringLiteral("MLST"), QStringLiteral("MLSD")}, runs, delayMs) != 0)
        return 1;
    std::printf(
        "(medians of interleaved runs; ratio = save / curl -T, curl's login included; goal 0.8 or less)\n");
    return 0;
}
