/*
 * Shows two texts in parallel views that hold the same number of rows, so one row number means the
 * same place on both sides. setTexts splits and aligns the texts, pads the side that lacks a line,
 * fills the views and only then colours the rows that differ. The constructor ties the two scroll
 * bars together and routes the buttons to accept and reject, which the caller reads as the result
 * of exec().
 */
#include "common/ui/TextCompareDialog.h"

#include "common/LineDiff.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {
QPlainTextEdit* makeView(QWidget* parent, const char* name)
{
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QLatin1String(name));
    view->setReadOnly(true);
    // Wrapping would let a long line take several rows on one side only and put the two views out
    // of step.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return view;
}

// Marks whole rows (the blocks in marked) with a background colour.
void markRows(QPlainTextEdit* view, const QList<int>& marked, const QColor& colour)
{
    QList<QTextEdit::ExtraSelection> selections;
    for (int row : marked) {
        QTextEdit::ExtraSelection s;
        // Rows are looked up in the current document, so the text must be set before its rows are
        // marked.
        s.cursor = QTextCursor(view->document()->findBlockByNumber(row));
        s.format.setBackground(colour);
        // The cursor selects nothing; this property paints the whole row, so an empty padding row
        // shows its colour too.
        s.format.setProperty(QTextFormat::FullWidthSelection, true);
        selections << s;
    }
    // Replaces the earlier marks, and an empty list removes them.
    view->setExtraSelections(selections);
}
} // namespace

TextCompareDialog::TextCompareDialog(QWidget* parent)
    : QDialog(parent), m_leftCaption(new QLabel(this)), m_rightCaption(new QLabel(this)),
      m_left(makeView(this, "compareLeft")), m_right(makeView(this, "compareRight")),
      m_summary(new QLabel(this))
{
    setObjectName(QStringLiteral("TextCompareDialog"));
    auto* grid = new QGridLayout;
    grid->addWidget(m_leftCaption, 0, 0);
    grid->addWidget(m_rightCaption, 0, 1);
    grid->addWidget(m_left, 1, 0);
    grid->addWidget(m_right, 1, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_overwrite = buttons->addButton(tr("&Overwrite"), QDialogButtonBox::AcceptRole);
    m_overwrite->setObjectName(QStringLiteral("compareOverwrite"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("compareCancel"));
    // Enter must not overwrite anything by accident.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);

    // The rows are aligned, so equal positions show matching lines.
    connect(m_left->verticalScrollBar(), &QScrollBar::valueChanged, m_right->verticalScrollBar(),
            &QScrollBar::setValue);
    // The two connections do not chase each other, because setValue emits valueChanged only when
    // the value really changes.
    connect(m_right->verticalScrollBar(), &QScrollBar::valueChanged, m_left->verticalScrollBar(),
            &QScrollBar::setValue);
    resize(1000, 640);
}

void TextCompareDialog::setTexts(const QString& leftCaption, const QString& left, const QString& rightCaption,
                                 const QString& right)
{
    m_leftCaption->setText(leftCaption);
    m_rightCaption->setText(rightCaption);
    const QStringList a = LineDiff::splitLines(left), b = LineDiff::splitLines(right);
    const QList<LineDiff::Row> rows = LineDiff::align(a, b);
    QStringList leftRows, rightRows;
    QList<int> leftMarked, rightMarked;
    m_differences = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const LineDiff::Row& row = rows.at(r);
        leftRows << (row.left >= 0 ? a.at(row.left) : QString());
        rightRows << (row.right >= 0 ? b.at(row.right) : QString());
        if (row.same)
            continue;
        // Counted once per row, although both sides are marked.
        ++m_differences;
        leftMarked << int(r);
        rightMarked << int(r);
    }
    m_left->setPlainText(leftRows.join(u'\n'));
    m_right->setPlainText(rightRows.join(u'\n'));
    markRows(m_left, leftMarked, QColor(255, 220, 220));
    markRows(m_right, rightMarked, QColor(220, 255, 220));
    m_summary->setText(m_differences == 0 ? tr("The texts are the same.")
                                          : tr("%n line(s) differ.", nullptr, m_differences));
}

void TextCompareDialog::setOverwriteOffered(bool offered)
{
    m_overwrite->setVisible(offered);
}
