// Typed text survives a kill: a child process (this test program again)
// opens a local and a remote document, types into both and is killed with
// SIGKILL once the text was kept; the next instance is offered both texts
// with their origins, restores them as modified documents, and the remote
// one reaches the server only on Save, through the check for changes there.
// While the child lives, its texts are offered to no one.

#include "documents/OpenerTestRig.h"
#include "documents/UnsavedJournal.h"
#include "documents/ui/UnsavedTextKeeper.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <cstdio>

namespace {
const char* kChildVariable = "QM_UNSAVED_CHILD";

bool hasKeptText(const QString& root, int count)
{
    int n = 0;
    QDirIterator it(root, {QStringLiteral("*.text")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n >= count;
}

// The child: QM_UNSAVED_CHILD="<journal root>|<local file>|<port>".
int runChild()
{
    const QStringList args = qEnvironmentVariable(kChildVariable).split(u'|');
    if (args.size() != 3)
        return 2;
    OpenerRig rig;
    UnsavedTextKeeper keeper(
        *rig.tabs, [&](const DocumentTab* t) { return rig.opener->remoteName(t); },
        [](const UnsavedJournal::Entry&) { return nullptr; }, args.at(0));
    const QFileInfo local(args.at(1));
    DocumentTab* a = rig.opener->openLocalDocument(local.absolutePath(), local.fileName());
    if (!a || !rig.connectTo(quint16(args.at(2).toUInt())) || !rig.cd("/site"))
        return 3;
    DocumentTab* b = rig.opener->openRemoteDocument("/site", "page.html");
    if (!b)
        return 4;
    QTest::keyClicks(a->Editor, "typed ");
    QTest::keyClicks(b->Editor, "remote ");
    if (!QTest::qWaitFor([&] { return hasKeptText(args.at(0), 2); }, 10000))
        return 5;
    std::printf("kept\n");
    std::fflush(stdout);
    // Typing goes on; the parent kills this process now.
    QTest::qWait(60000);
    return 6;
}
} // namespace

class TestUnsavedText : public QObject
{
    Q_OBJECT

private slots:
    void killedInstanceTextIsRestored_data();
    void killedInstanceTextIsRestored();
    void normalEndLeavesNothing();
};

void TestUnsavedText::killedInstanceTextIsRestored_data()
{
    QTest::addColumn<bool>("serverChanged");
    QTest::newRow("server file unchanged: Save uploads") << false;
    QTest::newRow("server file changed meanwhile: Save asks") << true;
}

void TestUnsavedText::killedInstanceTextIsRestored()
{
    QFETCH(bool, serverChanged);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("site/page.html", "<p>old</p>\n");
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("unsaved"));
    const QString localFile = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(localFile);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("line\n") == 5 && f.flush());
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildVariable),
               root + u'|' + localFile + u'|' + QString::number(server.port()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return child.readAllStandardOutput().contains("kept") ||
                            child.state() == QProcess::NotRunning;
                 },
                 20000),
             "the child did not keep its text");
    QCOMPARE(child.state(), QProcess::Running);

    ScriptedDialogs dialogs;
    {
        // A living instance's texts are its own.
        UnsavedJournal other(root);
        QVERIFY(other.open());
        QVERIFY(other.takeLeftovers().isEmpty());
        other.releaseLeftovers(true);
        other.close();
    }
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(hasKeptText(root, 2));

    if (serverChanged)
        server.writeFile("site/page.html", "<p>theirs, longer</p>\n");
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    UnsavedTextKeeper keeper(
        *rig.tabs, [&](const DocumentTab* t) { return rig.opener->remoteName(t); },
        [&](const UnsavedJournal::Entry& e) { return rig.opener->restoreDocument(e); }, root);
    dialogs.expectAsk(QStringLiteral("Do you want to restore the unsaved text?"), UserDialogs::Yes)
        .expectAsk(QStringLiteral("Do you want to restore the unsaved text?"), UserDialogs::Yes);
    keeper.offerLeftovers();
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    const QString questions = dialogs.seen().at(0).text + dialogs.seen().at(1).text;
    QVERIFY2(questions.contains(QDir::toNativeSeparators(localFile)), qPrintable(questions));
    QVERIFY2(questions.contains(QStringLiteral("alice@127.0.0.1:%1 /site/page.html").arg(server.port())),
             qPrintable(questions));

    DocumentTab* local = nullptr;
    DocumentTab* remote = nullptr;
    for (DocumentTab* t : rig.tabs->documents())
        (t->IsRemote ? remote : local) = t;
    QVERIFY(local && remote);
    QCOMPARE(local->Editor->textBytes(), QByteArray("typed line\n"));
    QCOMPARE(remote->Editor->textBytes(), QByteArray("remote <p>old</p>\n"));
    QVERIFY(rig.caption(local).endsWith(u'*'));
    QVERIFY(rig.caption(remote).endsWith(u'*'));
    // Nothing was written anywhere by the restore.
    QCOMPARE(server.readFile("site/page.html"),
             serverChanged ? QByteArray("<p>theirs, longer</p>\n") : QByteArray("<p>old</p>\n"));
    QCOMPARE(rig.countCommands("STOR"), 0);
    // The old instance's folder is gone; the texts live in this one's.
    QVERIFY(keeper.isOpen());
    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    QVERIFY(hasKeptText(root, 2));

    if (serverChanged)
        dialogs.expectAsk(QStringLiteral("was changed on the server since you opened it"),
                          UserDialogs::Cancel);
    rig.pages.setCurrentWidget(remote);
    const bool saved = rig.opener->SaveDocument();
    QVERIFY(rig.waitUploads());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QCOMPARE(saved, !serverChanged);
    QCOMPARE(server.readFile("site/page.html"),
             serverChanged ? QByteArray("<p>theirs, longer</p>\n") : QByteArray("remote <p>old</p>\n"));
}

void TestUnsavedText::normalEndLeavesNothing()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("unsaved"));
    const QString localFile = dir.filePath(QStringLiteral("a.txt"));
    QFile f(localFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("a\n") == 2 && f.flush());
    f.close();
    ScriptedDialogs dialogs;
    {
        OpenerRig rig;
        UnsavedTextKeeper keeper(*rig.tabs, {}, {}, root);
        DocumentTab* tab = rig.opener->openLocalDocument(dir.path(), QStringLiteral("a.txt"));
        QVERIFY(tab);
        QTest::keyClicks(tab->Editor, "x");
        keeper.writePending();
        QVERIFY(hasKeptText(root, 1));
        QVERIFY((QFile::permissions(root) & (QFile::ReadOther | QFile::ReadGroup)) == 0);
        // Saved: the kept text goes.
        QVERIFY(rig.opener->SaveDocument());
        keeper.writePending();
        QVERIFY(!hasKeptText(root, 1));
        QTest::keyClicks(tab->Editor, "y");
        keeper.writePending();
        QVERIFY(hasKeptText(root, 1));
    }
    // A normal end clears its folder: nothing to offer the next instance.
    UnsavedJournal next(root);
    QVERIFY(next.open());
    QVERIFY(next.takeLeftovers().isEmpty());
    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1); // its own
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        QApplication app(argc, argv);
        return runChild();
    }
    QApplication app(argc, argv);
    TestUnsavedText test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unsavedtext.moc"
