#pragma once
// The "Replace" dialog: shown without blocking the window; every button acts
// on the editor the target function names at that moment (the current
// document's). Find Next selects the next match after the selection; Replace
// replaces the selection; Replace All replaces every match of the text (of
// the selection in "Selected text" scope) as one undo step and says how many.

#include "documents/TextSearch.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QsciScintilla;

class ReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReplaceDialog(std::function<QsciScintilla*()> target, QWidget* parent = nullptr);

    void showReplace(const QString& initialText);
    SearchOptions options() const;

    bool findNext();
    void replace();
    int replaceAll();

private:
    std::function<QsciScintilla*()> m_target;
    QComboBox* m_find;
    QLineEdit* m_with;
    QCheckBox* m_case;
    QCheckBox* m_wholeWord;
    QCheckBox* m_regEx;
    QRadioButton* m_global;
    QRadioButton* m_selected;
};
