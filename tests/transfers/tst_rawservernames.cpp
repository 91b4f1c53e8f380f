// A server name that is not UTF-8 (vsftpd passes the bytes of the disk
// through) in the real window: the list shows it read as Latin-1, and open,
// save and download use its own bytes, so the edit lands in that file and
// no look-alike file appears beside it.

#include "RemoteWindowRig.h"

#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentOpener.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "support/VsftpdFixture.h"
#include "transfers/TransferRunner.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const QByteArray kRawName("caf\xe9.html"); // Latin-1, not valid UTF-8

bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    const passwd* ftp = ::getpwnam("ftp"); // vsftpd's anonymous sessions may replace it
    const bool owned = ftp && ::fchown(fd, ftp->pw_uid, ftp->pw_gid) == 0;
    return ::close(fd) == 0 && ok && owned;
}

QByteArray readRaw(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

// The names in a folder as bytes.
QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray n(e->d_name);
            if (n != "." && n != "..")
                names << n;
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class TestRawServerNames : public QObject
{
    Q_OBJECT
private slots:
    void openSaveAndDownload();
};

void TestRawServerNames::openSaveAndDownload()
{
    VsftpdFixture ftpd;
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    const QByteArray incoming = QFile::encodeName(ftpd.rootPath()) + "/incoming/";
    QVERIFY(writeRaw(incoming + kRawName, "<p>old</p>\n"));
    // The fixture's folder is removed through QDir, which cannot name it.
    const auto unlinkRaw = qScopeGuard([&] { ::unlink((incoming + kRawName).constData()); });

    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(ftpd.port()));
    QVERIFY(rig.goTo("/incoming"));
    const int row = rig.model()->rowOfName(kRawName);
    QVERIFY2(row >= 0, qPrintable(rig.shownNames().join(u' ')));
    QCOMPARE(rig.model()->entries().at(row).Name, QStringLiteral("caf\u00e9.html"));

    // Open the row and save an edit: the file of those bytes changes.
    DocumentTab* tab = rig.window->controllers().opener().openRemoteDocument("/incoming", kRawName);
    QVERIFY(tab && tab->Editor);
    QCOMPARE(tab->Editor->textBytes(), QByteArray("<p>old</p>\n"));
    tab->Editor->setCursorPosition(0, 0);
    tab->Editor->insert(QStringLiteral("<!-- new -->"));
    QVERIFY(rig.window->controllers().opener().saveTab(tab));
    QTRY_VERIFY_WITH_TIMEOUT(readRaw(incoming + kRawName) == "<!-- new --><p>old</p>\n", 15000);
    QTRY_VERIFY(!rig.window->state().busy());
    QVERIFY(!tab->UploadFailed);
    QCOMPARE(namesIn(incoming), QList<QByteArray>{kRawName});
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    for (const QByteArray& c : rig.commands)
        QVERIFY2(!c.contains("caf\xc3") && !c.contains("caf\xef\xbf\xbd"), c.constData());

    // A download through the queue names the file by its bytes too.
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("cafe.html"));
    rig.window->controllers().transfers().enqueueTransfer(
        TransferQueueEntry::download(kRawName, target, QStringLiteral("23")));
    rig.window->controllers().transfers().runTransferQueue();
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.window->controllers().transfers().isRunning() && !rig.window->state().busy(), 15000);
    QFile got(target);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), QByteArray("<!-- new --><p>old</p>\n"));
}

QTEST_MAIN(TestRawServerNames)
#include "tst_rawservernames.moc"
