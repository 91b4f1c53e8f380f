// Byte safety of the main road: open a server file, change one line, save.
// Every byte the user did not change comes back as the server sent it, apart
// from what the server's own ASCII conversion does (pyftpdlib sends LF as
// CRLF and stores CRLF as LF; vsftpd converts nothing).

#include "documents/OpenerTestRig.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/VsftpdFixture.h"

#include <QFile>
#include <QTest>
#include <memory>

class TestOpenerBytes : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
};

void TestOpenerBytes::roundTrip_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("shown");    // what the editor holds after the open
    QTest::addColumn<int>("line");            // the line replaced, from 0
    QTest::addColumn<QByteArray>("newLine");  // its new text, without the line break
    QTest::addColumn<QByteArray>("expected"); // the server's file after the save

    QTest::newRow("pyftpdlib LF comes back LF")
        << "pyftpdlib" << QByteArray("alpha\nbeta\ngamma\n") << QByteArray("alpha\r\nbeta\r\ngamma\r\n") << 1
        << QByteArray("BETA") << QByteArray("alpha\nBETA\ngamma\n");
    QTest::newRow("pyftpdlib no final line break")
        << "pyftpdlib" << QByteArray("a\nb") << QByteArray("a\r\nb") << 0 << QByteArray("A")
        << QByteArray("A\nb");
    QTest::newRow("pyftpdlib Latin-1 above 127")
        << "pyftpdlib" << QByteArray("caf\xe9\nna\xefve \xa4\nend\n")
        << QByteArray("caf\xe9\r\nna\xefve \xa4\r\nend\r\n") << 2 << QByteArray("fin")
        << QByteArray("caf\xe9\nna\xefve \xa4\nfin\n");

    QTest::newRow("vsftpd LF") << "vsftpd" << QByteArray("alpha\nbeta\ngamma\n")
                               << QByteArray("alpha\nbeta\ngamma\n") << 1 << QByteArray("BETA")
                               << QByteArray("alpha\nBETA\ngamma\n");
    QTest::newRow("vsftpd CRLF") << "vsftpd" << QByteArray("one\r\ntwo\r\nthree\r\n")
                                 << QByteArray("one\r\ntwo\r\nthree\r\n") << 1 << QByteArray("TWO")
                                 << QByteArray("one\r\nTWO\r\nthree\r\n");
    QTest::newRow("vsftpd mixed line breaks kept")
        << "vsftpd" << QByteArray("a\r\nb\nc\r\n") << QByteArray("a\r\nb\nc\r\n") << 2 << QByteArray("C")
        << QByteArray("a\r\nb\nC\r\n");
    QTest::newRow("vsftpd Latin-1 above 127, typed byte too")
        << "vsftpd" << QByteArray("\xe0\xe9\r\nzw\xf6lf\r\n\xff\r\n")
        << QByteArray("\xe0\xe9\r\nzw\xf6lf\r\n\xff\r\n") << 1 << QByteArray("zw\xf6lf \xfc")
        << QByteArray("\xe0\xe9\r\nzw\xf6lf \xfc\r\n\xff\r\n");
    QTest::newRow("vsftpd UTF-8 with byte-order mark")
        << "vsftpd" << QByteArray("\xef\xbb\xbfh\xc3\xa9\nzwei\n") << QByteArray("h\xc3\xa9\nzwei\n") << 1
        << QByteArray("drei") << QByteArray("\xef\xbb\xbfh\xc3\xa9\ndrei\n");
}

void TestOpenerBytes::roundTrip()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, shown);
    QFETCH(int, line);
    QFETCH(QByteArray, newLine);
    QFETCH(QByteArray, expected);

    std::unique_ptr<FtpServerFixture> pyftpd;
    std::unique_ptr<VsftpdFixture> vsftpd;
    quint16 port = 0;
    QByteArray user, password;
    std::function<QByteArray()> serverFile;
    if (server == QLatin1String("vsftpd")) {
        vsftpd = std::make_unique<VsftpdFixture>();
        if (!vsftpd->isRunning())
            QSKIP(qPrintable(vsftpd->errorString()));
        const QString path = vsftpd->writeFile("incoming/doc.txt", original);
        // The session runs as "ftp"; the file the test wrote belongs to root.
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOther));
        port = vsftpd->port();
        user = "anonymous";
        password = "guest@example.com";
        serverFile = [&] { return vsftpd->readFile("incoming/doc.txt"); };
    } else {
        pyftpd = std::make_unique<FtpServerFixture>();
        QVERIFY2(pyftpd->isRunning(), qPrintable(pyftpd->errorString()));
        pyftpd->writeFile("incoming/doc.txt", original);
        port = pyftpd->port();
        user = FtpServerFixture::kUser;
        password = FtpServerFixture::kPassword;
        serverFile = [&] { return pyftpd->readFile("incoming/doc.txt"); };
    }

    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(port, user, password));
    QVERIFY(rig.cd("/incoming"));
    rig.rows = {fileRow("doc.txt", original.size())};
    rig.opener->OpenRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    QCOMPARE(tab->Editor->textBytes(), shown);

    DocumentEditor* editor = tab->Editor;
    const long from =
        editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long to =
        editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    replaceBytes(editor, from, to - from, newLine);
    QVERIFY(rig.caption(tab).endsWith(u'*'));

    QVERIFY(rig.opener->SaveDocument());
    QVERIFY(rig.waitUploads());
    QVERIFY(!tab->UploadFailed);
    QCOMPARE(serverFile(), expected);
    QCOMPARE(rig.countCommands("TYPE I"), 0);
    QVERIFY(dialogs.failures().isEmpty());
}

QTEST_MAIN(TestOpenerBytes)
#include "tst_opener_bytes.moc"
