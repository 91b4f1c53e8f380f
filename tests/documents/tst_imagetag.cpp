// Image tags for pictures on the server, inserted into the current HTML
// document when a picture row is double-clicked: fetched from a real server,
// measured for GIF and JPEG, the selection replaced, the caret before the tag.

#include "OpenerTestRig.h"

#include "documents/ImageTag.h"
#include "documents/ui/ImageTagInserter.h"
#include "ftp/FtpRemoteSession.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

class TestImageTag : public QObject
{
    Q_OBJECT
private slots:
    void tagText();
    void insertFromServer_data();
    void insertFromServer();
};

namespace {
// A GIF's header and first image descriptor: all a reader needs for the size.
QByteArray gifOfSize(quint16 width, quint16 height)
{
    QByteArray g("GIF89a");
    const auto le = [&g](quint16 v) {
        g += char(v & 0xFF);
        g += char(v >> 8);
    };
    le(width);
    le(height);
    g += QByteArray("\x80\x00\x00", 3);             // global colour table of 2, background 0
    g += QByteArray("\x00\x00\x00\xff\xff\xff", 6); // black, white
    g += QByteArray("\x2c\x00\x00\x00\x00", 5);     // image at 0,0
    le(width);
    le(height);
    g += QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7); // a tiny LZW stream and the trailer
    return g;
}

QByteArray encoded(const char* format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
} // namespace

void TestImageTag::tagText()
{
    QCOMPARE(ImageTagText(QStringLiteral("a b.gif"), 3, 2),
             QStringLiteral("<img src=\"a b.gif\" width=\"3\" height=\"2\">"));
    QCOMPARE(ImageTagText(QStringLiteral("x.png"), 0, 7), QStringLiteral("<img src=\"x.png\">"));
    QVERIFY(ImageTagReadsSize(QStringLiteral("LOGO.GIF")));
    QVERIFY(ImageTagReadsSize(QStringLiteral("p.Jpg")));
    QVERIFY(!ImageTagReadsSize(QStringLiteral("p.png")));
}

void TestImageTag::insertFromServer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tag");     // empty: nothing inserted
    QTest::addColumn<bool>("copyStays");  // the fetched file is left in the temporary folder
    QTest::addColumn<QString>("message"); // the error shown, if any
    QTest::newRow("upper-case GIF") << "logo.GIF" << gifOfSize(31, 7)
                                    << "<img src=\"logo.GIF\" width=\"31\" height=\"7\">" << false << "";
    QTest::newRow("JPEG") << "photo.jpg" << encoded("JPG", 12, 5)
                          << "<img src=\"photo.jpg\" width=\"12\" height=\"5\">" << false << "";
    QTest::newRow("PNG without size")
        << "banner.png" << encoded("PNG", 9, 9) << "<img src=\"banner.png\">" << true << "";
    QTest::newRow("unreadable GIF") << "bad.gif" << QByteArray("GIF8") << "" << false << "bad.gif";
}

void TestImageTag::insertFromServer()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tag);
    QFETCH(bool, copyStays);
    QFETCH(QString, message);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile(QStringLiteral("page.html"), "<p>old</p>\n");
    server.writeFile(name, bytes);
    ScriptedDialogs dialogs;
    OpenerRig rig;
    rig.settings.ImageFiles = QStringLiteral("GIF JPG PNG");
    rig.settings.RebuildExtensionLists();
    FtpRemoteSession session(rig.ftp);
    ImageTagInserter inserter(rig.state, session, *rig.tabs);
    rig.opener->hooks().insertImageTag = [&](const RemoteEntry& row) { return inserter.insert(row); };
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow("page.html")};
    rig.opener->openRemoteSelection();
    DocumentEditor* editor = rig.tabs->current()->Editor;
    QVERIFY(editor);
    // "old" is selected: the tag takes its place.
    editor->setSelectionBytes(3, 6);

    rig.rows = {fileRow(name.toUtf8(), bytes.size())};
    if (!message.isEmpty()) {
        // A picture that cannot be read ends the open action: the rows
        // selected after it are left alone.
        dialogs.expectInform(message);
        server.writeFile(QStringLiteral("after.png"), encoded("PNG", 2, 2));
        rig.rows.append(fileRow("after.png", 100));
    }
    rig.opener->openRemoteSelection();
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    QVERIFY2(dialogs.allAnswered(), qPrintable(rig.logLines.join('\n') + editor->textBytes()));
    QCOMPARE(rig.tabs->documents().size(), 1);
    if (tag.isEmpty()) {
        QCOMPARE(editor->textBytes().trimmed(), QByteArray("<p>old</p>"));
    } else {
        // The server sends the page with its own line breaks.
        QCOMPARE(QString::fromUtf8(editor->textBytes()).trimmed(), "<p>" + tag + "</p>");
        QCOMPARE(editor->caretPosition(), 3);
        QVERIFY(!editor->hasSelectedText());
    }
    QCOMPARE(QFile::exists(rig.temp.path() + u'/' + name), copyStays);
}

QTEST_MAIN(TestImageTag)
#include "tst_imagetag.moc"
