// What the window says about a document: encoding and line-break style, and
// the folder part that tells same-named tabs apart, with the tab's tool tip.

#include "OpenerTestRig.h"

#include "documents/DocumentLabels.h"
#include "documents/ui/LineBreakCounter.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"

#include <QSignalSpy>
#include <QTabBar>

// Checks the labels at two levels. The first tests call the naming functions directly with small
// values and compare the strings they return. The later ones work on real tabs through an
// OpenerRig, so captions, tool tips and the delayed line-break count are read where the window
// reads them. A method ending in _data fills a table, and Qt Test runs the method of the same name
// once per row, fetching columns by name and type. Nothing is kept in the class, so the tests do
// not depend on each other.
class TestDocumentLabels : public QObject
{
    Q_OBJECT
private slots:
    void encodingName();
    void lineBreaks_data();
    void lineBreaks();
    void distinguishingFolders_data();
    void distinguishingFolders();
    void sameNamedRemoteTabs();
    void longTextCountedOncePaused();
    void longTextKeysRecountOnlyForLineBreaks_data();
    void longTextKeysRecountOnlyForLineBreaks();
};

void TestDocumentLabels::encodingName()
{
    QCOMPARE(EncodingName({true, false, LineBreak::LF}), QStringLiteral("UTF-8"));
    // Differs from the line above in the second flag alone, so that flag is what adds the BOM to
    // the name.
    QCOMPARE(EncodingName({true, true, LineBreak::LF}), QStringLiteral("UTF-8 with BOM"));
    QCOMPARE(EncodingName({false, false, LineBreak::CRLF}), QStringLiteral("8-bit"));
}

void TestDocumentLabels::lineBreaks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("lf") << QByteArray("a\nb\n") << "LF";
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << "CRLF";
    QTest::newRow("cr") << QByteArray("a\rb") << "CR";
    QTest::newRow("crlf then lf") << QByteArray("a\r\nb\nc") << "Mixed";
    // One lone CR between two CRLF pairs is enough for Mixed. A CR can only be judged after
    // looking at the byte that follows it.
    QTest::newRow("lone cr among crlf") << QByteArray("a\r\nb\rc\r\n") << "Mixed";
    // The last CR has no byte after it and must still count. If it were dropped, only the LF would
    // be left and the name would be LF.
    QTest::newRow("cr at the very end") << QByteArray("a\nb\r") << "Mixed";
    // The pair counts as one break. Taken as a CR and an LF it would give Mixed.
    QTest::newRow("crlf at the very start") << QByteArray("\r\nx") << "CRLF";
    // With no break in the text the name comes from the third argument, which the test passes as
    // CRLF.
    QTest::newRow("none: the saving style") << QByteArray("abc") << "CRLF";
}

void TestDocumentLabels::lineBreaks()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    QCOMPARE(LineBreakName(text.constData(), text.size(), LineBreak::CRLF), name);
}

void TestDocumentLabels::distinguishingFolders_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("hints");
    // The closing slash of "/www/" does not appear in the hint. One part is already the whole
    // path, so no ellipsis is put before it.
    QTest::newRow("top folders") << QStringList{"/www/", "/blog"} << QStringList{"/www", "/blog"};
    // The last part is enough to tell these apart, so the shared "/home/u/site" shrinks to the
    // ellipsis.
    QTest::newRow("last part differs")
        << QStringList{"/home/u/site/www", "/home/u/site/blog"} << QStringList{"…/www", "…/blog"};
    // Both end in www, so one more part is taken. That reaches the root, and the full path is
    // shown without an ellipsis.
    QTest::newRow("last part equal") << QStringList{"/a/www", "/b/www"} << QStringList{"/a/www", "/b/www"};
    // Each folder gets just the parts it needs: the two that end in www go up to a and b, while
    // blog is already unique and stays short.
    QTest::newRow("deeper") << QStringList{"/s/a/www", "/s/b/www", "/s/c/blog"}
                            << QStringList{"…/a/www", "…/b/www", "…/blog"};
    QTest::newRow("root and a folder") << QStringList{"/", "/www"} << QStringList{"/", "/www"};
}

void TestDocumentLabels::distinguishingFolders()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, hints);
    // The lists are compared whole, so the hints must come back in the order of the folders.
    QCOMPARE(DistinguishingFolders(folders), hints);
}

void TestDocumentLabels::sameNamedRemoteTabs()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile(QStringLiteral("www/index.html"), "<p>w</p>\r\n");
    server.writeFile(QStringLiteral("blog/index.html"), "<p>b</p>\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    rig.tabs->setHostName([] { return QStringLiteral("example.org"); });
    QVERIFY(rig.connectTo(server.port()));
    DocumentTab* www = rig.opener->openRemoteDocument("/www", "index.html");
    QVERIFY(www);
    // Read while there is only one index.html, so the longer caption below is known to come from
    // the second opening.
    QCOMPARE(rig.pages.tabText(rig.pages.indexOf(www)), QStringLiteral("index.html"));
    DocumentTab* blog = rig.opener->openRemoteDocument("/blog", "index.html");
    // The same file name in another folder must get a tab of its own instead of bringing back the
    // first.
    QVERIFY(blog && blog != www);
    // Opening blog also renames the www tab, which was not touched itself.
    QCOMPARE(rig.pages.tabText(rig.pages.indexOf(www)), QStringLiteral("index.html — /www"));
    QCOMPARE(rig.pages.tabText(rig.pages.indexOf(blog)), QStringLiteral("index.html — /blog"));
    // The hint names the server the document came from, port included,
    // rather than whatever the session's host name says.
    QCOMPARE(rig.pages.tabToolTip(rig.pages.indexOf(blog)),
             QStringLiteral("ftp://127.0.0.1:%1/blog/index.html").arg(server.port()));
    // The mark goes after the folder; closing one clash leaves the plain name.
    blog->Editor->insert(QStringLiteral("x"));
    QCOMPARE(rig.pages.tabText(rig.pages.indexOf(blog)), QStringLiteral("index.html — /blog*"));
    // closeDocument acts on the current page. The www document has no changes, so no question is
    // expected.
    rig.pages.setCurrentWidget(www);
    QVERIFY(rig.tabs->closeDocument());
    QCOMPARE(rig.pages.tabText(rig.pages.indexOf(blog)), QStringLiteral("index.html*"));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

void TestDocumentLabels::longTextCountedOncePaused()
{
    OpenerRig rig;
    DocumentTab* tab = rig.tabs->newDocument();
    QByteArray text;
    // The line is 15 bytes long, so the loop stops after 139811 lines, at 2097165 bytes. This is
    // long enough for the count to be put off after an edit.
    while (text.size() < 2 * (1 << 20))
        text += "a line of text\n";
    QVERIFY(tab->Editor->loadBytes(text, DocumentEncoding{}));
    // Right after a load the name is already correct, with no waiting.
    QCOMPARE(rig.tabs->lineBreakName(tab), QStringLiteral("LF"));
    // Made after the load, so signals from loading are not counted.
    QSignalSpy changed(rig.tabs.get(), &DocumentTabs::documentStateChanged);
    // Puts a CRLF at position 0 of a text that has only LF breaks, so the next count must give
    // Mixed.
    tab->Editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "x\r\n");
    // Not at the key: the last count shows until typing pauses.
    QCOMPARE(rig.tabs->lineBreakName(tab), QStringLiteral("LF"));
    // Keeps the event loop turning while it repeats the question, which lets the put-off count
    // run.
    QTRY_COMPARE(rig.tabs->lineBreakName(tab), QStringLiteral("Mixed"));
    // The window has to hear of the new name by this signal, as it does not poll like the line
    // above.
    QVERIFY(changed.count() > 0);
}

void TestDocumentLabels::longTextKeysRecountOnlyForLineBreaks_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("line"); // repeated after start past the size counted at once
    // LineBreak travels as an int, and the test turns it back.
    QTest::addColumn<int>("eolValue");
    // A byte offset into the text, taken before the key is pressed.
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Whether the key must lead to a new count of the whole text, which is a separate matter from
    // whether the name changes.
    QTest::addColumn<bool>("recounted");
    QTest::newRow("letters") << QByteArray() << QByteArray("a line\n") << int(LineBreak::LF) << 3
                             << int(Qt::Key_X) << "LF"
                             << "LF" << false;
    // Offset 6 lies just before the CR of the first line. The letter touches the break but neither
    // splits nor removes it, so no count is needed.
    QTest::newRow("letter at a line end")
        << QByteArray() << QByteArray("a line\r\n") << int(LineBreak::CRLF) << 6 << int(Qt::Key_X) << "CRLF"
        << "CRLF" << false;
    QTest::newRow("backspace of a letter")
        << QByteArray() << QByteArray("a line\n") << int(LineBreak::LF) << 3 << int(Qt::Key_Backspace) << "LF"
        << "LF" << false;
    // Return adds a break, so the text is counted again even though the name stays CRLF.
    QTest::newRow("return") << QByteArray() << QByteArray("a line\r\n") << int(LineBreak::CRLF) << 3
                            << int(Qt::Key_Return) << "CRLF"
                            << "CRLF" << true;
    // Backspace at offset 3 removes the x from "a\rx\n". The removed text holds no break, yet the
    // CR and LF on its two sides become one CRLF, so looking at the removed bytes alone would miss
    // the change.
    QTest::newRow("backspace joins cr and lf")
        << QByteArray("a\rx\n") << QByteArray("a line\r\n") << int(LineBreak::CRLF) << 3
        << int(Qt::Key_Backspace) << "Mixed"
        << "CRLF" << true;
    // Delete at offset 1 takes the CR and leaves "ab\n", so the start now has the LF style of the
    // lines after it.
    QTest::newRow("delete of a lone cr") << QByteArray("a\rb\n") << QByteArray("a line\n")
                                         << int(LineBreak::LF) << 1 << int(Qt::Key_Delete) << "Mixed"
                                         << "LF" << true;
    // Offset 3 is just behind the CRLF, and Backspace must take both bytes. A CR left behind would
    // keep the name at Mixed.
    QTest::newRow("backspace of a line break") << QByteArray("a\r\nb\n") << QByteArray("a line\n")
                                               << int(LineBreak::LF) << 3 << int(Qt::Key_Backspace) << "Mixed"
                                               << "LF" << true;
}

void TestDocumentLabels::longTextKeysRecountOnlyForLineBreaks()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, line);
    QFETCH(int, eolValue);
    const auto eol = LineBreak(eolValue);
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, recounted);
    OpenerRig rig;
    DocumentTab* tab = rig.tabs->newDocument();
    QByteArray text = start;
    // Twice the limit, so the text is still above it after a key that deletes.
    while (text.size() < 2 * LineBreakCounter::CountAtOnce)
        text += line;
    QVERIFY(tab->Editor->loadBytes(text, DocumentEncoding{true, false, eol}));
    QCOMPARE(rig.tabs->lineBreakName(tab), before);
    tab->Editor->setSelectionBytes(caret, caret);
    QSignalSpy counted(rig.tabs.get(), &DocumentTabs::documentStateChanged);
    QTest::keyClick(tab->Editor, Qt::Key(key));
    // Proves that the key reached the editor. Otherwise the rows that expect no count would pass
    // without any edit.
    QVERIFY(tab->Editor->textBytes() != text);
    // The name is asked for as the window does after a key.
    rig.tabs->lineBreakName(tab);
    // Lets signals caused by the key itself arrive before the spy is cleared, so what comes later
    // can be put down to the count.
    QCoreApplication::processEvents();
    counted.clear();
    // A count reads the whole text again, once typing pauses, and says so.
    QTest::qWait(LineBreakCounter::PauseMs + 300);
    QCOMPARE(!counted.isEmpty(), recounted);
    QCOMPARE(rig.tabs->lineBreakName(tab), after);
    // Counts the real text in one go as a cross-check: a name kept without a recount must still be
    // the right one.
    const QByteArray now = tab->Editor->textBytes();
    QCOMPARE(LineBreakName(now.constData(), now.size(), eol), after);
}

QTEST_MAIN(TestDocumentLabels)
#include "tst_documentlabels.moc"
