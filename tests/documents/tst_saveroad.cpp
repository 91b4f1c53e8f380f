// The roads that open and save documents, driven without a single widget:
// the pages are plain records whose text is a byte array, the server is
// pyftpdlib. What only shows here: the record taken at open rests on the
// bytes that arrived, however they were fed; a document closed while its
// save waits for the server is neither uploaded nor touched afterwards.

#include "common/MainWindowState.h"
#include "common/StreamDigest.h"
#include "config/AppSettings.h"
#include "documents/DocumentContext.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentOpening.h"
#include "documents/DocumentPages.h"
#include "documents/DocumentSaver.h"
#include "documents/ReceivedBytes.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// A page without an editor: text is what the user would see now, savedText what was last loaded or
// marked saved. PlainPages counts the page as modified while the two differ, so a test edits
// simply by assigning text.
class PlainDocument : public QObject, public DocumentRecord
{
public:
    // The record is its own QObject, so whoever watches this object sees it destroyed at the
    // moment PlainPages::discard erases the record.
    QObject* lifetime() override { return this; }
    QByteArray text;
    QByteArray savedText;
};

// The pages as records in a list; a document's text is its bytes.
class PlainPages : public DocumentPages
{
public:
    // Held by pointer so that a record keeps its address when the vector grows; the raw pointers
    // handed out stay good until discard erases that record.
    std::vector<std::unique_ptr<PlainDocument>> docs;
    // Not owned; null before the first document and after the current one is discarded.
    DocumentRecord* current = nullptr;

    // The cast is unchecked. It holds because addDocument, the one place that fills docs, creates
    // nothing but PlainDocument.
    static PlainDocument* plain(DocumentRecord* doc) { return static_cast<PlainDocument*>(doc); }

    QList<DocumentRecord*> openDocuments() const override
    {
        QList<DocumentRecord*> all;
        for (const auto& d : docs)
            all << d.get();
        return all;
    }
    DocumentRecord* currentDocument() const override { return current; }
    void makeCurrent(DocumentRecord* doc) override { current = doc; }
    DocumentRecord* addDocument(const QString& fileName) override
    {
        docs.push_back(std::make_unique<PlainDocument>());
        docs.back()->FileName = fileName;
        current = docs.back().get();
        return current;
    }
    DocumentRecord* addUntitledDocument() override { return addDocument(QStringLiteral("untitled1")); }
    // Reads the working copy from disk. A failed read returns before the record is touched; a good
    // one sets text and savedText alike, so the page starts out unmodified.
    bool showFile(DocumentRecord* doc) override
    {
        const LoadedDocument loaded = DocumentFiles::readText(doc->localPath());
        if (!loaded.ok)
            return false;
        plain(doc)->text = plain(doc)->savedText = loaded.text;
        doc->Encoding = loaded.encoding;
        return true;
    }
    // Destroys the record, so every pointer to it dangles afterwards. current is cleared first, or
    // currentDocument would hand out a dead record.
    void discard(DocumentRecord* doc) override
    {
        if (current == doc)
            current = nullptr;
        std::erase_if(docs, [doc](const auto& d) { return d.get() == doc; });
    }
    void setDocumentName(DocumentRecord* doc, const QString& fileName) override { doc->FileName = fileName; }
    void chooseSyntaxKind(DocumentRecord*) override {}
    bool isLoading(DocumentRecord*) const override { return false; }
    // Compares content, not a flag: an edit that is put back to the saved bytes counts as
    // unmodified again.
    bool isModified(DocumentRecord* doc) const override { return plain(doc)->text != plain(doc)->savedText; }
    std::optional<QByteArray> textOf(DocumentRecord* doc) const override { return plain(doc)->text; }
    void markSaved(DocumentRecord* doc) override { plain(doc)->savedText = plain(doc)->text; }
    bool replaceText(DocumentRecord* doc, const QByteArray& text) override
    {
        plain(doc)->text = text;
        return true;
    }
    bool settleEncoding(DocumentRecord*) override { return true; }
    void showRecord(DocumentRecord*) override {}
};

// Members are built in the order declared, and most take references to those above: session needs
// ftp, runner needs state, session, queue and modes, and opening calls into saver while it is
// constructed. Moving one up would pass on an object that does not exist yet.
struct Road
{
    TempSettings userFolders; // the recovery folder lands here
    QTemporaryDir temp;
    MainWindowState state;
    AppSettings settings;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    TransferQueueModel queue;
    TransferModes modes;
    TransferRunner runner{state, session, queue, modes, settings.BinaryExtensionList};
    PlainPages pages;
    DocumentContext context{state, session, pages, settings, nullptr, {}, {}, {}};
    DocumentSaver saver{context, runner, {}};
    DocumentOpening opening{context, saver.conflicts(), saver.unsentEdits()};
    QList<QByteArray> sent;

    Road()
    {
        state.TempFolder = temp.path();
        ftp.Timeout = 10;
        // Asks the session at each call, so it can be set here, before connectTo has supplied any
        // login.
        context.currentServer = [this] {
            const RemoteLogin login = session.loginInfo();
            return DocumentServer{login.host, login.port, login.user};
        };
        QObject::connect(&ftp, &FtpClient::command, &ftp, [this](const QByteArray& c) { sent << c; });
    }

    // The state is told of the connection and folder only after both login and folder change
    // succeeded; a failure returns false and leaves it as it was.
    bool connectTo(quint16 port)
    {
        RemoteLogin login;
        login.host = QStringLiteral("127.0.0.1");
        login.port = port;
        login.user = FtpServerFixture::kUser;
        login.password = FtpServerFixture::kPassword;
        if (!session.connectTo(login) || !session.enterFolder("/docs"))
            return false;
        state.setConnected(true);
        state.CurrentRemoteDir = "/docs";
        return true;
    }

    // Runs the event loop until all four conditions hold at once, since no active upload alone
    // could still leave one waiting in the queue. Returns false after 15 seconds.
    bool waitUploads()
    {
        return QTest::qWaitFor(
            [this] {
                return !runner.isDocumentUploadActive() && runner.waitingDocumentUploads() == 0 &&
                       !session.isBusy() && state.activityState() == ActivityState::Idle;
            },
            15000);
    }

    // Counts over the whole life of the Road, so a test interested in one step takes the count
    // before it and compares.
    int countSent(const QByteArray& prefix) const
    {
        return int(std::count_if(sent.begin(), sent.end(),
                                 [&](const QByteArray& c) { return c.startsWith(prefix); }));
    }
};

} // namespace

class TestSaveRoad : public QObject
{
    Q_OBJECT
private slots:
    void receivedBytesDigest_data();
    void receivedBytesDigest();
    void openAndSaveWithoutWidgets();
    void documentClosedWhileTheSaveWaits();
};

void TestSaveRoad::receivedBytesDigest_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("piece");
    // With no bytes the feeding loop never runs: finish comes without a single add.
    QTest::newRow("empty file") << QByteArray() << 1;
    // A piece size of 1 feeds these 11 bytes one at a time.
    QTest::newRow("one piece") << QByteArray("<p>one</p>\n") << 1;
    // 3145745 bytes: at 65536 a piece that is 48 full pieces and a last one of 17.
    QByteArray large(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, which does not divide the piece size: piece 0 starts
    // with 0, piece 1 with 175. Swapped or repeated pieces therefore change the digest.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 251);
    QTest::newRow("pieces across the file read's chunks") << large << 65536;
}

void TestSaveRoad::receivedBytesDigest()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, piece);
    const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    // Fed as the bytes arrive, or taken from the file afterwards: the same record.
    ReceivedBytes fed;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        fed.stream()->add(QByteArrayView(bytes.constData() + at, qMin<qsizetype>(piece, bytes.size() - at)));
    fed.stream()->finish();
    // Polled with events running, so the stream need not be ready the moment finish returns.
    QTRY_VERIFY(fed.stream()->isReady());
    QVERIFY(fed.takeFile(path));
    QCOMPARE(fed.size(), bytes.size());
    QCOMPARE(fed.digest(), expected);

    ReceivedBytes fromFile;
    QVERIFY(fromFile.takeFile(path));
    QCOMPARE(fromFile.size(), bytes.size());
    QCOMPARE(fromFile.digest(), expected);

    // A file that cannot be read gives size -1 and no digest, which keeps it apart from an empty
    // file with size 0 and the digest of no bytes.
    ReceivedBytes missing;
    QVERIFY(!missing.takeFile(dir.filePath(QStringLiteral("gone.html"))));
    QCOMPARE(missing.size(), -1);
    QVERIFY(missing.digest().isEmpty());
}

void TestSaveRoad::openAndSaveWithoutWidgets()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QByteArray original = "<p>old</p>\n";
    server.writeFile(QStringLiteral("docs/page.html"), original);
    ScriptedDialogs dialogs;
    Road road;
    QVERIFY(road.connectTo(server.port()));

    DocumentRecord* doc = road.opening.openRemote("/docs", "page.html", original.size());
    QVERIFY(doc);
    QCOMPARE(PlainPages::plain(doc)->text, original);
    // The record taken at open holds the digest of what arrived.
    QVERIFY(doc->ServerStamp.known());
    QCOMPARE(doc->ServerStamp.hash, QCryptographicHash::hash(original, QCryptographicHash::Sha256));
    // The open skipped the disk sync for its own copy only: a download that
    // replaces a file afterwards waits for the disk again.
    const QString existing = road.temp.filePath(QStringLiteral("kept.html"));
    // The target must exist beforehand, because the case is a download that replaces a file. It
    // goes through the same FtpClient as the open, where a leftover setting would show.
    QFile old(existing);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("x") == 1);
    old.close();
    road.ftp.HostFileName = "page.html";
    road.ftp.LocalFileName = existing;
    QVERIFY(road.ftp.get());
    QVERIFY(road.ftp.lastDownloadSynced());

    PlainPages::plain(doc)->text = "<p>new</p>\n";
    QVERIFY(road.saver.save(doc));
    QVERIFY(road.waitUploads());
    QCOMPARE(server.readFile(QStringLiteral("docs/page.html")), QByteArray("<p>new</p>\n"));
    QVERIFY(!doc->UploadFailed);
    QVERIFY(!road.pages.isModified(doc));
    // The record after the save is of the text sent.
    QCOMPARE(doc->ServerStamp.hash, QCryptographicHash::hash("<p>new</p>\n", QCryptographicHash::Sha256));
    QVERIFY(dialogs.failures().isEmpty());
}

void TestSaveRoad::documentClosedWhileTheSaveWaits()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QByteArray original = "<p>old</p>\n";
    server.writeFile(QStringLiteral("docs/page.html"), original);
    ScriptedDialogs dialogs;
    Road road;
    QVERIFY(road.connectTo(server.port()));
    DocumentRecord* doc = road.opening.openRemote("/docs", "page.html", original.size());
    QVERIFY(doc);
    // Copied now, because doc is dead once the handler below has discarded it.
    const QString workingCopy = doc->localPath();
    PlainPages::plain(doc)->text = "<p>new</p>\n";

    // The user closes the document while the check asks the server.
    bool closed = false;
    // The handler runs inside save, as the command is signalled, so the record vanishes in the
    // middle of the call.
    const auto c =
        QObject::connect(&road.ftp, &FtpClient::command, &road.ftp, [&](const QByteArray& command) {
            // Whichever of the three the check sends first triggers the close; closed keeps later
            // ones from discarding again.
            if (!closed &&
                (command.startsWith("MLST") || command.startsWith("SIZE") || command.startsWith("MDTM"))) {
                closed = true;
                road.pages.discard(doc);
            }
        });
    const int stores = road.countSent("STOR");
    QVERIFY(!road.saver.save(doc));
    QObject::disconnect(c);
    QVERIFY(closed);
    // Lets an upload queued by mistake run to its end, so that the STOR count and the server's
    // file would reveal it.
    QVERIFY(road.waitUploads());
    QCOMPARE(road.countSent("STOR"), stores);
    QCOMPARE(server.readFile(QStringLiteral("docs/page.html")), original);
    // The working copy was not written either: it still holds the server's text.
    QFile copy(workingCopy);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original);
    // Giving up early must also release the busy state.
    QVERIFY(!road.state.busy());
    QVERIFY(dialogs.failures().isEmpty());
}

// Creates a QCoreApplication only; a widget constructed anywhere on these roads would abort the
// test.
QTEST_GUILESS_MAIN(TestSaveRoad)
#include "tst_saveroad.moc"
