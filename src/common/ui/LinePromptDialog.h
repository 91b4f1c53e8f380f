#pragma once
// The one-line input prompt: a question above an edit box, OK and Cancel.
// Created by its caller for one question; fixed 320x100 client area,
// centred on the screen. Closing it with the title bar counts as Cancel.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class LinePromptDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LinePromptDialog(QWidget* parent = nullptr);

    // Sets the title and the question, and empties the edit box.
    void setPrompt(const QString& title, const QString& question);
    // Every character of the answer shown as "*".
    void setPasswordMode(bool on);
    void setText(const QString& text);
    QString text() const;

    QLabel* header() const { return m_header; }
    QLineEdit* edit() const { return m_edit; }
    QPushButton* okBtn() const { return m_ok; }
    QPushButton* cancelBtn() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeParts();
    void centreOnScreen();

    QLabel* m_header;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
