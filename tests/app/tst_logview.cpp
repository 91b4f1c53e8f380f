// The log pane fed by the real display-line processor: it keeps a bounded
// number of lines however many a server sends, and a control character in
// a reply never splits or cuts a line.
#include "app/ui/LogView.h"
#include "common/MainWindowState.h"
#include "ftp/DisplayLineProcessor.h"

#include <QTest>

class TestLogView : public QObject
{
    Q_OBJECT
private slots:
    void floodKeepsTheNewestLines();
    void controlCharactersStayInTheirLine();
};

void TestLogView::floodKeepsTheNewestLines()
{
    MainWindowState state;
    DisplayLineProcessor display(state);
    LogView log;
    connect(&display, &DisplayLineProcessor::lineRendered, &log, &LogView::appendLine);
    const int sent = LogView::kMaxLines + 500;
    for (int i = 0; i < sent; ++i)
        display.processDisplayLine("< 200 unsolicited " + QByteArray::number(i));

    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), LogView::kMaxLines);
    QCOMPARE(lines.first(), QStringLiteral("200 unsolicited %1").arg(sent - LogView::kMaxLines));
    QCOMPARE(lines.last(), QStringLiteral("200 unsolicited %1").arg(sent - 1));
    QCOMPARE(log.lineColour(lines.size() - 1), LogRenderer::green());
}

void TestLogView::controlCharactersStayInTheirLine()
{
    MainWindowState state;
    DisplayLineProcessor display(state);
    LogView log;
    connect(&display, &DisplayLineProcessor::lineRendered, &log, &LogView::appendLine);
    display.processDisplayLine(QByteArrayLiteral("< 550 evil\r\0name\xe2\x80\xa9tail: not found"));
    display.processDisplayLine("< 200 next");
    QCOMPARE(log.lines(), (QStringList{QStringLiteral("550 evil\\r\\0name\\u2029tail: not found"),
                                       QStringLiteral("200 next")}));
}

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
