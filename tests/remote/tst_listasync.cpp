// The asynchronous listing against pyftpdlib and vsftpd: it reports its end
// after the call returned, once, with the rows the waiting form gives, and a
// walk's listing of a named folder shows a link as the link it is.

#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/RemoteEntry.h"
#include "support/FtpServerFixture.h"
#include "support/VsftpdFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(RemoteFault)

namespace {

// Either server, with the same tree below the folder the test lists:
// sub/a.txt, sub/inner/b.txt, sub/outside -> ../other (a folder).
struct Server
{
    explicit Server(const QString& kind)
    {
        if (kind == QLatin1String("vsftpd")) {
            vsftpd = std::make_unique<VsftpdFixture>();
            base = "/incoming/";
            rootPath = vsftpd->rootPath() + QStringLiteral("/incoming/");
            login.host = vsftpd->host();
            login.port = vsftpd->port();
            running = vsftpd->isRunning();
            why = vsftpd->errorString();
        } else {
            pyftpdlib = std::make_unique<FtpServerFixture>();
            base = "/t/";
            rootPath = pyftpdlib->absolutePath(QStringLiteral("t/"));
            login.host = pyftpdlib->host();
            login.port = pyftpdlib->port();
            login.user = FtpServerFixture::kUser;
            login.password = FtpServerFixture::kPassword;
            running = pyftpdlib->isRunning();
            why = pyftpdlib->errorString();
        }
    }
    bool write(const QString& relPath, const QByteArray& data) const
    {
        if (vsftpd)
            return !vsftpd->writeFile(QStringLiteral("incoming/") + relPath, data).isEmpty();
        return !pyftpdlib->writeFile(QStringLiteral("t/") + relPath, data).isEmpty();
    }
    std::unique_ptr<FtpServerFixture> pyftpdlib;
    std::unique_ptr<VsftpdFixture> vsftpd;
    QByteArray base; // the folder the tree is in, as the server names it
    QString rootPath;
    RemoteLogin login;
    bool running = false;
    QString why;
};

QStringList namesOf(const QVector<RemoteEntry>& rows, bool markFolders = true)
{
    QStringList names;
    for (const RemoteEntry& e : rows) {
        if (e.isParent())
            continue;
        names << e.Name + (markFolders && e.isFolder() ? QStringLiteral("/") : QString()) +
                     (e.isLink() ? QStringLiteral("@") : QString());
    }
    names.sort();
    return names;
}

} // namespace

class TestListAsync : public QObject
{
    Q_OBJECT
private slots:
    void listAsync_data();
    void listAsync();
};

void TestListAsync::listAsync_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("folder"); // below the base; "": where the session is
    QTest::addColumn<ListingUse>("use");
    QTest::addColumn<RemoteFault>("fault");
    QTest::addColumn<QStringList>("names"); // "/" a folder, "@" a link
    const QStringList sub{"a.txt", "inner/", "outside@"};
    for (const QString& server : {QStringLiteral("pyftpdlib"), QStringLiteral("vsftpd")}) {
        const auto row = [&](const char* name) {
            return &QTest::newRow(qPrintable(server + u' ' + QLatin1String(name)));
        };
        *row("walk of a named folder")
            << server << QByteArray("sub") << ListingUse::Walk << RemoteFault::None << sub;
        *row("walk of a folder below") << server << QByteArray("sub/inner") << ListingUse::Walk
                                       << RemoteFault::None << QStringList{"b.txt"};
        *row("browse where it is") << server << QByteArray() << ListingUse::Browse << RemoteFault::None
                                   << QStringList{"other/", "sub/"};
        *row("walk of a missing folder")
            << server << QByteArray("none") << ListingUse::Walk << RemoteFault::NotFound << QStringList{};
        *row("walk of a file") << server << QByteArray("sub/a.txt") << ListingUse::Walk
                               << RemoteFault::NotFound << QStringList{};
        *row("unsendable") << server << QByteArray("sub\r\nDELE sub/a.txt") << ListingUse::Walk
                           << RemoteFault::NotFound << QStringList{};
    }
}

void TestListAsync::listAsync()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, folder);
    QFETCH(ListingUse, use);
    QFETCH(RemoteFault, fault);
    QFETCH(QStringList, names);
    Server s(server);
    if (!s.running && server == QLatin1String("vsftpd"))
        QSKIP(qPrintable(s.why));
    QVERIFY2(s.running, qPrintable(s.why));
    QVERIFY(s.write("sub/a.txt", "abc"));
    QVERIFY(s.write("sub/inner/b.txt", "b"));
    QVERIFY(s.write("other/c.txt", "c"));
    QVERIFY(QFile::link(QStringLiteral("../other"), s.rootPath + QStringLiteral("sub/outside")));

    FtpClient engine;
    FtpRemoteSession session(engine);
    QList<QByteArray> verbs;
    QObject::connect(&engine, &FtpClient::command, &engine,
                     [&verbs](const QByteArray& c) { verbs << c.split(' ').first().toUpper(); });
    QVERIFY(session.connectTo(s.login).ok());
    QVERIFY(session.enterFolder(s.base.size() > 1 ? s.base.chopped(1) : s.base).ok());
    verbs.clear();

    using R = RemoteSession::Request;
    QSignalSpy ends(&session, &RemoteSession::finished);
    const QByteArray path = folder.isEmpty() ? QByteArray() : s.base + folder;
    QVector<RemoteEntry> taken;
    const auto taking =
        QObject::connect(&session, &RemoteSession::finished, &session, [&](R request, const RemoteResult&) {
            if (request == R::List)
                taken = session.takeRows();
        });
    session.listAsync(path, use);
    QCOMPARE(ends.count(), 0); // nothing from inside the call
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    QCOMPARE(ends.at(0).at(0).value<R>(), R::List);
    const auto result = ends.at(0).at(1).value<RemoteResult>();
    QCOMPARE(result.fault, fault);
    QTest::qWait(50);
    QCOMPARE(ends.count(), 1); // reported once
    QVERIFY(!session.isBusy());
    QCOMPARE(namesOf(taken), names);
    QVERIFY(session.takeRows().isEmpty()); // taken once
    if (folder.contains('\r'))
        QCOMPARE(verbs, QList<QByteArray>{}); // refused before anything went out

    // The waiting form is the same request: the same rows, the same fault.
    QObject::disconnect(taking);
    QVector<RemoteEntry> rows;
    QCOMPARE(session.list(path, use, rows).fault, fault);
    QCOMPARE(namesOf(rows), names);
    if (fault == RemoteFault::None && use == ListingUse::Walk)
        QCOMPARE(session.currentFolder(), path); // a walk entered what it listed

    // A second listing while one runs ends with Busy after the call
    // returned and leaves the running one alone.
    if (fault == RemoteFault::None) {
        QObject::connect(&session, &RemoteSession::finished, &session, [&](R request, const RemoteResult& r) {
            if (request == R::List && r)
                taken = session.takeRows();
        });
        taken.clear();
        ends.clear();
        session.listAsync(path, use);
        session.listAsync(path, use);
        QCOMPARE(ends.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, 10000);
        QCOMPARE(ends.at(0).at(1).value<RemoteResult>().fault, RemoteFault::Busy);
        QVERIFY(ends.at(1).at(1).value<RemoteResult>().ok());
        QCOMPARE(namesOf(taken), names);
    }
}

QTEST_GUILESS_MAIN(TestListAsync)
#include "tst_listasync.moc"
