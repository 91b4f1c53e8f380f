// The Edit commands in the real window: the clipboard commands by focused
// pane, Select All, Undo and Redo, Go to line, Print; the editor's defaults,
// its properties and its accessibility; the toolbar pictures; the status
// panels for documents.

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
#include "support/LocalFiles.h"
#include "support/MainWindowRig.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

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

class TestEditing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clipboardByFocusedPane_data();
    void clipboardByFocusedPane();
    void explorerFilesThroughTheClipboard();
    void selectAllByPane();
    void undoRedoAndDelete();
    void windowKeysDoNotEditTheText();
    void goToLine_data();
    void goToLine();
    void printGoesThroughThePreview();
    void toolbarButtonsHaveIconsAndKeys();
    void editorDefaults();
    void assistiveToolGetsTheText();
    void statusShowsEncodingAndLineBreaks_data();
    void statusShowsEncodingAndLineBreaks();
    void rightStatusPanelsAreNeverCut();
    void editorPropertiesApplyToAllAndStay();
    void caretLineLiesUnderTheText();

private:
    MainWindow& start(const QStringList& files = {}) { return m_rig.start(files); }
    DocumentEditor* editorWith(const QByteArray& text) { return m_rig.editorWith(text); }
    QAction* act(const char* name) { return m_rig.act(name); }
    void focus(QWidget* w) { m_rig.focus(w); }

    MainWindowRig m_rig;
};

void TestEditing::init()
{
    m_rig.begin();
}

void TestEditing::cleanup()
{
    m_rig.end();
}

void TestEditing::clipboardByFocusedPane_data()
{
    // Each row names the focused pane, the command, the clipboard text expected afterwards and the
    // pane's text afterwards. That last column is compared for the editor alone; the other rows
    // leave it empty.
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("paneTextAfter");
    QTest::newRow("editor copy") << "editor"
                                 << "mCopy"
                                 << "beta"
                                 << "alpha beta gamma";
    // Two blanks remain, because the cut takes the word and not the blanks on either side of it.
    QTest::newRow("editor cut") << "editor"
                                << "mCut"
                                << "beta"
                                << "alpha  gamma";
    QTest::newRow("editor paste") << "editor"
                                  << "mPaste"
                                  << "before"
                                  << "alpha before gamma";
    QTest::newRow("log copy") << "log"
                              << "mCopy"
                              << "the log line"
                              << "";
    // In the log, Cut has to do what Copy does.
    QTest::newRow("log cut copies") << "log"
                                    << "mCut"
                                    << "the log line"
                                    << "";
    QTest::newRow("remote rows") << "remote"
                                 << "mCopy"
                                 << "index.html\nlogo.gif"
                                 << "";
    QTest::newRow("user box cut") << "box"
                                  << "mCut"
                                  << "alice"
                                  << "";
}

void TestEditing::clipboardByFocusedPane()
{
    QFETCH(QString, pane);
    QFETCH(QString, command);
    QFETCH(QString, clipboard);
    QFETCH(QString, paneTextAfter);
    MainWindow& w = start();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    DocumentEditor* editor = editorWith("alpha beta gamma");
    QVERIFY(editor);
    if (pane == u"editor") {
        editor->setSelection(0, 6, 0, 10);
        focus(editor);
    } else if (pane == u"log") {
        w.writeLog(QStringLiteral("the log line"));
        LogView* log = w.logView();
        focus(log);
        QTextCursor c = log->document()->find(QStringLiteral("the log line"));
        QVERIFY(!c.isNull());
        log->setTextCursor(c);
    } else if (pane == u"remote") {
        RemoteListView* list = w.windowLayout().listView();
        auto* model = qobject_cast<RemoteListModel*>(list->model());
        QVector<RemoteEntry> rows{RemoteEntry::parentRow()};
        for (const char* name : {"index.html", "logo.gif", "zz.txt"}) {
            RemoteEntry e;
            e.Name = QString::fromLatin1(name);
            e.RawName = name;
            e.Kind = RemoteEntry::kindFile();
            rows << e;
        }
        model->setEntries(rows);
        focus(list);
        // ".." is selected too but never copied.
        for (int row : {0, 1, 2})
            list->selectionModel()->select(model->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else {
        QLineEdit* box = w.userBox();
        box->setText(QStringLiteral("alice"));
        focus(box);
        box->selectAll();
    }
    w.refreshWindowState();
    QVERIFY2(act(command.toLatin1().constData())->isEnabled(), qPrintable(command));
    act(command.toLatin1().constData())->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    if (pane == u"editor")
        QCOMPARE(editor->text(), paneTextAfter);
    if (pane == u"box")
        QCOMPARE(w.userBox()->text(), QString());
}

void TestEditing::explorerFilesThroughTheClipboard()
{
    MainWindow& w = start();
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("src")) && QDir(dir.path()).mkpath(QStringLiteral("dst")));
    const auto write = [&](const QString& rel, const QByteArray& bytes) {
        return writeLocal(dir.filePath(rel), bytes);
    };
    const auto read = [&](const QString& rel) { return readLocal(dir.filePath(rel)); };
    QVERIFY(write("src/a.txt", "aaa") && write("src/b.txt", "new b") && write("dst/b.txt", "old b"));
    MainWindowLayout& layout = w.windowLayout();
    if (!layout.explorerTabVisible())
        act("mShowExplorer")->trigger();
    layout.pageControl()->setCurrentWidget(layout.tabExplorer());
    QAbstractItemView* list = layout.localExplorer();
    QFileSystemModel* model = layout.fileModel();
    const auto show = [&](const QString& rel) { list->setRootIndex(model->setRootPath(dir.filePath(rel))); };
    const auto select = [&](const QString& rel) {
        const QModelIndex index = model->index(dir.filePath(rel));
        list->selectionModel()->select(index,
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };

    show("src");
    QTRY_COMPARE(model->rowCount(list->rootIndex()), 2);
    focus(list);
    select("src/a.txt");
    QVERIFY(act("mCopy")->isEnabled());
    act("mCopy")->trigger();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(dir.filePath("src/a.txt"))});
    QVERIFY(mime->data("x-special/gnome-copied-files").startsWith("copy\n"));
    show("dst");
    act("mPaste")->trigger();
    QCOMPARE(read("dst/a.txt"), QByteArray("aaa"));
    QCOMPARE(read("src/a.txt"), QByteArray("aaa"));

    // Cut and paste over a file of the same name: kept when the user says
    // No (the source stays too), moved after Yes.
    QVERIFY(write("src/c.txt", "new c") && write("dst/c.txt", "old c"));
    show("src");
    QTRY_COMPARE(model->rowCount(list->rootIndex()), 3);
    list->selectionModel()->clearSelection();
    for (const char* name : {"src/b.txt", "src/c.txt"})
        list->selectionModel()->select(model->index(dir.filePath(name)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    act("dxCut")->trigger();
    show("dst");
    m_rig.dialogs().expectAsk(QStringLiteral("b.txt\" already exists"), UserDialogs::Yes);
    m_rig.dialogs().expectAsk(QStringLiteral("c.txt\" already exists"), UserDialogs::No);
    act("dxPaste")->trigger();
    QCOMPARE(read("dst/b.txt"), QByteArray("new b"));
    QVERIFY(!QFile::exists(dir.filePath("src/b.txt")));
    QCOMPARE(read("dst/c.txt"), QByteArray("old c"));
    QCOMPARE(read("src/c.txt"), QByteArray("new c"));
}

void TestEditing::selectAllByPane()
{
    MainWindow& w = start();
    // The remote list: every row but "..".
    RemoteListView* list = w.windowLayout().listView();
    auto* model = qobject_cast<RemoteListModel*>(list->model());
    QVector<RemoteEntry> rows{RemoteEntry::parentRow()};
    for (const char* name : {"a.html", "b.html"}) {
        RemoteEntry e;
        e.Name = QString::fromLatin1(name);
        e.RawName = name;
        e.Kind = RemoteEntry::kindFile();
        rows << e;
    }
    model->setEntries(rows);
    focus(list);
    act("mSelectAll")->trigger();
    QCOMPARE(list->selectedRows(), (QList<int>{1, 2}));

    // Any other pane: the editor, which takes the focus.
    DocumentEditor* editor = editorWith("one\ntwo");
    focus(w.userBox());
    act("mSelectAll")->trigger();
    QCOMPARE(editor->selectedText(), QStringLiteral("one\ntwo"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));

    // The log.
    w.writeLog(QStringLiteral("logged"));
    focus(w.logView());
    act("mSelectAll")->trigger();
    QVERIFY(w.logView()->textCursor().selectedText().contains(QStringLiteral("logged")));

    // The explorer page: its file list, wherever the focus was.
    QTabWidget* pages = w.windowLayout().pageControl();
    if (!w.windowLayout().explorerTabVisible())
        act("mShowExplorer")->trigger();
    pages->setCurrentWidget(w.windowLayout().tabExplorer());
    focus(w.logView());
    act("mSelectAll")->trigger();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.windowLayout().localExplorer()));
}

void TestEditing::undoRedoAndDelete()
{
    MainWindow& w = start();
    DocumentEditor* editor = editorWith("");
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    focus(editor);
    QVERIFY(!act("mUndo")->isEnabled());
    QTest::keyClicks(editor, QStringLiteral("abc"));
    w.refreshWindowState();
    QVERIFY(act("mUndo")->isEnabled());
    QVERIFY(act("dxUndo")->isEnabled());
    act("mUndo")->trigger();
    QCOMPARE(editor->text(), QString());
    w.refreshWindowState();
    QVERIFY(act("mRedo")->isEnabled());
    act("dxRedo")->trigger();
    QCOMPARE(editor->text(), QStringLiteral("abc"));

    editor->setSelection(0, 1, 0, 2);
    w.refreshWindowState();
    QVERIFY(act("mDelete")->isEnabled());
    act("mDelete")->trigger();
    QCOMPARE(editor->text(), QStringLiteral("ac"));
}

void TestEditing::windowKeysDoNotEditTheText()
{
    // Ctrl+D and Ctrl+U are Download and Upload; in the editor they must
    // not duplicate the line or lower the selection's case.
    start();
    DocumentEditor* editor = editorWith("ABC\n");
    focus(editor);
    // With the whole word selected, either editing key would show: lowering the case gives "abc",
    // duplicating gives more text.
    editor->setSelection(0, 0, 0, 3);
    QTest::keyClick(editor, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("ABC\n"));
}

void TestEditing::goToLine_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("line"); // from 1
    QTest::newRow("middle") << "150" << 150;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("negative") << "-4" << 1;
    QTest::newRow("not a number") << "abc" << 1;
    QTest::newRow("beyond the end") << "9999" << 300;
    QTest::newRow("blanks around") << " 7 " << 7;
}

void TestEditing::goToLine()
{
    QFETCH(QString, entry);
    QFETCH(int, line);
    start();
    QByteArray text;
    for (int i = 1; i <= 300; ++i)
        text += "line " + QByteArray::number(i) + (i < 300 ? "\n" : "");
    DocumentEditor* editor = editorWith(text);
    editor->setSelection(0, 0, 0, 4);
    m_rig.dialogs().expectPrompt(QStringLiteral("Line number"), entry);
    act("dxGoToLine")->trigger();
    QVERIFY(m_rig.dialogs().seen().last().text.contains(QStringLiteral("(1\u2013300)")));
    int caretLine = -1, index = -1;
    editor->getCursorPosition(&caretLine, &index);
    QCOMPARE(caretLine + 1, line);
    QCOMPARE(index, 0);
    QVERIFY(!editor->hasSelectedText());
    const long onScreen = editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    QVERIFY(onScreen > 4);
    // Centred where the text allows it.
    const long expectedFirst = std::min<long>(std::max<long>(0, line - 1 - onScreen / 2), 300 - onScreen);
    QCOMPARE(long(editor->firstVisibleLine()), expectedFirst);
}

// Replaces the preview window with a handler that prints into a PDF file, then looks into that
// file.
void TestEditing::printGoesThroughThePreview()
{
    MainWindow& w = start();
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "printed line " + QByteArray::number(i) + "\n";
    editorWith(text);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    int pagesPainted = 0;
    // The handler gets the printer and the paint function the preview would use; calling paint
    // once renders the whole document.
    w.controllers().editing().setPreviewHandler(
        [&](QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            QCOMPARE(printer.docName(), QStringLiteral("untitled1"));
            paint(&printer);
            ++pagesPainted;
        });
    QVERIFY(act("mPrint")->isEnabled());
    act("mPrint")->trigger();
    // The counter counts calls of the handler, not printed pages, so one is right however long the
    // text is.
    QCOMPARE(pagesPainted, 1);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // 200 lines do not fit one page.
    const qsizetype pages = bytes.count("/Type /Page") - bytes.count("/Type /Pages");
    // The search for "/Type /Page" also finds "/Type /Pages", the nodes of the page tree, so those
    // are taken off: 5 hits with 1 tree node leave 4 pages.
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
}

// --- editor properties ----------------------------------------------------------

void TestEditing::toolbarButtonsHaveIconsAndKeys()
{
    MainWindow& w = start();
    // Names are collected first, so one failure message lists all buttons without a picture.
    QStringList without;
    for (QToolBar* bar : w.findChildren<QToolBar*>()) {
        for (QAction* a : bar->actions()) {
            // Separators and actions whose name does not begin with "dx" are left out.
            if (a->isSeparator() || !a->objectName().startsWith(QLatin1String("dx")))
                continue;
            if (a->icon().isNull())
                without << a->objectName();
        }
    }
    QVERIFY2(without.isEmpty(), qPrintable(without.join(u' ')));
    // The menu item shows the button's picture.
    QCOMPARE(act("mCopy")->icon().cacheKey(), act("dxCopy")->icon().cacheKey());
    // The shortcut is compared in the platform's own spelling, the form the tooltip shows.
    QVERIFY2(act("dxCopy")->toolTip().contains(
                 QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)),
             qPrintable(act("dxCopy")->toolTip()));
    QVERIFY(act("dxGoToLine")->toolTip().contains(QStringLiteral("Ctrl+G")));
}

void TestEditing::editorDefaults()
{
    start();
    DocumentEditor* editor = editorWith("x");
    // Margin 0 is the line number margin; a width above 0 means it is visible.
    QVERIFY(editor->marginWidth(0) > 0);
    QCOMPARE(editor->marginType(0), QsciScintilla::NumberMargin);
    QCOMPARE(editor->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // The caret line is tinted, not painted over.
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_MARKERGET, 0UL) &
                 (1 << DocumentEditor::CaretLineMarker),
             long(1 << DocumentEditor::CaretLineMarker));
}

void TestEditing::assistiveToolGetsTheText()
{
    // The first half depends on accessibility being off, so a run where it is already on stops
    // here.
    QVERIFY(!QAccessible::isActive());
    MainWindow& w = start();
    DocumentEditor* editor = editorWith("some text");
    QSignalSpy changed(editor, &QsciScintilla::textChanged);
    // Without a tool the changes are announced once the event loop turns.
    QVERIFY(!editor->reportsEachChange());
    focus(editor);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    // Two letters were typed and nothing was announced yet; the wait below then sees one signal
    // for both.
    QCOMPARE(changed.count(), 0);
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(w.documents().current()->Editor == editor);

    // A screen reader starts: the editor reports each change and its
    // accessible interface gives the text.
    QAccessible::setActive(true);
    QVERIFY(editor->reportsEachChange());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(editor);
    QVERIFY(iface && iface->textInterface());
    // The typed "ab" stands in front of the original text, because the caret was at the start.
    QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
             QStringLiteral("absome text"));
    // The earlier signal is dropped, so the count below belongs to the one key press.
    changed.clear();
    QTest::keyClick(editor, Qt::Key_C);
    // No waiting this time: with a tool active the signal must have come before keyClick()
    // returns.
    QCOMPARE(changed.count(), 1);
    // This switch holds for the whole process, so it is turned back for the tests that follow.
    QAccessible::setActive(false);
}

void TestEditing::statusShowsEncodingAndLineBreaks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("lineBreaks");
    QTest::addColumn<QString>("afterInsert"); // the style once "x\r\ny" is inserted at the start
    // Text with LF breaks that takes in one CRLF holds two styles and becomes Mixed.
    QTest::newRow("utf-8, lf") << QByteArray("a\nb\n") << "UTF-8"
                               << "LF"
                               << "Mixed";
    // The literal is split after the mark because "a" is a hex digit and would be read as part of
    // the escape. The inserted break is CRLF like the others, so the style stays.
    QTest::newRow("bom, crlf") << QByteArray("\xEF\xBB\xBF"
                                             "a\r\nb\r\n")
                               << "UTF-8 with BOM"
                               << "CRLF"
                               << "CRLF";
    // The byte E9 announces a longer UTF-8 sequence, but a line break follows, so the text is not
    // valid UTF-8 and counts as 8-bit.
    QTest::newRow("8-bit, mixed") << QByteArray("caf\xE9\nx\r\n") << "8-bit"
                                  << "Mixed"
                                  << "Mixed";
}

void TestEditing::statusShowsEncodingAndLineBreaks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, lineBreaks);
    QFETCH(QString, afterInsert);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    MainWindow& w = start({path});
    QTRY_VERIFY(w.documents().current() && w.documents().current()->Editor);
    w.refreshWindowState();
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::SizePanel), encoding);
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::RatePanel), lineBreaks);
    // A replacement can bring in another style (a pasted one is converted).
    DocumentEditor* editor = w.documents().current()->Editor;
    editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "x\r\ny");
    w.refreshWindowState();
    QCOMPARE(w.statusBarView()->panelText(MainWindowState::RatePanel), afterInsert);
}

void TestEditing::rightStatusPanelsAreNeverCut()
{
    MainWindow& w = start();
    StatusBarView* bar = w.statusBarView();
    const int selectionBefore = bar->panelWidth(MainWindowState::MessagePanel);
    const int queueBefore = bar->panelWidth(MainWindowState::QueueFilesPanel);
    const QString text = QStringLiteral("0/1 files transferred");
    w.state().setPanelText(MainWindowState::QueueFilesPanel, text);
    QVERIFY(bar->panelWidth(MainWindowState::QueueFilesPanel) >=
            bar->panelWidget(MainWindowState::QueueFilesPanel)->fontMetrics().horizontalAdvance(text));
    QVERIFY(bar->panelWidth(MainWindowState::QueueFilesPanel) > queueBefore);
    // The selection panel gives the room, so the bar stays within the window.
    QCOMPARE(bar->panelWidth(MainWindowState::MessagePanel),
             selectionBefore - (bar->panelWidth(MainWindowState::QueueFilesPanel) - queueBefore));
}

// Changes the properties once through the dialog, expects them in two open editors, then opens a
// new window and expects them there again.
void TestEditing::editorPropertiesApplyToAllAndStay()
{
    using Sci = QsciScintillaBase;
    MainWindow& w = start();
    DocumentEditor* first = editorWith("a");
    // A second document is needed to show that the settings reach more than the current editor.
    act("mNew")->trigger();
    DocumentEditor* second = editorWith("b");
    QVERIFY(first && second && first != second);

    // From the document menu as from the Edit menu.
    w.documents().pagePopup()->findChild<QAction*>(QStringLiteral("mPopEditOptions"))->trigger();
    auto* dialog = w.findChild<EditorPropertiesDialog*>(QStringLiteral("EditorPropertiesDialog"));
    QVERIFY(dialog && dialog->isVisible());
    dialog->findChild<QSpinBox*>(QStringLiteral("TabWidthBox"))->setValue(7);
    dialog->findChild<QSpinBox*>(QStringLiteral("FontSizeBox"))->setValue(15);
    dialog->findChild<QCheckBox*>(QStringLiteral("UseTabsBox"))->setChecked(false);
    dialog->findChild<QCheckBox*>(QStringLiteral("LineNumbersBox"))->setChecked(false);
    dialog->findChild<QCheckBox*>(QStringLiteral("WordWrapBox"))->setChecked(true);
    dialog->findChild<QCheckBox*>(QStringLiteral("WhitespaceBox"))->setChecked(true);
    auto* tint = dialog->findChild<QComboBox*>(QStringLiteral("CaretLineBox"));
    // Picked by its visible name; the colour itself is the entry's data and is kept for the
    // comparisons below.
    tint->setCurrentIndex(tint->findText(QStringLiteral("Blue")));
    const QColor blue = tint->currentData().value<QColor>();
    // Nothing is compared before OK is clicked, so the checks see the values as applied.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);

    const auto check = [&](DocumentEditor* e) {
        QCOMPARE(e->tabWidth(), 7);
        QVERIFY(!e->indentationsUseTabs());
        // Switching line numbers off shows as a margin of width 0.
        QCOMPARE(e->marginWidth(0), 0);
        QCOMPARE(e->wrapMode(), QsciScintilla::WrapWord);
        QCOMPARE(e->whitespaceVisibility(), QsciScintilla::WsVisible);
        // The font size is read from Scintilla's default style, so it is the size the text is
        // drawn with and not just a stored number.
        QCOMPARE(e->SendScintilla(Sci::SCI_STYLEGETSIZE, static_cast<unsigned long>(Sci::STYLE_DEFAULT)),
                 15L);
    };
    check(first);
    check(second);
    QCOMPARE(w.documents().editorProperties().CaretLineColour, blue);

    // Kept for the next run.
    m_rig.window().close();
    // The old window must be gone before the next one starts, so the values can come only from
    // what was stored. The editors, the dialog and w from above are not valid after this; the
    // pointers used below are fetched anew.
    m_rig.windowSlot().reset();
    start();
    DocumentEditor* again = editorWith("c");
    check(again);
    QCOMPARE(again->properties().CaretLineColour, blue);
    // The dialog opened in the new window must show the stored values as well, not its built-in
    // ones.
    act("mEditorProperties")->trigger();
    dialog = m_rig.window().findChild<EditorPropertiesDialog*>(QStringLiteral("EditorPropertiesDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QSpinBox*>(QStringLiteral("TabWidthBox"))->value(), 7);
    // Closes the dialog without applying anything, so it is not left open for cleanup().
    dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
}

void TestEditing::caretLineLiesUnderTheText()
{
    MainWindow& w = start();
    DocumentEditor* editor = editorWith("MMMMMMMM\nMMMMMMMM\n");
    editor->resize(400, 200);
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
    QCoreApplication::processEvents();
    QCOMPARE(editor->markedLine(), 1);
    const long lineHeight = editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL);
    const int left = editor->marginWidth(0) + 2;
    // The darkest pixel of the marked line's glyphs, and its background at
    // the far right where no text is.
    const auto look = [&](QColor* darkest, QColor* background) {
        const QImage shot = editor->viewport()->grab().toImage();
        int best = 255 * 3;
        for (int y = 1; y < lineHeight - 1; ++y) {
            for (int x = left; x < left + 60; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() + c.green() + c.blue() < best) {
                    best = c.red() + c.green() + c.blue();
                    *darkest = c;
                }
            }
        }
        *background = shot.pixelColor(shot.width() - 5, int(lineHeight) / 2);
    };
    QColor darkest, background;
    look(&darkest, &background);
    // Black text stays black on the tinted line.
    QVERIFY2(darkest.red() < 16 && darkest.green() < 16 && darkest.blue() < 16, qPrintable(darkest.name()));
    QVERIFY2(background != QColor(Qt::white), qPrintable(background.name()));

    act("mEditorProperties")->trigger();
    auto* dialog = w.findChild<EditorPropertiesDialog*>(QStringLiteral("EditorPropertiesDialog"));
    QVERIFY(dialog);
    dialog->findChild<QCheckBox*>(QStringLiteral("CaretLineOnBox"))->setChecked(false);
    dialog->findChild<QCheckBox*>(QStringLiteral("LineNumbersBox"))->setChecked(false);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    QVERIFY(!editor->properties().CaretLine);
    look(&darkest, &background);
    QCOMPARE(background, QColor(Qt::white));
    // Without line numbers the text keeps off the edge.
    QVERIFY(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT) >= 4);
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
