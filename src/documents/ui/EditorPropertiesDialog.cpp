/*
 * Copies a set of editor properties into input boxes and builds a new set from them on request; no
 * editor is changed from here. The constructor fills the boxes, and the order of its steps
 * matters: ranges come before values, and change signals are connected after the first values are
 * set. properties() may be called at any time, and the caller decides whether the result is
 * applied.
 */
#include "documents/ui/EditorPropertiesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Tints that stay light under black text and dim under light text once drawn
// translucent.
const struct
{
    const char* name;
    QColor colour;
} caretTints[] = {
    {"Yellow", QColor(255, 255, 0)}, {"Blue", QColor(80, 150, 255)},  {"Green", QColor(90, 210, 90)},
    {"Grey", QColor(160, 160, 160)}, {"Rose", QColor(255, 120, 160)},
};
} // namespace

EditorPropertiesDialog::EditorPropertiesDialog(const EditorProperties& p, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditorPropertiesDialog"));
    setWindowTitle(QStringLiteral("Editor Properties"));

    m_font = new QFontComboBox;
    m_font->setObjectName(QStringLiteral("FontBox"));
    m_font->setCurrentFont(QFont(p.FontFamily));
    m_family = p.FontFamily;
    // Connected after setCurrentFont(), so filling the box does not count as a choice by the user.
    // Connected earlier, a family the system lacks could be replaced by its substitute on OK.
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this] { m_fontChosen = true; });
    m_size = new QSpinBox;
    m_size->setObjectName(QStringLiteral("FontSizeBox"));
    // The range comes first, because a spin box limits a value to the range it has at that moment,
    // 0 to 99 by default.
    m_size->setRange(EditorProperties::MinFontSize, EditorProperties::MaxFontSize);
    m_size->setValue(p.FontSize);
    m_tabWidth = new QSpinBox;
    m_tabWidth->setObjectName(QStringLiteral("TabWidthBox"));
    // A stored width of 0 is shown as 1, and properties() then returns 1.
    m_tabWidth->setRange(1, EditorProperties::MaxTabWidth);
    m_tabWidth->setValue(p.TabWidth);
    m_useTabs = check("UseTabsBox", QStringLiteral("Indent with &tab characters"), p.UseTabs);
    m_lineNumbers = check("LineNumbersBox", QStringLiteral("Line &numbers"), p.LineNumbers);
    m_wordWrap = check("WordWrapBox", QStringLiteral("&Word wrap"), p.WordWrap);
    m_whitespace = check("WhitespaceBox", QStringLiteral("Show white &space"), p.ShowWhitespace);
    m_lineEnds = check("LineEndsBox", QStringLiteral("Show line &ends"), p.ShowLineEnds);
    m_caretLineOn = check("CaretLineOnBox", QStringLiteral("&Highlight the caret line"), p.CaretLine);
    m_caretLine = new QComboBox;
    m_caretLine->setObjectName(QStringLiteral("CaretLineBox"));
    // The colour travels as item data, which findData() and properties() work with; the name is
    // only shown.
    for (const auto& tint : caretTints)
        m_caretLine->addItem(QString::fromLatin1(tint.name), tint.colour);
    // A colour outside the five tints gets an entry of its own at index 5, labelled with its
    // "#rrggbb" name, so pressing OK without a change keeps it.
    int index = m_caretLine->findData(p.CaretLineColour);
    if (index < 0) {
        m_caretLine->addItem(p.CaretLineColour.name(), p.CaretLineColour);
        index = m_caretLine->count() - 1;
    }
    m_caretLine->setCurrentIndex(index);
    // toggled reports changes only, and the check box already has its state, so the first state is
    // set by hand.
    m_caretLine->setEnabled(p.CaretLine);
    connect(m_caretLineOn, &QCheckBox::toggled, m_caretLine, &QWidget::setEnabled);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Font:"), m_font);
    form->addRow(QStringLiteral("Font si&ze:"), m_size);
    form->addRow(QStringLiteral("Tab &width:"), m_tabWidth);
    form->addRow(QString(), m_useTabs);
    form->addRow(QString(), m_lineNumbers);
    form->addRow(QString(), m_wordWrap);
    form->addRow(QString(), m_whitespace);
    form->addRow(QString(), m_lineEnds);
    form->addRow(QString(), m_caretLineOn);
    form->addRow(QStringLiteral("&Caret line:"), m_caretLine);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// The box is made without a parent; it gets one when the form's layout is installed in the dialog,
// which then owns it.
QCheckBox* EditorPropertiesDialog::check(const char* name, const QString& text, bool on)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    return box;
}

EditorProperties EditorPropertiesDialog::properties() const
{
    EditorProperties p;
    p.FontFamily = m_fontChosen ? m_font->currentFont().family() : m_family;
    p.FontSize = m_size->value();
    p.TabWidth = m_tabWidth->value();
    p.UseTabs = m_useTabs->isChecked();
    p.LineNumbers = m_lineNumbers->isChecked();
    p.WordWrap = m_wordWrap->isChecked();
    p.ShowWhitespace = m_whitespace->isChecked();
    p.ShowLineEnds = m_lineEnds->isChecked();
    p.CaretLine = m_caretLineOn->isChecked();
    // Read even when the highlight is off and the box disabled, so the colour is still there when
    // the highlight is turned on again.
    p.CaretLineColour = m_caretLine->currentData().value<QColor>();
    return p;
}
