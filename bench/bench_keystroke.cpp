// What one typed character costs in a document: real key events through the
// main window into the current editor, at the start, middle and end of a
// 1 MB and a 20 MB text, each followed by the repaint it asks for. Printed
// beside a QPlainTextEdit given the same text and the same keys in the same
// run. Figures: median and 99th percentile in milliseconds.
//
//   bench_keystroke [keys per position]

#include "app/ui/MainWindow.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

QByteArray textOfSize(qsizetype size)
{
    const QByteArray line = "<p>The quick brown fox jumps over the lazy dog, line ";
    QByteArray data;
    data.reserve(size + 100);
    for (int n = 0; data.size() < size; ++n)
        data += line + QByteArray::number(n) + "</p>\n";
    data.truncate(size);
    return data;
}

struct Figures
{
    double median = 0;
    double p99 = 0;
};

Figures figures(QList<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.isEmpty())
        return {};
    return {v.at(v.size() / 2), v.at(std::min<qsizetype>(v.size() - 1, (v.size() * 99) / 100))};
}

// Types keys characters into widget, each with the events it causes
// (painting included), and returns the cost of each in milliseconds.
QList<double> type(QWidget* widget, int keys)
{
    QList<double> costs;
    QElapsedTimer t;
    for (int i = 0; i < keys; ++i) {
        t.start();
        QTest::keyClick(widget, Qt::Key_X);
        widget->repaint();
        QCoreApplication::processEvents();
        costs << t.nsecsElapsed() / 1e6;
    }
    return costs;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int keys = argc > 1 ? std::max(5, atoi(argv[1])) : 50;
    TempSettings settings;
    ScriptedDialogs dialogs;
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed; figures may include its first paint\n");
    QPlainTextEdit peer;
    peer.resize(800, 600);
    peer.show();

    std::printf("%-8s %-7s %22s %22s\n", "size", "where", "Quillmark med / p99", "QPlainTextEdit med / p99");
    for (const qsizetype mb : {qsizetype(1), qsizetype(20)}) {
        const QByteArray text = textOfSize(mb << 20);
        DocumentTab* tab = window.documents().newDocument();
        DocumentEditor* editor = tab->Editor;
        editor->loadBytes(text, DocumentEncoding{});
        peer.setPlainText(QString::fromUtf8(text));
        for (const auto& [where, fraction] :
             {std::pair{"start", 0.0}, std::pair{"middle", 0.5}, std::pair{"end", 1.0}}) {
            const qsizetype at = qsizetype(text.size() * fraction);
            editor->setFocus();
            editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(at));
            const Figures ours = figures(type(editor, keys));
            QTextCursor c = peer.textCursor();
            c.setPosition(int(std::min<qsizetype>(at, peer.document()->characterCount() - 1)));
            peer.setTextCursor(c);
            peer.setFocus();
            const Figures theirs = figures(type(&peer, keys));
            std::printf("%4lld MB  %-7s %10.2f / %8.2f %12.2f / %8.2f\n", static_cast<long long>(mb), where,
                        ours.median, ours.p99, theirs.median, theirs.p99);
            std::fflush(stdout);
        }
        // Not saved: the bench's document is thrown away.
        editor->setSavePoint();
        window.documents().closeDocument();
    }
    return 0;
}
