// A save must not silently replace a server file someone changed since the
// document was opened: against pyftpdlib (also without MDTM and SIZE, and
// without LIST, where the listing row or the bytes must tell) and vsftpd,
// the file is changed on the server's disk between open and save, and each
// answer of the question is taken.

#include "documents/OpenerTestRig.h"
#include "documents/SaveConflictGuard.h"
#include "ftp/ListingFetch.h"
#include "support/FtpServerFixture.h"
#include "support/LocalFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/VsftpdFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>

namespace {
// kOriginal, kEdited and kSameSize are 11 bytes each and kTheirs is 22, so a size check alone can
// tell only kTheirs from the opened file. In kOriginal the word "one" fills bytes 3 to 5, which is
// the range the test replaces in the editor.
const QByteArray kOriginal = "<p>one</p>\n";
const QByteArray kEdited = "<p>two</p>\n";
const QByteArray kTheirs = "<p>someone else's</p>\n";
const QByteArray kSameSize = "<p>ONE</p>\n";

// The flush comes before setFileTime because bytes still in QFile's buffer would be written later
// and move the modification time again. The chain stops at the first step that fails and returns
// false.
bool writeWithTime(const QString& path, const QByteArray& data, const QDateTime& time)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush() &&
           f.setFileTime(time, QFileDevice::FileModificationTime);
}

// One of the servers the cases run against, its "incoming" folder on disk.
struct Server
{
    // start() fills just one of the two pointers. The fixture lives as long as the Server object,
    // which the test declares before its rig so that the rig is destroyed first.
    std::unique_ptr<FtpServerFixture> pyftpd;
    std::unique_ptr<VsftpdFixture> vsftpd;
    QString folder;
    quint16 port = 0;
    QByteArray user, password;

    // Returns an empty string on success, otherwise the fixture's error text. Any kind other than
    // exactly "vsftpd" starts pyftpdlib.
    QString start(const QString& kind)
    {
        if (kind == QLatin1String("vsftpd")) {
            vsftpd = std::make_unique<VsftpdFixture>();
            if (!vsftpd->isRunning())
                return vsftpd->errorString();
            folder = vsftpd->rootPath() + QStringLiteral("/incoming");
            port = vsftpd->port();
            user = "anonymous";
            password = "guest@example.com";
            return {};
        }
        // The refused commands are read out of the server's display name. "pyftpdlib without MDTM,
        // SIZE and LIST" matches both tests below and refuses three commands, "pyftpdlib without
        // MDTM and SIZE" refuses two, and plain "pyftpdlib" none. Rewording those names in the
        // data table changes what the server refuses.
        QStringList refused;
        if (kind.contains(QLatin1String("without MDTM")))
            refused << QStringLiteral("MDTM") << QStringLiteral("SIZE");
        if (kind.contains(QLatin1String("LIST")))
            refused << QStringLiteral("LIST");
        pyftpd = std::make_unique<FtpServerFixture>(refused);
        if (!pyftpd->isRunning())
            return pyftpd->errorString();
        folder = pyftpd->rootPath() + QStringLiteral("/incoming");
        port = pyftpd->port();
        user = FtpServerFixture::kUser;
        password = FtpServerFixture::kPassword;
        return {};
    }
    QString page() const { return folder + QStringLiteral("/page.html"); }
    // Lists the folder afresh on each call. The pattern matches "page (conflict 2026-12-21
    // 0412).html" but not page.html itself.
    QStringList copies() const
    {
        return QDir(folder).entryList({QStringLiteral("page (conflict *).html")}, QDir::Files);
    }
};
} // namespace

class TestSaveConflict : public QObject
{
    Q_OBJECT

private slots:
    void saveAfterServerChange_data();
    void saveAfterServerChange();
    void copyNameKeepsExtension();
    void fewCommandsPerSave_data();
    void fewCommandsPerSave();
};

void TestSaveConflict::saveAfterServerChange_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("change"); // none, changed, sameSize, sameTime, deleted
    // The test takes this text apart: a "compare" prefix scripts a second dialog, and an
    // "overwrite" ending means that the page itself is sent.
    QTest::addColumn<QString>("answer"); // "" = no question
    QTest::addColumn<bool>("twice");     // a second edit and save, which must not ask

    // The order matters, since the rows after the loop take the first and second entries by
    // position.
    const QStringList servers{QStringLiteral("pyftpdlib"), QStringLiteral("pyftpdlib without MDTM and SIZE"),
                              QStringLiteral("pyftpdlib without MDTM, SIZE and LIST"),
                              QStringLiteral("vsftpd")};
    for (const QString& s : servers) {
        const QByteArray n = s.toUtf8();
        QTest::addRow("%s: unchanged, two saves", n.data()) << s << "none"
                                                            << "" << true;
        QTest::addRow("%s: changed, Overwrite, then again", n.data()) << s << "changed"
                                                                      << "overwrite" << true;
        QTest::addRow("%s: changed, Cancel", n.data()) << s << "changed"
                                                       << "cancel" << false;
        QTest::addRow("%s: same size, later time, Cancel", n.data()) << s << "sameSize"
                                                                     << "cancel" << false;
        QTest::addRow("%s: deleted, Cancel", n.data()) << s << "deleted"
                                                       << "cancel" << false;
        QTest::addRow("%s: changed, copy", n.data()) << s << "changed"
                                                     << "copy" << false;
        QTest::addRow("%s: changed, Compare, Cancel", n.data()) << s << "changed"
                                                                << "compare-cancel" << false;
    }
    // These further combinations run on one server only, while the seven rows of the loop run on
    // all four: 28 rows there and 4 here.
    const QString py = servers.first();
    QTest::newRow("pyftpdlib: changed, Compare, Overwrite") << py << "changed"
                                                            << "compare-overwrite" << false;
    QTest::newRow("pyftpdlib: deleted, Overwrite") << py << "deleted"
                                                   << "overwrite" << false;
    QTest::newRow("pyftpdlib: deleted, copy") << py << "deleted"
                                              << "copy" << false;
    // Only the bytes show a change that keeps the size and the listed minute.
    QTest::newRow("pyftpdlib without MDTM and SIZE: same size and time, Cancel")
        << servers.at(1) << "sameTime"
        << "cancel" << false;
}

void TestSaveConflict::saveAfterServerChange()
{
    QFETCH(QString, server);
    QFETCH(QString, change);
    QFETCH(QString, answer);
    QFETCH(bool, twice);

    Server srv;
    const QString why = srv.start(server);
    if (!why.isEmpty()) {
        if (server == QLatin1String("vsftpd"))
            QSKIP(qPrintable(why));
        QFAIL(qPrintable(why));
    }
    const QDateTime opened = QDateTime::currentDateTimeUtc().addSecs(-7200).addMSecs(0);
    QVERIFY(writeWithTime(srv.page(), kOriginal, opened));
    // vsftpd's session runs as "ftp"; the file the test wrote belongs to root.
    QVERIFY(QFile::setPermissions(srv.page(),
                                  QFile::permissions(srv.page()) | QFile::WriteOther | QFile::ReadOther));

    ScriptedDialogs dialogs;
    OpenerRig rig;
    // vsftpd lets anonymous users neither keep the page's mode on a new
    // file nor set it: this server's answer, given before, is the
    // temporary file.
    if (server == QLatin1String("vsftpd"))
        rig.runner.hooks().rememberedSaveWay = [] { return SaveWay::TemporaryFile; };
    QVERIFY(rig.connectTo(srv.port, srv.user, srv.password));
    QVERIFY(rig.cd("/incoming"));
    rig.rows = {fileRow("page.html", kOriginal.size())};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    // The record taken at open holds the hash of the bytes that arrived.
    QCOMPARE(tab->ServerStamp.hash, QCryptographicHash::hash(kOriginal, QCryptographicHash::Sha256));
    replaceBytes(tab->Editor, 3, 3, "two");
    QCOMPARE(tab->Editor->textBytes(), kEdited);

    QByteArray onServer = kOriginal;
    if (change == QLatin1String("changed"))
        onServer = kTheirs;
    else if (change == QLatin1String("sameSize") || change == QLatin1String("sameTime"))
        onServer = kSameSize;
    if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(srv.page()));
        onServer.clear();
    } else if (change != QLatin1String("none")) {
        const QDateTime when = change == QLatin1String("sameTime") ? opened : opened.addSecs(3600);
        QVERIFY(writeWithTime(srv.page(), onServer, when));
    }

    const bool deleted = change == QLatin1String("deleted");
    const QString question = deleted ? QStringLiteral("was deleted on the server since you opened it")
                                     : QStringLiteral("was changed on the server since you opened it");
    if (answer == QLatin1String("overwrite"))
        dialogs.expectAsk(question, UserDialogs::Overwrite);
    else if (answer == QLatin1String("cancel"))
        dialogs.expectAsk(question, UserDialogs::Cancel);
    else if (answer == QLatin1String("copy"))
        dialogs.expectAsk(question, UserDialogs::SaveCopy);
    else if (answer.startsWith(QLatin1String("compare")))
        dialogs.expectAsk(question, UserDialogs::Compare)
            .expectCompare(QStringLiteral("On the server"), answer.endsWith(QLatin1String("overwrite"))
                                                                ? UserDialogs::Overwrite
                                                                : UserDialogs::Cancel);

    const bool sends = answer.isEmpty() || answer.endsWith(QLatin1String("overwrite"));
    const bool saved = rig.opener->saveDocument();
    QVERIFY(rig.waitUploads());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(saved, sends);

    if (!answer.isEmpty()) {
        const QString& text = dialogs.seen().first().text;
        QVERIFY2(text.contains(QLatin1String("Your document: opened from the version of ")),
                 qPrintable(text));
        QVERIFY2(text.contains(deleted ? QLatin1String("On the server: deleted")
                                       : QLatin1String("On the server: modified ")),
                 qPrintable(text));
        QCOMPARE(bool(dialogs.seen().first().buttons & UserDialogs::Compare), !deleted);
    }
    if (answer.startsWith(QLatin1String("compare"))) {
        const auto& view = dialogs.seen().at(1);
        QCOMPARE(view.left, QString::fromUtf8(kTheirs));
        QCOMPARE(view.right, QString::fromUtf8(kEdited));
    }

    const QStringList copies = srv.copies();
    if (sends) {
        QCOMPARE(readLocal(srv.page()), kEdited);
        QCOMPARE(rig.countCommands("STOR"), 1);
        QCOMPARE(rig.caption(tab), QStringLiteral("page.html"));
        QVERIFY(copies.isEmpty());
    } else {
        // The server's file is as the other party left it; the edit is
        // still the document's, unsaved.
        QCOMPARE(readLocal(srv.page()), deleted ? QByteArray("<missing>") : onServer);
        QCOMPARE(rig.caption(tab), QStringLiteral("page.html*"));
        QCOMPARE(tab->Editor->textBytes(), kEdited);
        if (answer == QLatin1String("copy")) {
            QCOMPARE(rig.countCommands("STOR"), 1);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(readLocal(srv.folder + u'/' + copies.first()), kEdited);
        } else {
            QCOMPARE(rig.countCommands("STOR"), 0);
            QVERIFY(copies.isEmpty());
        }
    }

    if (twice) {
        replaceBytes(tab->Editor, 3, 3, "333");
        QVERIFY(rig.opener->saveDocument());
        QVERIFY(rig.waitUploads());
        QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
        QCOMPARE(readLocal(srv.page()), QByteArray("<p>333</p>\n"));
        QCOMPARE(rig.countCommands("STOR"), 2);
    }
}

void TestSaveConflict::copyNameKeepsExtension()
{
    // A time of 4:12 appears as "0412", without a colon and with its leading zero.
    const QDateTime when(QDate(2026, 12, 21), QTime(4, 12));
    QCOMPARE(SaveConflictGuard::copyName("index.html", when),
             QByteArray("index (conflict 2026-12-21 0412).html"));
    // The number goes inside the brackets after the time, which gives a second copy made in the
    // same minute a name of its own.
    QCOMPARE(SaveConflictGuard::copyName("index.html", when, 2),
             QByteArray("index (conflict 2026-12-21 0412 2).html"));
    QCOMPARE(SaveConflictGuard::copyName("Makefile", when),
             QByteArray("Makefile (conflict 2026-12-21 0412)"));
    // The leading dot does not start an extension, so the whole name stays in front, as with
    // Makefile.
    QCOMPARE(SaveConflictGuard::copyName(".htaccess", when),
             QByteArray(".htaccess (conflict 2026-12-21 0412)"));
}

// A connected save of a page that exists, checked and through a temporary
// file, costs few round trips: with MLST one question for the check and one
// for the temporary file, without it SIZE and MDTM each; nothing but the
// rename names the page after its check, and the record of the new file
// needs no question of its own. Someone's change after that record is
// still found by the next save.
void TestSaveConflict::fewCommandsPerSave_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("most");
    // pyftpdlib's MLST and MLSD follow links: the first save asks STAT once
    // whether the page is one; later saves know it from their own rename.
    QTest::newRow("MLST, 0644") << QStringList() << 0644 << 7 << 7;
    QTest::newRow("MLST, 0755 (not the new files' mode)") << QStringList() << 0755 << 8 << 7;
    // Without MLST the listing is LIST, whose row shows a link as one.
    QTest::newRow("without MLST") << QStringList{QStringLiteral("MLST"), QStringLiteral("MLSD")} << 0644 << 9
                                  << 9;
}

void TestSaveConflict::fewCommandsPerSave()
{
    QFETCH(QStringList, refused);
    QFETCH(int, mode);
    QFETCH(int, first);
    QFETCH(int, most);
    ::umask(022);
    FtpServerFixture server(refused);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString page = server.writeFile(QStringLiteral("www/page.html"), kOriginal);
    QVERIFY(QFile::setPermissions(page, QFileDevice::Permissions(mode == 0755 ? 0x7755 : 0x6644)));
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    QVERIFY(rig.cd("/www"));
    // Opened from its row of the folder's listing, as in the window.
    rig.ftp.HostFileName.clear();
    ListingFetch::Listing listing;
    QVERIFY(ListingFetch::fetch(rig.ftp, ListingFetch::Use::Browse, listing));
    for (const RemoteEntry& row :
         ListingFetch::parse(rig.ftp, listing.lines, listing.machine, "/www", {}).rows)
        if (row.RawName == "page.html")
            rig.rows = {row};
    QCOMPARE(rig.rows.size(), 1);
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);

    for (const QByteArray& text : {QByteArray("<p>1</p>\n"), QByteArray("<p>second</p>\n")}) {
        tab->Editor->selectAll();
        replaceBytes(tab->Editor, 0, tab->Editor->textBytes().size(), text);
        rig.commands.clear();
        QVERIFY(rig.opener->saveDocument());
        QVERIFY(rig.waitUploads());
        QVERIFY(!tab->UploadFailed);
        QCOMPARE(readLocal(page), text);
        const QByteArray sent = rig.commands.join(" | ");
        QVERIFY2(rig.commands.size() <= (text == "<p>1</p>\n" ? first : most), sent.constData());
        QVERIFY2(!sent.contains("TYPE") && !sent.contains("MLSD") && !sent.contains("LIST"),
                 sent.constData());
        QCOMPARE(rig.commands.last(), QByteArray("RNTO page.html"));
        QCOMPARE(rig.countCommands("STOR page.html"), 0);
        QCOMPARE(QFile::permissions(page) & QFileDevice::Permissions(0x7777),
                 QFileDevice::Permissions(mode == 0755 ? 0x7755 : 0x6644));
    }
    QVERIFY(tab->ServerStamp.known());

    // The record taken from the temporary file still tells a change apart.
    QVERIFY(writeWithTime(page, kSameSize, QDateTime::currentDateTimeUtc().addSecs(60)));
    replaceBytes(tab->Editor, 0, 0, "x");
    dialogs.expectAsk(QStringLiteral("was changed on the server since you opened it"), UserDialogs::Cancel);
    QVERIFY(!rig.opener->saveDocument());
    QVERIFY(dialogs.allAnswered());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QCOMPARE(readLocal(page), kSameSize);
}

QTEST_MAIN(TestSaveConflict)
#include "tst_saveconflict.moc"
