// What the login learns from FEAT: the reply's parsing, the exchange
// against real servers (with and without TLS), and servers without FEAT.

#include "ftp/FtpClient.h"
#include "ftp/FtpFeatures.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedFtpServer.h"
#include "support/VsftpdFixture.h"

#include <QTest>
#include <algorithm>

// Checks feature lists at two levels: reply lines handed straight to FtpFeatures::fromReplyLines,
// and whole logins through FtpClient, whose features() and hasFeature() are read afterwards. The
// real-server run records the client's command and display signals in lists and judges the order
// of commands by their positions there. The scripted run leaves that to the server, which is told
// its replies before the client connects and is asked for failures() at the end. Every row builds
// its own objects, so no state passes between rows.
class TestFtpFeatures : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void realServers_data();
    void realServers();
    void scriptedLogins_data();
    void scriptedLogins();
};

void TestFtpFeatures::parse_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QByteArray>("mlstParameters");

    QTest::newRow("typical") << QList<QByteArray>{"211-Features supported:",    " EPRT", " MDTM",
                                                  " MLST type*;size*;modify*;", " UTF8", "211 End"}
                             << QList<QByteArray>{"EPRT", "MDTM", "MLST", "UTF8"}
                             << QByteArray("type*;size*;modify*;");
    // Names come out in upper case while parameters keep their case, so Type*;Size*; is expected
    // unchanged, without the blanks around it.
    QTest::newRow("lower case, blanks, CR left over")
        << QList<QByteArray>{"211-Extensions", "  mlst   Type*;Size*;  ", " rest stream\r", "211 End."}
        << QList<QByteArray>{"MLST", "REST"} << QByteArray("Type*;Size*;");
    // A feature line must begin with a blank: SIZE and 211-MDTM do not, and a line of one blank
    // holds no name, so nothing is left.
    QTest::newRow("text lines are not features")
        << QList<QByteArray>{"211-Features:", "SIZE without a blank", "211-MDTM", " ", "211 End"}
        << QList<QByteArray>{} << QByteArray();
    QTest::newRow("no inner lines") << QList<QByteArray>{"211 No features"} << QList<QByteArray>{}
                                    << QByteArray();
}

void TestFtpFeatures::parse()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, mlstParameters);
    const FtpFeatures f = FtpFeatures::fromReplyLines(lines);
    QCOMPARE(f.names(), names);
    QCOMPARE(f.isEmpty(), names.isEmpty());
    // has() and parameters() must ignore case, while names() holds upper case. Without MLST the
    // parameters are expected empty.
    QCOMPARE(f.has("mlst"), names.contains("MLST"));
    QCOMPARE(f.parameters("Mlst"), mlstParameters);
}

void TestFtpFeatures::realServers_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("mlst");
    QTest::newRow("pyftpdlib") << "pyftpdlib" << true;
    QTest::newRow("vsftpd") << "vsftpd" << false;
    QTest::newRow("vsftpd, explicit TLS") << "vsftpd-tls" << false;
}

void TestFtpFeatures::realServers()
{
    QFETCH(QString, server);
    QFETCH(bool, mlst);
    // Declared before the client, so the client is destroyed first and its server outlives it.
    std::unique_ptr<FtpServerFixture> py;
    std::unique_ptr<VsftpdFixture> vs;
    FtpClient c;
    if (server == "pyftpdlib") {
        py = std::make_unique<FtpServerFixture>();
        QVERIFY2(py->isRunning(), qPrintable(py->errorString()));
        c.HostName = py->host();
        c.Port = QString::number(py->port());
        c.UserName = FtpServerFixture::kUser;
        c.PassWord = FtpServerFixture::kPassword;
    } else {
        const bool tls = server == "vsftpd-tls";
        vs = std::make_unique<VsftpdFixture>(tls ? VsftpdFixture::Tls::Explicit : VsftpdFixture::Tls::None);
        if (!vs->isRunning()) {
            // Held in a named variable because the macros below take a pointer into its bytes.
            // With CI set a missing vsftpd fails the row, elsewhere it only skips it; both macros
            // leave the function.
            const QByteArray why = "vsftpd unavailable: " + vs->errorString().toUtf8();
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL(why.constData());
            QSKIP(why.constData());
        }
        c.HostName = vs->host();
        c.Port = QString::number(vs->port());
        c.UserName = "anonymous";
        c.PassWord = "guest@example.com";
        if (tls) {
            c.Encryption = FtpClient::Security::ExplicitRequired;
            c.TrustedCertificate = FtpClient::fingerprint(vs->certificate());
        }
    }
    QList<QByteArray> sent, shown;
    // Connected before connectToServer(), otherwise the login's own commands would be absent from
    // the lists and the positions below would mean nothing.
    connect(&c, &FtpClient::command, &c, [&](const QByteArray& cmd) { sent << cmd; });
    connect(&c, &FtpClient::display, &c, [&](const QByteArray& l) { shown << l; });
    c.Timeout = 10;
    QVERIFY2(c.connectToServer(), qPrintable(c.errorMessage()));
    QVERIFY(c.connected());

    QVERIFY(!c.features().isEmpty());
    QVERIFY(c.hasFeature("SIZE"));
    QVERIFY(c.hasFeature("mdtm"));
    QCOMPARE(c.hasFeature("MLST"), mlst);
    // FEAT comes once, after the login (and after the data protection).
    QCOMPARE(sent.count("FEAT"), 1);
    const qsizetype feat = sent.indexOf("FEAT");
    // (vsftpd takes an anonymous login without asking for a password)
    QVERIFY(feat > 0 && (sent.at(feat - 1).startsWith("PASS ") || sent.at(feat - 1).startsWith("USER ")));
    if (c.Encryption != FtpClient::Security::Plain)
        QVERIFY(sent.indexOf("PROT P") >= 0 && sent.indexOf("PROT P") < feat);
    // OPTS UTF8 ON exactly when offered, right after FEAT.
    QCOMPARE(sent.count("OPTS UTF8 ON"), c.hasFeature("UTF8") ? 1 : 0);
    if (c.hasFeature("UTF8"))
        QCOMPARE(sent.indexOf("OPTS UTF8 ON"), feat + 1);
    // Nothing else may follow the login. With USER, PASS, FEAT and OPTS UTF8 ON sent, feat is 2
    // and the size must be 2 + 1 + 1 = 4.
    QCOMPARE(sent.size(), feat + 1 + (c.hasFeature("UTF8") ? 1 : 0));
    if (server == "pyftpdlib")
        QVERIFY(c.hasFeature("UTF8"));
    // The log shows the exchange: the command and the feature lines.
    QVERIFY(shown.contains("> FEAT"));
    // A blank after the code marks the last line of a reply; the opening line has a hyphen there
    // and would not match.
    QVERIFY(std::any_of(shown.cbegin(), shown.cend(),
                        [](const QByteArray& l) { return l.startsWith("< 211 "); }));
    // Two blanks: one belongs to the log's prefix, the other is the feature line's own leading
    // blank.
    QVERIFY(shown.contains("<  SIZE"));

    // The session works after it; a new login learns the features again.
    QVERIFY2(c.pwd(), qPrintable(c.errorMessage()));
    QVERIFY(c.quit());
    // quit() must drop the learned features, so the check after the second login can only pass on
    // a fresh FEAT.
    QVERIFY(!c.hasFeature("SIZE"));
    QVERIFY2(c.connectToServer(), qPrintable(c.errorMessage()));
    QVERIFY(c.hasFeature("SIZE"));
    QCOMPARE(sent.count("FEAT"), 2);
}

void TestFtpFeatures::scriptedLogins_data()
{
    QTest::addColumn<QByteArray>("userReply");
    QTest::addColumn<QByteArray>("featReply");
    QTest::addColumn<QList<QByteArray>>("features");
    QTest::addColumn<bool>("opts");

    QTest::newRow("502: no features")
        << QByteArray("331 pw\r\n") << QByteArray("502 No.\r\n") << QList<QByteArray>{} << false;
    QTest::newRow("500: no features")
        << QByteArray("331 pw\r\n") << QByteArray("500 What?\r\n") << QList<QByteArray>{} << false;
    // A 230 to USER ends the login without PASS. The reply has UTF8 before MLST but MLST is
    // expected first: names() is ordered by name, not by arrival.
    QTest::newRow("no password asked, UTF8 offered")
        << QByteArray("230 in\r\n") << QByteArray("211-Features\r\n UTF8\r\n MLST size*;\r\n211 End\r\n")
        << QList<QByteArray>{"MLST", "UTF8"} << true;
    // The last column says that OPTS is sent, not that it is accepted; UTF8 stays in the list
    // after the 501.
    QTest::newRow("OPTS refused") << QByteArray("331 pw\r\n") << QByteArray("211-F\r\n UTF8\r\n211 E\r\n")
                                  << QList<QByteArray>{"UTF8"} << true;
}

void TestFtpFeatures::scriptedLogins()
{
    QFETCH(QByteArray, userReply);
    QFETCH(QByteArray, featReply);
    QFETCH(QList<QByteArray>, features);
    QFETCH(bool, opts);
    ScriptedFtpServer s;
    QVERIFY(s.isListening());
    s.setGreeting("220 hi\r\n");
    s.expect("USER u", userReply);
    if (!userReply.startsWith("230"))
        s.expect("PASS p", "230 in\r\n");
    s.expect("FEAT", featReply);
    // The tag is compared with a QByteArray so that the characters count; two char pointers would
    // compare addresses.
    if (opts)
        s.expect("OPTS UTF8 ON",
                 QTest::currentDataTag() == QByteArray("OPTS refused") ? "501 No.\r\n" : "200 Always.\r\n");
    // PWD after the login shows that the earlier replies were consumed; a leftover one would be
    // taken for its answer.
    s.expect("PWD", "257 \"/\"\r\n");

    FtpClient c;
    c.HostName = QStringLiteral("127.0.0.1");
    c.Port = QString::number(s.port());
    c.UserName = "u";
    c.PassWord = "p";
    c.Timeout = 5;
    QVERIFY2(c.connectToServer(), qPrintable(c.errorMessage()));
    QVERIFY(c.connected());
    QCOMPARE(c.features().names(), features);
    QVERIFY2(c.pwd(), qPrintable(c.errorMessage()));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
}

QTEST_GUILESS_MAIN(TestFtpFeatures)
#include "tst_ftpfeatures.moc"
