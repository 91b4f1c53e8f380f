/*
 * Adds a header and a footer to QScintilla's printing by drawing them at the edges of the page
 * area and handing back a smaller area for the text. The date is fixed at construction, so one job
 * shows one date.
 */
#include "documents/ui/DocumentPrinter.h"

#include <QDate>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

DocumentPrinter::DocumentPrinter(const QString& title)
    : QsciPrinter(QPrinter::HighResolution), m_title(title),
      m_date(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat))
{
    setDocName(title);
    setWrapMode(QsciScintilla::WrapWord);
}

void DocumentPrinter::formatPage(QPainter& painter, bool drawing, QRect& area, int pageNumber)
{
    const QFontMetrics metrics(painter.font());
    const int line = metrics.height();
    if (drawing) {
        painter.save();
        painter.drawText(area.left(), area.top() + metrics.ascent(), m_title);
        const QString date = m_date;
        painter.drawText(area.right() - metrics.horizontalAdvance(date), area.top() + metrics.ascent(), date);
        const QString page = QString::number(pageNumber);
        painter.drawText(area.left() + (area.width() - metrics.horizontalAdvance(page)) / 2,
                         area.bottom() - metrics.descent(), page);
        painter.restore();
    }
    // The text goes between header and footer, a line's gap from each.
    area.setTop(area.top() + 2 * line);
    // The area shrinks even when nothing is drawn, so page breaks agree: at line height 40, 0 to
    // 999 becomes 80 to 919.
    area.setBottom(area.bottom() - 2 * line);
}
