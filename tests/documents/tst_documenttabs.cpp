// The document tabs on a real page control, offscreen: naming and the
// untitled counter, lexer choice, the "*" mark, Ctrl+B and block indent,
// closing with its questions, Close All, working-copy deletion, the reload
// offer and picture tabs.

#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "config/CodeTemplateStore.h"
#include "documents/DocumentFiles.h"
#include "documents/SyntaxChooser.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/ImageZoomView.h"
#include "documents/ui/LexerSet.h"
#include "documents/ui/MagnifierCursor.h"
#include "ftp/DisplayLineProcessor.h"
#include "support/LocalFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerpython.h>

namespace {

// Runs DocumentTabs on a real QTabWidget, with the site, the saving and the running upload
// replaced by callbacks that read plain fields of Fixture. A test sets those fields, opens
// documents, sends real key and mouse events, and then reads captions, bytes, log lines and the
// list of saved tabs. Questions to the user are answered by ScriptedDialogs, whose answers must be
// queued before the action that asks. The callbacks read the fields when they are called, so a
// test can change an answer halfway through. The data tables work as Qt Test rows, one run of the
// test per row.
struct Fixture
{
    QTemporaryDir dir;
    QTabWidget pages;
    // Made without a parent. addTab in the constructor hands it to pages, which then deletes it.
    QWidget* explorer = new QWidget;
    MainWindowState state;
    DisplayLineProcessor log{state};
    QStringList logLines;
    // Declared after pages, state and log, to which it is tied. Members are destroyed in reverse
    // order, so the tabs object goes first.
    DocumentTabs docs{pages, explorer, state, &log};
    DocumentTabs::SiteInfo site;
    QList<DocumentTab*> saved;
    // What the save handler answers; false plays a save that failed.
    bool saveResult = true;
    bool uploadRunning = false;

    // The save road's write of a document's text: false, the reason in
    // lastError, when the text cannot be had or the file does not hold it.
    QString lastError;
    bool saveDocumentFile(DocumentTab* tab, const QString& path)
    {
        lastError.clear();
        const std::optional<QByteArray> text = docs.textOf(tab);
        // There is no text to be had while a document is still loading. Writing at that point
        // would put part of a text over the complete file.
        if (!text) {
            lastError = QStringLiteral("no text to save");
            return false;
        }
        if (!DocumentFiles::writeText(path, *text, tab->Encoding, &lastError))
            return false;
        // Reached only after a successful write, so a failed one keeps the document modified.
        docs.markSaved(tab);
        return true;
    }

    Fixture()
    {
        pages.setObjectName(QStringLiteral("PageControl"));
        explorer->setObjectName(QStringLiteral("tabExplorer"));
        pages.addTab(explorer, QStringLiteral("Explorer"));
        // New documents get a folder below this one, so it is set before any test can make them.
        state.TempFolder = dir.path();
        QObject::connect(&log, &DisplayLineProcessor::lineRendered,
                         [this](const QString& text, const QColor&) { logLines << text; });
        docs.setSiteInfo([this] { return site; });
        // Only notes the tab and gives the chosen answer. It writes no file, so a test that needs
        // the bytes on disk calls saveDocumentFile instead.
        docs.setSaveHandler([this](DocumentTab* tab) {
            saved << tab;
            return saveResult;
        });
        docs.setWorkingCopyInUse([this](DocumentTab*) { return uploadRunning; });
        pages.resize(600, 400);
        pages.show();
    }

    // Replaces the content of an existing file, which the reload test uses to change a file under
    // an open document. The QFile closes on return, so the bytes are on disk when the caller gets
    // the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // A document opened from a file of the test folder, as the opener would.
    DocumentTab* open(const QString& name, const QByteArray& bytes, bool remote = false)
    {
        write(name, bytes);
        DocumentTab* tab = docs.createDocumentTab(name);
        // Ends in a slash, like the folder that newDocument sets.
        tab->LocalFolder = dir.path() + u'/';
        tab->HasFile = true;
        tab->IsRemote = remote;
        // A remote document counts here as a copy placed by the program, so closing it may delete
        // its file. A test that wants another combination sets the fields itself.
        tab->IsWorkingCopy = remote;
        // Done before the load, so that the kind is known when the editor gets its lexer.
        docs.chooseSyntaxKind(tab);
        if (!docs.loadDocumentFile(tab))
            return nullptr;
        return tab;
    }

    QString caption(DocumentTab* tab) const { return pages.tabText(pages.indexOf(tab)); }
    // File names in the order of documents(), without the mark or folder that a caption may carry.
    QStringList names() const
    {
        QStringList n;
        for (DocumentTab* t : docs.documents())
            n << t->FileName;
        return n;
    }
};

// Sends real key events at the caret. After a load the caret is at the start, so typing x into
// "abc" gives "xabc".
void type(DocumentTab* tab, const QString& text)
{
    QTest::keyClicks(tab->Editor, text);
}

} // namespace

// Tests that need open documents make a Fixture of their own, so the untitled counter, the
// connection state and the temporary folder start afresh in each.
class TestDocumentTabs : public QObject
{
    Q_OBJECT
private slots:
    void newDocumentsAreNumbered();
    void untitledCounterWraps();
    void syntaxKindByExtension_data();
    void syntaxKindByExtension();
    void editorGetsTheKindsLexer_data();
    void editorGetsTheKindsLexer();
    void settingsRecordFeedsTheLists();
    void storedLexerStylesAreRemoved();
    void propertiesReachLexersMadeBeforeAndAfter();
    void modifiedMarkFollowsUndoAndSave();
    void longTextLoadsWithTheWindowResponding();
    void caretLineIsMarked();
    void templatesExpandInTheDocumentsLineBreaks_data();
    void templatesExpandInTheDocumentsLineBreaks();
    void bracketMatching_data();
    void bracketMatching();
    void tabIndentsSelectedLines();
    void closeExplorerMovesOn();
    void closeMakesThePageBeforeCurrent();
    void closeConnectedAsks_data();
    void closeConnectedAsks();
    void closeOfflineOffersLocalSave();
    void closeAllCancelAtSecond();
    void workingCopyDeletion_data();
    void workingCopyDeletion();
    void deletionWaitsForUpload();
    void reloadAskedOncePerActivationUntilYes();
    void pictureClickZoom();
    void pictureCursors();
    void unreadablePictureTellsTheUser();
    void tabKeysSkipHiddenPages();
    void ctrlTabReachesThePageControl();
    void contextPopupSelectsTabUnderPointer();
    void uploadFailedMarksTab();
};

void TestDocumentTabs::newDocumentsAreNumbered()
{
    Fixture f;
    DocumentTab* a = f.docs.newDocument();
    DocumentTab* b = f.docs.newDocument();
    QCOMPARE(f.names(), (QStringList{"untitled1", "untitled2"}));
    QCOMPARE(f.caption(b), QStringLiteral("untitled2"));
    QCOMPARE(f.pages.tabToolTip(f.pages.indexOf(b)), QStringLiteral("untitled2"));
    QCOMPARE(f.docs.current(), b);
    // A new document is meant for the server from the start but has no file yet. Closing relies on
    // the second part to leave the disk alone.
    QVERIFY(a->IsRemote && !a->HasFile);
    QCOMPARE(a->LocalFolder, f.dir.path() + QStringLiteral("/documents/"));
    QVERIFY(a->Editor);
    QVERIFY(!f.docs.isDocumentModified(a));
    // Numbers do not repeat after a close.
    QVERIFY(f.docs.closeDocument());
    QCOMPARE(f.docs.newDocument()->FileName, QStringLiteral("untitled3"));
}

void TestDocumentTabs::untitledCounterWraps()
{
    Fixture f;
    QStringList seen;
    // Each document is closed before the next is made, so the number comes from the counter and
    // not from the names still open.
    for (int i = 0; i < 257; ++i) {
        seen << f.docs.newDocument()->FileName;
        QVERIFY(f.docs.closeDocument());
    }
    // Index i holds the name made in round i + 1. Index 254 is therefore untitled255, after which
    // the counter goes to 0 and then to 1.
    QCOMPARE(seen.at(254), QStringLiteral("untitled255"));
    QCOMPARE(seen.at(255), QStringLiteral("untitled0"));
    QCOMPARE(seen.at(256), QStringLiteral("untitled1"));
}

void TestDocumentTabs::syntaxKindByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("config.h is C, not HTML") << "config.h" << int(skCpp);
    QTest::newRow("page.php") << "page.php" << int(skPhp);
    QTest::newRow("upper case") << "INDEX.HTM" << int(skHtml);
    QTest::newRow("php3") << "old.php3" << int(skPhp);
    QTest::newRow("xsl") << "t.xsl" << int(skHtml);
    // There is no extension to look up, so the kind passed in comes back.
    QTest::newRow("readme keeps its kind") << "readme" << int(skText);
    // The letters "ml" occur inside "html" and "xml". Searching the list as one string would find
    // them, so whole entries have to be compared.
    QTest::newRow("substring of an entry") << "x.ml" << int(skText);
    // Only "bak" is looked at, and the html before it does not count.
    QTest::newRow("last extension counts") << "page.html.bak" << int(skText);
    QTest::newRow("perl") << "run.cgi" << int(skPerl);
    QTest::newRow("java") << "view.jsp" << int(skJava);
    QTest::newRow("c++") << "main.cpp" << int(skCpp);
    QTest::newRow("sql") << "dump.sql" << int(skSql);
    QTest::newRow("asp") << "default.asp" << int(skAsp);
    // The extension is empty here and must not match an empty entry, such as one left between two
    // separators.
    QTest::newRow("trailing dot") << "file." << int(skText);
    QTest::newRow("css") << "site.CSS" << int(skCss);
    QTest::newRow("javascript") << "app.js" << int(skJavaScript);
    QTest::newRow("json") << "package.json" << int(skJson);
    QTest::newRow("svg") << "logo.svg" << int(skXml);
    // Unlike svg, xml is an entry of the HTML list, and that list decides.
    QTest::newRow("xml stays with the HTML list") << "feed.xml" << int(skHtml);
    QTest::newRow("python") << "app.wsgi" << int(skPython);
    QTest::newRow("markdown") << "README.md" << int(skMarkdown);
    QTest::newRow("yaml") << "config.yml" << int(skYaml);
    QTest::newRow("shell") << "deploy.sh" << int(skShell);
    // The name starts with its only dot, so everything after it is taken as the extension.
    QTest::newRow(".htaccess") << ".htaccess" << int(skConfig);
    QTest::newRow("ini") << "php.ini" << int(skConfig);
}

void TestDocumentTabs::syntaxKindByExtension()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    // Uses the lists as they are by default, with skText as the kind to fall back on.
    QCOMPARE(int(ChooseSyntaxKind(name, skText, SyntaxLists{})), kind);
    // Lists separated by blanks alone, with dots and odd spacing.
    SyntaxLists blanks;
    // Every row must give the same kind with these lists. They mix a leading dot, capitals, double
    // blanks, a blank before a comma and a tab, so "INDEX.HTM" still has to find htm.
    blanks.HtmlExtensions = QStringLiteral("  .HTML htm,xml ,xsl ");
    blanks.PhpExtensions = QStringLiteral("php php3\tphp4");
    QCOMPARE(int(ChooseSyntaxKind(name, skText, blanks)), kind);
}

void TestDocumentTabs::editorGetsTheKindsLexer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("highlighting");
    QTest::addColumn<QString>("lexerClass"); // empty: plain text
    QTest::newRow("php uses the HTML lexer") << "a.php" << true << "QsciLexerHTML";
    QTest::newRow("header uses C++") << "config.h" << true << "QsciLexerCPP";
    QTest::newRow("text has none") << "notes.txt" << true << "";
    QTest::newRow("css") << "a.css" << true << "QsciLexerCSS";
    QTest::newRow("javascript") << "a.js" << true << "QsciLexerJavaScript";
    QTest::newRow("json") << "a.json" << true << "QsciLexerJSON";
    QTest::newRow("svg") << "a.svg" << true << "QsciLexerXML";
    QTest::newRow("python") << "a.py" << true << "QsciLexerPython";
    QTest::newRow("markdown") << "a.md" << true << "QsciLexerMarkdown";
    QTest::newRow("yaml") << "a.yaml" << true << "QsciLexerYAML";
    QTest::newRow("shell") << "a.sh" << true << "QsciLexerBash";
    QTest::newRow("sql") << "a.sql" << true << "QsciLexerSQL";
    QTest::newRow("htaccess") << ".htaccess" << true << "QsciLexerProperties";
    // The same kind of file would have a lexer with highlighting on, so the missing one is due to
    // the setting.
    QTest::newRow("highlighting off") << "a.html" << false << "";
}

void TestDocumentTabs::editorGetsTheKindsLexer()
{
    QFETCH(QString, name);
    QFETCH(bool, highlighting);
    QFETCH(QString, lexerClass);
    Fixture f;
    // Set before the document is opened, because the editor gets its lexer during the load.
    f.docs.setSyntaxLists([highlighting] {
        SyntaxLists l;
        l.SyntaxHighlighting = highlighting;
        return l;
    });
    DocumentTab* tab = f.open(name, "x\n");
    QVERIFY(tab && tab->Editor);
    QsciLexer* lexer = tab->Editor->lexer();
    // No lexer gives an empty string, which matches the empty class name in the table.
    QCOMPARE(lexer ? QString::fromLatin1(lexer->metaObject()->className()) : QString(), lexerClass);
    // The editor must use the lexer kept in the set and not a copy, or later changes of the
    // properties would not reach it.
    if (lexer)
        QCOMPARE(lexer, f.docs.lexers().lexerFor(tab->SyntaxKind));
}

void TestDocumentTabs::settingsRecordFeedsTheLists()
{
    QTabWidget pages;
    pages.addTab(new QWidget, QStringLiteral("Explorer"));
    MainWindowState state;
    AppSettings settings;
    // This constructor takes the settings record itself in place of a callback. The test goes on
    // to change the record and expects the tabs to follow.
    DocumentTabs docs(pages, pages.widget(0), state, settings, nullptr);
    DocumentTab* tab = docs.createDocumentTab(QStringLiteral("page.tpl"));
    docs.chooseSyntaxKind(tab);
    // Nothing lists tpl yet, so the document stays plain text.
    QCOMPARE(int(tab->SyntaxKind), int(skText));
    // Read at each use: a later change of the record counts.
    settings.HtmlExtensions = QStringLiteral("tpl");
    docs.chooseSyntaxKind(tab);
    QCOMPARE(int(tab->SyntaxKind), int(skHtml));
    settings.SyntaxHighlighting = false;
    // Makes the editor without loading a file. The kind is HTML by now, so only the switched-off
    // highlighting explains the missing lexer.
    docs.createEditor(tab);
    QVERIFY(!tab->Editor->lexer());
}

void TestDocumentTabs::storedLexerStylesAreRemoved()
{
    TempSettings temp;
    QSettings settings;
    settings.setValue(QStringLiteral("Editor/Highlighting - PHP/html/style1/color"), 0x030201);
    settings.setValue(QStringLiteral("Editor/Highlighting - C++/cpp/style0/font"), QStringLiteral("Mono"));
    // Lies beside the highlighting groups under the same Editor prefix and must survive the
    // removal.
    settings.setValue(QStringLiteral("Editor/FontSize"), 12);
    LexerSet::removeStoredStyles(settings);
    settings.sync();
    QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("Editor/FontSize")});
    // PHP shares the HTML lexer's kind but has styles of its own.
    LexerSet set;
    const QColor chosen(1, 2, 3);
    // PHP and HTML use the same lexer class. If they shared one object, this colour would also
    // show up in HTML.
    set.lexerFor(skPhp)->setColor(chosen, QsciLexerHTML::Tag);
    QVERIFY(set.lexerFor(skHtml)->color(QsciLexerHTML::Tag) != chosen);
}

void TestDocumentTabs::propertiesReachLexersMadeBeforeAndAfter()
{
    // Lexers are made when first asked for: one made before the properties
    // change and one made after both have the properties' font.
    LexerSet set;
    QsciLexer* before = set.lexerFor(skCpp);
    // Starts from the defaults so that the size is the one value changed.
    EditorProperties p = EditorProperties::defaults();
    p.FontSize = 17;
    set.applyProperties(p);
    QCOMPARE(before->font(QsciLexerCPP::Keyword).pointSize(), 17);
    QsciLexer* after = set.lexerFor(skPython);
    QCOMPARE(after->font(QsciLexerPython::Comment).pointSize(), 17);
    QCOMPARE(after->font(QsciLexerPython::Comment).family(), p.FontFamily);
    // Asking again returns the same object, so lexers are made once per set.
    QCOMPARE(set.lexerFor(skPython), after);
}

void TestDocumentTabs::modifiedMarkFollowsUndoAndSave()
{
    Fixture f;
    DocumentTab* tab = f.open(QStringLiteral("a.txt"), "one\ntwo\n");
    QVERIFY(tab);
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt"));
    type(tab, QStringLiteral("x"));
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt*"));
    QVERIFY(f.docs.isDocumentModified(tab));
    // The text is back at its loaded state, and the mark must go without a save.
    tab->Editor->undo();
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt"));
    type(tab, QStringLiteral("y"));
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt*"));
    // Moves the clean point to "yone\ntwo\n". From here undo and typing are measured against the
    // saved text.
    QVERIFY(f.saveDocumentFile(tab, tab->localPath()));
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt"));
    QCOMPARE(readLocalOrEmpty(tab->localPath()), QByteArray("yone\ntwo\n"));
    type(tab, QStringLiteral("z"));
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt*"));
    tab->Editor->undo(); // back to the saved text
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt"));
    QVERIFY(!f.docs.isDocumentModified(tab));
    // Takes back the y as well. The text is now "one\ntwo\n" while the file holds "yone\ntwo\n",
    // so the document counts as modified although this was its state when it was opened.
    tab->Editor->undo(); // before the save
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt*"));
    // A failed save keeps the mark and says why.
    QVERIFY(!f.saveDocumentFile(tab, f.dir.filePath(QStringLiteral("no/such/folder/a.txt"))));
    QVERIFY(!f.lastError.isEmpty());
    QCOMPARE(f.caption(tab), QStringLiteral("a.txt*"));
}

void TestDocumentTabs::longTextLoadsWithTheWindowResponding()
{
    Fixture f;
    // Several slices of CRLF lines with multi-byte characters and a NUL byte.
    QByteArray bytes;
    // Goes on until there are at least three slices, so the load has to pass through its loop
    // several times. The running number makes the lines differ, so a slice lost or read twice
    // would show in the comparison.
    for (int n = 0; bytes.size() < 3 * DocumentEditor::LoadSlice; ++n)
        bytes += "<p>K\xC3\xA4se \xE2\x82\xAC " + QByteArray::number(n) + "</p>\r\n";
    // The length is given because a NUL would otherwise end the string after "nul". The 7 bytes
    // are three letters, the NUL and three more letters.
    bytes += QByteArray("nul\0end", 7);
    const QString path = f.write(QStringLiteral("big.html"), bytes);
    // Built by hand instead of with open(), because the probe needs the tab before its load
    // begins.
    DocumentTab* tab = f.docs.createDocumentTab(QStringLiteral("big.html"));
    tab->LocalFolder = f.dir.path() + u'/';
    tab->HasFile = true;

    // What the user can reach while the event loop turns during the load.
    int turns = 0;
    // Each starts at the opposite of what is expected later, so the test fails if the probe never
    // ran.
    bool loading = false, closed = true, saved = true, reloaded = true, modified = true;
    QByteArray seen;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        // Only the first turn acts. Later turns are counted and leave the load alone.
        if (turns++ > 0)
            return;
        loading = DocumentTabs::isLoading(tab);
        QTest::keyClicks(tab->Editor, QStringLiteral("typed"));
        seen = tab->Editor->textBytes();
        closed = f.docs.closeDocument();
        // Aims at the very file being loaded, where writing too early would do the most damage.
        saved = f.saveDocumentFile(tab, path);
        reloaded = f.docs.loadDocumentFile(tab);
        modified = f.docs.isDocumentModified(tab);
    });
    // A timer with interval 0 fires whenever the event loop turns. It starts before the load, so
    // it can only fire in between if the load itself lets events through.
    probe.start(0);
    QVERIFY(f.docs.loadDocumentFile(tab));
    probe.stop();
    QVERIFY(turns > 0);
    QVERIFY(loading);
    // Keys typed during the load must be dropped, or they would end up in the middle of the
    // incoming text.
    QVERIFY(!seen.contains("typed"));
    // A close while the load runs is refused, since the load is still filling this tab.
    QVERIFY(!closed && f.docs.documents().contains(tab));
    QVERIFY(!saved);
    QCOMPARE(readLocalOrEmpty(path), bytes); // not overwritten by half a text
    QVERIFY(!reloaded && !modified);

    // Loaded whole and clean, and editable again.
    QVERIFY(!DocumentTabs::isLoading(tab));
    QCOMPARE(tab->Editor->textBytes(), bytes);
    QVERIFY(!f.docs.isDocumentModified(tab));
    // Loading must not count as an edit, or undo could empty a document just opened.
    QVERIFY(!tab->Editor->isUndoAvailable());
    QCOMPARE(f.caption(tab), QStringLiteral("big.html"));
    // Every CRLF ends a line, and the tail with the NUL makes one more.
    QCOMPARE(tab->Editor->lines(), bytes.count("\r\n") + 1);
    type(tab, QStringLiteral("x"));
    QCOMPARE(f.caption(tab), QStringLiteral("big.html*"));
    QCOMPARE(tab->Editor->textBytes(), "x" + bytes);
}

void TestDocumentTabs::caretLineIsMarked()
{
    Fixture f;
    DocumentTab* tab = f.open(QStringLiteral("l.txt"), "a\nb\nc\n");
    // markersAtLine gives one bit for each marker number, so the marker is tested through this
    // mask.
    const unsigned mask = 1u << DocumentEditor::CaretLineMarker;
    QCOMPARE(tab->MarkedLine, 1);
    tab->Editor->setCursorPosition(2, 0);
    QCOMPARE(tab->MarkedLine, 3);
    // Goes through all lines, so a marker left behind on the first one would be found too.
    for (int line = 0; line < tab->Editor->lines(); ++line)
        QCOMPARE(bool(tab->Editor->markersAtLine(line) & mask), line == 2);
    // Line and column are both shown counting from 1, with two blanks at the end.
    QCOMPARE(f.state.panelText(MainWindowState::CaretPanel), QStringLiteral("3: 1  "));
}

void TestDocumentTabs::templatesExpandInTheDocumentsLineBreaks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expanded");
    // Only the name before the caret is replaced, so "x " stays. The CRLF stored in the template
    // becomes LF to match the document.
    QTest::newRow("LF document") << QByteArray("a\nx hdr") << QByteArray("a\nx <h1>\n</h1>");
    QTest::newRow("CRLF document, any case") << QByteArray("a\r\nHDR") << QByteArray("a\r\n<h1>\r\n</h1>");
    // "hd" is merely the beginning of a template name. Only a complete name expands, and the text
    // must stay as it is.
    QTest::newRow("no template of that name") << QByteArray("a\nhd") << QByteArray("a\nhd");
}

void TestDocumentTabs::templatesExpandInTheDocumentsLineBreaks()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expanded);
    Fixture f;
    CodeTemplateStore store;
    store.templates().append(
        {QStringLiteral("hdr"), QStringLiteral("heading"), QStringLiteral("<h1>\r\n</h1>")});
    f.docs.setCodeTemplates(&store, [] { return QKeySequence(Qt::CTRL | Qt::Key_J); });
    DocumentTab* tab = f.open(QStringLiteral("t.html"), text);
    // Puts the caret at the end of the text, directly behind the name to expand.
    tab->Editor->setSelectionBytes(text.size(), text.size());
    QTest::keyClick(tab->Editor, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(tab->Editor->textBytes(), expanded);
    // Without an expansion there is no step to take back, so that row leaves out the undo.
    if (expanded != text) {
        tab->Editor->undo(); // one step takes the whole expansion back
        QCOMPARE(tab->Editor->textBytes(), text);
    }
}

void TestDocumentTabs::bracketMatching_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("anchor"); // -1: no selection
    QTest::addColumn<int>("caretAfter");
    // The caret stands before the "(" at offset 1 and its partner is at 7. The selection runs from
    // 1 to 8 and so takes in both brackets.
    QTest::newRow("forward") << QByteArray("f(a{b}c)") << 1 << 1 << 8;
    // From the ")" at 7 the search runs back. The anchor goes behind the closing bracket at 8 and
    // the caret before the opening one at 1.
    QTest::newRow("backward leaves caret at the opening") << QByteArray("f(a{b}c)") << 7 << 8 << 1;
    QTest::newRow("unclosed selects nothing") << QByteArray("f(a") << 1 << -1 << 1;
    // A closing bracket without a partner moves the caret one step, from 1 to 2, while an opening
    // one leaves it where it was.
    QTest::newRow("unopened moves past the bracket") << QByteArray("a)b") << 1 << -1 << 2;
    // Any closing bracket ends the search, so "(" pairs with "}" and all 3 bytes are selected.
    QTest::newRow("kinds are not told apart") << QByteArray("(a}") << 0 << 0 << 3;
    // The inner pair raises and lowers the depth again, so the ")" at 3 does not end the search
    // and the "}" at 4 does.
    QTest::newRow("inner pair counts") << QByteArray("{(x)}") << 0 << 0 << 5;
    // Offsets are bytes, so the CR and LF count as two and the selection ends at 6.
    QTest::newRow("over a CRLF line break") << QByteArray("(a\r\nb)") << 0 << 0 << 6;
    QTest::newRow("not a bracket") << QByteArray("abc") << 1 << -1 << 1;
    // Only the bracket after the caret is looked at. The one just before it is not tried.
    QTest::newRow("caret at the end") << QByteArray("()") << 2 << -1 << 2;
}

void TestDocumentTabs::bracketMatching()
{
    QFETCH(QByteArray, text);
    QFETCH(int, caret);
    QFETCH(int, anchor);
    QFETCH(int, caretAfter);
    Fixture f;
    DocumentTab* tab = f.open(QStringLiteral("b.txt"), text);
    tab->Editor->setSelectionBytes(caret, caret);
    QTest::keyClick(tab->Editor, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(tab->Editor->caretPosition(), qsizetype(caretAfter));
    // The anchor is the fixed end of the selection and not always the smaller offset. In the
    // backward row it is 8 with the caret at 1.
    const long selStart = tab->Editor->SendScintilla(QsciScintillaBase::SCI_GETANCHOR);
    if (anchor < 0) {
        QVERIFY(!tab->Editor->hasSelectedText());
    } else {
        QCOMPARE(selStart, long(anchor));
        QVERIFY(tab->Editor->hasSelectedText());
    }
    QCOMPARE(tab->Editor->textBytes(), text); // Ctrl+B types nothing
}

void TestDocumentTabs::tabIndentsSelectedLines()
{
    Fixture f;
    DocumentTab* tab = f.open(QStringLiteral("i.txt"), "a\nb\nc\nd\n");
    DocumentEditor* e = tab->Editor;
    // Fixes the indent to one tab, which the expected bytes below depend on.
    e->setIndentationsUseTabs(true);
    // The third line counts as selected because the selection ends behind its first letter. The
    // fourth stays out.
    e->setSelection(0, 0, 2, 1); // into the third line
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(e->textBytes(), QByteArray("\ta\n\tb\n\tc\nd\n"));
    // The selection has to survive the indent, since the next key must work on the same three
    // lines.
    QVERIFY(e->hasSelectedText());
    // Qt reports Shift+Tab as Key_Backtab with Shift held, so the test sends it in that form.
    QTest::keyClick(e, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(e->textBytes(), QByteArray("a\nb\nc\nd\n"));
    // A selection inside one line is indented, not replaced.
    e->setSelection(1, 0, 1, 1);
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(e->textBytes(), QByteArray("a\n\tb\nc\nd\n"));
    // Without a selection Tab types a tab.
    e->setCursorPosition(3, 1);
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(e->textBytes(), QByteArray("a\n\tb\nc\nd\t\n"));
}

void TestDocumentTabs::closeExplorerMovesOn()
{
    Fixture f;
    DocumentTab* a = f.docs.newDocument();
    f.pages.setCurrentIndex(0);
    // The explorer page is never removed. Closing it still answers true and just makes the next
    // page current.
    QVERIFY(f.docs.closeDocument());
    QCOMPARE(f.docs.current(), a);
    QCOMPARE(f.pages.count(), 2);
}

void TestDocumentTabs::closeMakesThePageBeforeCurrent()
{
    Fixture f;
    DocumentTab* a = f.docs.newDocument();
    DocumentTab* b = f.docs.newDocument();
    f.docs.newDocument();
    f.pages.setCurrentWidget(b);
    // Document b has a neighbour on each side, and the one before it must win.
    QVERIFY(f.docs.closeDocument());
    QCOMPARE(f.docs.current(), a);
    QVERIFY(f.docs.closeDocument());
    // The third document is still open, yet the page before is chosen again, even though that is
    // the explorer.
    QCOMPARE(f.pages.currentWidget(), f.explorer);
}

void TestDocumentTabs::closeConnectedAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("closed");
    // How often the save handler must be called, so the failed save also counts as one.
    QTest::addColumn<int>("saves");
    QTest::newRow("cancel keeps it") << int(UserDialogs::Cancel) << true << false << 0;
    QTest::newRow("no closes without saving") << int(UserDialogs::No) << true << true << 0;
    QTest::newRow("yes saves then closes") << int(UserDialogs::Yes) << true << true << 1;
    // The handler says the save failed, so closing stops and the change is not lost.
    QTest::newRow("yes with a failed save keeps it") << int(UserDialogs::Yes) << false << false << 1;
}

void TestDocumentTabs::closeConnectedAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, saveSucceeds);
    QFETCH(bool, closed);
    QFETCH(int, saves);
    Fixture f;
    ScriptedDialogs dialogs;
    // The connection decides which question is asked. Without one, closing offers to save locally,
    // as the next test shows.
    f.state.setConnected(true);
    DocumentTab* first = f.open(QStringLiteral("first.txt"), "1");
    DocumentTab* tab = f.open(QStringLiteral("a.txt"), "text");
    // Makes the document modified. One without changes closes with no question.
    type(tab, QStringLiteral("x"));
    f.saveResult = saveSucceeds;
    dialogs.expectAsk(QStringLiteral("Save changes to a.txt?"), UserDialogs::Button(answer));
    QCOMPARE(f.docs.closeDocument(), closed);
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(dialogs.seen().first().title, QStringLiteral("Confirm"));
    QCOMPARE(f.saved.size(), saves);
    QCOMPARE(f.names().contains(QStringLiteral("a.txt")), !closed);
    if (closed)
        QCOMPARE(f.docs.current(), first); // the page before it
}

void TestDocumentTabs::closeOfflineOffersLocalSave()
{
    Fixture f;
    ScriptedDialogs dialogs;
    const QString question = QStringLiteral(
        "can't be saved to the server - no connection.\nDo you want to save it locally instead ?");
    // Opened as remote while the state is left unconnected, which leads to the question about
    // saving locally.
    DocumentTab* tab = f.open(QStringLiteral("a.txt"), "abc\r\n", true);
    type(tab, QStringLiteral("x"));

    // Cancel at the question keeps the document and its changes.
    dialogs.expectAsk(question, UserDialogs::Cancel);
    QVERIFY(!f.docs.closeDocument());
    QCOMPARE(f.names(), QStringList{"a.txt"});
    QVERIFY(f.docs.isDocumentModified(tab));

    // Cancel in the file dialog keeps the document and its changes.
    dialogs.expectAsk(question, UserDialogs::Yes).expectSaveFile(QString());
    QVERIFY(!f.docs.closeDocument());
    QCOMPARE(f.names(), QStringList{"a.txt"});
    QVERIFY(f.docs.isDocumentModified(tab));

    // A write that fails keeps it too.
    dialogs.expectAsk(question, UserDialogs::Yes)
        .expectSaveFile(f.dir.filePath(QStringLiteral("missing/out.txt")))
        .expectInform(QStringLiteral("out.txt"));
    // The folder "missing" does not exist, so the write fails. The user is told, and the document
    // stays open with the only copy of the change.
    QVERIFY(!f.docs.closeDocument());
    QCOMPARE(f.names(), QStringList{"a.txt"});

    // Saved elsewhere byte for byte, then closed; its own fields stay.
    f.site.LocalDir = f.dir.path();
    const QString elsewhere = f.dir.filePath(QStringLiteral("copy.txt"));
    dialogs.expectAsk(question, UserDialogs::Yes).expectSaveFile(elsewhere);
    QVERIFY(f.docs.closeDocument());
    QVERIFY(dialogs.allAnswered());
    // Shows that the typed x is there and that the CRLF was not converted on the way.
    QCOMPARE(readLocalOrEmpty(elsewhere), QByteArray("xabc\r\n"));
    QCOMPARE(f.docs.documents().size(), 0);

    // No closes and loses the change.
    DocumentTab* other = f.open(QStringLiteral("b.txt"), "b");
    // This document was opened as local. Without a connection it gets the same question.
    type(other, QStringLiteral("y"));
    dialogs.expectAsk(question, UserDialogs::No);
    QVERIFY(f.docs.closeDocument());
    // The file still holds what it was opened with, so No wrote nothing.
    QCOMPARE(readLocalOrEmpty(f.dir.filePath(QStringLiteral("b.txt"))), QByteArray("b"));
    QVERIFY(dialogs.failures().isEmpty());
}

void TestDocumentTabs::closeAllCancelAtSecond()
{
    Fixture f;
    ScriptedDialogs dialogs;
    f.state.setConnected(true);
    // All three are modified, and the last one opened is the current page.
    for (const char* name : {"d1.txt", "d2.txt", "d3.txt"})
        type(f.open(QString::fromLatin1(name), "t"), QStringLiteral("x"));
    // Close All starts at the current (last) page and goes backwards.
    dialogs.expectAsk(QStringLiteral("d3.txt"), UserDialogs::Yes)
        .expectAsk(QStringLiteral("d2.txt"), UserDialogs::Cancel);
    QVERIFY(!f.docs.closeAllDocuments());
    QVERIFY(dialogs.allAnswered());
    // The Yes had already closed d3 before d2 was cancelled. Cancel ends the run but does not
    // bring back what was closed, and d1 is never asked about.
    QCOMPARE(f.names(), (QStringList{"d1.txt", "d2.txt"}));
    QCOMPARE(f.saved.size(), 1);
    // From the explorer page Close All goes on with the next page.
    dialogs.expectAsk(QStringLiteral("d1.txt"), UserDialogs::No)
        .expectAsk(QStringLiteral("d2.txt"), UserDialogs::No);
    // There is nothing to close on the explorer page, so the run must get past it to reach d1 and
    // d2.
    f.pages.setCurrentIndex(0);
    QVERIFY(f.docs.closeAllDocuments());
    QCOMPARE(f.pages.count(), 1);
}

void TestDocumentTabs::workingCopyDeletion_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("placedByProgram");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("localBackup");
    QTest::addColumn<bool>("uploadFailed");
    QTest::addColumn<bool>("deleted");
    // The one row that meets every condition: remote, placed by the program, with a file, no local
    // copies kept and no failed upload.
    QTest::newRow("remote working copy") << true << true << true << false << false << true;
    QTest::newRow("site keeps local copies") << true << true << true << true << false << false;
    QTest::newRow("local document") << false << false << true << false << false << false;
    // The file belonged to the user before it was sent, so closing the document must not delete
    // it.
    QTest::newRow("local file sent to the server") << true << false << true << false << false << false;
    // The file on disk may be the only place that holds the edit, since the server did not get it.
    QTest::newRow("failed upload keeps the edit") << true << true << true << false << true << false;
    // A new document never saved does not own a same-named file in the folder.
    QTest::newRow("new document without a file") << true << false << false << false << false << false;
}

void TestDocumentTabs::workingCopyDeletion()
{
    QFETCH(bool, remote);
    QFETCH(bool, placedByProgram);
    QFETCH(bool, hasFile);
    QFETCH(bool, localBackup);
    QFETCH(bool, uploadFailed);
    QFETCH(bool, deleted);
    Fixture f;
    // open() writes the file for each row, including the one for a document without a file. In
    // that row it plays a file that merely has the same name.
    DocumentTab* tab = f.open(QStringLiteral("w.html"), "<p>");
    tab->IsRemote = remote;
    tab->IsWorkingCopy = placedByProgram;
    tab->HasFile = hasFile;
    tab->UploadFailed = uploadFailed;
    f.site.LocalBackup = localBackup;
    // Taken before the close, after which the tab must not be used.
    const QString path = tab->localPath();
    // Nothing was typed, so no question comes between the close and the deletion.
    QVERIFY(f.docs.closeDocument());
    QCOMPARE(!QFile::exists(path), deleted);
    const bool logged =
        f.logLines.join(u'\n').contains(QStringLiteral("Delete: ") + QDir::toNativeSeparators(path));
    // The log must name the file when it was deleted and say nothing of it when it was kept.
    QCOMPARE(logged, deleted);
}

void TestDocumentTabs::deletionWaitsForUpload()
{
    Fixture f;
    ScriptedDialogs dialogs;
    f.state.setConnected(true);
    DocumentTab* a = f.open(QStringLiteral("up.txt"), "a", true);
    type(a, QStringLiteral("x"));
    // Yes starts an upload that outlives the close.
    f.uploadRunning = true;
    // The working copy is reported as in use, so the deletion is noted for later instead of being
    // done at the close.
    dialogs.expectAsk(QStringLiteral("up.txt"), UserDialogs::Yes);
    QVERIFY(f.docs.closeDocument());
    const QString path = f.dir.filePath(QStringLiteral("up.txt"));
    QVERIFY(QFile::exists(path));
    QCOMPARE(f.docs.pendingDeletions().size(), 1);
    // The end of another file's upload must not set off this deletion.
    f.docs.uploadFinished(f.dir.filePath(QStringLiteral("other.txt")), true);
    QVERIFY(QFile::exists(path));
    // Carries out the waiting deletion and takes it off the list.
    f.docs.uploadFinished(path, true);
    QVERIFY(!QFile::exists(path));
    QVERIFY(f.docs.pendingDeletions().isEmpty());

    // A failed upload keeps the file.
    DocumentTab* b = f.open(QStringLiteral("fail.txt"), "b", true);
    Q_UNUSED(b);
    QVERIFY(f.docs.closeDocument());
    const QString failPath = f.dir.filePath(QStringLiteral("fail.txt"));
    // A failure also ends the waiting, but the file stays because its content did not reach the
    // server.
    f.docs.uploadFinished(failPath, false);
    QVERIFY(QFile::exists(failPath));
    QVERIFY(f.docs.pendingDeletions().isEmpty());

    // Opened again before the upload ended: the open document keeps its file.
    f.open(QStringLiteral("again.txt"), "c", true);
    QVERIFY(f.docs.closeDocument());
    // Writes the file again and opens it while the earlier deletion is still waiting.
    f.open(QStringLiteral("again.txt"), "c", true);
    f.docs.uploadFinished(f.dir.filePath(QStringLiteral("again.txt")), true);
    QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("again.txt"))));
}

void TestDocumentTabs::reloadAskedOncePerActivationUntilYes()
{
    Fixture f;
    ScriptedDialogs dialogs;
    DocumentTab* tab = f.open(QStringLiteral("local.txt"), "old");
    const QString path = tab->localPath();
    f.write(QStringLiteral("local.txt"), "new");
    QFile touched(path);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // Sets the time 10 seconds past the one remembered for the tab. Both writes could otherwise
    // fall within the same step of the file system's clock and look unchanged.
    QVERIFY(touched.setFileTime(tab->FileTime.addSecs(10), QFileDevice::FileModificationTime));
    touched.close();

    const QString question = QStringLiteral("local.txt has been modified.\nDo you want to reload this file?");
    // After No the file still differs from the open text, so the question must come back at the
    // second activation.
    for (int i = 0; i < 2; ++i) {
        dialogs.expectAsk(question, UserDialogs::No);
        // Leaving the page and coming back is what activates the document and starts the check.
        f.pages.setCurrentIndex(0);
        f.pages.setCurrentWidget(tab);
        QVERIFY(dialogs.allAnswered());
        QCOMPARE(tab->Editor->textBytes(), QByteArray("old"));
    }
    dialogs.expectAsk(question, UserDialogs::Yes);
    f.pages.setCurrentIndex(0);
    f.pages.setCurrentWidget(tab);
    // Yes takes the text from disk and clears the reason for asking, so the next activation is
    // quiet.
    QCOMPARE(tab->Editor->textBytes(), QByteArray("new"));
    QVERIFY(!f.docs.isDocumentModified(tab));
    // Reloaded: no further question (an unexpected one fails the test).
    f.pages.setCurrentIndex(0);
    f.pages.setCurrentWidget(tab);
    // Remote documents and vanished files are never offered.
    QFile::remove(path);
    // Called directly, without changing pages. The file is gone, and that must not be taken for a
    // change.
    f.docs.checkReload(tab);
    QVERIFY(dialogs.failures().isEmpty());
}

void TestDocumentTabs::pictureClickZoom()
{
    Fixture f;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(f.dir.filePath(QStringLiteral("p.png")));
    image.save(f.dir.filePath(QStringLiteral("q.png")));
    DocumentTab* tab = f.docs.createDocumentTab(QStringLiteral("p.png"));
    tab->LocalFolder = f.dir.path() + u'/';
    QVERIFY(f.docs.loadDocumentFile(tab));
    // The extension makes this a picture, so the tab gets an ImageView in place of an editor. Code
    // that uses Editor has to expect null here.
    QVERIFY(tab->IsPicture && tab->ImageView && !tab->Editor);
    QCOMPARE(tab->ImageView->picture().size(), QSize(40, 30));
    QVERIFY(tab->ImageView->scrollBar());
    QVERIFY(!f.docs.isDocumentModified(tab));
    // The viewport is the part of a scroll area that receives the mouse, so clicks are sent there
    // and not to the view.
    QWidget* surface = tab->ImageView->viewport();
    QList<int> zooms;
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        zooms << tab->ImageView->zoom();
    }
    QCOMPARE(zooms, (QList<int>{150, 200}));

    // A second document, so the steps down start from an unzoomed picture.
    DocumentTab* other = f.docs.createDocumentTab(QStringLiteral("q.png"));
    other->LocalFolder = f.dir.path() + u'/';
    QVERIFY(f.docs.loadDocumentFile(other));
    zooms.clear();
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(other->ImageView->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        zooms << other->ImageView->zoom();
    }
    // With Ctrl the first click goes to 50 and the next ones go down by 10. The last click shows
    // that 10 is the lower end.
    QCOMPARE(zooms, (QList<int>{50, 40, 30, 20, 10, 10}));
    // Right clicks do not zoom.
    QTest::mouseClick(other->ImageView->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(other->ImageView->zoom(), 10);
    const CommandConditions c = f.docs.documentConditions();
    // Picture tabs still count as documents, but there is no undo without an editor.
    QVERIFY(c.isDocument && c.isPicture && !c.canUndo);
}

void TestDocumentTabs::pictureCursors()
{
    Fixture f;
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(f.dir.filePath(QStringLiteral("c.bmp")));
    DocumentTab* tab = f.docs.createDocumentTab(QStringLiteral("c.bmp"));
    tab->LocalFolder = f.dir.path() + u'/';
    QVERIFY(f.docs.loadDocumentFile(tab));
    QWidget* surface = tab->ImageView->viewport();
    const QImage plus = MagnifierCursor(true).pixmap().toImage();
    const QImage minus = MagnifierCursor(false).pixmap().toImage();
    // If the two cursors looked alike, the comparisons below would prove nothing.
    QVERIFY(plus != minus);
    // The event is built by hand because the cursor follows the modifiers carried by the mouse
    // move, and this sets them exactly.
    const auto move = [surface](Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseMove, QPointF(3, 3), surface->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                      Qt::NoButton, mods);
        QCoreApplication::sendEvent(surface, &e);
    };
    // Ctrl shows the minus cursor, matching the click that zooms out, and releasing it must bring
    // the plus back.
    move(Qt::ControlModifier);
    QCOMPARE(surface->cursor().pixmap().toImage(), minus);
    move(Qt::NoModifier);
    QCOMPARE(surface->cursor().pixmap().toImage(), plus);
}

void TestDocumentTabs::unreadablePictureTellsTheUser()
{
    Fixture f;
    ScriptedDialogs dialogs;
    // The extension sends the file down the picture road, and its content then fails to decode.
    f.write(QStringLiteral("broken.png"), "not a picture");
    DocumentTab* tab = f.docs.createDocumentTab(QStringLiteral("broken.png"));
    tab->LocalFolder = f.dir.path() + u'/';
    // The reader's own reason ("Unable to read image data") names no file.
    dialogs.expectInform(QStringLiteral("broken.png"));
    QVERIFY(!f.docs.loadDocumentFile(tab));
    QVERIFY(dialogs.allAnswered());
    // The failed load leaves the tab a picture and does not fall back to showing the bytes as
    // text.
    QVERIFY(tab->IsPicture && !tab->Editor);
    // A text file that cannot be read gives the file system's message.
    DocumentTab* text = f.docs.createDocumentTab(QStringLiteral("gone.txt"));
    // No file of this name was written, so opening it must fail.
    text->LocalFolder = f.dir.path() + u'/';
    dialogs.expectInform(QStringLiteral("gone.txt"));
    QVERIFY(!f.docs.loadDocumentFile(text));
    QVERIFY(dialogs.failures().isEmpty());
}

void TestDocumentTabs::tabKeysSkipHiddenPages()
{
    Fixture f;
    DocumentTab* a = f.docs.newDocument();
    DocumentTab* b = f.docs.newDocument();
    DocumentTab* c = f.docs.newDocument();
    // The explorer stays in the page control at index 0, so indexes do not move; it is only passed
    // over.
    f.pages.setTabVisible(0, false);
    f.pages.setCurrentWidget(a);
    f.docs.selectPreviousPage(); // wraps past the hidden explorer
    QCOMPARE(f.docs.current(), c);
    f.docs.selectNextPage();
    QCOMPARE(f.docs.current(), a);
    f.docs.selectNextPage();
    QCOMPARE(f.docs.current(), b);
    // Closing the first shown document makes the last one current.
    f.pages.setCurrentWidget(a);
    QVERIFY(f.docs.closeDocument());
    // The page before a is the hidden explorer, so the choice wraps around to c instead of taking
    // the next page, b.
    QCOMPARE(f.docs.current(), c);
}

void TestDocumentTabs::ctrlTabReachesThePageControl()
{
    Fixture f;
    DocumentTab* a = f.docs.newDocument();
    DocumentTab* b = f.docs.newDocument();
    f.pages.activateWindow();
    // Keyboard focus needs an active window, so the test waits for that before giving the focus to
    // the editor.
    QVERIFY(QTest::qWaitForWindowActive(&f.pages));
    b->Editor->setFocus();
    // Typed in the editor: Ctrl+Tab goes back, and types no tab.
    QTest::keyClick(b->Editor, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(f.docs.current(), a);
    QVERIFY(b->Editor->textBytes().isEmpty());
    // The reverse key goes forward again, sent to the editor that is now current.
    QTest::keyClick(a->Editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.docs.current(), b);
}

void TestDocumentTabs::contextPopupSelectsTabUnderPointer()
{
    Fixture f;
    f.docs.newDocument();
    DocumentTab* b = f.docs.newDocument();
    f.docs.newDocument();
    f.pages.setTabVisible(0, false);
    const int index = f.pages.indexOf(b);
    // The point is in the tab bar's own coordinates. The page under it becomes current first, so
    // the menu's commands act on b and not on the last document.
    f.docs.showPageMenu(f.pages.tabBar()->tabRect(index).center());
    QCOMPARE(f.docs.current(), b);
    // The menu does not have to be visible when showPageMenu returns, so its state is polled.
    QTRY_VERIFY(f.docs.pagePopup()->isVisible());
    const auto action = [&f](const char* name) {
        // Looks the action up by its object name, which does not depend on the caption shown.
        return f.docs.pagePopup()->findChild<QAction*>(QString::fromLatin1(name));
    };
    QVERIFY(action("mPopClose")->isEnabled());
    QVERIFY(action("mPopSave")->isEnabled());
    // The document is empty and nothing is selected, so there is nothing to copy.
    QVERIFY(!action("mPopCopy")->isEnabled());
    f.docs.pagePopup()->hide();
    action("mPopClose")->trigger();
    QVERIFY(!f.docs.documents().contains(b));
}

void TestDocumentTabs::uploadFailedMarksTab()
{
    Fixture f;
    DocumentTab* tab = f.open(QStringLiteral("u.txt"), "u", true);
    const int index = f.pages.indexOf(tab);
    // A remote document in good order has no icon, so any icon on it means something.
    QVERIFY(f.pages.tabIcon(index).isNull());
    f.docs.setUploadFailed(tab, true);
    QVERIFY(f.pages.tabToolTip(index).contains(QStringLiteral("not on server")));
    QVERIFY(!f.pages.tabIcon(index).isNull());
    f.docs.setUploadFailed(tab, false);
    // Taking the failure back restores the plain tool tip, with no trace of the warning.
    QCOMPARE(f.pages.tabToolTip(index), QStringLiteral("u.txt"));
    // A local document shows the local-file icon.
    DocumentTab* local = f.open(QStringLiteral("l.txt"), "l");
    QVERIFY(!f.pages.tabIcon(f.pages.indexOf(local)).isNull());
}

QTEST_MAIN(TestDocumentTabs)
#include "tst_documenttabs.moc"
