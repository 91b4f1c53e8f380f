// Synchronization against lftp on the same local pyftpdlib server in the
// same run: comparing a tree of 10,000 small files in 200 folders with its
// server copy when nothing changed (beside `lftp mirror --dry-run`), then
// uploading 200 changed files (beside `lftp mirror -R -P4 --only-newer`;
// ours runs on the window's one session, lftp on four connections).
// Usage: bench_sync [folders] [files per folder]

#include "config/SiteProfile.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "support/FtpServerFixture.h"
#include "sync/SiteSynchronization.h"
#include "sync/SyncExcludes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& data, const QDateTime& when)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size() || !f.flush())
        return false;
    // After the flush: the write would give the file the time of now.
    return f.setFileTime(when, QFileDevice::FileModificationTime);
}

QByteArray content(int folder, int file, const char* round)
{
    return QByteArray("<p>page ") + QByteArray::number(folder) + '/' + QByteArray::number(file) + ' ' +
           round + "</p>\n" + QByteArray(200, 'x');
}

QString fileName(int folder, int file)
{
    return QStringLiteral("d%1/page%2.html")
        .arg(folder, 3, 10, QLatin1Char('0'))
        .arg(file, 3, 10, QLatin1Char('0'));
}

qint64 runLftp(const FtpServerFixture& server, const QString& commands, QByteArray* output = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(
        QStringLiteral("lftp"),
        {QStringLiteral("-u"),
         QStringLiteral("%1,%2").arg(FtpServerFixture::kUser, FtpServerFixture::kPassword),
         QStringLiteral("-p"), QString::number(server.port()), QStringLiteral("-e"),
         QStringLiteral("set net:max-retries 1; set xfer:clobber on; ") + commands + QStringLiteral("; quit"),
         server.host()});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "lftp failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return t.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int folders = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 200;
    const int perFolder = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 50;

    FtpServerFixture server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "cannot start the FTP server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QTemporaryDir local;
    // The server copy as another program that keeps times would have made it.
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-3);
    for (int d = 0; d < folders; ++d) {
        QDir().mkpath(local.filePath(QStringLiteral("d%1").arg(d, 3, 10, QLatin1Char('0'))));
        QDir().mkpath(server.absolutePath(QStringLiteral("site/d%1").arg(d, 3, 10, QLatin1Char('0'))));
        for (int f = 0; f < perFolder; ++f) {
            const QByteArray bytes = content(d, f, "a");
            if (!writeFile(local.filePath(fileName(d, f)), bytes, t0) ||
                !writeFile(server.absolutePath(QStringLiteral("site/") + fileName(d, f)), bytes, t0)) {
                std::fprintf(stderr, "cannot write the trees\n");
                return 1;
            }
        }
    }
    std::printf("tree: %d files in %d folders, loopback pyftpdlib (MLSD)\n", folders * perFolder, folders);

    FtpClient engine;
    engine.Timeout = 60;
    FtpRemoteSession session(engine);
    RemoteLogin login{server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword};
    if (!session.connectTo(login)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    SiteSynchronization::Site site;
    site.localDir = local.path();
    site.remoteDir = QStringLiteral("/site$");
    site.excludes = SiteProfile::defaultSyncExcludes();
    const bool verbose = qEnvironmentVariableIsSet("QM_BENCH_VERBOSE");
    const auto quiet = [verbose](const QString& line) {
        if (verbose)
            std::fprintf(stderr, "%s\n", qPrintable(line));
    };

    if (verbose) {
        // Where the comparison's time goes.
        QElapsedTimer part;
        part.start();
        const SyncExcludes excludes(site.excludes);
        const SyncTree l = SyncTreeScan::local(local.path(), excludes);
        const qint64 localMs = part.restart();
        const SyncTree s = SyncTreeScan::server(session, "/site", excludes, quiet);
        std::fprintf(stderr, "local tree %lld ms (%lld rows), server tree %lld ms (%lld rows)\n", localMs,
                     qint64(l.rows.size()), part.elapsed(), qint64(s.rows.size()));
    }

    // 1. Nothing changed.
    QElapsedTimer t;
    t.start();
    SiteSynchronization compareOnly(session, site, quiet);
    if (!compareOnly.compare()) {
        std::fprintf(stderr, "compare failed: %s\n", qPrintable(compareOnly.problem()));
        return 1;
    }
    const qint64 ours = t.elapsed();
    QByteArray dry;
    const qint64 theirs =
        runLftp(server, QStringLiteral("mirror --dry-run --no-perms /site %1").arg(local.path()), &dry);
    std::printf("compare, nothing changed: ours %lld ms (%lld rows to act on, %d same), lftp mirror "
                "--dry-run --no-perms "
                "%lld ms (%lld lines of actions); ratio %.2f\n",
                ours, qint64(compareOnly.plan().items.size()), compareOnly.plan().sameCount(), theirs,
                qint64(dry.count('\n')), theirs > 0 ? double(ours) / double(theirs) : 0.0);
    if (verbose)
        std::fprintf(stderr, "%s", dry.constData());

    // 2. 200 changed files (one per folder, or as many as there are folders).
    const int changed = qMin(200, folders * perFolder);
    const auto change = [&](const char* round, int hoursAhead) {
        for (int i = 0; i < changed; ++i) {
            const int d = i % folders, f = (i / folders) % perFolder;
            writeFile(local.filePath(fileName(d, f)), content(d, f, round),
                      QDateTime::currentDateTimeUtc().addSecs(hoursAhead * 3600));
        }
    };
    change("b", 1);
    t.restart();
    SiteSynchronization upload(session, site, quiet);
    if (!upload.compare())
        return 1;
    upload.run(upload.plan().items);
    const qint64 oursUp = t.elapsed();
    change("c", 2);
    const qint64 theirsUp =
        runLftp(server, QStringLiteral("mirror -R -P4 --only-newer --no-perms %1 /site").arg(local.path()));
    int intact = 0;
    for (int i = 0; i < changed; ++i) {
        const int d = i % folders, f = (i / folders) % perFolder;
        intact += server.readFile(QStringLiteral("site/") + fileName(d, f)) == content(d, f, "c") ? 1 : 0;
    }
    std::printf(
        "upload %d changed files: ours %lld ms on one session (%d done, %d failed, through a temporary "
        "name and a rename each), lftp mirror -R -P4 --only-newer %lld ms (%d of %d on the server "
        "after it); ratio %.2f\n",
        changed, oursUp, upload.done(), upload.failed(), theirsUp, intact, changed,
        theirsUp > 0 ? double(oursUp) / double(theirsUp) : 0.0);
    session.quit();
    return 0;
}
