#pragma once
// The log pane: read-only, one coloured line per rendered display line,
// always scrolled to its end, holding the last kMaxLines lines (the oldest
// go first, so a server that floods us cannot grow it without bound). Its
// context menu copies the whole log to the clipboard or asks for it to be
// cleared.

#include <QPlainTextEdit>

class QAction;

class LogView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;

    explicit LogView(QWidget* parent = nullptr);

    // Appends text as a new line in colour and scrolls to the end.
    void appendLine(const QString& text, const QColor& colour);
    // "Quillmark log file - " and today's date in the short system format.
    static QString headerLine();

    QAction* copyAction() const { return m_copy; }
    QAction* clearAction() const { return m_clear; }
    // Every line as plain text, in order.
    QStringList lines() const;
    QColor lineColour(int line) const;

    void copySelection();

signals:
    // The user chose "Clear Log"; the owner resets the renderer and clears.
    void clearRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* m_copy;
    QAction* m_clear;
};
