// Before a save replaces a server file, the site may keep the server's
// version on this computer: in <backup folder>/<host>/<server folder>, named
// with the date and time, at most ten per file. Against pyftpdlib.

#include "documents/OpenerTestRig.h"
#include "documents/ServerBackupName.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// Version 0 in the backup check of saves(): what the server holds before the first save.
const QByteArray kOriginal = "<p>original</p>\n";

// The number makes each save's text differ, so a backup's content tells which save wrote it:
// edition(3) is "<p>edit 3</p>\n".
QByteArray edition(int n)
{
    return "<p>edit " + QByteArray::number(n) + "</p>\n";
}
} // namespace

// saves() drives the whole path, from an edit through the opener's upload to the files in the
// backup folder, once per row of saves_data(). namesKeepTheExtension() calls the naming functions
// directly with a fixed time, so it needs no server.
class TestServerBackup : public QObject
{
    Q_OBJECT

private slots:
    void saves_data();
    void saves();
    void namesKeepTheExtension();
};

void TestServerBackup::saves_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("deletedFirst"); // nothing on the server at the save

    QTest::newRow("on, one save") << true << 1 << false;
    // Eleven saves replace versions 0 to 10, one more than the limit, so the original has to go
    // and edit 1 becomes the oldest kept.
    QTest::newRow("on, eleven saves keep ten") << true << 11 << false;
    QTest::newRow("off") << false << 2 << false;
    QTest::newRow("on, no file on the server") << true << 1 << true;
}

void TestServerBackup::saves()
{
    QFETCH(bool, on);
    QFETCH(int, saves);
    QFETCH(bool, deletedFirst);

    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // The page is written and read back directly in the server's root on disk, so the checks don't
    // depend on the FTP client under test.
    const QString page = server.rootPath() + QStringLiteral("/incoming/page.html");
    {
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(kOriginal) == kOriginal.size());
    }
    QTemporaryDir backups;
    ScriptedDialogs dialogs;
    OpenerRig rig;
    rig.site.BackupBeforeSave = on;
    rig.site.BackupFolder = backups.path();
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QVERIFY(rig.cd("/incoming"));
    rig.rows = {fileRow("page.html", kOriginal.size())};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);

    // Removed only after the tab has loaded it: the save then finds nothing to back up. Answering
    // Overwrite lets the upload go on and create the page again, which the loop's compare
    // confirms.
    if (deletedFirst) {
        QVERIFY(QFile::remove(page));
        dialogs.expectAsk(QStringLiteral("was deleted on the server"), UserDialogs::Overwrite);
    }
    for (int n = 1; n <= saves; ++n) {
        const QByteArray before = tab->Editor->textBytes();
        replaceBytes(tab->Editor, 0, before.size(), edition(n));
        QVERIFY(rig.opener->saveDocument());
        // The upload has to end before the page is read back, and before the next save, which must
        // find this edition on the server as the version to back up.
        QVERIFY(rig.waitUploads());
        QCOMPARE(readLocal(page), edition(n));
    }
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QVERIFY(dialogs.allAnswered());

    const QDir place(backups.path() + QStringLiteral("/127.0.0.1/incoming"));
    const QStringList kept =
        ServerBackupName::versionsOf(QStringLiteral("page.html"), place.entryList(QDir::Files));
    // The backup root itself has to be empty, so not even a host folder may be created; the names
    // in kept only serve the failure message.
    if (!on || deletedFirst) {
        QVERIFY2(QDir(backups.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(),
                 qPrintable(kept.join(u' ')));
        return;
    }
    // Nothing else lands in the folder (no temporary files left behind).
    QCOMPARE(place.entryList(QDir::Files | QDir::Hidden).size(), kept.size());
    QCOMPARE(kept.size(), qMin(saves, 10));
    // Oldest first: what the server held before each save, the first ones gone.
    for (int i = 0; i < kept.size(); ++i) {
        // Eleven saves with ten kept: i = 0 gives version 1 and i = 9 gives version 10, while edit
        // 11 is on the server only. One save gives version 0.
        const int version = saves - kept.size() + i; // 0: the original
        QCOMPARE(readLocal(place.filePath(kept.at(i))), version == 0 ? kOriginal : edition(version));
    }
    // The stamp ends at the minute, so saves in quick succession share it and are told apart by
    // the optional number.
    QVERIFY(QRegularExpression(QStringLiteral("^page\\.\\d{4}-\\d{2}-\\d{2}_\\d{4}(_\\d+)?\\.html$"))
                .match(kept.last())
                .hasMatch());
}

void TestServerBackup::namesKeepTheExtension()
{
    const QDateTime when(QDate(2026, 12, 21), QTime(4, 12));
    QCOMPARE(ServerBackupName::make(QStringLiteral("index.html"), when),
             QStringLiteral("index.2026-12-21_0412.html"));
    // The leading dot doesn't start an extension here, so stamp and number go at the end of the
    // name.
    QCOMPARE(ServerBackupName::make(QStringLiteral(".htaccess"), when, 3),
             QStringLiteral(".htaccess.2026-12-21_0412_3"));
    // "_10" sorts after "_9", another file's versions are not counted.
    const QStringList files{QStringLiteral("index.2026-12-21_0412_10.html"),
                            QStringLiteral("index.2026-12-21_0412_9.html"),
                            QStringLiteral("index.2026-12-20_2359.html"), QStringLiteral("index.html"),
                            QStringLiteral("index.2026-12-21_0412.htm")};
    // The input runs from newest to oldest, so the expected order can come only from sorting. The
    // plain index.html has no stamp and is left out.
    QCOMPARE(ServerBackupName::versionsOf(QStringLiteral("index.html"), files),
             (QStringList{QStringLiteral("index.2026-12-20_2359.html"),
                          QStringLiteral("index.2026-12-21_0412_9.html"),
                          QStringLiteral("index.2026-12-21_0412_10.html")}));
}

QTEST_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
