#pragma once
// The "Find Text" dialog: shown without blocking the window, kept for the
// program's life. It searches one target editor with the options of its
// boxes; the first search after Find starts where scope and origin say,
// every later one continues from the editor's selection. Found: the match
// is selected; not found: "Search string '...' not found" through the
// dialogs port. The dialog hides after each search.

#include "documents/TextSearch.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QsciScintilla;

class FindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FindDialog(QWidget* parent = nullptr);

    // Find: the dialog opens for editor with text (when not empty) and the
    // options, the scope range being the editor's selection.
    void showFind(const QString& text, const SearchOptions& options, QsciScintilla* editor);
    void setTargetEditor(QsciScintilla* editor);
    QsciScintilla* targetEditor() const { return m_target; }
    // Repeats the last search from the selection; backward inverts the
    // direction for this search only. In global scope a search that meets
    // the end of the text goes on from the other end once.
    bool searchAgain(bool backward = false);
    // The toolbar's box: text becomes the search text; a first search with
    // the options of the last one.
    bool searchFor(const QString& text);
    // The search of the OK button.
    bool search();
    bool canFindNext() const;
    SearchOptions options() const;
    QStringList history() const;
    // The text of the last search, or empty before the first.
    QString searchText() const;

signals:
    // The search text or the history changed (Search Again may change state).
    void searchTextChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool runSearch(bool invertDirection, bool wrap);
    void setOptions(const SearchOptions& options);
    QRadioButton* radio(const char* name, const QString& text);

    QComboBox* m_box;
    QCheckBox* m_case;
    QCheckBox* m_wholeWord;
    QCheckBox* m_regEx;
    QRadioButton* m_forward;
    QRadioButton* m_back;
    QRadioButton* m_global;
    QRadioButton* m_selected;
    QRadioButton* m_fromCursor;
    QRadioButton* m_entire;
    QPushButton* m_ok;

    QPointer<QsciScintilla> m_target;
    QString m_initialText;
    SearchOptions m_options;
    qsizetype m_rangeStart = 0;
    qsizetype m_rangeEnd = 0;
    qsizetype m_searchPos = 0;
    bool m_firstSearch = true;
    bool m_lastMatchEmpty = false;
};
