// Typed text survives a kill: a child process (this test program again)
// opens a local and a remote document, types into both and is killed with
// SIGKILL once the text was kept; the next instance is offered both texts
// with their origins, restores them as modified documents, and the remote
// one reaches the server only on Save, through the check for changes there.
// While the child lives, its texts are offered to no one. A save keeps its
// text before the upload: a child killed while the server stalls its STOR,
// a moment after the typing, leaves the saved text to be offered. A
// restored document is highlighted as an opened one is. The pause's writes
// run on a worker: a burst of typing leaves the whole last text kept, never
// a part of one, and an upload starts only once the text it sends is kept.

#include "documents/OpenerTestRig.h"
#include "documents/RecoveryFolder.h"
#include "documents/UnsavedJournal.h"
#include "documents/ui/LexerSet.h"
#include "documents/ui/UnsavedTextKeeper.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace {
const char* kChildVariable = "QM_UNSAVED_CHILD";
const char* kSavingChildVariable = "QM_UNSAVED_SAVING_CHILD";

// Stops or continues a process: a server that stalls.
void pauseProcess(qint64 pid, bool pause)
{
#ifdef Q_OS_UNIX
    ::kill(pid_t(pid), pause ? SIGSTOP : SIGCONT);
#else
    Q_UNUSED(pid);
    Q_UNUSED(pause);
#endif
}

// The keeper as the main window wires it to the opener and the runner.
std::unique_ptr<UnsavedTextKeeper> wiredKeeper(OpenerRig& rig, const QString& root)
{
    auto keeper = std::make_unique<UnsavedTextKeeper>(
        *rig.tabs, [](const DocumentTab* t) { return t->remoteName(); },
        [&rig](const UnsavedJournal::Entry& e) { return rig.opener->restoreDocument(e); }, root);
    keeper->setUploadState([&rig](const QString& path) { return rig.opener->isUploading(path); });
    QObject::connect(rig.opener.get(), &DocumentOpener::saveStarting, keeper.get(),
                     &UnsavedTextKeeper::keepNow);
    QObject::connect(&rig.runner, &TransferRunner::documentUploadFinished, keeper.get(),
                     &UnsavedTextKeeper::uploadFinished);
    return keeper;
}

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

// The text of the one entry kept below root, empty while there is none.
QByteArray keptText(const QString& root)
{
    QDirIterator it(root, {QStringLiteral("*.text")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile f(it.next());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray largeText(int lines)
{
    QByteArray text;
    for (int n = 0; n < lines; ++n)
        text += "<p>line " + QByteArray::number(n) + " of a long page, long enough to take a while</p>\n";
    return text;
}

// The child: QM_UNSAVED_CHILD="<journal root>|<local file>|<port>".
int runChild()
{
    const QStringList args = qEnvironmentVariable(kChildVariable).split(u'|');
    if (args.size() != 3)
        return 2;
    OpenerRig rig;
    UnsavedTextKeeper keeper(
        *rig.tabs, [](const DocumentTab* t) { return t->remoteName(); },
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

// QM_UNSAVED_SAVING_CHILD="<journal root>|<port>|<server's process id>":
// types, saves at once, and stops the server when the STOR goes out.
int runSavingChild()
{
    const QStringList args = qEnvironmentVariable(kSavingChildVariable).split(u'|');
    if (args.size() != 3)
        return 2;
    OpenerRig rig;
    const auto keeper = wiredKeeper(rig, args.at(0));
    if (!rig.connectTo(quint16(args.at(1).toUInt())) || !rig.cd("/site"))
        return 3;
    DocumentTab* tab = rig.opener->openRemoteDocument("/site", "page.html");
    if (!tab)
        return 4;
    const qint64 server = args.at(2).toLongLong();
    QObject::connect(&rig.ftp, &FtpClient::command, &rig.ftp, [server](const QByteArray& c) {
        if (!c.startsWith("STOR"))
            return;
        pauseProcess(server, true);
        std::printf("uploading\n");
        std::fflush(stdout);
    });
    QTest::keyClicks(tab->Editor, "typed ");
    if (!rig.opener->saveDocument())
        return 5;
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
    void textOfStalledUploadSurvivesKill();
    void unsentEditOutlivesItsTabAndNormalEnd_data();
    void unsentEditOutlivesItsTabAndNormalEnd();
    void burstOfTypingIsKeptWhole();
    void uploadStartsOnceItsTextIsKept();
    void restoredDocumentIsHighlighted_data();
    void restoredDocumentIsHighlighted();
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
        *rig.tabs, [](const DocumentTab* t) { return t->remoteName(); },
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
    const bool saved = rig.opener->saveDocument();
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
        QVERIFY(rig.opener->saveDocument());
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

void TestUnsavedText::textOfStalledUploadSurvivesKill()
{
#ifndef Q_OS_UNIX
    QSKIP("stops the server with a signal");
#endif
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("site/page.html", "<p>old</p>\n");
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("unsaved"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kSavingChildVariable),
               QStringLiteral("%1|%2|%3").arg(root).arg(server.port()).arg(server.processId()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const bool uploading = QTest::qWaitFor(
        [&] {
            return child.readAllStandardOutput().contains("uploading") ||
                   child.state() == QProcess::NotRunning;
        },
        20000);
    // Killed while the server holds the upload, well before the pause in
    // typing after which a modified text is kept.
    child.kill();
    QVERIFY(child.waitForFinished());
    pauseProcess(server.processId(), false);
    QVERIFY2(uploading && child.exitStatus() == QProcess::CrashExit, "the child did not reach the upload");
    QCOMPARE(server.readFile("site/page.html"), QByteArray("<p>old</p>\n"));

    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    const auto keeper = wiredKeeper(rig, root);
    dialogs.expectAsk(QStringLiteral("page.html (alice@127.0.0.1:%1 /site/page.html)").arg(server.port()),
                      UserDialogs::Yes);
    keeper->offerLeftovers();
    QVERIFY2(dialogs.failures().isEmpty() && dialogs.allAnswered(),
             qPrintable(dialogs.failures().join(u'\n')));
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab && tab->Editor && tab->IsRemote);
    QCOMPARE(tab->Editor->textBytes(), QByteArray("typed <p>old</p>\n"));
    QVERIFY(rig.caption(tab).endsWith(u'*'));

    // Saved now, the server takes it; once it confirmed, nothing is kept.
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QCOMPARE(server.readFile("site/page.html"), QByteArray("typed <p>old</p>\n"));
    keeper->writePending();
    QVERIFY(!hasKeptText(root, 1));
}

void TestUnsavedText::unsentEditOutlivesItsTabAndNormalEnd_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<bool>("kept");
    // Anonymous may read the root but not write there.
    QTest::newRow("refused upload: kept past the close and the end") << QByteArray("anonymous") << true;
    QTest::newRow("confirmed upload: nothing kept") << QByteArray("alice") << false;
}

void TestUnsavedText::unsentEditOutlivesItsTabAndNormalEnd()
{
    QFETCH(QByteArray, user);
    QFETCH(bool, kept);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("page.txt", "ro\n");
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("unsaved"));
    ScriptedDialogs dialogs;
    OpenerRig rig; // its data folder holds the recovery copies throughout
    {
        QVERIFY(rig.connectTo(server.port(), user, user == "anonymous" ? "guest@example.com" : "secret"));
        const auto keeper = wiredKeeper(rig, root);
        DocumentTab* tab = rig.opener->openRemoteDocument("/", "page.txt");
        QVERIFY(tab);
        replaceBytes(tab->Editor, 0, 2, "rw");
        // The folder refuses the temporary file; written in place, the page is refused too.
        if (kept)
            dialogs.expectAsk(QStringLiteral("did not accept the temporary file"), UserDialogs::Yes);
        QVERIFY(rig.opener->saveDocument());
        QVERIFY(rig.waitUploads());
        QTRY_COMPARE(tab->UploadFailed, kept);
        QCOMPARE(server.readFile("page.txt"), kept ? QByteArray("ro\n") : QByteArray("rw\n"));
        // Closed at once, before the keeper's pause has passed.
        QVERIFY(rig.tabs->closeDocument());
        QTest::qWait(0);
        keeper->writePending();
    } // a normal end of the instance
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    UnsavedJournal next(root);
    QVERIFY(next.open());
    const QList<UnsavedJournal::Entry> left = next.takeLeftovers();
    QCOMPARE(left.size(), kept ? 1 : 0);
    if (kept) {
        QCOMPARE(left.first().text, QByteArray("rw\n"));
        QVERIFY(left.first().origin.notOnServer);
        QCOMPARE(left.first().origin.user, QByteArray("anonymous"));
        QCOMPARE(left.first().origin.keptCopy,
                 RecoveryFolder::root() + QStringLiteral("/127.0.0.1/page.txt"));
        QVERIFY(QFile::exists(left.first().origin.keptCopy));
    }
    next.releaseLeftovers(false);
    next.close();
    if (!kept)
        return;
    // Offered again; discarded, it goes with its recovery copy.
    UnsavedTextKeeper keeper(*rig.tabs, {}, {}, root);
    dialogs.expectAsk(QStringLiteral("The edit of page.txt"), UserDialogs::No);
    keeper.offerLeftovers();
    QVERIFY2(dialogs.failures().isEmpty() && dialogs.allAnswered(),
             qPrintable(dialogs.failures().join(u'\n')));
    QVERIFY(!QFile::exists(left.first().origin.keptCopy));
    QVERIFY(!hasKeptText(root, 1));
}

void TestUnsavedText::burstOfTypingIsKeptWhole()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("unsaved"));
    const QString localFile = dir.filePath(QStringLiteral("long.html"));
    {
        QFile f(localFile);
        const QByteArray text = largeText(100000); // about 7 MB
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.flush());
    }
    ScriptedDialogs dialogs;
    OpenerRig rig;
    UnsavedTextKeeper keeper(*rig.tabs, {}, {}, root);
    DocumentTab* tab = rig.opener->openLocalDocument(dir.path(), QStringLiteral("long.html"));
    QVERIFY(tab && tab->Editor);
    // Pauses come while earlier texts are still being written: each text
    // handed to the worker is one the journal may show, and no other.
    QSet<size_t> handedOver;
    for (int burst = 0; burst < 6; ++burst) {
        QTest::keyClicks(tab->Editor, QStringLiteral("burst %1 ").arg(burst));
        handedOver.insert(qHash(tab->Editor->textBytes()));
        keeper.writeInBackground();
    }
    const QByteArray last = tab->Editor->textBytes();
    // Bounded wait: the last text lands, and everything seen before it was
    // a whole text of an earlier pause.
    bool whole = true;
    const bool landed = QTest::qWaitFor(
        [&] {
            const QByteArray seen = keptText(root);
            whole = whole && (seen.isEmpty() || handedOver.contains(qHash(seen)));
            return seen == last;
        },
        30000);
    QVERIFY2(whole, "the journal showed a text that was never handed over whole");
    QVERIFY2(landed, "the last text was never kept");
    // Nothing but the entry's two files in the instance's folder once the
    // worker has finished its last write: no write left behind.
    const auto entryFiles = [&root] {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.absolutePath() != QFileInfo(root).absoluteFilePath())
                files << file.fileName();
        }
        files.sort();
        return files;
    };
    QTRY_COMPARE_WITH_TIMEOUT(
        entryFiles(), QStringList({QStringLiteral("doc1.origin"), QStringLiteral("doc1.text")}), 10000);
}

void TestUnsavedText::uploadStartsOnceItsTextIsKept()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("site/page.html", largeText(100000));
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("unsaved"));
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    const auto keeper = wiredKeeper(rig, root);
    QVERIFY(keeper->isOpen());
    DocumentTab* tab = rig.opener->openRemoteDocument("/site", "page.html");
    QVERIFY(tab && tab->Editor);
    // Connected after the keeper: the save's text is kept when the keeper
    // has seen the save start, not some time later.
    QByteArray keptAtSave;
    QObject::connect(rig.opener.get(), &DocumentOpener::saveStarting, &rig.ftp,
                     [&] { keptAtSave = keptText(root); });
    QByteArray keptAtUpload;
    int uploads = 0;
    QObject::connect(&rig.ftp, &FtpClient::command, &rig.ftp, [&](const QByteArray& c) {
        if (c.startsWith("STOR") && uploads++ == 0)
            keptAtUpload = keptText(root);
    });
    // A pause's write of an older text is under way when the save comes.
    QTest::keyClicks(tab->Editor, "older ");
    keeper->writeInBackground();
    QTest::keyClicks(tab->Editor, "saved ");
    const QByteArray saved = tab->Editor->textBytes();
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QVERIFY(uploads > 0);
    QVERIFY2(keptAtSave == saved, "the save went on before its text was kept");
    QVERIFY2(keptAtUpload == saved, "the upload started before its text was kept");
    QCOMPARE(server.readFile("site/page.html"), saved);
}

void TestUnsavedText::restoredDocumentIsHighlighted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("PHP page") << QStringLiteral("page.php") << int(skPhp);
    QTest::newRow("HTML page") << QStringLiteral("index.html") << int(skHtml);
}

void TestUnsavedText::restoredDocumentIsHighlighted()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    OpenerRig rig;
    UnsavedJournal::Entry entry;
    entry.key = QStringLiteral("doc1");
    entry.origin.remote = true;
    entry.origin.host = QStringLiteral("127.0.0.1");
    entry.origin.port = 21;
    entry.origin.user = "alice";
    entry.origin.remoteFolder = "/site";
    entry.origin.fileName = name;
    entry.text = "<?php echo 1; ?>\n<p>x</p>\n";
    DocumentTab* tab = rig.opener->restoreDocument(entry);
    QVERIFY(tab && tab->Editor);
    QCOMPARE(int(tab->SyntaxKind), kind);
    QVERIFY(tab->Editor->lexer());
    QCOMPARE(tab->Editor->lexer(), rig.tabs->lexers().lexerFor(SyntaxKind(kind)));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        QApplication app(argc, argv);
        return runChild();
    }
    if (qEnvironmentVariableIsSet(kSavingChildVariable)) {
        QApplication app(argc, argv);
        return runSavingChild();
    }
    QApplication app(argc, argv);
    TestUnsavedText test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unsavedtext.moc"
