// What one typed character costs in a document: real key events through the
// main window into the current editor, at the start, middle and end of a
// 1 MB and a 20 MB text, each followed by the painting it asks for. Printed
// beside a QPlainTextEdit given the same text and the same keys in the same
// run. Figures: median and 99th percentile in milliseconds, of the time
// each key took and of the CPU time the GUI thread spent on it (work handed
// to a worker job, such as the unsaved-text copy, is not in the second),
// and the ratio of the CPU medians. Goal: at most 1.0 at every position.
// A key's painting is what it marked as needing it, carried out by the turn
// of the event loop after the key, as in the program. Forcing a repaint of
// the whole widget instead would also paint, for the editor inside the
// window, every widget under it and its scroll bars: work no key asks for,
// and none for the peer, a window of its own. A key whose text area did not
// get painted in its turn is counted and reported.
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
#include <ctime>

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

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Costs
{
    QList<double> wall;
    QList<double> cpu;
    int unpainted = 0;
};

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Types keys characters into widget, each with the events it causes
// (painting included), and returns the cost of each in milliseconds.
Costs type(QAbstractScrollArea* widget, int keys)
{
    Costs costs;
    QElapsedTimer t;
    PaintCounter painted(widget->viewport());
    for (int i = 0; i < keys; ++i) {
        const int before = painted.count;
        const double cpu = threadCpuMs();
        t.start();
        QTest::keyClick(widget, Qt::Key_X);
        QCoreApplication::processEvents();
        costs.wall << t.nsecsElapsed() / 1e6;
        costs.cpu << threadCpuMs() - cpu;
        if (painted.count == before)
            ++costs.unpainted;
    }
    return costs;
}

// Lets what a load or a move of the caret set going (its painting, the
// window's refresh) finish before the keys, as a user's pause would, so the
// first key is not charged with it.
void settle()
{
    QTest::qWait(200);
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

    std::printf("%-8s %-7s %22s %22s %18s %18s %6s\n", "size", "where", "Quillmark med / p99",
                "QPlainTextEdit med / p99", "Quillmark CPU", "QPlainTextEdit CPU", "ratio");
    for (const qsizetype mb : {qsizetype(1), qsizetype(20)}) {
        const QByteArray text = textOfSize(mb << 20);
        DocumentTab* tab = window.documents().newDocument();
        DocumentEditor* editor = tab->Editor;
        editor->loadBytes(text, DocumentEncoding{});
        peer.setPlainText(QString::fromUtf8(text));
        settle();
        for (const auto& [where, fraction] :
             {std::pair{"start", 0.0}, std::pair{"middle", 0.5}, std::pair{"end", 1.0}}) {
            const qsizetype at = qsizetype(text.size() * fraction);
            editor->setFocus();
            editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(at));
            settle();
            const Costs ourCosts = type(editor, keys);
            const Figures ours = figures(ourCosts.wall);
            const Figures ourCpu = figures(ourCosts.cpu);
            QTextCursor c = peer.textCursor();
            c.setPosition(int(std::min<qsizetype>(at, peer.document()->characterCount() - 1)));
            peer.setTextCursor(c);
            peer.setFocus();
            settle();
            const Costs theirCosts = type(&peer, keys);
            const Figures theirs = figures(theirCosts.wall);
            const Figures theirCpu = figures(theirCosts.cpu);
            if (ourCosts.unpainted > 0 || theirCosts.unpainted > 0)
                std::fprintf(stderr, "keys without a paint of the text: Quillmark %d, QPlainTextEdit %d\n",
                             ourCosts.unpainted, theirCosts.unpainted);
            std::printf("%4lld MB  %-7s %10.2f / %8.2f %12.2f / %8.2f %8.2f / %7.2f %8.2f / %7.2f %6.2f\n",
                        static_cast<long long>(mb), where, ours.median, ours.p99, theirs.median, theirs.p99,
                        ourCpu.median, ourCpu.p99, theirCpu.median, theirCpu.p99,
                        theirCpu.median > 0 ? ourCpu.median / theirCpu.median : 0);
            std::fflush(stdout);
        }
        // Not saved: the bench's document is thrown away.
        editor->setSavePoint();
        window.documents().closeDocument();
    }
    return 0;
}
