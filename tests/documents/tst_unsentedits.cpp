// Working copies whose edit may not be on the server: the recovery copy made
// when an upload fails and dropped when a later one succeeds, the copies kept
// when the program ends during an upload, and an unsent edit moved aside
// before a fresh copy of the server's file takes its place.

#include "documents/RecoveryFolder.h"
#include "documents/UnsentEdits.h"
#include "support/LocalFiles.h"
#include "support/TempSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestUnsentEdits : public QObject
{
    Q_OBJECT
private slots:
    void failedUploadKeptUntilOneSucceeds();
    void programEndsDuringUpload_data();
    void programEndsDuringUpload();
    void unsentEditSetAsideBeforeFetch();
};

void TestUnsentEdits::failedUploadKeptUntilOneSucceeds()
{
    TempSettings settings;
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("index.html"));
    QVERIFY(writeLocal(copy, "edit one"));
    QStringList log;
    UnsentEdits edits([&log](const QString& text) { log << text; });
    const UnsentEdits::ServerFile file{QStringLiteral("example.org"), "/www", QStringLiteral("index.html"),
                                       true};

    QVERIFY(!edits.uploadEnded(copy, false)); // none of ours ran
    edits.uploadStarting(copy, file);
    QVERIFY(edits.isUploading(copy));
    QVERIFY(edits.uploadEnded(copy, false));
    QVERIFY(!edits.isUploading(copy));
    const QString kept = edits.recoveryCopy(copy);
    QVERIFY(kept.startsWith(RecoveryFolder::root()));
    QCOMPARE(readLocal(kept), QByteArray("edit one"));
    QVERIFY(log.last().contains(QDir::toNativeSeparators(kept)));

    // A second failure refreshes the same copy; a success removes it.
    QVERIFY(writeLocal(copy, "edit two"));
    edits.uploadStarting(copy, file);
    QVERIFY(edits.uploadEnded(copy, false));
    QCOMPARE(edits.recoveryCopy(copy), kept);
    QCOMPARE(readLocal(kept), QByteArray("edit two"));
    edits.uploadStarting(copy, file);
    QVERIFY(edits.uploadEnded(copy, true));
    QVERIFY(edits.recoveryCopy(copy).isEmpty());
    QVERIFY(!QFile::exists(kept));
}

void TestUnsentEdits::programEndsDuringUpload_data()
{
    QTest::addColumn<bool>("temporary");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<bool>("sftp");
    QTest::newRow("temporary copy") << true << false << false;
    QTest::newRow("temporary copy, two saves merged") << true << true << false;
    QTest::newRow("a site's mirror lasts on its own") << false << false << false;
    QTest::newRow("over SFTP: kept apart from the FTP copies") << true << false << true;
}

void TestUnsentEdits::programEndsDuringUpload()
{
    QFETCH(bool, temporary);
    QFETCH(bool, merged);
    QFETCH(bool, sftp);
    TempSettings settings;
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("style.css"));
    QVERIFY(writeLocal(copy, "body{}"));
    UnsentEdits::ServerFile file{QStringLiteral("example.org"), "/www/css", QStringLiteral("style.css"),
                                 temporary};
    if (sftp)
        file.protocol = RemoteProtocol::Sftp;
    const QString place = RecoveryFolder::placeFor(file.host, file.folder, file.name, file.protocol);
    QCOMPARE(place.contains(QStringLiteral("/example.org (SFTP)/www/css/")), sftp);
    QCOMPARE(place == RecoveryFolder::placeFor(file.host, file.folder, file.name), !sftp);
    {
        UnsentEdits edits;
        edits.uploadStarting(copy, file);
        if (merged) {
            edits.uploadStarting(copy, file);
            edits.uploadMerged(copy);
        }
        QVERIFY(edits.isUploading(copy));
    }
    if (temporary)
        QCOMPARE(readLocal(place), QByteArray("body{}"));
    else
        QVERIFY(!QFile::exists(place));
}

void TestUnsentEdits::unsentEditSetAsideBeforeFetch()
{
    TempSettings settings;
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("a.php"));
    UnsentEdits edits;
    const UnsentEdits::ServerFile file{QStringLiteral("h"), "/", QStringLiteral("a.php"), true};

    // Nothing unsent: the fetch may replace the copy, nothing is moved.
    QVERIFY(writeLocal(copy, "server text"));
    QVERIFY(edits.setAsideBeforeFetch(copy));
    QCOMPARE(readLocal(copy), QByteArray("server text"));

    // Twice an edit saved while not connected, then a fresh fetch: each is
    // moved to a free name, none overwritten.
    QVERIFY(writeLocal(work.filePath(QStringLiteral("a.php.not-uploaded")), "older"));
    QVERIFY(writeLocal(copy, "my edit"));
    edits.keptOnlyHere(copy, file);
    QVERIFY(!edits.recoveryCopy(copy).isEmpty());
    QVERIFY(edits.setAsideBeforeFetch(copy));
    QVERIFY(!QFile::exists(copy));
    QVERIFY(edits.recoveryCopy(copy).isEmpty());
    QCOMPARE(readLocal(work.filePath(QStringLiteral("a.php.not-uploaded"))), QByteArray("older"));
    QCOMPARE(readLocal(work.filePath(QStringLiteral("a.php.not-uploaded-1"))), QByteArray("my edit"));

    // Once set aside, the next fetch has nothing to move.
    QVERIFY(writeLocal(copy, "server text"));
    QVERIFY(edits.setAsideBeforeFetch(copy));
    QCOMPARE(readLocal(copy), QByteArray("server text"));
}

QTEST_GUILESS_MAIN(TestUnsentEdits)
#include "tst_unsentedits.moc"
