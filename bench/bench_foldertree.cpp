// Recursive download and recursive delete of a tree of small files from
// vsftpd, beside lftp with one connection on the same tree in the same run.
// The download walks the tree (FolderTransfers) and works the queue off
// (TransferRunner), as a Download of a folder row does; the delete is the
// walk the Delete command runs (RecursiveDelete). Needs root (vsftpd) and
// lftp. Usage: bench_foldertree [folders] [files per folder] [KiB per file]

#include "common/MainWindowState.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "support/VsftpdFixture.h"
#include "transfers/FolderTransfers.h"
#include "transfers/RecursiveDelete.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>

namespace {

bool makeTree(const VsftpdFixture& ftpd, int folders, int files, int kib)
{
    const QByteArray data(kib * 1024, 'q');
    for (int d = 0; d < folders; ++d) {
        for (int f = 0; f < files; ++f) {
            if (ftpd.writeFile(QStringLiteral("incoming/tree/d%1/f%2.bin").arg(d).arg(f), data).isEmpty())
                return false;
        }
    }
    // vsftpd's session user deletes in these folders.
    QDirIterator it(ftpd.rootPath() + QStringLiteral("/incoming/tree"), QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(ftpd.rootPath() + QStringLiteral("/incoming/tree")).constData(), 0777);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()).constData(), 0777);
    return true;
}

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

qint64 runLftp(quint16 port, const QString& script, QString* error)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("lftp"),
            {QStringLiteral("-p"), QString::number(port), QStringLiteral("-u"), QStringLiteral("anonymous,"),
             QStringLiteral("-e"), script + "; bye", QStringLiteral("127.0.0.1")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError());
        return -1;
    }
    return t.elapsed();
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
    VsftpdFixture ftpd;
    if (!ftpd.isRunning()) {
        std::printf("vsftpd: %s\n", qPrintable(ftpd.errorString()));
        return 1;
    }
    if (!makeTree(ftpd, folders, files, kib)) {
        std::printf("cannot make the tree\n");
        return 1;
    }
    const int total = folders * files;
    std::printf("tree: %d folders x %d files of %d KiB = %d files\n", folders, files, kib, total);

    MainWindowState state;
    QTemporaryDir work;
    state.TempFolder = work.path();
    FtpClient ftp;
    ftp.HostName = ftpd.host();
    ftp.Port = QString::number(ftpd.port());
    ftp.UserName = "anonymous";
    ftp.PassWord = "bench@example.com";
    ftp.setPassive(true);
    int commands = 0;
    QObject::connect(&ftp, &FtpClient::command, [&commands](const QByteArray&) { ++commands; });
    if (!ftp.connectToServer() || !ftp.pwd()) {
        std::printf("login failed: %s\n", qPrintable(ftp.errorMessage()));
        return 1;
    }
    state.setConnected(true);
    state.CurrentRemoteDir = "/";
    TransferQueueModel queue;
    TransferModes modes;
    const QStringList binary{QStringLiteral(".bin")};
    FtpRemoteSession session(ftp);
    session.setBinaryExtensions(binary);
    TransferRunner runner(state, session, queue, modes, binary);
    RemoteFolderLister lister(session);

    // Download.
    const QString ours = work.filePath(QStringLiteral("ours"));
    commands = 0;
    QElapsedTimer t;
    t.start();
    FolderTransfers::Hooks hooks;
    hooks.log = [](const QString& text) { std::printf("  %s\n", qPrintable(text)); };
    FolderTransfers walk(session, state, lister, hooks);
    walk.downloadFolder("/incoming/tree", ours);
    for (const TransferQueueEntry& entry : walk.entries())
        runner.enqueueTransfer(entry);
    runner.runTransferQueue();
    while (runner.isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 oursDownload = t.elapsed();
    const int downloadCommands = commands;
    const int oursFiles = countFiles(ours);

    QString error;
    const QString theirs = work.filePath(QStringLiteral("lftp"));
    const qint64 lftpDownload =
        runLftp(ftpd.port(), QStringLiteral("mirror --parallel=1 /incoming/tree %1").arg(theirs), &error);
    if (lftpDownload < 0)
        std::printf("lftp mirror failed: %s\n", qPrintable(error));
    std::printf(
        "download  Quillmark %7lld ms (%d files, %.1f commands a file)   lftp mirror %7lld ms (%d files)"
        "   ratio %.2f\n",
        static_cast<long long>(oursDownload), oursFiles, double(downloadCommands) / qMax(1, oursFiles),
        static_cast<long long>(lftpDownload), countFiles(theirs),
        lftpDownload > 0 ? double(oursDownload) / lftpDownload : 0.0);

    // Delete: ours on the tree, then lftp on the same tree made again.
    commands = 0;
    RecursiveDelete remover(session, state, lister, {});
    t.restart();
    remover.deleteFolder("/incoming", "tree");
    const qint64 oursDelete = t.elapsed();
    const int deleteCommands = commands;
    std::printf("delete    Quillmark %7lld ms (%s, %.1f commands a folder)\n",
                static_cast<long long>(oursDelete), qPrintable(remover.summary()),
                double(deleteCommands) / (folders + 1));
    if (!makeTree(ftpd, folders, files, kib)) {
        std::printf("cannot make the tree again\n");
        return 1;
    }
    const qint64 lftpDelete = runLftp(ftpd.port(), QStringLiteral("rm -r /incoming/tree"), &error);
    if (lftpDelete < 0)
        std::printf("lftp rm -r failed: %s\n", qPrintable(error));
    std::printf("delete    lftp rm -r %7lld ms (tree %s)   ratio %.2f\n", static_cast<long long>(lftpDelete),
                ftpd.exists(QStringLiteral("incoming/tree")) ? "still there" : "gone",
                lftpDelete > 0 ? double(oursDelete) / lftpDelete : 0.0);
    ftp.quit();
    return 0;
}
