// One folder per running instance below the user's private temporary
// folder: two instances never share one, a crashed instance's folder is
// cleaned at a later start, a living instance's never.

#include "common/InstanceFolder.h"
#include "common/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Another process that makes its instance folder below parent, reports
// it, and then lives until killed: a second running instance.
struct OtherInstance
{
    pid_t pid = -1;
    QString path;

    explicit OtherInstance(const QString& parent)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // Never returns: the folder and its lock must outlive every
            // normal end, as after a crash.
            auto* folder = new InstanceFolder(parent);
            const QByteArray p = QFile::encodeName(folder->path()) + '\n';
            (void)!::write(fds[1], p.constData(), size_t(p.size()));
            ::close(fds[1]);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        QByteArray line;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        path = QFile::decodeName(line);
    }

    // Killed without a chance to clean up, and reaped.
    void crash()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    ~OtherInstance() { crash(); }
};
#endif

} // namespace

class TestInstanceFolder : public QObject
{
    Q_OBJECT
private slots:
    void folderIsPrivateAndGoesAtExit();
    void crashedInstanceCleanedLivingKept();
};

void TestInstanceFolder::folderIsPrivateAndGoesAtExit()
{
    const QString path = TempFolder::instancePath();
    QVERIFY(!path.isEmpty());
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(TempFolder::path()).absoluteFilePath());
    QCOMPARE(TempFolder::instancePath(), path);
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/lock")));
#ifdef Q_OS_UNIX
    QCOMPARE(int(QFile::permissions(path) & 0x7077), 0x7000);
#endif
    QVERIFY(QFile(path + QStringLiteral("/work.txt")).open(QIODevice::WriteOnly));
    // Our own folder is alive: a start-up clean of another instance spares it.
    TempFolder::removeStaleInstanceFolders();
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/work.txt")));
    TempFolder::removeInstanceFolder();
    QVERIFY(!QFileInfo::exists(path));
}

void TestInstanceFolder::crashedInstanceCleanedLivingKept()
{
#ifndef Q_OS_UNIX
    QSKIP("the second instance is a forked process");
#else
    QTemporaryDir parent;
    OtherInstance other(parent.path());
    QVERIFY(!other.path.isEmpty());
    QVERIFY(QFile(other.path + QStringLiteral("/copy.html")).open(QIODevice::WriteOnly));
    InstanceFolder mine(parent.path());
    QVERIFY(!mine.path().isEmpty());
    QVERIFY(mine.path() != other.path);

    // Both alive: nothing is removed.
    QCOMPARE(InstanceFolder::removeStale(parent.path()), 0);
    QVERIFY(QFileInfo::exists(other.path + QStringLiteral("/copy.html")));

    // The other one dies without cleaning up: its folder goes at the next
    // clean, ours stays.
    other.crash();
    QVERIFY(QFileInfo::exists(other.path));
    QCOMPARE(InstanceFolder::removeStale(parent.path()), 1);
    QVERIFY(!QFileInfo::exists(other.path));
    QVERIFY(QFileInfo::exists(mine.path() + QStringLiteral("/lock")));
#endif
}

QTEST_GUILESS_MAIN(TestInstanceFolder)
#include "tst_instancefolder.moc"
