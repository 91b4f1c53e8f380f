// sftp:// addresses beside the FTP ones: what they decode to (an absolute
// path, "/~/" for the home folder, port 22 by default), how they are shown
// and put back in the host box, and that a password never shows.
#include "remote/RemoteAddress.h"

#include <QTest>

// Address strings go through RemoteAddress::parse, and the tests compare the decoded fields and
// the texts built from them. Each table function fills the rows for the test of the same name, and
// Qt Test calls that test once per row, so no state passes between rows. Where a shown or host box
// text is compared, it is also parsed again, which proves the round trip. Rejected input has to
// give an error text instead of an address.
class TestRemoteAddress : public QObject
{
    Q_OBJECT
private slots:
    void sftpAddresses_data();
    void sftpAddresses();
    void hostBoxKeepsTheProtocol_data();
    void hostBoxKeepsTheProtocol();
    void passwordNeverShown_data();
    void passwordNeverShown();
};

void TestRemoteAddress::sftpAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("path"); // relative: below the home folder
    QTest::addColumn<QString>("shown");

    // No path means the home folder: it is held as an empty path and shown as /~/, with the
    // default port written out.
    QTest::newRow("host only: home folder, port 22")
        << "sftp://example.org"
        << "example.org" << 22 << "" << QByteArray() << "sftp://example.org:22/~/";
    QTest::newRow("absolute path") << "sftp://bob@example.org/var/www/"
                                   << "example.org" << 22 << "bob" << QByteArray("/var/www/")
                                   << "sftp://bob@example.org:22/var/www/";
    // A lone slash is the root and stays a one-character path, unlike the empty path of the row
    // without it.
    QTest::newRow("the root") << "sftp://example.org/"
                              << "example.org" << 22 << "" << QByteArray("/") << "sftp://example.org:22/";
    // The scheme is read in any case and shown in lower case, and the password pw is missing from
    // the shown text.
    QTest::newRow("home folder") << "SFTP://bob:pw@example.org:2222/~/"
                                 << "example.org" << 2222 << "bob" << QByteArray()
                                 << "sftp://bob@example.org:2222/~/";
    // The brackets are taken off the host and %20 becomes a space; the shown text puts both back.
    QTest::newRow("below the home folder") << "sftp://[::1]:2222/~/public_html/a%20b.html"
                                           << "::1" << 2222 << "" << QByteArray("public_html/a b.html")
                                           << "sftp://[::1]:2222/~/public_html/a%20b.html";
    QTest::newRow("home without slash") << "sftp://h/~"
                                        << "h" << 22 << "" << QByteArray() << "sftp://h:22/~/";
    QTest::newRow("a tilde inside a name is a name")
        << "sftp://h/~bob/x"
        << "h" << 22 << "" << QByteArray("/~bob/x") << "sftp://h:22/~bob/x";
}

void TestRemoteAddress::sftpAddresses()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QString error;
    const auto address = RemoteAddress::parse(text, &error);
    // The test ends here when parsing failed, so the optional is not dereferenced empty below.
    QVERIFY2(address, qPrintable(error));
    QCOMPARE(address->scheme, RemoteAddress::Scheme::Sftp);
    QCOMPARE(address->protocol(), RemoteProtocol::Sftp);
    QTEST(address->host, "host");
    // QTEST needs the exact type of the column, hence the cast to int.
    QTEST(int(address->port), "port");
    QTEST(address->user, "user");
    QTEST(address->path, "path");
    QCOMPARE(address->displayText(), shown);
    // What is shown reads back as the same place.
    const auto again = RemoteAddress::parse(shown);
    QVERIFY(again);
    QCOMPARE(again->path, address->path);
    QCOMPARE(again->port, address->port);
}

void TestRemoteAddress::hostBoxKeepsTheProtocol_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("protocol");
    QTest::newRow("sftp") << "sftp://u:p@h.example/x"
                          << "sftp://h.example:22" << int(RemoteProtocol::Sftp);
    QTest::newRow("sftp, IPv6 and port") << "sftp://[::1]:2222/"
                                         << "sftp://[::1]:2222" << int(RemoteProtocol::Sftp);
    // FTP has no prefix in the box, so a bare host:port must read back as FTP.
    QTest::newRow("ftp stays bare") << "ftp://h.example:2121/"
                                    << "h.example:2121" << int(RemoteProtocol::Ftp);
}

void TestRemoteAddress::hostBoxKeepsTheProtocol()
{
    QFETCH(QString, text);
    QFETCH(QString, box);
    QFETCH(int, protocol);
    const auto address = RemoteAddress::parse(text);
    QVERIFY(address);
    QCOMPARE(address->hostBoxServer(), box);
    // This search can match in the first row alone, whose address carries that login.
    QVERIFY(!address->hostBoxServer().contains(QStringLiteral("u:p")));
    const auto again = RemoteAddress::parseHostBox(box);
    QVERIFY(again);
    QCOMPARE(int(again->protocol()), protocol);
    QCOMPARE(again->host, address->host);
    QCOMPARE(again->port, address->port);
}

void TestRemoteAddress::passwordNeverShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid") << "sftp://bob:hunter2@h/~/x" << true;
    // 99999 does not fit a port, which ends at 65535.
    QTest::newRow("bad port") << "sftp://bob:hunter2@h:99999/" << false;
    QTest::newRow("query") << "sftp://bob:hunter2@h/x?y" << false;
    // %0A decodes to a line break, which a path may not hold.
    QTest::newRow("line break in the path") << "sftp://bob:hunter2@h/a%0Ab" << false;
    QTest::newRow("no host") << "sftp://bob:hunter2@/" << false;
    QTest::newRow("unknown scheme") << "scp://bob:hunter2@h/" << false;
}

void TestRemoteAddress::passwordNeverShown()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QString error;
    const auto address = RemoteAddress::parse(text, &error);
    QCOMPARE(address.has_value(), valid);
    if (valid) {
        // The password was really read, so its absence below means it was held back.
        QCOMPARE(address->password, QStringLiteral("hunter2"));
        QVERIFY(!address->displayText().contains(QStringLiteral("hunter2")));
        QVERIFY(!address->hostBoxServer().contains(QStringLiteral("hunter2")));
    } else {
        // Without this check an empty error would pass the search for the password.
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains(QStringLiteral("hunter2")), qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(TestRemoteAddress)
#include "tst_remoteaddress.moc"
