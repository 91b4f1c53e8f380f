#pragma once
// The Edit and Search commands. The clipboard commands and Select All act on
// the pane with the keyboard focus (an editor, a one-line box, the log, the
// remote list, the local explorer); Undo, Redo, Go to line, Print, Find,
// Search Again and Replace act on the current document's editor and do
// nothing without one. Owns the find and replace dialogs.

#include "documents/TextSearch.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class DocumentEditor;
class DocumentTabs;
class FindDialog;
class QComboBox;
class QAbstractItemView;
class QPlainTextEdit;
class QPrinter;
class QTreeView;
class QWidget;
class ReplaceDialog;

class EditCommands : public QObject
{
    Q_OBJECT
public:
    struct Panes
    {
        QWidget* window = nullptr;                  // focus is looked up in it; parent of the dialogs
        QAbstractItemView* localExplorer = nullptr; // the explorer page's file list
        // The explorer's own paste (asks before it replaces a name).
        std::function<void()> pasteIntoExplorer;
        QTreeView* remoteList = nullptr; // rows; ".." is never selected by Select All
        QPlainTextEdit* log = nullptr;
        QComboBox* findHistory = nullptr; // the Search toolbar's box
    };
    // Shows the print preview of printer; paint draws the pages on it.
    using PreviewHandler =
        std::function<void(QPrinter& printer, const std::function<void(QPrinter*)>& paint)>;

    EditCommands(DocumentTabs& tabs, const Panes& panes, QObject* parent = nullptr);
    ~EditCommands() override;

    void copy();
    void cut();
    void paste();
    void deleteSelection();
    void undo();
    void redo();
    void selectAll();
    void goToLine();
    void print();
    void find();
    void searchAgain(bool backward = false);
    void replace();
    // Opens the editor properties; OK applies them to every editor.
    void editorProperties();
    // Enter in the toolbar's box: searches its text (nothing while the find
    // dialog is shown).
    void findHistoryEntered();

    // Something is selected in the focused log or remote list (what Copy
    // takes from a pane that is not a text box or an editor).
    bool paneHasSelection() const;
    // The log or the remote list has the focus.
    bool paneFocused() const;
    bool canFindNext() const;

    // Both are made when first asked for: most sessions never search.
    FindDialog& findDialog() const;
    ReplaceDialog& replaceDialog() const;
    void setPreviewHandler(PreviewHandler handler) { m_preview = std::move(handler); }

    // Line n (from 1) of editor at the caret and in the middle of the view:
    // below 1 the first line, beyond the end the last one.
    static void goToLine(DocumentEditor* editor, int n);

signals:
    // Search Again may have changed its state.
    void searchStateChanged();

private:
    DocumentEditor* currentEditor() const;
    QWidget* focused() const;
    void copyOrCut(bool cut);
    void copyRemoteRows();
    void copyLocalFiles(bool cut);
    void pasteLocalFiles();
    bool explorerHasFocus(QWidget* focus) const;

    DocumentTabs& m_tabs;
    Panes m_panes;
    mutable FindDialog* m_find = nullptr;
    mutable ReplaceDialog* m_replace = nullptr;
    PreviewHandler m_preview;
    bool m_enteringFindText = false;
};
