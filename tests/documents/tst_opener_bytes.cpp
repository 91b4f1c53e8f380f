// Byte safety of the main road: open a server file, change one line, save.
// Every byte the user did not change comes back as the server had it: the
// document travels in TYPE I both ways, so a server that rewrites line
// breaks in ASCII mode (pyftpdlib) changes nothing either.

#include "documents/OpenerTestRig.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/VsftpdFixture.h"

#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestOpenerBytes : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void charactersEightBitCannotHoldAreAsked_data();
    void charactersEightBitCannotHoldAreAsked();
};

namespace {
// Typed as key events carrying the text, as a keyboard would.
void type(DocumentEditor* editor, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
    }
}
} // namespace

void TestOpenerBytes::roundTrip_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("shown");    // what the editor holds after the open
    QTest::addColumn<int>("line");            // the line replaced, from 0
    QTest::addColumn<QByteArray>("newLine");  // its new text, without the line break
    QTest::addColumn<QByteArray>("expected"); // the server's file after the save

    struct Case
    {
        const char* name;
        QByteArray original, shown;
        int line;
        QByteArray newLine, expected;
    };
    const Case cases[] = {
        {"LF", "alpha\nbeta\ngamma\n", "alpha\nbeta\ngamma\n", 1, "BETA", "alpha\nBETA\ngamma\n"},
        {"CRLF", "one\r\ntwo\r\nthree\r\n", "one\r\ntwo\r\nthree\r\n", 1, "TWO", "one\r\nTWO\r\nthree\r\n"},
        {"mixed line breaks", "a\r\nb\nc\r\n", "a\r\nb\nc\r\n", 2, "C", "a\r\nb\nC\r\n"},
        {"no final line break", "a\r\nb", "a\r\nb", 0, "A", "A\r\nb"},
        {"Latin-1 above 127, typed byte too", "\xe0\xe9\r\nzw\xf6lf\r\n\xff\r\n",
         "\xe0\xe9\r\nzw\xf6lf\r\n\xff\r\n", 1, "zw\xf6lf \xfc", "\xe0\xe9\r\nzw\xf6lf \xfc\r\n\xff\r\n"},
        {"UTF-8 with byte-order mark", "\xef\xbb\xbfh\xc3\xa9\r\nzwei\r\n", "h\xc3\xa9\r\nzwei\r\n", 1,
         "drei", "\xef\xbb\xbfh\xc3\xa9\r\ndrei\r\n"},
        {"UTF-8 without byte-order mark", "h\xc3\xa9\nzwei\n", "h\xc3\xa9\nzwei\n", 0, "\xc3\xa0",
         "\xc3\xa0\nzwei\n"},
    };
    // pyftpdlib rewrites line breaks in ASCII mode, vsftpd does not: on
    // both, the file comes back as it was but for the line changed.
    for (const char* server : {"pyftpdlib", "vsftpd"}) {
        for (const Case& c : cases)
            QTest::addRow("%s %s", server, c.name)
                << QString::fromLatin1(server) << c.original << c.shown << c.line << c.newLine << c.expected;
    }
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
    // vsftpd lets anonymous users neither keep the file's mode on a new
    // file nor set it: this server's answer, given before, is the
    // temporary file.
    if (vsftpd)
        rig.runner.hooks().rememberedSaveWay = [] { return SaveWay::TemporaryFile; };
    QVERIFY(rig.connectTo(port, user, password));
    QVERIFY(rig.cd("/incoming"));
    rig.rows = {fileRow("doc.txt", original.size())};
    rig.opener->openRemoteSelection();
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

    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QVERIFY(!tab->UploadFailed);
    QCOMPARE(serverFile(), expected);
    QCOMPARE(rig.countCommands("TYPE A"), 0);
    QCOMPARE(rig.countCommands("TYPE I"), 1); // the open; the save finds the session in it
    QVERIFY(dialogs.failures().isEmpty());
}

void TestOpenerBytes::charactersEightBitCannotHoldAreAsked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("saved"); // the file afterwards
    const QByteArray page("<p>K\xE4se</p>\n");
    QTest::newRow("page: references")
        << "page.html" << int(UserDialogs::Yes) << QByteArray("\xE4&#8364;<p>K\xE4se</p>\n");
    QTest::newRow("page: UTF-8") << "page.html" << int(UserDialogs::No)
                                 << QByteArray("\xC3\xA4\xE2\x82\xAC<p>K\xC3\xA4se</p>\n");
    QTest::newRow("page: back to the text") << "page.html" << int(UserDialogs::Cancel) << page;
    QTest::newRow("text file: UTF-8")
        << "notes.txt" << int(UserDialogs::Yes) << QByteArray("\xC3\xA4\xE2\x82\xAC<p>K\xC3\xA4se</p>\n");
    QTest::newRow("local text file: back to the text")
        << "local:notes.txt" << int(UserDialogs::Cancel) << page;
    QTest::newRow("local text file: UTF-8") << "local:notes.txt" << int(UserDialogs::Yes)
                                            << QByteArray("\xC3\xA4\xE2\x82\xAC<p>K\xC3\xA4se</p>\n");
}

void TestOpenerBytes::charactersEightBitCannotHoldAreAsked()
{
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(QByteArray, saved);
    const QByteArray page("<p>K\xE4se</p>\n");
    const bool local = name.startsWith(QLatin1String("local:"));
    const QString fileName = local ? name.mid(6) : name;
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile(fileName, page);
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    OpenerRig rig;
    DocumentTab* tab = nullptr;
    if (local) {
        QFile f(folder.filePath(fileName));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(page) == page.size());
        f.close();
        tab = rig.opener->openLocalDocument(folder.path(), fileName);
    } else {
        QVERIFY(rig.connectTo(server.port()));
        rig.rows = {fileRow(fileName.toUtf8())};
        rig.opener->openRemoteSelection();
        tab = rig.tabs->current();
    }
    QVERIFY(tab && tab->Editor);
    QVERIFY(!tab->Encoding.Utf8);
    type(tab->Editor, QString::fromUtf8("\xC3\xA4\xE2\x82\xAC"));

    const bool html = fileName.endsWith(QLatin1String(".html"));
    dialogs.expectAsk(fileName + QStringLiteral(" is 8-bit text, which cannot hold \u20AC (U+20AC)"),
                      UserDialogs::Button(answer));
    QCOMPARE(rig.opener->saveDocument(), answer != UserDialogs::Cancel);
    QVERIFY(rig.waitUploads());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    QVERIFY(dialogs.allAnswered());
    const ScriptedDialogs::Seen& asked = dialogs.seen().first();
    QCOMPARE(asked.buttons & UserDialogs::No, html ? int(UserDialogs::No) : 0);
    QCOMPARE(asked.text.contains(QLatin1String("&#8364;")), html);
    QVERIFY(asked.text.contains(QLatin1String("UTF-8")));

    const QString path = local ? folder.filePath(fileName) : server.absolutePath(fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    QCOMPARE(rig.caption(tab).endsWith(u'*'), answer == UserDialogs::Cancel);
    if (answer == UserDialogs::Cancel) {
        // Back in the text, with what cannot be written selected.
        QCOMPARE(tab->Editor->selectedText(), QString(QChar(0x20AC)));
    } else {
        // Settled: the next save asks nothing.
        QVERIFY(rig.opener->saveDocument());
        QVERIFY(rig.waitUploads());
        QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    }
}

QTEST_MAIN(TestOpenerBytes)
#include "tst_opener_bytes.moc"
