// Replace All of a word that occurs 100,000 times in a 10 MB text, through the
// replace dialog of the main window, beside sed doing the same replacement on
// the same text in a file in the same run. Median of the rounds, milliseconds.
//
//   bench_replace [rounds]

#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "documents/ui/EditCommands.h"
#include "documents/ui/ReplaceDialog.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

// 10 MB in which "needle" occurs 100,000 times, once every 100 bytes or so.
QByteArray textWithNeedles()
{
    // filler is 51 bytes, so the cut below keeps 105 - 8 - 6 - 51 = 40 of them. A line takes 99
    // bytes plus the digits of n: 100 for n = 0, 104 for n = 99999.
    const QByteArray filler = "The quick brown fox jumps over the lazy dog and on ";
    QByteArray data;
    data.reserve(11 << 20);
    int n = 0;
    for (; n < 100000; ++n) {
        data += filler;
        data += "needle ";
        data += QByteArray::number(n);
        data += filler.left(105 - 8 - 6 - filler.size() % 64);
        data += '\n';
    }
    // The needle lines come to 10,388,890 bytes. 1,863 lines of plain filler, 52 bytes each, bring
    // that to 10,485,766, just past 10 MiB, without adding a needle.
    while (data.size() < (10 << 20))
        data += filler + '\n';
    return data;
}

// v is a copy, so sorting leaves the caller's list in round order. An even count yields the upper
// middle value: of four, the third smallest.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    TempSettings settings;
    ScriptedDialogs dialogs;
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed; figures may include its first paint\n");
    const QByteArray text = textWithNeedles();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("text.txt"));

    QList<double> ours, sed;
    int count = 0;
    for (int r = 0; r < rounds; ++r) {
        DocumentTab* tab = window.documents().current();
        tab->Editor->loadBytes(text, DocumentEncoding{});
        window.controllers().editing().replace();
        ReplaceDialog& dialog = window.controllers().editing().replaceDialog();
        dialog.findChild<QComboBox*>(QStringLiteral("ReplaceFindBox"))->setEditText(QStringLiteral("needle"));
        dialog.findChild<QLineEdit*>(QStringLiteral("ReplaceWithBox"))->setText(QStringLiteral("thread"));
        dialogs.expectInform(QStringLiteral("replacements made"));
        QElapsedTimer t;
        t.start();
        count = dialog.replaceAll();
        ours << t.nsecsElapsed() / 1e6;

        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return 1;
        f.close();
        QProcess p;
        t.start();
        p.start(QStringLiteral("sed"), {QStringLiteral("-i"), QStringLiteral("s/needle/thread/g"), file});
        p.waitForFinished(60000);
        sed << t.nsecsElapsed() / 1e6;
    }
    std::printf("Replace All of %d occurrences in %.1f MB: Quillmark %.1f ms, sed %.1f ms (%.1fx)\n", count,
                text.size() / 1048576.0, median(ours), median(sed),
                median(ours) / std::max(0.001, median(sed)));
    return 0;
}
