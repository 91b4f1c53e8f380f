// Start-up time and memory of the program: from starting the process to the
// main window shown, activated and idle, and the resident memory then.
// Several runs, medians printed beside a peer: a plain QMainWindow with a
// menu bar and a QPlainTextEdit (this benchmark started with --peer),
// measured the same way in the same run. Goal: at most 1.5 times the peer's
// time and memory.
//
// The runtime folder (XDG_RUNTIME_DIR) is on a memory file system, as a
// desktop session's /run/user folder is; settings, data and the temporary
// folder stay where the system has them.
//
//   bench_startup [runs]        (offscreen unless QT_QPA_PLATFORM is set)

#include "common/ProcessMemory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
struct Sample
{
    double ms = 0;
    long rssKb = 0;
    bool activated = true;
};

int runPeer(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"&File", "&Edit", "&View", "&Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        for (int i = 1; i <= 8; ++i)
            menu->addAction(QStringLiteral("Item %1").arg(i));
    }
    window.setCentralWidget(new QPlainTextEdit);
    window.resize(900, 640);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        std::printf("ready shown=%d rss_kb=%ld\n", window.isVisible() ? 1 : 0, ResidentMemoryKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}

bool measure(const QString& program, const QStringList& args, const QProcessEnvironment& env, Sample& out)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    QByteArray line;
    while (!line.contains('\n') && p.waitForReadyRead(10000))
        line += p.readAllStandardOutput();
    out.ms = double(clock.nsecsElapsed()) / 1e6;
    p.waitForFinished(10000);
    const qsizetype at = line.indexOf("rss_kb=");
    if (!line.startsWith("ready") || at < 0) {
        std::fprintf(stderr, "no ready line from %s: %s %s\n", qPrintable(program), line.constData(),
                     p.readAllStandardError().constData());
        return false;
    }
    out.rssKb = line.mid(at + 7).trimmed().toLong();
    // Without a window manager (a bare X server) the window is never
    // activated; the probe then waits 2 s for it and says so.
    out.activated = !line.contains("activated=0");
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--peer") == 0)
        return runPeer(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 7;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/quillmark");
    const QString self = QCoreApplication::applicationFilePath();

    // Settings and data in a folder of our own, never the user's.
    QTemporaryDir home;
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir runtime(QFileInfo(shm).isDir() ? shm + QStringLiteral("/bench_startup-XXXXXX")
                                                 : home.path() + QStringLiteral("/runtime-XXXXXX"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QUILLMARK_STARTUP_PROBE"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::vector<double> ms[2], mb[2];
    int notActivated = 0;
    for (int i = 0; i < runs; ++i) {
        Sample s;
        if (!measure(program, {}, env, s))
            return 1;
        ms[0].push_back(s.ms);
        mb[0].push_back(s.rssKb / 1024.0);
        notActivated += s.activated ? 0 : 1;
        if (!measure(self, {QStringLiteral("--peer")}, env, s))
            return 1;
        ms[1].push_back(s.ms);
        mb[1].push_back(s.rssKb / 1024.0);
    }
    const double qmMs = median(ms[0]), peerMs = median(ms[1]);
    const double qmMb = median(mb[0]), peerMb = median(mb[1]);
    std::printf("platform %s, %d runs, medians\n", qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))),
                runs);
    std::printf("%-28s %10s %10s\n", "", "start ms", "RSS MB");
    std::printf("%-28s %10.1f %10.1f\n", "quillmark (window idle)", qmMs, qmMb);
    std::printf("%-28s %10.1f %10.1f\n", "peer (menus, plain text)", peerMs, peerMb);
    std::printf("%-28s %10.2f %10.2f\n", "ratio quillmark / peer", peerMs > 0 ? qmMs / peerMs : 0,
                peerMb > 0 ? qmMb / peerMb : 0);
    if (notActivated)
        std::printf("warning: %d runs never saw the window activated (no window manager?)\n", notActivated);
    const bool met = peerMs > 0 && peerMb > 0 && qmMs / peerMs <= 1.5 && qmMb / peerMb <= 1.5;
    std::printf("goal: at most 1.5 x the peer in time and memory -> %s\n", met ? "met" : "NOT met");
    return 0;
}
