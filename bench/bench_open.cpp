// How long opening a remote file takes, from the open request until its text
// is in the editor, beside curl fetching the same file from the same local
// pyftpdlib server in the same run (both in ASCII mode). Also the longest
// gap between two turns of the event loop during the open (a QTimer(0)
// counts them): that is how long the window stood still. Then a save of a
// 100 KB page, with what the check for changes on the server adds to it
// (the stamp asked before the upload and again after it).
//
//   bench_open [runs]

#include "documents/OpenerTestRig.h"
#include "ftp/ServerFileCheck.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

QByteArray textOfSize(qsizetype size)
{
    QByteArray line = "<p>The quick brown fox jumps over the lazy dog, line ";
    QByteArray data;
    data.reserve(size + 100);
    for (int n = 0; data.size() < size; ++n)
        data += line + QByteArray::number(n) + "</p>\n";
    data.truncate(size);
    return data;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Milliseconds curl needs to fetch the file; negative when curl failed.
double curlFetch(quint16 port, const QString& name)
{
    QProcess curl;
    QElapsedTimer t;
    t.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-B"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("ftp://alice:secret@127.0.0.1:%1/%2").arg(port).arg(name)});
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

struct OpenFigures
{
    double ms = 0;
    double longestGapMs = 0;
    double loadMs = 0; // loading the working copy into the editor alone
    int turns = 0;
    bool ok = false;
};

OpenFigures openOnce(OpenerRig& rig, const QByteArray& name, qsizetype size)
{
    OpenFigures f;
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        longest = std::max(longest, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
        ++f.turns;
    });
    rig.rows = {fileRow(name, size)};
    QElapsedTimer t;
    ticker.start();
    sinceTurn.start();
    t.start();
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    f.ms = t.nsecsElapsed() / 1e6;
    // The open's last stretch (the load into the editor) ends with no turn after it.
    longest = std::max(longest, sinceTurn.nsecsElapsed());
    ticker.stop();
    f.longestGapMs = longest / 1e6;
    f.ok = tab && tab->Editor && tab->Editor->textBytes().size() >= size;
    if (f.ok) {
        QElapsedTimer load;
        load.start();
        rig.tabs->loadDocumentFile(tab);
        f.loadMs = load.nsecsElapsed() / 1e6;
    }
    if (tab)
        rig.tabs->closeDocument();
    return f;
}

// Milliseconds of one save (working copy, check, upload, new stamp) until
// the upload reported; negative on failure.
double saveOnce(OpenerRig& rig, DocumentTab* tab, int n)
{
    replaceBytes(tab->Editor, 0, 3, QByteArray::number(100 + n % 900));
    bool done = false, ok = false;
    QEventLoop loop;
    const auto c = QObject::connect(rig.opener.get(), &DocumentOpener::documentUploaded, &loop,
                                    [&](DocumentTab*, bool good) {
                                        done = true;
                                        ok = good;
                                        loop.quit();
                                    });
    QElapsedTimer t;
    t.start();
    if (rig.opener->saveDocument() && !done)
        loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    return ok ? ms : -1;
}

void benchSave(OpenerRig& rig, FtpServerFixture& server, int runs)
{
    const QByteArray name = "page100kb.html";
    const qsizetype size = 100 * 1024;
    server.writeFile(QString::fromLatin1(name), textOfSize(size));
    rig.rows = {fileRow(name, size)};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    if (!tab || !tab->Editor || !tab->ServerStamp.known()) {
        std::fprintf(stderr, "cannot open %s with a stamp\n", name.constData());
        return;
    }
    const QByteArray path = "/" + name;
    QList<double> saves, checks, stamps;
    for (int i = 0; i < runs; ++i) {
        const double s = saveOnce(rig, tab, i);
        ServerFileCheck check(rig.session, rig.temp.path());
        QElapsedTimer t;
        t.start();
        const auto result = check.check(path, tab->ServerStamp);
        const double c = t.nsecsElapsed() / 1e6;
        t.restart();
        check.stampAfterUpload(path, tab->localPath());
        const double st = t.nsecsElapsed() / 1e6;
        if (s < 0 || result.outcome != ServerFileCheck::Unchanged) {
            std::fprintf(stderr, "save run %d failed\n", i);
            return;
        }
        saves << s;
        checks << c;
        stamps << st;
    }
    const double s = median(saves), c = median(checks), st = median(stamps);
    std::printf("\n%-8s %5s %12s %14s %12s %12s %16s\n", "page", "runs", "save ms", "check ms", "stamp ms",
                "added ms", "without it ms");
    std::printf("%-8s %5d %12.1f %14.1f %12.1f %12.1f %16.1f\n", "100 KB", runs, s, c, st, c + st,
                s - c - st);
    std::printf("(save = edit saved until its upload reported, check and new stamp included; check = %s "
                "before the upload; stamp = the same after it; without it = save - check - stamp)\n",
                qPrintable(tab->ServerStamp.sourceName()));
    rig.tabs->closeDocument();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    FtpServerFixture server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    ScriptedDialogs dialogs;
    OpenerRig rig;
    rig.ftp.Timeout = 60;
    if (!rig.connectTo(server.port())) {
        std::fprintf(stderr, "cannot log in\n");
        return 1;
    }

    std::printf("%-8s %5s %12s %12s %7s %16s %8s %12s\n", "file", "runs", "open ms", "curl ms", "ratio",
                "longest gap ms", "turns", "load ms");
    for (const qsizetype size : {qsizetype(1) << 20, qsizetype(20) << 20}) {
        const QByteArray name = "bench" + QByteArray::number(size >> 20) + "mb.html";
        server.writeFile(QString::fromLatin1(name), textOfSize(size));
        QList<double> opens, curls, gaps, loads;
        int turns = 0;
        for (int i = 0; i < runs; ++i) {
            const OpenFigures f = openOnce(rig, name, size);
            const double c = curlFetch(server.port(), QString::fromLatin1(name));
            if (!f.ok || c < 0) {
                std::fprintf(stderr, "run %d of %s failed (open %s, curl %s)\n", i, name.constData(),
                             f.ok ? "ok" : "failed", c < 0 ? "failed" : "ok");
                return 1;
            }
            opens << f.ms;
            curls << c;
            gaps << f.longestGapMs;
            loads << f.loadMs;
            turns = f.turns;
        }
        const double o = median(opens), c = median(curls);
        std::printf("%-8s %5d %12.1f %12.1f %7.2f %16.1f %8d %12.1f\n",
                    qPrintable(QString::number(size >> 20) + " MB"), runs, o, c, c > 0 ? o / c : 0.0,
                    *std::max_element(gaps.begin(), gaps.end()), turns, median(loads));
    }
    std::printf("(medians of the runs; ratio = open / curl; longest gap = the worst run's longest time "
                "between two event-loop turns during the open; turns = of the last run; load = the working "
                "copy loaded "
                "into the editor once more, alone)\n");
    benchSave(rig, server, std::max(runs, 11));
    return 0;
}
