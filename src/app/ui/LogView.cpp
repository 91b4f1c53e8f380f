/*
 * Shows log lines as blocks of a plain text document, each in its own colour. appendLine() writes
 * at the end and scrolls there, lines() and lineColour() read the text and colours back from the
 * document, so no separate list is kept. The context menu offers the two actions made in the
 * constructor; clearing is only signalled, not done here.
 */
#include "app/ui/LogView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDate>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

LogView::LogView(QWidget* parent)
    : QPlainTextEdit(parent), m_copy(new QAction(tr("&Copy Log to Clipboard"), this)),
      m_clear(new QAction(tr("Clear Log"), this))
{
    setObjectName(QStringLiteral("log"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setMaximumBlockCount(kMaxLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll bar's own minimum would stop the splitter short of the
    // log's short height; any explicit minimum above 0 lifts that.
    setMinimumHeight(1);
    m_copy->setObjectName(QStringLiteral("popLogCopy"));
    m_clear->setObjectName(QStringLiteral("popLogClear"));
    connect(m_copy, &QAction::triggered, this, &LogView::copySelection);
    connect(m_clear, &QAction::triggered, this, &LogView::clearRequested);
}

QString LogView::headerLine()
{
    return QStringLiteral("Quillmark log file - ") +
           QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
}

// An empty text in an empty log leaves the document empty, so the next line goes into the same
// block.
void LogView::appendLine(const QString& text, const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The document always holds one block; the first line goes into it.
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text, format);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QStringList LogView::lines() const
{
    // Splitting an empty text would give a list with one empty string instead of no lines.
    if (document()->isEmpty())
        return {};
    return document()->toPlainText().split(QChar('\n'));
}

// The first fragment's colour stands for the line; an unknown number or an empty line gives an
// invalid colour.
QColor LogView::lineColour(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid())
        return {};
    for (auto it = block.begin(); !it.atEnd(); ++it)
        return it.fragment().charFormat().foreground().color();
    return {};
}

// Replaces the user's selection with the whole log and leaves it selected.
void LogView::copySelection()
{
    selectAll();
    copy();
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(m_copy);
    menu.addAction(m_clear);
    menu.exec(event->globalPos());
}
