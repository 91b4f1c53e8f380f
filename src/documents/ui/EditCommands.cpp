/*
 * Sends each command to the widget it concerns and keeps the toolbar's search history in step with
 * the find dialog. The clipboard commands begin with focused() and test that widget by type or
 * pointer; the document commands begin with currentEditor() and stop when it is null. The dialogs
 * come into being through findDialog() and replaceDialog(), so code that merely asks about state
 * tests m_find itself and creates nothing. Searches started here end in searchStateChanged or in
 * the dialog, whose text changes are forwarded to the same signal.
 */
#include "documents/ui/EditCommands.h"

#include "common/UserDialogs.h"
#include "documents/LocalFileClipboard.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentPrinter.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/EditorPropertiesDialog.h"
#include "documents/ui/FindDialog.h"
#include "documents/ui/ReplaceDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <QTreeView>

// The tabs are held by reference and the panes as copied raw pointers, so the widgets behind them
// must live as long as commands can arrive.
EditCommands::EditCommands(DocumentTabs& tabs, const Panes& panes, QObject* parent)
    : QObject(parent), m_tabs(tabs), m_panes(panes)
{
    connect(&tabs, &DocumentTabs::editorPropertiesRequested, this, &EditCommands::editorProperties);
    if (QComboBox* box = panes.findHistory) {
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, &EditCommands::findHistoryEntered);
        // activated carries an index, which the slot drops: it reads the box's text instead, so
        // both signals can share it.
        connect(box, &QComboBox::activated, this, &EditCommands::findHistoryEntered);
    }
    // The default handler, in use until setPreviewHandler() replaces it. exec() returns only when
    // the preview is closed, so printer and paint, both passed by reference, are still alive
    // whenever paintRequested fires.
    m_preview = [this](QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
        QPrintPreviewDialog dialog(&printer, m_panes.window);
        dialog.setObjectName(QStringLiteral("PrintPreview"));
        connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
        dialog.exec();
    };
}

EditCommands::~EditCommands() = default;

// Const, because asking for the dialog does not change what the commands do; m_find is mutable for
// that reason. The signal is connected just once, together with the creation.
FindDialog& EditCommands::findDialog() const
{
    if (!m_find) {
        m_find = new FindDialog(m_panes.window);
        connect(m_find, &FindDialog::searchTextChanged, this, &EditCommands::searchStateChanged);
    }
    return *m_find;
}

ReplaceDialog& EditCommands::replaceDialog() const
{
    // The dialog gets a function and not an editor, so it can ask for the current one at the time
    // it needs it, after the user has switched tabs too.
    if (!m_replace)
        m_replace = new ReplaceDialog([this]() -> QsciScintilla* { return currentEditor(); }, m_panes.window);
    return *m_replace;
}

// Null without a tab and also for a picture tab, so callers need a single null test to cover both.
DocumentEditor* EditCommands::currentEditor() const
{
    DocumentTab* tab = m_tabs.current();
    return tab && !tab->IsPicture ? tab->Editor : nullptr;
}

QWidget* EditCommands::focused() const
{
    QWidget* focus = QApplication::focusWidget();
    // The application has no focus widget while another program is active; the window still
    // remembers which of its children had the focus.
    if (!focus && m_panes.window)
        focus = m_panes.window->focusWidget();
    return focus;
}

// --- clipboard ---------------------------------------------------------------

void EditCommands::copy()
{
    copyOrCut(false);
}

void EditCommands::cut()
{
    copyOrCut(true);
}

// A null focus falls through every branch: qobject_cast gives null for it, and the pointer
// comparisons test focus first. Without that test, a null focus would equal a pane that was not
// supplied, and the branch would call through a null pointer.
void EditCommands::copyOrCut(bool cut)
{
    QWidget* focus = focused();
    if (explorerHasFocus(focus)) {
        copyLocalFiles(cut);
    } else if (auto* editor = qobject_cast<DocumentEditor*>(focus)) {
        cut ? editor->cut() : editor->copy();
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        cut ? line->cut() : line->copy();
    } else if (focus && focus == m_panes.log) {
        // The log is read-only: Cut copies.
        m_panes.log->copy();
    } else if (focus && focus == m_panes.remoteList) {
        // Rows of the server are not removed by Cut; their names are copied.
        copyRemoteRows();
    }
}

void EditCommands::copyRemoteRows()
{
    QStringList names;
    const QModelIndexList rows = m_panes.remoteList->selectionModel()->selectedRows(0);
    QList<int> order;
    for (const QModelIndex& index : rows)
        order << index.row();
    // The selection lists rows in no promised order. Sorted, rows picked as 5, 2, 9 are copied as
    // 2, 5, 9, the order seen on the screen.
    std::sort(order.begin(), order.end());
    for (int row : order) {
        const QString name = m_panes.remoteList->model()->index(row, 0).data().toString();
        if (name != QLatin1String(".."))
            names << name;
    }
    // With only ".." selected there are no names, and the clipboard keeps what it had.
    if (!names.isEmpty())
        QGuiApplication::clipboard()->setText(names.join(u'\n'));
}

// An item view is a scroll area, so the focus may be reported on the view or on its viewport; both
// count as the explorer.
bool EditCommands::explorerHasFocus(QWidget* focus) const
{
    QAbstractItemView* list = m_panes.localExplorer;
    return list && focus && (focus == list || focus == list->viewport());
}

// Puts the paths on the clipboard together with the cut mark. The files themselves are not touched
// here; a cut takes effect in pasteLocalFiles().
void EditCommands::copyLocalFiles(bool cut)
{
    auto* model = qobject_cast<QFileSystemModel*>(m_panes.localExplorer->model());
    if (!model)
        return;
    QStringList paths;
    for (const QModelIndex& index : m_panes.localExplorer->selectionModel()->selectedIndexes()) {
        // A selected row yields one index per column; keeping column 0 gives each file once.
        if (index.column() == 0)
            paths << model->filePath(index);
    }
    if (!paths.isEmpty())
        QGuiApplication::clipboard()->setMimeData(LocalFileClipboard::mimeFor(paths, cut));
}

namespace {
// Whether two files hold the same bytes.
bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    // The sizes settle most differences without reading. A missing target reports size 0 like an
    // empty source, but then fails to open, so it does not count as the same.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    // Reads 1,048,576 bytes at a time, so memory use does not grow with the file; 2.5 MiB takes
    // three rounds. Two empty files skip the loop and are equal.
    constexpr qint64 chunk = 1 << 20;
    while (!fa.atEnd()) {
        if (fa.read(chunk) != fb.read(chunk))
            return false;
    }
    return true;
}
} // namespace

// The paths, the cut mark and the folder are all read before the paste runs, so nothing it does to
// the clipboard or the view can change which sources are considered for removal.
void EditCommands::pasteLocalFiles()
{
    auto* model = qobject_cast<QFileSystemModel*>(m_panes.localExplorer->model());
    if (!model || !m_panes.pasteIntoExplorer)
        return;
    bool cut = false;
    const QStringList paths = LocalFileClipboard::pathsIn(QGuiApplication::clipboard()->mimeData(), &cut);
    const QString folder = model->filePath(m_panes.localExplorer->rootIndex());
    // This call returns no result, so whether a file arrived is judged below by comparing
    // contents.
    m_panes.pasteIntoExplorer();
    if (!cut || folder.isEmpty())
        return;
    // Cut files move: a source goes once the folder holds the same bytes
    // under its name (not when the user kept the file that was there).
    // Folders stay where they were.
    QStringList errors;
    for (const QString& path : paths) {
        const QFileInfo source(path);
        const QString target = QDir(folder).filePath(source.fileName());
        // A file cut and pasted into its own folder is its own target: /a/x.txt would be compared
        // with itself, found equal and deleted. The path comparison keeps it.
        if (!source.isFile() || QFileInfo(target).absoluteFilePath() == source.absoluteFilePath() ||
            !sameContent(path, target))
            continue;
        if (!QFile::remove(path))
            errors << QStringLiteral("Cannot remove \"%1\".").arg(QDir::toNativeSeparators(path));
    }
    // Reached only after a cut: a second paste would name sources that are gone. Copied files
    // return earlier and can be pasted again.
    QGuiApplication::clipboard()->clear();
    if (!errors.isEmpty())
        UserDialogs::instance()->inform(errors.join(u'\n'), UserDialogs::Error);
}

// On the explorer page files are pasted even when the focus is on some other widget, such as a
// button; only a one-line box or an editor keeps the paste for itself.
void EditCommands::paste()
{
    QWidget* focus = focused();
    const bool explorerPage = m_tabs.pageControl().currentWidget() == m_tabs.explorerPage();
    if (explorerHasFocus(focus) ||
        (explorerPage && !qobject_cast<QLineEdit*>(focus) && !qobject_cast<DocumentEditor*>(focus))) {
        pasteLocalFiles();
        return;
    }
    if (auto* editor = qobject_cast<DocumentEditor*>(focus))
        editor->paste();
    else if (auto* line = qobject_cast<QLineEdit*>(focus))
        line->paste();
}

void EditCommands::deleteSelection()
{
    QWidget* focus = focused();
    // del() without a selection would delete the character after the caret, hence the test for the
    // line edit.
    if (auto* editor = qobject_cast<DocumentEditor*>(focus))
        editor->removeSelectedText();
    else if (auto* line = qobject_cast<QLineEdit*>(focus); line && line->hasSelectedText())
        line->del();
}

bool EditCommands::paneFocused() const
{
    QWidget* focus = focused();
    return focus && (focus == m_panes.log || focus == m_panes.remoteList);
}

// Agrees with copyRemoteRows(): a selection of ".." alone counts as none, since Copy would take
// nothing from it.
bool EditCommands::paneHasSelection() const
{
    QWidget* focus = focused();
    if (!focus)
        return false;
    if (focus == m_panes.log)
        return m_panes.log->textCursor().hasSelection();
    // A view has no selection model until it is given a model.
    if (focus == m_panes.remoteList && m_panes.remoteList->selectionModel()) {
        for (const QModelIndex& index : m_panes.remoteList->selectionModel()->selectedRows(0)) {
            if (index.data().toString() != QLatin1String(".."))
                return true;
        }
    }
    return false;
}

// --- document commands ---------------------------------------------------------

void EditCommands::undo()
{
    if (DocumentEditor* editor = currentEditor())
        editor->undo();
}

void EditCommands::redo()
{
    if (DocumentEditor* editor = currentEditor())
        editor->redo();
}

void EditCommands::selectAll()
{
    QWidget* focus = focused();
    // The page is tested before the focus, so on the explorer page the command goes to the file
    // list wherever the focus is, and never reaches the editor code below.
    if (m_tabs.pageControl().currentWidget() == m_tabs.explorerPage()) {
        if (QAbstractItemView* list = m_panes.localExplorer) {
            list->setFocus();
            list->selectAll();
        }
        return;
    }
    if (focus && focus == m_panes.log) {
        m_panes.log->selectAll();
        return;
    }
    if (focus && focus == m_panes.remoteList) {
        QTreeView* list = m_panes.remoteList;
        QAbstractItemModel* model = list->model();
        if (!model || model->rowCount() == 0)
            return;
        // Each row adds one range over all its columns. If ".." is the only row the selection
        // stays empty, and ClearAndSelect then removes what was selected before.
        QItemSelection all;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == QLatin1String(".."))
                continue;
            all.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
        }
        // One change of the selection, not one per row.
        list->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    if (DocumentEditor* editor = currentEditor()) {
        editor->setFocus();
        editor->selectAll();
    }
}

void EditCommands::goToLine()
{
    DocumentEditor* editor = currentEditor();
    if (!editor)
        return;
    QString entry;
    const QString range = QStringLiteral("Line number (1\u2013%1)").arg(std::max(1, editor->lines()));
    if (!UserDialogs::instance()->promptLine(QStringLiteral("Go to Line Number"), range, entry) ||
        entry.trimmed().isEmpty())
        return;
    // Text that is no number becomes 0, which the other goToLine() turns into the first line. So
    // does a number too large for an int, because toInt() fails on it.
    bool number = false;
    const int n = entry.trimmed().toInt(&number);
    goToLine(editor, number ? n : 0);
    editor->setFocus();
}

void EditCommands::goToLine(DocumentEditor* editor, int n)
{
    using Sci = QsciScintillaBase;
    const int count = editor->lines();
    // Scintilla counts lines from 0. With 10 lines, n = 25 is limited to 10 and becomes 9, and n =
    // 0 becomes 0. The inner max keeps the upper limit from falling below the lower one, which
    // std::clamp requires.
    const int line = std::clamp(n, 1, std::max(1, count)) - 1;
    const long start = editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    editor->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(start));
    // Rows of wrapped lines count in the view, not in the text.
    const long row = editor->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    const long onScreen = editor->SendScintilla(Sci::SCI_LINESONSCREEN);
    // Half a screen above the line puts it in the middle: row 100 with 40 rows on screen gives 80.
    // Row 5 would give -15, which must be raised to 0 before the unsigned cast makes it huge.
    editor->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE,
                          static_cast<unsigned long>(std::max(0L, row - onScreen / 2)));
}

void EditCommands::print()
{
    DocumentTab* tab = m_tabs.current();
    DocumentEditor* editor = currentEditor();
    if (!editor || !tab)
        return;
    DocumentPrinter printer(tab->FileName);
    // The lambda refers to the local printer, so a preview handler must finish all painting before
    // it returns.
    m_preview(printer, [&printer, editor](QPrinter*) { printer.printRange(editor); });
}

// --- find and replace ------------------------------------------------------------

namespace {
// The selection as the text to look for, unless it spans lines.
QString searchTextOfSelection(const DocumentEditor* editor)
{
    const QString text = editor->selectedText();
    return text.contains(u'\r') || text.contains(u'\n') ? QString() : text;
}
} // namespace

void EditCommands::find()
{
    DocumentEditor* editor = currentEditor();
    if (!editor)
        return;
    const QString text = searchTextOfSelection(editor);
    // The match is exact, including case, so "Foo" and "foo" are separate entries. Text found this
    // way goes to the end of the list, text typed into the box to its start.
    if (QComboBox* box = m_panes.findHistory;
        box && box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        box->addItem(text);
    // Each Find opens with default options, not with those of the previous search.
    findDialog().showFind(text, SearchOptions{}, editor);
    emit searchStateChanged();
}

void EditCommands::searchAgain(bool backward)
{
    DocumentEditor* editor = currentEditor();
    if (!editor)
        return;
    // The tab may have changed since the last search, so the dialog is pointed at the current
    // editor first.
    findDialog().setTargetEditor(editor);
    findDialog().searchAgain(backward);
}

// Tests m_find directly for visibility, so the check itself does not create the dialog.
void EditCommands::findHistoryEntered()
{
    DocumentEditor* editor = currentEditor();
    QComboBox* box = m_panes.findHistory;
    // One Enter reaches here up to three times (the line's return, the
    // box's activation of a known text); the first search is the one.
    if (!editor || !box || m_enteringFindText || (m_find && m_find->isVisible()) ||
        box->currentText().isEmpty())
        return;
    // Set before the box and the dialog are touched, so a repeated signal that arrives during this
    // call, or before the event loop runs again, stops at the test above.
    m_enteringFindText = true;
    const QString text = box->currentText();
    if (box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        box->insertItem(0, text);
    findDialog().setTargetEditor(editor);
    findDialog().searchFor(text);
    emit searchStateChanged();
    // Once the signals of this Enter have all been delivered.
    QTimer::singleShot(0, this, [this] { m_enteringFindText = false; });
}

void EditCommands::replace()
{
    DocumentEditor* editor = currentEditor();
    if (!editor)
        return;
    // The selection, or else what was searched for last.
    QString text = searchTextOfSelection(editor);
    // A selection over several lines also arrives here as empty. Asking findDialog() creates it,
    // without showing it, if nothing was searched yet.
    if (text.isEmpty())
        text = findDialog().searchText();
    replaceDialog().showReplace(text);
}

void EditCommands::editorProperties()
{
    if (!currentEditor())
        return;
    // Window-modal without a nested loop: the window's work goes on meanwhile.
    auto* dialog = new EditorPropertiesDialog(m_tabs.editorProperties(), m_panes.window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // WA_DeleteOnClose deletes the dialog later, through the event loop, so its boxes can still be
    // read here. Cancel is not connected to anything, so its values are dropped with the dialog.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { m_tabs.setEditorProperties(dialog->properties()); });
    dialog->open();
}

bool EditCommands::canFindNext() const
{
    // A search text is typed into the dialog, which is there by then.
    return m_find && m_find->canFindNext();
}
