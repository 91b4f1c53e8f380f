// Idle CPU of the main window while another process writes files in /tmp,
// beside a folder tree set up as the explorer's used to be (a QFileSystemModel
// that watches every folder it has read) in the same run, under the same
// writer. The home folder lies below /tmp, so the road from / to it, which
// the tree opens at start, passes through /tmp. CPU is this process's
// (every thread), from getrusage. Linux. The window is measured behind
// another one, as it is while the user works elsewhere: in front, the caret
// of its focused box blinks, which alone costs about 2 ms a second here.
// Usage: bench_explorerwatch [seconds per figure] [files per second]

#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "documents/ui/FolderTreeView.h"
#include "support/InotifyWatches.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

double cpuMs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000.0 +
           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000.0;
}

// The writer: a file a step in /tmp, each removed a second later.
int writeFiles(int perSecond)
{
    const QString stem = QStringLiteral("/tmp/qm-bench-writer-%1-").arg(QCoreApplication::applicationPid());
    QElapsedTimer clock;
    clock.start();
    for (qint64 n = 0;; ++n) {
        QFile f(stem + QString::number(n));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(200, 'w'));
        f.close();
        QFile::remove(stem + QString::number(n - perSecond));
        const qint64 due = (n + 1) * 1000 / perSecond;
        if (due > clock.elapsed())
            QThread::msleep(quint64(due - clock.elapsed()));
        // The parent ends us; this bounds a run whose parent died.
        if (clock.elapsed() > 10 * 60 * 1000)
            return 0;
    }
}

struct Figure
{
    double quiet; // ms of CPU a second without the writer (others may write)
    double busy;  // ms of CPU a second, the writer running
};

double measure(int seconds)
{
    const double before = cpuMs();
    QElapsedTimer t;
    t.start();
    QEventLoop idle;
    QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    return (cpuMs() - before) / (double(t.elapsed()) / 1000.0);
}

Figure measureBoth(int seconds, int perSecond)
{
    QTest::qWait(2000); // start-up work settles
    Figure f{measure(seconds), 0};
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--write"), QString::number(perSecond)});
    writer.waitForStarted();
    QTest::qWait(500);
    f.busy = measure(seconds);
    writer.kill();
    writer.waitForFinished();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--write") {
        QCoreApplication app(argc, argv);
        return writeFiles(qMax(1, atoi(argv[2])));
    }
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const int perSecond = argc > 2 ? qMax(1, atoi(argv[2])) : 100;
    QTemporaryDir place(QStringLiteral("/tmp/qm-bench-home-XXXXXX"));
    const QString home = place.path() + QStringLiteral("/home/user");
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    QApplication app(argc, argv);
    std::printf("home %s; a writer makes %d files a second in /tmp; %d s for each figure\n", qPrintable(home),
                perSecond, seconds);

    Figure ours;
    {
        TempSettings settings;
        ScriptedDialogs dialogs;
        auto window = std::make_unique<MainWindow>();
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return 1;
        QTest::qWait(200);
        // The user works in another program: the window is behind it, and
        // no caret blinks in it.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        if (!QTest::qWaitForWindowActive(&other))
            return 1;
        ours = measureBoth(seconds, perSecond);
        if (auto* tree = qobject_cast<FolderTreeView*>(window->windowLayout().dirTree()))
            std::printf("the tree watches %s\n",
                        qPrintable(tree->watchedFolders().join(QStringLiteral(", "))));
        std::printf("Quillmark window   no writer %6.2f ms CPU/s   writer running %6.2f ms CPU/s   "
                    "/tmp watched: %s, %d watches\n",
                    ours.quiet, ours.busy, InotifyWatches::isWatched(QStringLiteral("/tmp")) ? "yes" : "no",
                    InotifyWatches::count());
    }
    QTest::qWait(500);
    {
        QFileSystemModel dirs;
        dirs.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
        dirs.setRootPath(QDir::rootPath());
        QTreeView tree;
        tree.setModel(&dirs);
        const QModelIndex at = dirs.index(QDir::homePath());
        tree.setCurrentIndex(at);
        tree.scrollTo(at);
        tree.resize(300, 600);
        tree.show();
        if (!QTest::qWaitForWindowExposed(&tree))
            return 1;
        const Figure old = measureBoth(seconds, perSecond);
        std::printf("tree as it was     no writer %6.2f ms CPU/s   writer running %6.2f ms CPU/s   "
                    "/tmp watched: %s, %d watches\n",
                    old.quiet, old.busy, InotifyWatches::isWatched(QStringLiteral("/tmp")) ? "yes" : "no",
                    InotifyWatches::count());
        std::printf("writer running: Quillmark %.2f ms CPU/s (goal at most 1), the old tree alone %.2f\n",
                    ours.busy, old.busy);
    }
    return 0;
}
