// ftp:// addresses from the command line: what is accepted, how it decodes,
// and that everything else is refused with a reason.
#include "ftp/FtpUrl.h"

#include <QTest>

class TestConnectionUrl : public QObject
{
    Q_OBJECT
private slots:
    void parsesValid_data();
    void parsesValid();
    void refusesInvalid_data();
    void refusesInvalid();
    void displayTextHidesPassword();
    void tlsSchemes_data();
    void tlsSchemes();
    void hostBoxServer_data();
    void hostBoxServer();
};

void TestConnectionUrl::tlsSchemes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ftp") << "ftp://h/a" << int(FtpUrl::Scheme::Ftp) << 0 << "ftp://h/a";
    QTest::newRow("ftpes: explicit TLS") << "ftpes://h/a" << int(FtpUrl::Scheme::Ftpes) << 0 << "ftpes://h/a";
    QTest::newRow("ftps: implicit TLS, port 990")
        << "ftps://h/a" << int(FtpUrl::Scheme::Ftps) << 990 << "ftps://h:990/a";
    QTest::newRow("ftps with its own port")
        << "FTPS://[::1]:2990/" << int(FtpUrl::Scheme::Ftps) << 2990 << "ftps://[::1]:2990/";
}

void TestConnectionUrl::tlsSchemes()
{
    QFETCH(QString, text);
    QFETCH(int, scheme);
    QFETCH(int, port);
    QFETCH(QString, shown);
    QVERIFY(FtpUrl::looksLikeFtpUrl(text));
    QString error;
    const auto url = FtpUrl::parse(text, &error);
    QVERIFY2(url, qPrintable(error));
    QCOMPARE(int(url->scheme), scheme);
    QCOMPARE(int(url->port), port);
    QCOMPARE(url->displayText(), shown);
    QVERIFY(!FtpUrl::looksLikeFtpUrl(QStringLiteral("ftpx://h/")));
}

void TestConnectionUrl::hostBoxServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    QTest::newRow("ftp, bare IPv6") << "ftp://[::1]/"
                                    << "::1";
    QTest::newRow("ftp, IPv6 and port") << "ftp://[::1]:2121/"
                                        << "[::1]:2121";
    QTest::newRow("ftpes, IPv6 without port") << "ftpes://[::1]/"
                                              << "ftpes://[::1]";
    QTest::newRow("ftps, IPv6 and port") << "ftps://[::1]:2990/x"
                                         << "ftps://[::1]:2990";
    QTest::newRow("ftpes, name") << "ftpes://h.example/"
                                 << "ftpes://h.example";
}

void TestConnectionUrl::hostBoxServer()
{
    // What the box shows after an address must read back as the same server.
    QFETCH(QString, text);
    QFETCH(QString, box);
    const auto url = FtpUrl::parse(text);
    QVERIFY(url);
    QCOMPARE(url->hostBoxServer(), box);
    QString error;
    const auto again = FtpUrl::parseHostBox(box, &error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(again->host, url->host);
    QCOMPARE(again->scheme, url->scheme);
}

void TestConnectionUrl::parsesValid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("hasPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("host only") << "ftp://example.org"
                               << "example.org" << 0 << "" << false << "" << QByteArray();
    QTest::newRow("scheme in capitals") << "FTP://example.org/"
                                        << "example.org" << 0 << "" << false << "" << QByteArray();
    QTest::newRow("everything") << "ftp://demo:demo@127.0.0.1:2121/blog/"
                                << "127.0.0.1" << 2121 << "demo" << true << "demo" << QByteArray("blog/");
    QTest::newRow("user without password") << "ftp://bob@h/x.html"
                                           << "h" << 0 << "bob" << false << "" << QByteArray("x.html");
    QTest::newRow("empty password is a password") << "ftp://bob:@h"
                                                  << "h" << 0 << "bob" << true << "" << QByteArray();
    QTest::newRow("escapes in user and password") << "ftp://a%40b:p%3A%2F%25@h"
                                                  << "h" << 0 << "a@b" << true << "p:/%" << QByteArray();
    QTest::newRow("last @ separates the host") << "ftp://u:p@ss@h"
                                               << "h" << 0 << "u" << true << "p@ss" << QByteArray();
    QTest::newRow("IPv6 with port") << "ftp://[::1]:21/"
                                    << "::1" << 21 << "" << false << "" << QByteArray();
    QTest::newRow("IPv6 without port") << "ftp://[fe80::1]"
                                       << "fe80::1" << 0 << "" << false << "" << QByteArray();
    QTest::newRow("absolute path via %2F") << "ftp://h/%2Fvar/www/"
                                           << "h" << 0 << "" << false << "" << QByteArray("/var/www/");
    QTest::newRow("path escapes decode to bytes")
        << "ftp://h/caf%C3%A9%20menu.txt"
        << "h" << 0 << "" << false << "" << QByteArray("caf\xc3\xa9 menu.txt");
    QTest::newRow("Latin-1 byte stays a byte")
        << "ftp://h/%E9t%E9.txt"
        << "h" << 0 << "" << false << "" << QByteArray("\xe9t\xe9.txt");
}

void TestConnectionUrl::parsesValid()
{
    QFETCH(QString, text);
    QString error;
    const auto url = FtpUrl::parse(text, &error);
    QVERIFY2(url.has_value(), qPrintable(error));
    QTEST(url->host, "host");
    QTEST(int(url->port), "port");
    QTEST(url->user, "user");
    QTEST(url->hasPassword, "hasPassword");
    QTEST(url->password, "password");
    QTEST(url->path, "path");
}

void TestConnectionUrl::refusesInvalid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason"); // a fragment of the message

    QTest::newRow("other scheme") << "http://h/"
                                  << "ftp://";
    QTest::newRow("no scheme") << "h/index.html"
                               << "ftp://";
    QTest::newRow("no host") << "ftp:///x"
                             << "no host";
    QTest::newRow("user but no host") << "ftp://u:p@"
                                      << "no host";
    QTest::newRow("empty user") << "ftp://:p@h"
                                << "user name";
    QTest::newRow("port zero") << "ftp://h:0"
                               << "port";
    QTest::newRow("port too big") << "ftp://h:65536"
                                  << "port";
    QTest::newRow("port not a number") << "ftp://h:21a"
                                       << "port";
    QTest::newRow("empty port") << "ftp://h:"
                                << "port";
    QTest::newRow("signed port") << "ftp://h:+21"
                                 << "port";
    QTest::newRow("bare IPv6") << "ftp://::1/"
                               << "brackets";
    QTest::newRow("unclosed bracket") << "ftp://[::1/"
                                      << "\"]\"";
    QTest::newRow("IPv4 in brackets") << "ftp://[127.0.0.1]/"
                                      << "IPv6";
    QTest::newRow("text after bracket") << "ftp://[::1]x/"
                                        << "after";
    QTest::newRow("query") << "ftp://h/a?b"
                           << "query";
    QTest::newRow("fragment") << "ftp://h/a#b"
                              << "fragment";
    QTest::newRow("blank") << "ftp://h/a b"
                           << "blank";
    QTest::newRow("CRLF escaped in path") << "ftp://h/a%0D%0ADELE%20x"
                                          << "line break";
    QTest::newRow("LF escaped in password") << "ftp://u:p%0A@h"
                                            << "password";
    QTest::newRow("NUL escaped in user") << "ftp://u%00@h"
                                         << "user name";
    QTest::newRow("short escape") << "ftp://h/a%4"
                                  << "escape";
    QTest::newRow("bad hex escape") << "ftp://h/a%zz"
                                    << "escape";
    QTest::newRow("odd host character") << "ftp://h!st/"
                                        << "host name";
    QTest::newRow("sftp is not the FTP connection's") << "sftp://u:p@h/"
                                                      << "cannot open sftp://";
}

void TestConnectionUrl::refusesInvalid()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!FtpUrl::parse(text, &error).has_value());
    QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
}

void TestConnectionUrl::displayTextHidesPassword()
{
    const auto url = FtpUrl::parse(QStringLiteral("ftp://bob:topsecret@[::1]:2121/a%20b/"));
    QVERIFY(url.has_value());
    QCOMPARE(url->displayText(), QStringLiteral("ftp://bob@[::1]:2121/a%20b/"));
    QVERIFY(!url->displayText().contains(QStringLiteral("topsecret")));
}

QTEST_GUILESS_MAIN(TestConnectionUrl)
#include "tst_connectionurl.moc"
