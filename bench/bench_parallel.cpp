// Folder transfers on several sessions at once, beside lftp in the same run:
// a tree of small files down and up at 4 sessions next to `mirror -P4` /
// `mirror -R -P4`, and at 1 session (the window's) next to `mirror` on one
// connection, on vsftpd and pyftpdlib. Ours walks the tree (FolderTransfers)
// and works the queue off (TransferRunner), as the Download and Upload
// commands do. Then the resident size a queue of 100,000 entries adds.
// Needs root (vsftpd) and lftp. Usage: bench_parallel [folders] [files per folder] [KiB]

#include "common/MainWindowState.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/RemoteSessionFactory.h"
#include "support/FtpServerFixture.h"
#include "support/VsftpdFixture.h"
#include "transfers/FolderTransfers.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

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

int countFiles(const QString& root)
{
    int n = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

qint64 runLftp(const Server& s, const QString& script)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    const QString login = QString::fromUtf8(s.user + ',' + s.password);
    p.start(
        QStringLiteral("lftp"),
        {QStringLiteral("-p"), QString::number(s.port), QStringLiteral("-u"), login, QStringLiteral("-e"),
         QStringLiteral("set ftp:ssl-allow no; set cmd:fail-exit yes; ") + script + QStringLiteral("; bye"),
         s.host});
    if (!p.waitForFinished(900000) || p.exitCode() != 0) {
        std::printf("  lftp failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.elapsed();
}

// One window's session and the runner, with further sessions made here.
struct Ours
{
    MainWindowState state;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    TransferQueueModel queue;
    TransferModes modes;
    QStringList binary{QStringLiteral(".bin")};
    TransferRunner runner{state, session, queue, modes, binary};
    RemoteFolderLister lister{session};
    RemoteLogin login;
    int sessions = 1;
    qint64 walkMs = 0; // of the last transfer: the folder walk before the queue runs

    bool connectTo(const Server& s)
    {
        login.host = s.host;
        login.port = s.port;
        login.user = s.user;
        login.password = s.password;
        ftp.setPassive(true);
        ftp.Timeout = 30;
        if (!session.connectTo(login))
            return false;
        state.setConnected(true);
        state.CurrentRemoteDir = "/";
        runner.hooks().refreshListing = [](int) {};
        runner.hooks().refreshLocalExplorer = [] {};
        runner.hooks().reconnect = [] { return false; };
        runner.hooks().writeLog = [](const QString& text) { std::printf("  %s\n", qPrintable(text)); };
        runner.hooks().simultaneousTransfers = [this] { return sessions; };
        runner.hooks().furtherSessions.newSession = [] {
            auto own = std::make_unique<OwnFtp>();
            own->engine.setPassive(true);
            own->engine.Timeout = 30;
            OwnedRemoteSession owned;
            owned.session = &own->session;
            owned.holder = std::move(own);
            return owned;
        };
        runner.hooks().furtherSessions.login = [this] { return login; };
        runner.hooks().furtherSessions.idleSeconds = [] { return 60; };
        return true;
    }

    qint64 download(const QByteArray& remote, const QString& local)
    {
        QElapsedTimer t;
        t.start();
        FolderTransfers walk(session, state, lister, {});
        walk.downloadFolder(remote, local);
        walkMs = t.elapsed();
        for (const TransferQueueEntry& e : walk.entries())
            runner.enqueueTransfer(e);
        runner.runTransferQueue();
        return queue.isEmpty() ? t.elapsed() : -1;
    }

    qint64 upload(const QString& local, const QByteArray& remoteParent)
    {
        QElapsedTimer t;
        t.start();
        FolderTransfers walk(session, state, lister, {});
        walk.uploadItems({local}, remoteParent);
        walkMs = t.elapsed();
        for (const TransferQueueEntry& e : walk.entries())
            runner.enqueueTransfer(e);
        runner.runTransferQueue();
        return queue.isEmpty() ? t.elapsed() : -1;
    }
};

qint64 residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void line(const char* what, int sessions, qint64 ours, qint64 walk, int oursFiles, const char* peer,
          qint64 theirs, int theirFiles)
{
    std::printf(
        "  %-5s %d session(s): Quillmark %6lld ms (walk %4lld ms, %d files)   lftp %-14s %6lld ms (%d "
        "files)   ratio %.2f\n",
        what, sessions, static_cast<long long>(ours), static_cast<long long>(walk), oursFiles, peer,
        static_cast<long long>(theirs), theirFiles, ours > 0 && theirs > 0 ? double(ours) / theirs : 0.0);
}

void benchServer(const Server& s, int folders, int files, int kib)
{
    std::printf("%s:\n", qPrintable(s.name));
    const QByteArray data(kib * 1024, 'q');
    const QString tree = s.base.isEmpty() ? QStringLiteral("tree") : s.base + QStringLiteral("/tree");
    for (int d = 0; d < folders; ++d)
        for (int f = 0; f < files; ++f)
            s.write(QStringLiteral("%1/d%2/f%3.bin").arg(tree).arg(d).arg(f), data);
    // vsftpd's session user writes below the writable folder.
    QDirIterator it(s.root + u'/' + s.base, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()).constData(), 0777);
    const QByteArray remoteTree = "/" + tree.toUtf8();
    const QByteArray remoteBase = s.base.isEmpty() ? QByteArray() : "/" + s.base.toUtf8();
    QTemporaryDir work;
    for (const int n : {4, 1}) {
        Ours ours;
        ours.sessions = n;
        if (!ours.connectTo(s)) {
            std::printf("  login failed\n");
            return;
        }
        const QString mine = work.filePath(QStringLiteral("ours%1").arg(n));
        const qint64 down = ours.download(remoteTree, mine);
        const QString theirs = work.filePath(QStringLiteral("lftp%1").arg(n));
        const QString p = n > 1 ? QStringLiteral(" -P%1").arg(n) : QString();
        const qint64 lftpDown =
            runLftp(s, QStringLiteral("mirror%1 %2 %3").arg(p, QString::fromUtf8(remoteTree), theirs));
        line("down", n, down, ours.walkMs, countFiles(mine), n > 1 ? "mirror -P4" : "mirror", lftpDown,
             countFiles(theirs));

        const QByteArray upOurs = remoteBase + "/up" + QByteArray::number(n);
        const QByteArray upTheirs = remoteBase + "/lftpup" + QByteArray::number(n);
        ours.session.makeFolder(upOurs);
        const qint64 up = ours.upload(mine, upOurs);
        const qint64 lftpUp =
            runLftp(s, QStringLiteral("mirror -R%1 %2 %3").arg(p, theirs, QString::fromUtf8(upTheirs)));
        line("up", n, up, ours.walkMs, countFiles(s.root + QString::fromUtf8(upOurs)),
             n > 1 ? "mirror -R -P4" : "mirror -R", lftpUp, countFiles(s.root + QString::fromUtf8(upTheirs)));
        ours.session.quit();
    }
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

    // The queue's own memory: 100,000 entries as a folder walk queues them.
    MainWindowState state;
    TransferQueueModel queue;
    const qint64 before = residentKiB();
    for (int i = 0; i < 100000; ++i) {
        const QByteArray remote =
            "/some/folder/d" + QByteArray::number(i / 1000) + "/file" + QByteArray::number(i) + ".html";
        queue.append(TransferQueueEntry::download(
            remote, QStringLiteral("/home/user/sites/mirror/d%1/file%2.html").arg(i / 1000).arg(i),
            QStringLiteral("4096")));
    }
    const qint64 after = residentKiB();
    std::printf(
        "queue of %d entries: resident %lld KiB before, %lld KiB after: %.1f MB more (goal <= 100 MB)\n",
        queue.count(), static_cast<long long>(before), static_cast<long long>(after),
        double(after - before) / 1024.0);
    return 0;
}
