#pragma once
// Two texts side by side, read-only, lines aligned by a line diff and the
// rows that differ marked on both sides; the two views scroll together.
// Accepted means Overwrite, rejected Cancel.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TextCompareDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TextCompareDialog(QWidget* parent = nullptr);

    void setTexts(const QString& leftCaption, const QString& left, const QString& rightCaption,
                  const QString& right);
    void setOverwriteOffered(bool offered);
    // Rows marked as different, for the caption and for tests.
    int differenceCount() const { return m_differences; }

private:
    QLabel* m_leftCaption;
    QLabel* m_rightCaption;
    QPlainTextEdit* m_left;
    QPlainTextEdit* m_right;
    QPushButton* m_overwrite;
    QLabel* m_summary;
    int m_differences = 0;
};
