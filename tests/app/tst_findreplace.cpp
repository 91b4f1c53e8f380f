// Find and replace in the real window: the find dialog with each of its
// options, Search Again both ways, the Search toolbar's box, and the replace
// dialog's Find Next, Replace and Replace All.

#include "app/ui/LogView.h"
#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "app/ui/StatusBarView.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/EditCommands.h"
#include "documents/ui/EditorPropertiesDialog.h"
#include "documents/ui/FindDialog.h"
#include "documents/ui/LocalExplorerView.h"
#include "documents/ui/ReplaceDialog.h"
#include "remote/RemoteEntry.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "support/MainWindowRig.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <Qsci/qscilexercpp.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

// Drives a real main window through its menu actions, dialogs and toolbar box, and judges the
// outcome by the editor's selection, text, undo state and view. Each test starts the window, loads
// a text into an editor, then opens a dialog through an action, finds its controls by object name
// and sets them as a user would. The rig member is shared by the tests and is begun and ended
// around each run, so a case does not build on the one before. Message boxes are scripted: the
// expected message has to be registered before the click or action that raises it. The
// table-driven tests compare byte positions or raw bytes, so the numbers in their rows count UTF-8
// bytes, not characters.
class TestFindReplace : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and around each row of a
    // data-driven one, so every row of find() and replaceAll() gets its own begin and end.
    void init();
    void cleanup();

    // Qt Test pairs a data function with its test by the _data suffix, so the two names have to
    // change together.
    void find_data();
    void find();
    void findDialogTakesTheSelection();
    void selectedScopeStaysInRange();
    void toolbarBoxSearchesOnEnter();
    void replaceAll_data();
    void replaceAll();
    void replaceReplacesTheSelection();
    void replaceAllKeepsTheView();
    void replaceStartsWithTheLastSearch();

private:
    // These helpers only forward to the rig, to keep the tests short. The tests call start()
    // first, then editorWith(), and only then act().
    MainWindow& start(const QStringList& files = {}) { return m_rig.start(files); }
    DocumentEditor* editorWith(const QByteArray& text) { return m_rig.editorWith(text); }
    QAction* act(const char* name) { return m_rig.act(name); }
    void focus(QWidget* w) { m_rig.focus(w); }

    MainWindowRig m_rig;
};

void TestFindReplace::init()
{
    m_rig.begin();
}

void TestFindReplace::cleanup()
{
    m_rig.end();
}

// --- find ----------------------------------------------------------------------

void TestFindReplace::find_data()
{
    // The steps and found columns run in parallel: entry i of found is the selection expected
    // after entry i of steps, so both lists in a row need the same length.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");   // c: case, w: whole words, r: regex, b: backward
    QTest::addColumn<QStringList>("steps"); // ok, f3, sf3
    QTest::addColumn<QStringList>("found"); // "start-end" per step, "-" for not found

    const QStringList ok3{"ok", "f3", "f3"};
    QTest::newRow("plain, F3 goes on and wraps") << QByteArray("foo bar foo") << "foo"
                                                 << "" << ok3 << QStringList{"0-3", "8-11", "0-3"};
    QTest::newRow("ignoring case") << QByteArray("xx FOO foo") << "foo"
                                   << "" << QStringList{"ok"} << QStringList{"3-6"};
    QTest::newRow("case sensitive") << QByteArray("xx FOO foo") << "foo"
                                    << "c" << QStringList{"ok"} << QStringList{"7-10"};
    // Only the words at 0 and 18 stand alone; the hits inside "foobar" and "barfoo" are passed
    // over. The first match touches the start of the text and the last its end, so a text edge has
    // to count as a word boundary.
    QTest::newRow("whole words at the ends") << QByteArray("foo foobar barfoo foo") << "foo"
                                             << "w" << ok3 << QStringList{"0-3", "18-21", "0-3"};
    // The next search starts one position after the start of the last match, not at its end. In
    // "aaa" that gives 0-2 and then 1-3; going on from the end would miss the second.
    QTest::newRow("overlapping match") << QByteArray("aaa") << "aa"
                                       << "" << QStringList{"ok", "f3"} << QStringList{"0-2", "1-3"};
    QTest::newRow("regex with groups") << QByteArray("a1 b22 c333") << "[a-z](\\d+)"
                                       << "r" << ok3 << QStringList{"0-2", "3-6", "7-11"};
    // The second match is the whole of "concat" at 4-10, which shows that the word check applies
    // to what the expression matched and not to a fixed text.
    QTest::newRow("regex whole words") << QByteArray("cat concat cat") << "c\\w+"
                                       << "rw" << QStringList{"ok", "f3"} << QStringList{"0-3", "4-10"};
    // The expression matches nothing at each position, so going on from the end of the match would
    // find 0-0 for ever. The steps 0-0, 1-1 and 2-2 show that the search moves on by one, up to
    // and including the end of the text.
    QTest::newRow("empty regex match moves on") << QByteArray("ab") << "x*"
                                                << "r" << ok3 << QStringList{"0-0", "1-1", "2-2"};
    // F3 keeps the direction chosen in the dialog: from 6-9 it goes back to 0-3, then wraps to the
    // last match at 6-9 again.
    QTest::newRow("backward from the end, wrapping") << QByteArray("foo x foo y") << "foo"
                                                     << "b" << ok3 << QStringList{"6-9", "0-3", "6-9"};
    QTest::newRow("Shift+F3 turns back")
        << QByteArray("foo foo foo") << "foo"
        << "" << QStringList{"ok", "f3", "sf3"} << QStringList{"0-3", "4-7", "0-3"};
    // With a single match both directions come round to the selection they started from, and this
    // counts as found, so no message is expected.
    QTest::newRow("F3 on the only match wraps to it")
        << QByteArray("xx foo yy") << "foo"
        << "" << QStringList{"ok", "f3", "sf3"} << QStringList{"3-6", "3-6", "3-6"};
    QTest::newRow("not found") << QByteArray("abc") << "zzz"
                               << "" << QStringList{"ok"} << QStringList{"-"};
    // Ignoring case folds letter by letter here: "SS" in the pattern does not match the single
    // letter "ß", so the search reports nothing found.
    QTest::newRow("utf-8 text") << QByteArray("grüße grüße") << "GRÜSSE"
                                << "" << QStringList{"ok"} << QStringList{"-"};
    // The capital "Ä" takes two bytes, so the first word fills 0-6 and the second starts at 7. Its
    // own two-byte letter makes it end at 13, not 12.
    QTest::newRow("utf-8 case") << QByteArray("Ärger ärger") << "ärger"
                                << "c" << QStringList{"ok"} << QStringList{"7-13"};
}

void TestFindReplace::find()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, found);
    MainWindow& w = start();
    DocumentEditor* editor = editorWith(text);
    act("mFind")->trigger();
    auto* dialog = w.findChild<FindDialog*>(QStringLiteral("FindDialog"));
    QVERIFY(dialog && dialog->isVisible());
    dialog->findChild<QComboBox*>(QStringLiteral("FindHistoryBox"))->setEditText(pattern);
    dialog->findChild<QCheckBox*>(QStringLiteral("UseCaseBox"))->setChecked(options.contains(u'c'));
    dialog->findChild<QCheckBox*>(QStringLiteral("WholeWordBox"))->setChecked(options.contains(u'w'));
    dialog->findChild<QCheckBox*>(QStringLiteral("RegExBox"))->setChecked(options.contains(u'r'));
    // The check boxes are set either way, but the direction is touched only for backward rows; the
    // others rely on forward being the default in a freshly started window.
    if (options.contains(u'b'))
        dialog->findChild<QRadioButton*>(QStringLiteral("BackDirection"))->setChecked(true);
    for (int i = 0; i < steps.size(); ++i) {
        // The expectation has to be in place before the step runs, because the step itself brings
        // up the message.
        if (found.at(i) == u"-")
            m_rig.dialogs().expectInform(QStringLiteral("Search string '%1' not found").arg(pattern));
        const QString step = steps.at(i);
        if (step == u"ok") {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
            QVERIFY(!dialog->isVisible());
        } else {
            // The enabled state of Search Again is brought up to date explicitly before it is
            // checked, so the test need not wait for the window to do it.
            w.refreshWindowState();
            QVERIFY(act("mSearchAgain")->isEnabled());
            act(step == u"f3" ? "mSearchAgain" : "mSearchAgainBackward")->trigger();
        }
        const long from = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
        const long to = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
        // A step that finds nothing has no selection to compare; the scripted message is its
        // check, and allAnswered() after the loop confirms that it really came up.
        if (found.at(i) != u"-")
            QCOMPARE(QStringLiteral("%1-%2").arg(from).arg(to), found.at(i));
    }
    QVERIFY(m_rig.dialogs().allAnswered());
}

void TestFindReplace::findDialogTakesTheSelection()
{
    MainWindow& w = start();
    DocumentEditor* editor = editorWith("bar foo\nfoo");
    // Selects the "foo" of the second line, at bytes 8-11. The search later has to land on the
    // earlier one at 4, so the two can be told apart.
    editor->setSelection(1, 0, 1, 3);
    act("dxFind")->trigger();
    auto* dialog = w.findChild<FindDialog*>(QStringLiteral("FindDialog"));
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("FindHistoryBox"));
    QCOMPARE(box->currentText(), QStringLiteral("foo"));
    QVERIFY(dialog->findChild<QRadioButton*>(QStringLiteral("GlobalScope"))->isChecked());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    // Global scope forward starts at the text's start.
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 4L);
    // A pattern searched from the dialog also turns up in the toolbar box's list.
    QCOMPARE(w.findHistoryBox()->findText(QStringLiteral("foo")) >= 0, true);

    // A selection over a line break gives an empty start; the box keeps the last text.
    editor->setSelection(0, 0, 1, 1);
    // The box and dialog pointers come from the first opening, made through the other find action;
    // the checks below count on this opening showing the same dialog object.
    act("mFind")->trigger();
    QCOMPARE(box->currentText(), QStringLiteral("foo"));
    dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    QVERIFY(!dialog->isVisible());
}

void TestFindReplace::selectedScopeStaysInRange()
{
    MainWindow& w = start();
    DocumentEditor* editor = editorWith("foo\nbar foo\nfoo");
    // The selection covers "bar foo" at bytes 4-11. There is one match inside it, at 8, and one on
    // each side, at 0 and 12, so leaving the range in either direction would show.
    editor->setSelection(1, 0, 1, 7);
    act("mFind")->trigger();
    auto* dialog = w.findChild<FindDialog*>(QStringLiteral("FindDialog"));
    // The pattern is typed over whatever the box started with, since the selection here serves as
    // the range and not as the text to look for.
    dialog->findChild<QComboBox*>(QStringLiteral("FindHistoryBox"))->setEditText(QStringLiteral("foo"));
    dialog->findChild<QRadioButton*>(QStringLiteral("SelectedScope"))->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    QCOMPARE(editor->selectedText(), QStringLiteral("foo"));
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 8L);
    // No other match inside the range, and no wrap out of it.
    m_rig.dialogs().expectInform(QStringLiteral("Search string 'foo' not found"));
    // Search Again keeps the range of the dialog search. Unlike a global search, it does not come
    // round to its own match either: it reports not found and leaves the selection at 8.
    act("mSearchAgain")->trigger();
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 8L);
}

void TestFindReplace::toolbarBoxSearchesOnEnter()
{
    MainWindow& w = start();
    DocumentEditor* editor = editorWith("one two one");
    // Position 5 lies inside "two". A search from the caret would reach the match at 8 first, so
    // the 0 expected below shows that Enter searches from the start of the text.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 5UL);
    QComboBox* box = w.findHistoryBox();
    focus(box);
    QTest::keyClicks(box->lineEdit(), QStringLiteral("one"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 0L);
    QVERIFY(box->findText(QStringLiteral("one")) >= 0);
    w.refreshWindowState();
    QVERIFY(act("dxSearchAgain")->isEnabled());
    act("dxSearchAgain")->trigger();
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 8L);

    // One Enter, one search: a text that is not there is reported once.
    QTest::qWait(1); // between two Enters the event loop turns
    // Emptying the box first makes the pattern exactly "zzz", whatever the first search left in
    // it.
    box->setEditText(QString());
    focus(box);
    QTest::keyClicks(box->lineEdit(), QStringLiteral("zzz"));
    m_rig.dialogs().expectInform(QStringLiteral("Search string 'zzz' not found"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

// --- replace ---------------------------------------------------------------------

void TestFindReplace::replaceAll_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    // The letters c, w and r set the same options as in find_data(); there is no direction here,
    // and s limits the change to the second line.
    QTest::addColumn<QString>("options"); // c, w, r, s (selected text: the second line)
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("count");
    QTest::newRow("plain") << QByteArray("a b a\nb a") << "a"
                           << "xy"
                           << "" << QByteArray("xy b xy\nb xy") << 3;
    QTest::newRow("match case") << QByteArray("Aaa") << "a"
                                << "b"
                                << "c" << QByteArray("Abb") << 2;
    QTest::newRow("ignoring case") << QByteArray("Aaa") << "a"
                                   << "b"
                                   << "" << QByteArray("bbb") << 3;
    // Each "é" takes two bytes, so character and byte offsets differ from the second character on.
    // Mixing them up would put the replacements in the wrong place or damage the letters.
    QTest::newRow("text beyond ASCII") << QByteArray("\xc3\xa9 a A \xc3\xa9") << "a"
                                       << "o"
                                       << "" << QByteArray("\xc3\xa9 o o \xc3\xa9") << 2;
    QTest::newRow("whole words") << QByteArray("cat concat cat") << "cat"
                                 << "dog"
                                 << "w" << QByteArray("dog concat dog") << 2;
    // The groups are swapped: "alice@home" has \1 = alice and \2 = home, which gives "home:alice".
    QTest::newRow("back references") << QByteArray("alice@home bob@work") << "(\\w+)@(\\w+)"
                                     << "\\2:\\1"
                                     << "r" << QByteArray("home:alice work:bob") << 2;
    // The replacements have to stay in the middle line: the two matches above it and the two below
    // it are left alone, so the count is 2 and not 6.
    QTest::newRow("selected text only") << QByteArray("a a\na a\na a") << "a"
                                        << "b"
                                        << "s" << QByteArray("a a\nb b\na a") << 2;
    QTest::newRow("nothing to replace") << QByteArray("abc") << "z"
                                        << "y"
                                        << "" << QByteArray("abc") << 0;
}

void TestFindReplace::replaceAll()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, options);
    QFETCH(QByteArray, result);
    QFETCH(int, count);
    MainWindow& w = start();
    DocumentEditor* editor = editorWith(text);
    // Drops the undo history left from filling the editor. Without this, the check at the end that
    // nothing is left to undo would not prove that the replacements form a single step.
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    if (options.contains(u's'))
        editor->setSelection(1, 0, 1, 3);
    act("mReplace")->trigger();
    auto* dialog = w.findChild<ReplaceDialog*>(QStringLiteral("ReplaceDialog"));
    QVERIFY(dialog && dialog->isVisible());
    dialog->findChild<QComboBox*>(QStringLiteral("ReplaceFindBox"))->setEditText(pattern);
    dialog->findChild<QLineEdit*>(QStringLiteral("ReplaceWithBox"))->setText(replacement);
    dialog->findChild<QCheckBox*>(QStringLiteral("ReplaceCaseBox"))->setChecked(options.contains(u'c'));
    dialog->findChild<QCheckBox*>(QStringLiteral("ReplaceWholeWordBox"))->setChecked(options.contains(u'w'));
    dialog->findChild<QCheckBox*>(QStringLiteral("ReplaceRegExBox"))->setChecked(options.contains(u'r'));
    if (options.contains(u's'))
        dialog->findChild<QRadioButton*>(QStringLiteral("ReplaceSelectedScope"))->setChecked(true);
    // Zero replacements give a different message from a count. It quotes the pattern in double
    // quotes and ends in a full stop, unlike the one the find dialog's search gives.
    m_rig.dialogs().expectInform(count == 0 ? QStringLiteral("Search string \"%1\" not found.").arg(pattern)
                                            : QStringLiteral("%1 replacements made.").arg(count));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ReplaceAllButton")), Qt::LeftButton);
    QCOMPARE(editor->textBytes(), result);
    // Without a replacement there is no change to take back, so the undo checks do not apply.
    if (count == 0)
        return;
    // One undo step takes every replacement back.
    QTRY_VERIFY(act("mUndo")->isEnabled());
    act("mUndo")->trigger();
    QCOMPARE(editor->textBytes(), text);
    QVERIFY(!editor->isUndoAvailable());
}

void TestFindReplace::replaceStartsWithTheLastSearch()
{
    MainWindow& w = start();
    DocumentEditor* editor = editorWith("one two three");
    act("mFind")->trigger();
    auto* find = w.findChild<FindDialog*>(QStringLiteral("FindDialog"));
    find->findChild<QComboBox*>(QStringLiteral("FindHistoryBox"))->setEditText(QStringLiteral("two"));
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    // The search leaves "two" selected. Dropping the selection makes sure that the text in the
    // replace dialog can come only from the last search.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL); // nothing selected
    act("mReplace")->trigger();
    auto* dialog = w.findChild<ReplaceDialog*>(QStringLiteral("ReplaceDialog"));
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("ReplaceFindBox"))->currentText(),
             QStringLiteral("two"));
}

void TestFindReplace::replaceReplacesTheSelection()
{
    MainWindow& w = start();
    DocumentEditor* editor = editorWith("one two");
    act("mReplace")->trigger();
    auto* dialog = w.findChild<ReplaceDialog*>(QStringLiteral("ReplaceDialog"));
    dialog->findChild<QComboBox*>(QStringLiteral("ReplaceFindBox"))->setEditText(QStringLiteral("two"));
    dialog->findChild<QLineEdit*>(QStringLiteral("ReplaceWithBox"))->setText(QStringLiteral("2"));
    auto* next = dialog->findChild<QPushButton*>(QStringLiteral("FindNextButton"));
    auto* replace = dialog->findChild<QPushButton*>(QStringLiteral("ReplaceButton"));
    // Find Next selects the match and Replace then works on that selection. The dialog stays open
    // throughout, as both buttons are used again.
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(editor->selectedText(), QStringLiteral("two"));
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(editor->text(), QStringLiteral("one 2"));
    // Nothing selected: the replacement goes in at the caret.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
    // Replace does not search first: no "two" is left in the text, yet the "2" still goes in at
    // position 0.
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(editor->text(), QStringLiteral("2one 2"));
}

void TestFindReplace::replaceAllKeepsTheView()
{
    // Forty blocks "int f() {", "  x;", "}": every second line changes, so
    // the one change spans nearly the whole text.
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += "int f() {\n  x;\n}\n";
    MainWindow& w = start();
    DocumentEditor* editor = editorWith(text);
    editor->setLexer(new QsciLexerCPP(editor));
    editor->setFolding(QsciScintilla::BoxedTreeFoldStyle);
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    const int mark = 3;
    editor->markerDefine(QsciScintilla::Circle, mark);
    // Both marks sit on "x" lines (3*3+1 and 3*18+1), the very lines being rewritten, where a mark
    // is easiest to lose.
    editor->markerAdd(10, mark);
    editor->markerAdd(55, mark);
    editor->SendScintilla(QsciScintillaBase::SCI_FOLDLINE, 30UL,
                          long(QsciScintillaBase::SC_FOLDACTION_CONTRACT));
    editor->setCursorPosition(61, 3);
    const long top = editor->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, 20UL);
    editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, top);

    act("mReplace")->trigger();
    auto* dialog = w.findChild<ReplaceDialog*>(QStringLiteral("ReplaceDialog"));
    QVERIFY(dialog);
    dialog->findChild<QComboBox*>(QStringLiteral("ReplaceFindBox"))->setEditText(QStringLiteral("x"));
    dialog->findChild<QLineEdit*>(QStringLiteral("ReplaceWithBox"))->setText(QStringLiteral("yy"));
    m_rig.dialogs().expectInform(QStringLiteral("40 replacements made."));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ReplaceAllButton")), Qt::LeftButton);
    // QByteArray::replace() changes the array it is called on, so the expected text is built from
    // a copy.
    QCOMPARE(editor->textBytes(), QByteArray(text).replace("x", "yy"));

    // markerFindNext() takes a bit mask, here 1 << 3 = 8. Going on from the line after each hit
    // and ending with -1 shows that both marks are still on their lines and that no others have
    // appeared.
    QCOMPARE(editor->markerFindNext(0, 1 << mark), 10);
    QCOMPARE(editor->markerFindNext(11, 1 << mark), 55);
    QCOMPARE(editor->markerFindNext(56, 1 << mark), -1);
    QVERIFY(!editor->SendScintilla(QsciScintillaBase::SCI_GETFOLDEXPANDED, 30UL));
    QVERIFY(!editor->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 31UL));
    // The next block was never folded and must still be open, so restoring the one fold must not
    // close its neighbour.
    QVERIFY(editor->SendScintilla(QsciScintillaBase::SCI_GETFOLDEXPANDED, 33UL));
    int line = -1, index = -1;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 61);
    QCOMPARE(index, 4); // after "  x" became "  yy"
    QVERIFY(!editor->hasSelectedText());
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
                                   editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE)),
             20L);
}

// Provides main() with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
