#pragma once
// "Editor Properties": font and size, tab width, tabs or spaces, line
// numbers, word wrap, visible white space and line ends, the caret line's
// colour. Shows a copy of the properties; properties() reads the boxes.

#include "documents/EditorProperties.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QSpinBox;

class EditorPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EditorPropertiesDialog(const EditorProperties& properties, QWidget* parent = nullptr);

    EditorProperties properties() const;

private:
    QCheckBox* check(const char* name, const QString& text, bool on);

    QFontComboBox* m_font;
    QSpinBox* m_size;
    QSpinBox* m_tabWidth;
    QCheckBox* m_useTabs;
    QCheckBox* m_lineNumbers;
    QCheckBox* m_wordWrap;
    QCheckBox* m_whitespace;
    QCheckBox* m_lineEnds;
    QCheckBox* m_caretLineOn;
    QComboBox* m_caretLine;
    // The family shown may differ from one the system lacks; only a choice changes it.
    QString m_family;
    bool m_fontChosen = false;
};
