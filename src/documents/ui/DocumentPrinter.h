#pragma once
// Prints an editor's text: wrapped at words, a header with the document's
// title and the date over each page, the page number under it. The line
// numbers come along when the editor shows them.

#include <Qsci/qsciprinter.h>

class DocumentPrinter : public QsciPrinter
{
public:
    explicit DocumentPrinter(const QString& title);

    void formatPage(QPainter& painter, bool drawing, QRect& area, int pageNumber) override;

private:
    QString m_title;
    QString m_date;
};
