// Synchronization against lftp on the same local server in the same run
// (pyftpdlib, and vsftpd where it can be started): comparing a tree of
// 10,000 small files in 200 folders with its server copy when nothing
// changed (beside `lftp mirror --dry-run`), then uploading 200 changed
// files (beside `lftp mirror -R -P4 --only-newer`): ours through the
// transfer queue on four sessions, and on the window's one session; the
// server's tree is listed over the queue's sessions, as Synchronize does.
// Usage: bench_sync [folders] [files per folder]

#include "common/MainWindowState.h"
#include "config/SiteProfile.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/RemoteSessionFactory.h"
#include "support/FtpServerFixture.h"
#include "support/VsftpdFixture.h"
#include "sync/SiteSynchronization.h"
#include "sync/SyncExcludes.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

bool writeFile(const QString& path, const QByteArray& data, const QDateTime& when)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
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

struct Server
{
    QString name;
    QString host;
    quint16 port = 0;
    QByteArray user;
    QByteArray password;
    QString site; // the site's folder below the root ("site", "incoming/site")
    QString root;
};

qint64 runLftp(const Server& server, const QString& commands, QByteArray* output = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    // With QM_BENCH_COMMANDS, lftp's debug output tells the commands it sent.
    const bool debug = output && qEnvironmentVariableIsSet("QM_BENCH_COMMANDS");
    p.start(
        QStringLiteral("lftp"),
        QStringList(debug ? QStringList{QStringLiteral("-d")} : QStringList()) +
            QStringList{QStringLiteral("-u"), QString::fromUtf8(server.user + ',' + server.password),
                        QStringLiteral("-p"), QString::number(server.port), QStringLiteral("-e"),
                        QStringLiteral("set net:max-retries 1; set xfer:clobber on; set ftp:ssl-allow no; ") +
                            commands + QStringLiteral("; quit"),
                        server.host});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "lftp failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput() + (debug ? p.readAllStandardError() : QByteArray());
    return t.elapsed();
}

// The commands in lines ("---> STOR x" from lftp's debug output, "STOR x"
// from ours), by verb.
QString commandCounts(const QList<QByteArray>& lines, int files)
{
    QMap<QByteArray, int> counts;
    for (const QByteArray& line : lines) {
        QByteArray command = line.trimmed();
        if (command.startsWith("---> "))
            command = command.mid(5);
        else if (line.contains("--->") || line.startsWith("<---") || line.contains("<---"))
            continue;
        const qsizetype blank = command.indexOf(' ');
        counts[(blank < 0 ? command : command.left(blank)).toUpper()] += 1;
    }
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 %2 (%3 a file)")
                     .arg(QString::fromLatin1(it.key()))
                     .arg(it.value())
                     .arg(double(it.value()) / files, 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

struct OwnFtp : QObject
{
    FtpClient engine;
    FtpRemoteSession session{engine};
};

// The window's session with the queue and its runner, as the window has them.
struct Window
{
    MainWindowState state;
    FtpClient engine;
    FtpRemoteSession session{engine};
    TransferQueueModel queue;
    TransferModes modes;
    QStringList binary;
    TransferRunner runner{state, session, queue, modes, binary};
    RemoteLogin login;
    int sessions = 4;
    QList<QByteArray> commands; // of every session, when counted
    bool counting = false;

    bool connectTo(const Server& s, const std::function<void(const QString&)>& log)
    {
        login = RemoteLogin{s.host, s.port, s.user, s.password};
        engine.Timeout = 60;
        engine.setPassive(true);
        if (!session.connectTo(login))
            return false;
        state.setConnected(true);
        state.CurrentRemoteDir = "/";
        runner.hooks().refreshListing = [](int) {};
        runner.hooks().refreshLocalExplorer = [] {};
        runner.hooks().reconnect = [] { return false; };
        runner.hooks().writeLog = log;
        runner.hooks().simultaneousTransfers = [this] { return sessions; };
        QObject::connect(&engine, &FtpClient::command, [this](const QByteArray& c) {
            if (counting)
                commands << c;
        });
        runner.hooks().furtherSessions.newSession = [this] {
            auto own = std::make_unique<OwnFtp>();
            own->engine.setPassive(true);
            own->engine.Timeout = 60;
            QObject::connect(&own->engine, &FtpClient::command, [this](const QByteArray& c) {
                if (counting)
                    commands << c;
            });
            OwnedRemoteSession owned;
            owned.session = &own->session;
            owned.holder = std::move(own);
            return owned;
        };
        runner.hooks().furtherSessions.login = [this] { return login; };
        runner.hooks().furtherSessions.idleSeconds = [] { return 60; };
        return true;
    }
};

void benchServer(const Server& server, int folders, int perFolder)
{
    QTemporaryDir local;
    // The server copy as another program that keeps times would have made it.
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-3);
    for (int d = 0; d < folders; ++d) {
        for (int f = 0; f < perFolder; ++f) {
            const QByteArray bytes = content(d, f, "a");
            if (!writeFile(local.filePath(fileName(d, f)), bytes, t0) ||
                !writeFile(server.root + u'/' + server.site + u'/' + fileName(d, f), bytes, t0)) {
                std::fprintf(stderr, "cannot write the trees\n");
                return;
            }
        }
    }
    // vsftpd's anonymous user writes in the folders the bench made.
    QDirIterator dirs(server.root + u'/' + server.site, QDir::Dirs | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(server.root + u'/' + server.site).constData(), 0777);
    while (dirs.hasNext())
        ::chmod(QFile::encodeName(dirs.next()).constData(), 0777);
    std::printf("%s: %d files in %d folders\n", qPrintable(server.name), folders * perFolder, folders);

    const bool verbose = qEnvironmentVariableIsSet("QM_BENCH_VERBOSE");
    QElapsedTimer clock;
    clock.start();
    const auto quiet = [verbose, &clock](const QString& line) {
        if (verbose)
            std::fprintf(stderr, "%6lld %s\n", static_cast<long long>(clock.elapsed()), qPrintable(line));
    };
    Window window;
    if (!window.connectTo(server, quiet)) {
        std::fprintf(stderr, "login failed\n");
        return;
    }
    SiteSynchronization::Site site;
    site.localDir = local.path();
    site.remoteDir = u'/' + server.site + u'$';
    site.excludes = SiteProfile::defaultSyncExcludes();
    const QString remote = u'/' + server.site;

    // 1. Nothing changed.
    QElapsedTimer t;
    t.start();
    SiteSynchronization compareOnly(window.session, site, quiet);
    // As Synchronize does: the server's tree over the queue's further sessions.
    compareOnly.setServerWalk(window.runner.poolForOtherWork(), window.runner.simultaneousLimit());
    if (!compareOnly.compare()) {
        std::fprintf(stderr, "compare failed: %s\n", qPrintable(compareOnly.problem()));
        return;
    }
    const qint64 ours = t.elapsed();
    QByteArray dry;
    const qint64 theirs =
        runLftp(server, QStringLiteral("mirror --dry-run --no-perms %1 %2").arg(remote, local.path()), &dry);
    std::printf("  compare, nothing changed: ours %lld ms (%lld rows to act on, %d same), lftp mirror "
                "--dry-run --no-perms %lld ms (%lld lines of actions); ratio %.2f\n",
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
    const auto intact = [&](const char* round) {
        int n = 0;
        for (int i = 0; i < changed; ++i) {
            const int d = i % folders, f = (i / folders) % perFolder;
            QFile file(server.root + u'/' + server.site + u'/' + fileName(d, f));
            n += file.open(QIODevice::ReadOnly) && file.readAll() == content(d, f, round) ? 1 : 0;
        }
        return n;
    };
    const auto leftBehind = [&] {
        int n = 0;
        QDirIterator it(server.root + u'/' + server.site, {QStringLiteral("*.quillmark-upload")},
                        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    };
    const auto oursUpload = [&](int sessions, const char* round, int hoursAhead) {
        change(round, hoursAhead);
        window.sessions = sessions;
        QElapsedTimer up;
        up.start();
        SiteSynchronization upload(window.session, site, quiet);
        upload.setServerWalk(window.runner.poolForOtherWork(), window.runner.simultaneousLimit());
        if (!upload.compare())
            return qint64(-1);
        quiet(QStringLiteral("compared"));
        SyncRunner::QueueRun queue;
        queue.runner = &window.runner;
        queue.queue = &window.queue;
        upload.setQueueRun(queue);
        window.commands.clear();
        window.counting = true;
        upload.run(upload.plan().items);
        window.counting = false;
        const qint64 ms = up.elapsed();
        if (qEnvironmentVariableIsSet("QM_BENCH_COMMANDS"))
            std::printf("    ours, after the comparison: %s\n",
                        qPrintable(commandCounts(window.commands, changed)));
        std::printf("  upload %d changed files: ours %lld ms on %d session(s) (%d done, %d failed, %d on the "
                    "server after it, %d temporary files left)\n",
                    changed, ms, sessions, upload.done(), upload.failed(), intact(round), leftBehind());
        return ms;
    };
    const auto lftpUpload = [&](const char* round, int hoursAhead) {
        change(round, hoursAhead);
        QByteArray said;
        const qint64 ms = runLftp(
            server, QStringLiteral("mirror -R -P4 --only-newer --no-perms %1 %2").arg(local.path(), remote),
            &said);
        if (qEnvironmentVariableIsSet("QM_BENCH_COMMANDS")) {
            QList<QByteArray> sent;
            for (const QByteArray& line : said.split('\n'))
                if (line.contains("---> "))
                    sent << line.mid(line.indexOf("---> "));
            std::printf("    lftp, all of it: %s\n", qPrintable(commandCounts(sent, changed)));
        }
        std::printf("  upload %d changed files: lftp mirror -R -P4 --only-newer %lld ms (%d of %d on the "
                    "server after it)\n",
                    changed, ms, intact(round), changed);
        return ms;
    };
    // Interleaved, so that a slower moment of the machine meets both.
    qint64 ours4 = 0, lftp4 = 0;
    for (int round = 0; round < 2; ++round) {
        const char* mine = round == 0 ? "b" : "d";
        const char* theirsRound = round == 0 ? "c" : "e";
        ours4 += oursUpload(4, mine, 1 + 2 * round);
        lftp4 += lftpUpload(theirsRound, 2 + 2 * round);
    }
    std::printf("  upload, 4 sessions, two rounds: ours %lld ms, lftp mirror -R -P4 --only-newer %lld ms; "
                "ratio %.2f\n",
                ours4, lftp4, lftp4 > 0 ? double(ours4) / double(lftp4) : 0.0);
    const qint64 ours1 = oursUpload(1, "f", 6);
    std::printf("  upload, 1 session: ours %lld ms; ratio to one lftp -P4 round %.2f\n", ours1,
                lftp4 > 0 ? double(ours1) / (double(lftp4) / 2) : 0.0);
    window.session.quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int folders = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 200;
    const int perFolder = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 50;
    ::umask(022);
    {
        FtpServerFixture py;
        if (!py.isRunning()) {
            std::fprintf(stderr, "cannot start pyftpdlib: %s\n", qPrintable(py.errorString()));
            return 1;
        }
        benchServer({QStringLiteral("pyftpdlib (MLSD)"), py.host(), py.port(), FtpServerFixture::kUser,
                     FtpServerFixture::kPassword, QStringLiteral("site"), py.rootPath()},
                    folders, perFolder);
    }
    VsftpdFixture vs;
    if (!vs.isRunning()) {
        std::printf("vsftpd: not run (%s)\n", qPrintable(vs.errorString()));
        return 0;
    }
    benchServer({QStringLiteral("vsftpd (LIST)"), vs.host(), vs.port(), "anonymous", "test@example.org",
                 QStringLiteral("incoming/site"), vs.rootPath()},
                folders, perFolder);
    return 0;
}
