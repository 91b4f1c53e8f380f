// Deleting a tree of small files, beside lftp in the same run, on vsftpd and
// pyftpdlib: ours at 4 further sessions (ParallelTreeDelete, as the remote
// list's Delete runs it with "Simultaneous transfers" at 4) and at 1, on the
// window's session (RecursiveDelete), next to `rm -r` on one connection and
// next to four lftp jobs (`rm -r` of a quarter of the folders each, in the
// background, on connections of their own; lftp's rm has no option of its
// own to work in parallel). Each side deletes a fresh copy of the tree and
// the time includes the logins of the sessions it opens.
// Needs root (vsftpd) and lftp. Usage: bench_treedelete [folders] [files per folder] [KiB]

#include "common/EventLoopWait.h"
#include "common/MainWindowState.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/RemoteSessionFactory.h"
#include "support/FtpServerFixture.h"
#include "support/VsftpdFixture.h"
#include "transfers/ParallelTreeDelete.h"
#include "transfers/RecursiveDelete.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/TransferSessionPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

struct OwnFtp : QObject
{
    FtpClient engine;
    FtpRemoteSession session{engine};
};

struct Server
{
    QString name;
    QString host;
    quint16 port = 0;
    QByteArray user;
    QByteArray password;
    QString base; // the writable folder, relative to the root ("" or "incoming")
    std::function<QString(const QString&, const QByteArray&)> write;
    QString root;
};

RemoteLogin loginOf(const Server& s)
{
    RemoteLogin login;
    login.host = s.host;
    login.port = s.port;
    login.user = s.user;
    login.password = s.password;
    return login;
}

void writeTree(const Server& s, const QString& tree, int folders, int files, int kib)
{
    const QByteArray data(kib * 1024, 'q');
    for (int d = 0; d < folders; ++d)
        for (int f = 0; f < files; ++f)
            s.write(QStringLiteral("%1/d%2/f%3.bin").arg(tree).arg(d).arg(f), data);
    // vsftpd's session user changes only what it may write.
    ::chmod(QFile::encodeName(s.root + u'/' + tree).constData(), 0777);
    QDirIterator it(s.root + u'/' + tree, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()).constData(), 0777);
}

qint64 runLftp(const Server& s, const QString& script)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    const QString login = QString::fromUtf8(s.user + ',' + s.password);
    p.start(QStringLiteral("lftp"),
            {QStringLiteral("-p"), QString::number(s.port), QStringLiteral("-u"), login, QStringLiteral("-e"),
             QStringLiteral("set ftp:ssl-allow no; set cmd:fail-exit yes; set net:connection-limit 0; ") +
                 script + QStringLiteral("; bye"),
             s.host});
    if (!p.waitForFinished(900000) || p.exitCode() != 0) {
        std::printf("  lftp failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.elapsed();
}

// Four background jobs, a quarter of the folders each, then the tree itself.
QString fourJobs(const QString& tree, int folders)
{
    QStringList jobs;
    for (int j = 0; j < 4; ++j) {
        QStringList names;
        for (int d = j; d < folders; d += 4)
            names << QStringLiteral("d%1").arg(d);
        if (!names.isEmpty())
            jobs << QStringLiteral("rm -r ") + names.join(u' ') + QStringLiteral(" &");
    }
    return QStringLiteral("cd %1; ").arg(tree) + jobs.join(u' ') +
           QStringLiteral(" wait all; cd /; rmdir %1").arg(tree);
}

qint64 oursParallel(const Server& s, const QByteArray& tree, int sessions, int& removed)
{
    TransferSessionPool::Hooks hooks;
    hooks.newSession = [] {
        auto own = std::make_unique<OwnFtp>();
        own->engine.setPassive(true);
        own->engine.Timeout = 30;
        OwnedRemoteSession owned;
        owned.session = &own->session;
        owned.holder = std::move(own);
        return owned;
    };
    hooks.login = [&] { return loginOf(s); };
    hooks.idleSeconds = [] { return 60; };
    TransferSessionPool pool(hooks);
    QElapsedTimer t;
    t.start();
    ParallelTreeDelete::Hooks runHooks;
    runHooks.writeLog = [](const QString& text) { std::printf("  %s\n", qPrintable(text)); };
    ParallelTreeDelete run(pool, sessions, runHooks);
    run.addFolder(tree);
    run.start();
    // As the remote list's Delete waits: an event loop, so every session's
    // answer is taken as it comes.
    RunEventLoopUntil([&] { return run.isFinished(); }, 900000);
    if (!run.isFinished())
        return -1;
    const qint64 ms = t.elapsed();
    removed = run.itemsRemoved();
    return run.notDeleted().isEmpty() ? ms : -1;
}

qint64 oursOnOneSession(const Server& s, const QByteArray& tree, int& removed)
{
    MainWindowState state;
    FtpClient ftp;
    FtpRemoteSession session(ftp);
    ftp.setPassive(true);
    ftp.Timeout = 30;
    QElapsedTimer t;
    t.start();
    if (!session.connectTo(loginOf(s)))
        return -1;
    state.setConnected(true);
    RemoteFolderLister lister(session);
    RecursiveDelete remover(session, state, lister, {});
    if (!remover.deleteFolderAt(tree))
        return -1;
    removed = remover.counts().filesDeleted + remover.counts().foldersDeleted;
    return t.elapsed();
}

void line(const char* what, qint64 ours, int removed, const char* peer, qint64 theirs, bool gone)
{
    std::printf("  %-11s Quillmark %6lld ms (%d removed)   lftp %-22s %6lld ms (%s)   ratio %.2f\n", what,
                static_cast<long long>(ours), removed, peer, static_cast<long long>(theirs),
                gone ? "all gone" : "NOT all gone", ours > 0 && theirs > 0 ? double(ours) / theirs : 0.0);
}

void benchServer(const Server& s, int folders, int files, int kib)
{
    std::printf("%s:\n", qPrintable(s.name));
    const QString prefix = s.base.isEmpty() ? QString() : s.base + u'/';
    const auto fresh = [&](const QString& name) {
        writeTree(s, prefix + name, folders, files, kib);
        return QByteArray("/") + (prefix + name).toUtf8();
    };
    const auto gone = [&](const QByteArray& tree) {
        return !QFile::exists(s.root + QString::fromUtf8(tree));
    };

    int removed = 0;
    const QByteArray mine4 = fresh(QStringLiteral("ours4"));
    const qint64 ours4 = oursParallel(s, mine4, 4, removed);
    const int removed4 = gone(mine4) ? removed : -1;
    const QByteArray theirsJobs = fresh(QStringLiteral("lftp4"));
    const qint64 lftpJobs = runLftp(s, fourJobs(QString::fromUtf8(theirsJobs), folders));
    line("4 sessions", ours4, removed4, "4 jobs of rm -r", lftpJobs, gone(theirsJobs));

    const QByteArray mine1 = fresh(QStringLiteral("ours1"));
    const qint64 ours1 = oursOnOneSession(s, mine1, removed);
    const QByteArray theirs1 = fresh(QStringLiteral("lftp1"));
    const qint64 lftp1 = runLftp(s, QStringLiteral("rm -r %1").arg(QString::fromUtf8(theirs1)));
    line("1 session", ours1, gone(mine1) ? removed : -1, "rm -r", lftp1, gone(theirs1));
    std::printf("  4 sessions against rm -r on one connection: ratio %.2f\n",
                ours4 > 0 && lftp1 > 0 ? double(ours4) / lftp1 : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int folders = argc > 1 ? atoi(argv[1]) : 20;
    const int files = argc > 2 ? atoi(argv[2]) : 100;
    const int kib = argc > 3 ? atoi(argv[3]) : 4;
    if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty()) {
        std::printf("lftp is not installed\n");
        return 1;
    }
    std::printf("tree: %d folders x %d files of %d KiB\n", folders, files, kib);
    {
        VsftpdFixture ftpd;
        if (!ftpd.isRunning()) {
            std::printf("vsftpd: %s\n", qPrintable(ftpd.errorString()));
        } else {
            Server s{QStringLiteral("vsftpd"),
                     ftpd.host(),
                     ftpd.port(),
                     "anonymous",
                     "bench@example.com",
                     QStringLiteral("incoming"),
                     [&](const QString& p, const QByteArray& d) { return ftpd.writeFile(p, d); },
                     ftpd.rootPath()};
            benchServer(s, folders, files, kib);
        }
    }
    {
        FtpServerFixture py;
        if (!py.isRunning()) {
            std::printf("pyftpdlib: %s\n", qPrintable(py.errorString()));
        } else {
            Server s{QStringLiteral("pyftpdlib"),
                     py.host(),
                     py.port(),
                     FtpServerFixture::kUser,
                     FtpServerFixture::kPassword,
                     QString(),
                     [&](const QString& p, const QByteArray& d) { return py.writeFile(p, d); },
                     py.rootPath()};
            benchServer(s, folders, files, kib);
        }
    }
    return 0;
}
