// The queue on several sessions at once, against pyftpdlib and vsftpd: the
// files arrive whole, a server that takes fewer connections lowers the
// number, a session lost in the middle hands its entry on, and a save on the
// window's session does not wait for the run. A synchronization's rows go
// the same way, each upload through its temporary name.

#include "app/ui/StatusBarView.h"
#include "common/LogRenderer.h"
#include "common/MainWindowState.h"
#include "config/AppSettings.h"
#include "config/SettingsStore.h"
#include "config/SiteProfile.h"
#include "config/SiteStore.h"
#include "config/ui/OptionsDialog.h"
#include "config/ui/SiteManagerDialog.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "ftp/TemporaryUploadName.h"
#include "remote/RemoteSessionFactory.h"
#include "support/FtpServerFixture.h"
#include "support/VsftpdFixture.h"
#include "sync/SiteSynchronization.h"
#include "transfers/RemoteWindowRig.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QAbstractSocket>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

namespace {

// A further session with an engine of its own; the session goes first.
struct OwnFtp : QObject
{
    // Declared ahead of session, which is built on a reference to it. Members are destroyed in
    // reverse order, so swapping the two lines would leave a session standing on a dead engine.
    FtpClient engine;
    FtpRemoteSession session{engine};
};

// The same size and seed give the same bytes again. A test can therefore recompute what a file
// must hold, as in randomBytes(2000, 3), instead of keeping it, and different seeds let a mixed-up
// file show as a mismatch.
QByteArray randomBytes(int size, quint32 seed)
{
    // Left uninitialized because the loop below writes every byte before the array is returned.
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : data)
        c = char(gen.bounded(256));
    return data;
}

// A file that cannot be opened reads as "<missing>", so a comparison tells an absent file from an
// empty one and the failure message says which it was.
QByteArray readLocal(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The window's session logged in, the runner with further sessions from
// the test's own factory, and what they did.
struct Rig
{
    QTemporaryDir local;
    MainWindowState state;
    // The window's own engine, apart from those of the further sessions. Its commands go to
    // windowTransfers, which is how a test tells who moved a file.
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    TransferModes modes;
    TransferQueueModel queue;
    QStringList binaryList{QStringLiteral(".bin")};
    // Members are initialised in the order they are declared, so the state, session, queue, modes
    // and list handed over here must stay above this line.
    TransferRunner runner{state, session, queue, modes, binaryList};
    RemoteLogin login;
    // Read through a hook each time the runner asks, so a test may change it after the rig is
    // built. Three is what the tests get that do not set it.
    int limit = 3;
    int idleSeconds = 60;
    // Stays empty except in the test with certificates, which sets the fingerprint the further
    // sessions have to meet.
    QByteArray acceptedIdentity;
    // The rig owns none of these. The holder given to the pool does, so a pointer here may outlive
    // its session; once sessions can be closed, use the list for counting or wrap the pointers in
    // QPointer first.
    QList<OwnFtp*> made;               // further sessions, in the order they were made
    QList<QByteArray> windowTransfers; // RETR and STOR of the window's session
    // A session enters this table with its first RETR or STOR. One that was made but refused by
    // the server is in made and not here.
    QHash<OwnFtp*, int> transfersOf;   // RETR and STOR of each further session
    int maxRunning = 0;                // rows shown running at once
    int restarts = 0;
    QSet<QString> runningRowsShown; // "(transferring, 42%)" as rows showed it                  // REST
                                    // commands of further sessions
    QStringList log;
    // Paths without the verb: "STOR /site/x" is kept as "/site/x". The synchronization tests check
    // these against the form of a temporary upload name.
    QList<QByteArray> furtherStores; // the paths further sessions stored to
    std::function<void(OwnFtp*, qint64)> onFurtherProgress;

    // Stands in for the window around the runner. The refresh hooks do nothing, a request to
    // reconnect is answered with false so that no lost connection is quietly restored, and all log
    // lines land in one list the tests can search.
    Rig()
    {
        runner.hooks().refreshListing = [](int) {};
        runner.hooks().refreshLocalExplorer = [] {};
        runner.hooks().reconnect = [] { return false; };
        runner.hooks().writeLog = [this](const QString& line) { log << line; };
        runner.hooks().simultaneousTransfers = [this] { return limit; };
        // A reference into the runner's own hooks. With a copy, the assignments below would not
        // reach the runner.
        TransferSessionPool::Hooks& further = runner.hooks().furtherSessions;
        // Makes one further session with its own engine and attaches the counters before handing
        // it over, so that its first command is already seen. It does not connect; the login comes
        // from a hook of its own.
        further.newSession = [this] {
            auto own = std::make_unique<OwnFtp>();
            own->engine.Timeout = 15;
            own->engine.setPassive(true);
            // Takes the window session's options at the moment the session is made. A test that
            // asks for TLS after building the rig therefore gets further sessions that ask for it
            // too.
            if (const auto& options = session.connectOptions())
                own->session.setConnectOptions(*options);
            // Kept because own is empty after the move below, while the counters still need to
            // know which session they speak of.
            OwnFtp* raw = own.get();
            made << raw;
            QObject::connect(&own->engine, &FtpClient::command, [this, raw](const QByteArray& cmd) {
                if (cmd.startsWith("RETR") || cmd.startsWith("STOR"))
                    ++transfersOf[raw];
                // A restart at 0 is a transfer from the beginning, so it does not count as
                // resuming. "REST 262144" does.
                if (cmd.startsWith("REST ") && !cmd.startsWith("REST 0"))
                    ++restarts;
                if (cmd.startsWith("STOR "))
                    furtherStores << cmd.mid(5).trimmed();
            });
            // Passes each progress report on with its session, for tests that cut a connection or
            // abort in mid-transfer. The second argument is left untouched.
            QObject::connect(&own->engine, &FtpClient::progress, [this, raw](qint64 bytes, bool*) {
                if (onFurtherProgress)
                    onFurtherProgress(raw, bytes);
            });
            // The session's address must be taken before own moves into the holder: afterwards own
            // is null and own->session could not be reached.
            OwnedRemoteSession owned;
            owned.session = &own->session;
            owned.holder = std::move(own);
            return owned;
        };
        // Returns the login as it is when asked, so what connectTo fills in later is used. One
        // test replaces this hook to give the further sessions a login that fails.
        further.login = [this] { return login; };
        further.acceptedIdentity = [this] { return acceptedIdentity; };
        further.idleSeconds = [this] { return idleSeconds; };
        further.writeLog = [this](const QString& line) { log << line; };
        QObject::connect(&ftp, &FtpClient::command, [this](const QByteArray& cmd) {
            if (cmd.startsWith("RETR") || cmd.startsWith("STOR"))
                windowTransfers << cmd.trimmed();
        });
        // Counts the running rows afresh on every change of the model and keeps the highest
        // number. The text of a running row is kept from its first parenthesis on, which drops the
        // destination path and leaves, for instance, "(transferring, 0%)".
        QObject::connect(&queue, &QAbstractItemModel::dataChanged, [this] {
            int running = 0;
            for (int row = 0; row < queue.count(); ++row) {
                if (!queue.at(row).Running)
                    continue;
                ++running;
                const QString shown =
                    queue.data(queue.index(row, TransferQueueModel::DestinationColumn)).toString();
                if (shown.contains(QStringLiteral(" (transferring, ")))
                    runningRowsShown << shown.mid(shown.indexOf(u'('));
            }
            maxRunning = qMax(maxRunning, running);
        });
    }

    // Logs the window's session in and leaves the login in the rig for the further sessions. Just
    // four of its fields are written here, so a trusted identity set beforehand survives. On
    // failure the state is not marked connected.
    bool connectTo(const QString& host, quint16 port, const QByteArray& user, const QByteArray& password)
    {
        login.host = host;
        login.port = port;
        login.user = user;
        login.password = password;
        ftp.Timeout = 15;
        ftp.setPassive(true);
        if (!session.connectTo(login))
            return false;
        // No window does this here, so the rig sets the state itself. The remote folder starts at
        // the root, and a download by bare name needs it changed first.
        state.setConnected(true);
        state.CurrentRemoteDir = "/";
        return true;
    }

    // Counts the sessions that moved at least one file, not those made: a server that refuses
    // connections can make the two numbers differ.
    int sessionsThatTransferred() const
    {
        int n = 0;
        for (auto it = transfersOf.cbegin(); it != transfersOf.cend(); ++it)
            n += it.value() > 0;
        return n;
    }

    QString logText() const { return log.join(u'\n'); }
    // Counts lines, not occurrences: a line that contains the text twice adds one.
    int logCount(const QString& part) const
    {
        return int(
            std::count_if(log.cbegin(), log.cend(), [&](const QString& l) { return l.contains(part); }));
    }
};

// The part of the log line that says the server gave fewer connections than asked for. Tests count
// it: 0 when all the sessions were had, 1 when the number was lowered, however many files were
// waiting.
const QString kLowered = QStringLiteral("takes no further connection");

// Writes a file, making its folders, and gives it the modification time a comparison of two sides
// will see. Returns false as soon as one step fails.
bool writeAt(const QString& path, const QByteArray& data, const QDateTime& when)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The flush has to come before the time is set. Data still in the buffer would otherwise be
    // written on closing and move the modification time to the present.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush() &&
           f.setFileTime(when, QFileDevice::FileModificationTime);
}

// The temporary upload files left anywhere below folder.
QStringList temporaryFilesBelow(const QString& folder)
{
    QStringList found;
    // Hidden files are included because an entry whose name starts with a dot would be passed over
    // otherwise, and a leftover could go unnoticed.
    QDirIterator it(folder, {QStringLiteral("*.quillmark-upload")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// A synchronization of a site on the rig's server: what the plan holds,
// run through the rig's queue with the rows of unticked left out.
struct SyncRun
{
    QTemporaryDir local;
    SiteSynchronization::Site site;
    std::unique_ptr<SiteSynchronization> sync;

    // Builds the synchronization anew and makes its plan on the window's session. It must come
    // before run(), which reads the plan from sync and would find a null pointer without it. A
    // false result leaves the reason in sync->problem().
    bool compare(Rig& rig, const QString& remoteDir)
    {
        site.localDir = local.path();
        site.remoteDir = remoteDir;
        site.excludes = SiteProfile::defaultSyncExcludes();
        sync = std::make_unique<SiteSynchronization>(rig.session, site,
                                                     [&rig](const QString& line) { rig.log << line; });
        return sync->compare();
    }
    // Takes the plan's items that call for an action and are not in unticked, which holds paths
    // relative to the site such as "d1/page 1.html". The rest of the plan stays untouched on both
    // sides.
    void run(Rig& rig, const QStringList& unticked = {})
    {
        QList<SyncItem> chosen;
        for (const SyncItem& item : sync->plan().items)
            if (item.action != SyncItem::Action::None && !unticked.contains(item.path))
                chosen << item;
        // Gives the synchronization the rig's runner and queue before it starts, so its files go
        // over the same sessions, and into the same counters, as an ordinary queue.
        SyncRunner::QueueRun queue;
        queue.runner = &rig.runner;
        queue.queue = &rig.queue;
        sync->setQueueRun(queue);
        sync->run(chosen);
    }
};

} // namespace

// The class has no members: each test makes its own server and rig. A slot ending in _data
// supplies the rows for the slot of the same name, which Qt Test runs once for each row.
class TestParallelQueue : public QObject
{
    Q_OBJECT
private slots:
    void manyFilesOnThreeSessions_data();
    void manyFilesOnThreeSessions();
    void serverAllowingTwoConnections();
    void furtherConnectionRefused_data();
    void furtherConnectionRefused();
    void lostSessionHandsItsEntryOn();
    void saveOnWindowSessionDuringRun();
    void optionAndProgressInTheWindow();
    void abortStopsOnlyTheFilesInFlight();
    void furtherSessionsTakeOnlyTheAcceptedIdentity_data();
    void furtherSessionsTakeOnlyTheAcceptedIdentity();
    void furtherSessionsDialogueInTheLog();
    void synchronizationOverSeveralSessions_data();
    void synchronizationOverSeveralSessions();
    void synchronizationGoesOnAfterALostSession();
};

void TestParallelQueue::manyFilesOnThreeSessions_data()
{
    QTest::addColumn<bool>("vsftpd");
    QTest::addColumn<bool>("upload");
    QTest::newRow("pyftpdlib download") << false << false;
    QTest::newRow("pyftpdlib upload") << false << true;
    QTest::newRow("vsftpd download") << true << false;
    QTest::newRow("vsftpd upload") << true << true;
}

// Runs 60 files through three further sessions, checks the contents and who moved them, then runs
// one more file to show that the sessions are reused and later closed.
void TestParallelQueue::manyFilesOnThreeSessions()
{
    QFETCH(bool, vsftpd);
    QFETCH(bool, upload);
    std::unique_ptr<FtpServerFixture> py;
    std::unique_ptr<VsftpdFixture> vs;
    Rig rig;
    constexpr int kFiles = 60;
    // Short, so that the closing of idle sessions at the end of the test fits into its wait of ten
    // seconds.
    rig.idleSeconds = 1;
    // vsftpd serves anonymous users only, with uploads in "incoming".
    const QString folder = vsftpd ? QStringLiteral("incoming/tree") : QStringLiteral("tree");
    // Hide which server is running, so everything after the branch below is written once for both.
    std::function<QString(const QString&, const QByteArray&)> write;
    std::function<QByteArray(const QString&)> read;
    if (vsftpd) {
        vs = std::make_unique<VsftpdFixture>();
        // A vsftpd that cannot run skips the row, while pyftpdlib below is required and fails it.
        if (!vs->isRunning())
            QSKIP(qPrintable(vs->errorString()));
        write = [&](const QString& p, const QByteArray& d) { return vs->writeFile(p, d); };
        read = [&](const QString& p) { return vs->readFile(p); };
        QVERIFY(rig.connectTo(vs->host(), vs->port(), "anonymous", "test@example.org"));
    } else {
        py = std::make_unique<FtpServerFixture>();
        QVERIFY2(py->isRunning(), qPrintable(py->errorString()));
        write = [&](const QString& p, const QByteArray& d) { return py->writeFile(p, d); };
        read = [&](const QString& p) { return py->readFile(p); };
        QVERIFY(rig.connectTo(py->host(), py->port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    }
    // The folder must be there before the first upload. Making it on the window's session sends no
    // STOR, so windowTransfers is still empty when the run begins.
    if (upload)
        QVERIFY(rig.session.makeFolder(QByteArray("/") + folder.toUtf8()).ok());

    QList<QPair<QString, QByteArray>> files;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
        // Each file has its own size and seed, from 1000 bytes for the first to 1000 + 59 * 517 =
        // 31503 for the last, so a file that is cut short or swapped with another is noticed.
        const QByteArray data = randomBytes(1000 + i * 517, quint32(i + 1));
        files << qMakePair(name, data);
        const QByteArray remote = "/" + (folder + u'/' + name).toUtf8();
        if (upload) {
            QFile f(rig.local.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
            f.close();
            rig.runner.enqueueTransfer(TransferQueueEntry::upload(f.fileName(), remote));
        } else {
            // Downloads of rows of the folder the window shows go by bare names.
            write(folder + u'/' + name, data);
            // Has to name the folder the bare names belong to before the run; with the "/" that
            // connectTo left, they would point at the root.
            rig.state.CurrentRemoteDir = "/" + folder.toUtf8();
            rig.runner.enqueueTransfer(TransferQueueEntry::download(name.toUtf8(), rig.local.filePath(name),
                                                                    QString::number(data.size())));
        }
    }
    // Created before the run because the signal comes during the call below. The count of 1 right
    // after it shows that runTransferQueue returns when the run is over, not when it has started.
    QSignalSpy finished(&rig.runner, &TransferRunner::runFinished);
    rig.runner.runTransferQueue();
    QCOMPARE(finished.count(), 1);

    // Finished entries leave the queue and failed ones stay, so an empty queue means that nothing
    // failed. The log is printed otherwise.
    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.logText()));
    for (const auto& [name, data] : std::as_const(files)) {
        const QByteArray got = upload ? read(folder + u'/' + name) : readLocal(rig.local.filePath(name));
        QVERIFY2(got == data, qPrintable(name));
    }
    QCOMPARE(rig.made.size(), 3);
    QCOMPARE(rig.sessionsThatTransferred(), 3);
    // Two at once proves the overlap and three is the limit. Whether all three are ever shown
    // running at the same moment depends on timing, so that is not demanded.
    QVERIFY(rig.maxRunning >= 2 && rig.maxRunning <= 3);
    // Each running row shows how far it is.
    QVERIFY2(rig.runningRowsShown.contains(QStringLiteral("(transferring, 0%)")),
             qPrintable(QStringList(rig.runningRowsShown.values()).join(u' ')));
    // The window's session moved none of them.
    QVERIFY2(rig.windowTransfers.isEmpty(), rig.windowTransfers.join(' ').constData());
    QCOMPARE(rig.logCount(kLowered), 0);

    // The next run takes the sessions still logged in; once idle for the
    // idle time they are closed.
    const QString name = files.first().first;
    // One more entry is enough: had the sessions been dropped after the first run, the pool would
    // have to make a fourth and made.size() would not stay at 3.
    if (upload)
        rig.runner.enqueueTransfer(
            TransferQueueEntry::upload(rig.local.filePath(name), "/" + folder.toUtf8() + "/again.bin"));
    else
        rig.runner.enqueueTransfer(
            TransferQueueEntry::download(name.toUtf8(), rig.local.filePath(name), QString()));
    rig.runner.runTransferQueue();
    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.logText()));
    QCOMPARE(rig.made.size(), 3);
    // Taken while the sessions still exist. A QPointer turns null when its object is deleted,
    // whereas the plain pointers in made would dangle.
    QList<QPointer<OwnFtp>> sessions;
    for (OwnFtp* own : std::as_const(rig.made))
        sessions << own;
    // Polls with the event loop running, which the idle timeout needs in order to fire.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(sessions.cbegin(), sessions.cend(), [](const auto& p) { return p.isNull(); }), 10000);
}

// The server's limit counts the window's connection as well. With 2 allowed one is left for the
// queue, with 1 none is, although the runner asks for more in both cases.
void TestParallelQueue::serverAllowingTwoConnections()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.restartWithConnectionLimit(2));
    Rig rig;
    // Above what the server gives, so the lowering comes from the server's refusal and not from
    // the rig's own limit.
    rig.limit = 4;
    QVERIFY(
        rig.connectTo(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    QList<QPair<QString, QByteArray>> files;
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("g%1.bin").arg(i);
        const QByteArray data = randomBytes(3000 + i, quint32(100 + i));
        server.writeFile(QStringLiteral("two/") + name, data);
        files << qMakePair(name, data);
        rig.runner.enqueueTransfer(
            TransferQueueEntry::download("/two/" + name.toUtf8(), rig.local.filePath(name), QString()));
    }
    rig.runner.runTransferQueue();

    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.logText()));
    for (const auto& [name, data] : std::as_const(files))
        QVERIFY2(readLocal(rig.local.filePath(name)) == data, qPrintable(name));
    // The window holds one connection: one further session did the work,
    // and the lowered number was said once.
    QCOMPARE(rig.sessionsThatTransferred(), 1);
    QVERIFY(rig.windowTransfers.isEmpty());
    QCOMPARE(rig.logCount(kLowered), 1);
    QVERIFY2(rig.logText().contains(QStringLiteral("with 1 simultaneous")), qPrintable(rig.logText()));

    // The server takes nothing beside the window's connection: the window's
    // session does the queue, nothing fails.
    QVERIFY(server.restartWithConnectionLimit(1));
    // A new rig, with empty counters and a pool that has not yet learnt anything about the server.
    // It fetches five of the files written above.
    Rig alone;
    QVERIFY(
        alone.connectTo(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    for (int i = 0; i < 5; ++i)
        alone.runner.enqueueTransfer(TransferQueueEntry::download(
            "/two/" + files.at(i).first.toUtf8(), alone.local.filePath(files.at(i).first), QString()));
    alone.runner.runTransferQueue();
    QVERIFY2(alone.queue.isEmpty(), qPrintable(alone.logText()));
    // All five went over the window's connection: with no place left for a further session, the
    // runner falls back to it instead of failing the entries.
    QCOMPARE(alone.windowTransfers.size(), 5);
    QCOMPARE(alone.logCount(kLowered), 1);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(readLocal(alone.local.filePath(files.at(i).first)), files.at(i).second);
}

void TestParallelQueue::furtherConnectionRefused_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("login refused") << false;
    QTest::newRow("reset at the greeting") << true;
}

// The window is connected properly while its further sessions cannot be, either because the
// password is wrong or because the connection breaks before the greeting. Both must end in the
// same quiet fallback.
void TestParallelQueue::furtherConnectionRefused()
{
    QFETCH(bool, reset);
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // A listener that resets every connection it takes.
    QTcpServer resetting;
    QVERIFY(resetting.listen(QHostAddress::LocalHost));
    // Takes all waiting connections at each signal, since one signal may stand for several;
    // nextPendingConnection() returns null when none is left. abort() drops the connection at once
    // without an orderly close.
    QObject::connect(&resetting, &QTcpServer::newConnection, &resetting, [&] {
        while (QTcpSocket* s = resetting.nextPendingConnection())
            s->abort();
    });
    Rig rig;
    QVERIFY(
        rig.connectTo(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    // What the further sessions meet: a refused login, or the reset.
    RemoteLogin further = rig.login;
    // Just one field differs from the working login: the port leads to the resetting listener, or
    // the password is wrong at the real server.
    if (reset)
        further.port = resetting.serverPort();
    else
        further.password = "not the password";
    // Replaces the rig's hook after the window has logged in. The changed login is captured by
    // value, so rig.login and the window's session keep the right one.
    rig.runner.hooks().furtherSessions.login = [further] { return further; };
    for (int i = 0; i < 6; ++i) {
        server.writeFile(QStringLiteral("r%1.bin").arg(i), randomBytes(2000, quint32(i)));
        rig.runner.enqueueTransfer(
            TransferQueueEntry::download(QByteArray("/r") + QByteArray::number(i) + ".bin",
                                         rig.local.filePath(QStringLiteral("r%1.bin").arg(i)), QString()));
    }
    rig.runner.runTransferQueue();

    // Nothing failed: the window's session did the queue, and the log said
    // why once.
    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.logText()));
    QCOMPARE(rig.windowTransfers.size(), 6);
    QCOMPARE(rig.sessionsThatTransferred(), 0);
    QCOMPARE(rig.logCount(kLowered), 1);
    QVERIFY2(rig.logText().contains(QStringLiteral("goes on on the window's connection")),
             qPrintable(rig.logText()));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(readLocal(rig.local.filePath(QStringLiteral("r%1.bin").arg(i))),
                 randomBytes(2000, quint32(i)));
}

// Cuts the connection under a large download and expects another session to finish that file from
// where it stopped, while the ten small files arrive as usual.
void TestParallelQueue::lostSessionHandsItsEntryOn()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    Rig rig;
    rig.limit = 2;
    QVERIFY(
        rig.connectTo(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    // Large enough for progress to be reported between 256 KB and the end, which is where the
    // connection is cut. The small files of 2000 bytes cannot reach that threshold.
    const QByteArray big = randomBytes(8 * 1024 * 1024, 7);
    server.writeFile(QStringLiteral("big.bin"), big);
    rig.runner.enqueueTransfer(
        TransferQueueEntry::download("/big.bin", rig.local.filePath(QStringLiteral("big.bin")), QString()));
    QList<QByteArray> small;
    for (int i = 0; i < 10; ++i) {
        small << randomBytes(2000, quint32(50 + i));
        server.writeFile(QStringLiteral("s%1.bin").arg(i), small.last());
        rig.runner.enqueueTransfer(
            TransferQueueEntry::download(QByteArray("/s") + QByteArray::number(i) + ".bin",
                                         rig.local.filePath(QStringLiteral("s%1.bin").arg(i)), QString()));
    }
    // The first session to carry part of the big file loses its connection.
    OwnFtp* killed = nullptr;
    qint64 killedAt = 0;
    // Acts once, on the first report with at least 262144 and fewer than 8388608 bytes: enough has
    // arrived to be worth resuming and something is still missing.
    rig.onFurtherProgress = [&](OwnFtp* own, qint64 bytes) {
        if (killed || bytes < 256 * 1024 || bytes >= big.size())
            return;
        killed = own;
        killedAt = bytes;
        // Waits for the event loop, so the sockets are not aborted from inside the engine's own
        // progress signal. With own as the context, the call is dropped if the session is deleted
        // first.
        QTimer::singleShot(0, own, [own] {
            // Aborts every socket below the engine, so the connection for commands goes down
            // together with the one for data.
            for (QAbstractSocket* s : own->engine.findChildren<QAbstractSocket*>())
                s->abort();
        });
    };
    rig.runner.runTransferQueue();

    QVERIFY(killed);
    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.logText()));
    QCOMPARE(readLocal(rig.local.filePath(QStringLiteral("big.bin"))), big);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(readLocal(rig.local.filePath(QStringLiteral("s%1.bin").arg(i))), small.at(i));
    QCOMPARE(rig.logCount(QStringLiteral("continues on another connection")), 1);
    // It went on from its partial file, not from byte 0.
    QCOMPARE(rig.restarts, 1);
    // Two sessions for the limit of 2, and at least one more made in place of the lost one.
    QVERIFY(rig.made.size() >= 3);
    QVERIFY(killedAt > 0);
}

// Two documents are saved while 201 entries are under way. The save of a page foreign to the queue
// goes ahead at once; the save of a file the queue is uploading too has to come after that upload.
void TestParallelQueue::saveOnWindowSessionDuringRun()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    Rig rig;
    rig.limit = 2;
    QVERIFY(
        rig.connectTo(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("q%1.bin").arg(i);
        server.writeFile(QStringLiteral("many/") + name, randomBytes(4096, quint32(i)));
        rig.runner.enqueueTransfer(
            TransferQueueEntry::download("/many/" + name.toUtf8(), rig.local.filePath(name), QString()));
    }
    // The save replaces a file the queue also uploads, and one it does not.
    const QString page = rig.local.filePath(QStringLiteral("page.html"));
    {
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<p>saved</p>\n");
    }
    const QString queuedPage = rig.local.filePath(QStringLiteral("queued.bin"));
    // Queued last and much larger than the others, so it is still to be done when its save is
    // asked for.
    const QByteArray queuedBytes = randomBytes(3 * 1024 * 1024, 99);
    {
        QFile f(queuedPage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(queuedBytes);
    }
    rig.runner.enqueueTransfer(TransferQueueEntry::upload(queuedPage, "/many/queued.bin"));

    // Stays at -1 if the page's save never ends, which the later check for more than 50 catches as
    // well.
    int waitingWhenSaved = -1;
    bool queuedDoneBeforeItsSave = false;
    QStringList ended;
    // Notes the state of the queue at the moment each save ends, since by the end of the run the
    // queue is empty and could no longer tell.
    QObject::connect(&rig.runner, &TransferRunner::documentUploadFinished, [&](const QString& path, bool ok) {
        ended << QStringLiteral("%1 %2").arg(QFileInfo(path).fileName(), ok ? "ok" : "failed");
        if (path == page)
            waitingWhenSaved = rig.queue.waitingCount();
        // Looks through the queue for an entry with the same remote path. If one is still there
        // when the save ends, the save overtook the queue's upload and the flag goes back to
        // false.
        if (path == queuedPage) {
            queuedDoneBeforeItsSave = true;
            for (const TransferQueueEntry& e : rig.queue.entries())
                queuedDoneBeforeItsSave = queuedDoneBeforeItsSave && e.RemotePath != "/many/queued.bin";
        }
    });
    // Both saves are asked for once the run is under way.
    QObject::connect(&rig.queue, &QAbstractItemModel::rowsRemoved, &rig.queue, [&] {
        static bool asked = false;
        // Rows are removed each time an entry finishes, but the saves are wanted once.
        // std::exchange sets the flag and returns its old value in one step, so the first removal
        // passes and later ones return.
        if (std::exchange(asked, true))
            return;
        // Puts the saves off to the event loop, so they do not start from inside the model's
        // removal signal.
        QTimer::singleShot(0, [&] {
            rig.runner.uploadDocumentFile(page, true, "page.html", "/many");
            rig.runner.uploadDocumentFile(queuedPage, true, "queued.bin", "/many");
        });
    });
    // Some text of the window's own, set before the run. The check at the end wants it back once
    // the run has used the panel.
    rig.state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("3 object(s) selected"));
    rig.runner.runTransferQueue();
    // The saves are asked for from a timer and may still be going when the run returns, so their
    // end is waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 30000);

    QCOMPARE(ended, (QStringList{QStringLiteral("page.html ok"), QStringLiteral("queued.bin ok")}));
    // The save did not wait for the run: most of the queue was still to go.
    QVERIFY2(waitingWhenSaved > 50, qPrintable(QString::number(waitingWhenSaved)));
    // The save of the file the queue uploads came after the queue's upload.
    QVERIFY(queuedDoneBeforeItsSave);
    QCOMPARE(server.readFile(QStringLiteral("many/page.html")), QByteArray("<p>saved</p>\n"));
    QCOMPARE(server.readFile(QStringLiteral("many/queued.bin")), queuedBytes);
    QVERIFY(rig.queue.isEmpty());
    QCOMPARE(rig.state.panelText(MainWindowState::MessagePanel), QStringLiteral("3 object(s) selected"));
    // The saves went through the window's session, the queue did not.
    QCOMPARE(rig.windowTransfers.size(), 2);
}

// Follows the option from the dialog to the run in a real window: three further sessions list and
// fetch a folder while the window browses. Then a site's own limit lowers the number, and both
// values are stored and read back.
void TestParallelQueue::optionAndProgressInTheWindow()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // Spreads the files over four folders, d0 to d3, by i % 4: file 5 is site/d1/p5.bin.
    for (int i = 0; i < 40; ++i)
        server.writeFile(QStringLiteral("site/d%1/p%2.bin").arg(i % 4).arg(i), randomBytes(5000, quint32(i)));
    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    MainWindow& w = *rig.window;
    // A new installation moves two files at once.
    QCOMPARE(AppSettings().SimultaneousTransfers, 2);

    // Tools > Options: the transfers go to three at once.
    bool set = false;
    // Scheduled before the dialog is opened, because trigger() below returns after the dialog has
    // closed. The timer fires in the dialog's own event loop.
    QTimer::singleShot(0, &w, [&] {
        OptionsDialog& d = w.controllers().options();
        auto* box = d.findChild<QSpinBox*>(QStringLiteral("SimultaneousTransfers"));
        // A failed check in here returns from the lambda alone and not from the test. The flag set
        // is then still false, and the check after trigger() stops the test.
        QVERIFY(box);
        QCOMPARE(box->value(), 1); // as the rig set it
        QCOMPARE(box->maximum(), 10);
        box->setValue(3);
        set = true;
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
    });
    w.action("mOptions")->trigger();
    QVERIFY(set);
    QCOMPARE(w.settings().SimultaneousTransfers, 3);

    QStringList shown; // the status bar's queue panel as the run went
    auto* bar = w.findChild<StatusBarView*>(QStringLiteral("StatusBar"));
    QVERIFY(bar);
    QObject::connect(&w.state(), &MainWindowState::panelChanged, &w, [&](int panel, const QString&) {
        if (panel == MainWindowState::QueueFilesPanel)
            shown << bar->panelText(MainWindowState::QueueFilesPanel);
    });
    int windowTransfers = 0;
    QObject::connect(&rig.ftp(), &FtpClient::command, &w,
                     [&](const QByteArray& cmd) { windowTransfers += cmd.startsWith("RETR"); });
    // The folder's tree is listed on the further sessions, not folder by
    // folder on the window's (which browses into d1 below).
    QList<QByteArray> windowEntered;
    QObject::connect(&rig.ftp(), &FtpClient::command, &w, [&](const QByteArray& cmd) {
        if (cmd.startsWith("CWD /site/d") && cmd != "CWD /site/d1")
            windowEntered << cmd;
    });
    // Browsing on the window's session while the run goes on.
    bool browsed = false;
    bool runningThen = false;
    // Waits for the first finished file: "1/40 files" matches, "10/40 files" does not, because the
    // slash must follow the 1. runningThen first serves as a latch against a second start, then
    // takes whether the run was really going on.
    QObject::connect(&w.state(), &MainWindowState::panelChanged, &w, [&](int panel, const QString& text) {
        if (panel != MainWindowState::QueueFilesPanel || !text.startsWith(QStringLiteral("1/")) ||
            runningThen)
            return;
        runningThen = true;
        QTimer::singleShot(0, &w, [&] {
            runningThen = w.controllers().transfers().isRunning();
            browsed = rig.goTo("/site/d1") && rig.listed(QStringLiteral("p1.bin"));
        });
    });
    QTemporaryDir local;
    QVERIFY(rig.select({"site"}));
    // The answer must be ready before the key is pressed, since Ctrl+D asks for the target folder.
    rig.dialogs.expectFolder(local.path());
    QTest::keyClick(rig.list(), Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!w.controllers().transfers().isRunning() && !w.state().busy(), 30000);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));

    for (int i = 0; i < 40; ++i)
        QCOMPARE(readLocal(local.filePath(QStringLiteral("site/d%1/p%2.bin").arg(i % 4).arg(i))),
                 randomBytes(5000, quint32(i)));
    QCOMPARE(windowTransfers, 0);
    QVERIFY2(windowEntered.isEmpty(), windowEntered.join(' ').constData());
    QVERIFY(runningThen);
    QVERIFY(browsed);
    // Files and bytes of the whole run, up to all of them.
    QVERIFY2(shown.contains(QStringLiteral("0/40 files transfered, 0 bytes")), qPrintable(shown.join(u'|')));
    // 40 files of 5000 bytes are 200000 bytes, and 200000 / 1024 is 195.3, shown as 195 KB.
    QVERIFY2(shown.contains(QStringLiteral("40/40 files transfered, 195 KB")), qPrintable(shown.join(u'|')));
    QCOMPARE(bar->panelText(MainWindowState::QueueFilesPanel), QString());

    // The current site's own limit lowers the option: one at a time is the
    // window's session, as before.
    SiteManagerDialog& sites = w.controllers().siteManager();
    sites.findChild<QLineEdit*>(QStringLiteral("Host"))->setText(QStringLiteral("127.0.0.1"));
    sites.findChild<QSpinBox*>(QStringLiteral("MaxTransfers"))->setValue(1);
    QCOMPARE(sites.maxTransfers(), 1);
    // Set back to zero, so the single RETR counted below belongs to this run. With a limit of 1 it
    // has to come from the window's session, although the option still says 3.
    windowTransfers = 0;
    w.controllers().transfers().enqueueTransfer(TransferQueueEntry::download(
        "/site/d0/p0.bin", local.filePath(QStringLiteral("again.bin")), QString()));
    w.controllers().transfers().runTransferQueue();
    QCOMPARE(windowTransfers, 1);
    QCOMPARE(readLocal(local.filePath(QStringLiteral("again.bin"))), randomBytes(5000, 0));
    // The site's value is kept with it; none is no key.
    SiteProfile few;
    few.Name = QStringLiteral("few");
    few.Host = QStringLiteral("few.example");
    few.MaxTransfers = 2;
    SiteProfile any = few;
    any.Name = QStringLiteral("any");
    any.MaxTransfers = 0;
    QVERIFY(SiteStore::saveSite(few) && SiteStore::saveSite(any));
    QHash<QString, int> stored;
    for (const SiteProfile& p : SiteStore::loadSites())
        stored.insert(p.Name, p.MaxTransfers);
    QCOMPARE(stored.value(QStringLiteral("few")), 2);
    // The fallback of -1 tells a site that was not loaded at all from one loaded with a limit of
    // 0.
    QCOMPARE(stored.value(QStringLiteral("any"), -1), 0);

    // The option is kept with the settings.
    AppSettings saved;
    saved.SimultaneousTransfers = 7;
    QVERIFY(SettingsStore::saveSettings(saved, 100));
    // Starts with the default of 2, so finding 7 afterwards shows that the value came from the
    // store.
    AppSettings loaded;
    SettingsStore::loadSettings(loaded);
    QCOMPARE(loaded.SimultaneousTransfers, 7);
}

// Aborts while the large file is under way. What was being transferred stays in the queue as
// failed, and the rest of the run is carried on to its end.
void TestParallelQueue::abortStopsOnlyTheFilesInFlight()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    Rig rig;
    rig.limit = 2;
    QVERIFY(
        rig.connectTo(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    server.writeFile(QStringLiteral("big.bin"), randomBytes(16 * 1024 * 1024, 3));
    rig.runner.enqueueTransfer(
        TransferQueueEntry::download("/big.bin", rig.local.filePath(QStringLiteral("big.bin")), QString()));
    for (int i = 0; i < 5; ++i) {
        server.writeFile(QStringLiteral("a%1.bin").arg(i), randomBytes(1000, quint32(i)));
        rig.runner.enqueueTransfer(
            TransferQueueEntry::download(QByteArray("/a") + QByteArray::number(i) + ".bin",
                                         rig.local.filePath(QStringLiteral("a%1.bin").arg(i)), QString()));
    }
    bool aborted = false;
    rig.onFurtherProgress = [&](OwnFtp*, qint64 bytes) {
        // The small files have 1000 bytes, so just the large one can get here. The flag is set
        // before the timer starts, which keeps further reports from asking for a second abort.
        if (!aborted && bytes >= 256 * 1024) {
            aborted = true;
            QTimer::singleShot(0, &rig.runner, [&] { QVERIFY(rig.runner.abortParallelRun()); });
        }
    };
    rig.runner.runTransferQueue();

    QVERIFY(aborted);
    // With no run under way the call returns false, and that is how a caller learns there was
    // nothing to stop.
    QVERIFY(!rig.runner.abortParallelRun()); // the run is over
    // The files in flight (the big one, and a small one beside it) stay,
    // failed, for Resume; the run went on with the others.
    QVERIFY(rig.queue.count() >= 1 && rig.queue.count() <= 2);
    QCOMPARE(rig.queue.at(0).RemotePath, QByteArray("/big.bin"));
    QSet<QByteArray> left;
    for (const TransferQueueEntry& e : rig.queue.entries()) {
        QVERIFY(e.hasFailed());
        left << e.RemotePath;
    }
    // The interrupted download has left nothing under its final name, where it could be taken for
    // the whole file.
    QVERIFY(!QFile::exists(rig.local.filePath(QStringLiteral("big.bin"))));
    // A small file caught by the abort is left out; all the others must have arrived complete.
    for (int i = 0; i < 5; ++i)
        if (!left.contains(QByteArray("/a") + QByteArray::number(i) + ".bin"))
            QCOMPARE(readLocal(rig.local.filePath(QStringLiteral("a%1.bin").arg(i))),
                     randomBytes(1000, quint32(i)));
}

void TestParallelQueue::furtherSessionsTakeOnlyTheAcceptedIdentity_data()
{
    QTest::addColumn<bool>("same");
    QTest::newRow("the identity the window accepted") << true;
    QTest::newRow("another identity") << false;
}

// Each further session has to see the certificate the window's connection stands on. If it sees
// another, it must not carry a file, and the queue goes on over the window's session.
void TestParallelQueue::furtherSessionsTakeOnlyTheAcceptedIdentity()
{
    QFETCH(bool, same);
    VsftpdFixture ftpd(VsftpdFixture::Tls::Explicit);
    if (!ftpd.isRunning())
        QSKIP(qPrintable(ftpd.errorString()));
    for (int i = 0; i < 12; ++i)
        ftpd.writeFile(QStringLiteral("t%1.bin").arg(i), randomBytes(3000, quint32(i)));
    Rig rig;
    // The user accepted the server's self-signed certificate for the
    // window's connection: its login carries that fingerprint.
    const QByteArray presented = FtpClient::fingerprint(ftpd.certificate());
    // Must be set before connecting. The further sessions get the same options when they are made,
    // so they have to use TLS as well.
    rig.session.setConnectOptions({FtpConnectOptions::Security::ExplicitRequired, true});
    // This login is also handed to the further sessions. In the row with another identity it still
    // carries the right fingerprint, so it is acceptedIdentity that keeps them from transferring
    // there.
    rig.login.trustedIdentity = presented;
    QVERIFY(rig.connectTo(ftpd.host(), ftpd.port(), "anonymous", "test@example.org"));
    QVERIFY(!rig.session.encryption().isEmpty());
    QCOMPARE(rig.session.presentedIdentity().fingerprint, presented);
    // What the window's session stands on; "another" is a window that had
    // accepted some other certificate than the one this server shows now.
    rig.acceptedIdentity = same ? presented : QByteArray(32, '\x5a');
    for (int i = 0; i < 12; ++i)
        rig.runner.enqueueTransfer(
            TransferQueueEntry::download(QByteArray("/t") + QByteArray::number(i) + ".bin",
                                         rig.local.filePath(QStringLiteral("t%1.bin").arg(i)), QString()));
    rig.runner.runTransferQueue();

    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.logText()));
    for (int i = 0; i < 12; ++i)
        QCOMPARE(readLocal(rig.local.filePath(QStringLiteral("t%1.bin").arg(i))),
                 randomBytes(3000, quint32(i)));
    if (same) {
        QCOMPARE(rig.sessionsThatTransferred(), 3);
        QVERIFY(rig.windowTransfers.isEmpty());
        for (OwnFtp* own : std::as_const(rig.made))
            QVERIFY(own->engine.encrypted());
    } else {
        // Not one file on a further session; the log says why, and the
        // window's session does the queue.
        QCOMPARE(rig.sessionsThatTransferred(), 0);
        QCOMPARE(rig.windowTransfers.size(), 12);
        QVERIFY2(rig.logText().contains(QStringLiteral("not the one the window's connection accepted")),
                 qPrintable(rig.logText()));
    }
}

// Runs six downloads and six uploads in a real window and reads the result from the lines its log
// view shows.
void TestParallelQueue::furtherSessionsDialogueInTheLog()
{
    // The further sessions' own lines reach the window's log, each with its
    // session's number, coloured as the window's, the password masked.
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    for (int i = 0; i < 6; ++i)
        server.writeFile(QStringLiteral("site/down%1.bin").arg(i), randomBytes(3000, quint32(i)));
    RemoteWindowRig rig;
    QVERIFY(rig.connectTo(server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    MainWindow& w = *rig.window;
    // Written straight into the settings; the way through the options dialog has a test of its
    // own.
    w.settings().SimultaneousTransfers = 3;
    QTemporaryDir local;
    for (int i = 0; i < 6; ++i) {
        const QString up = local.filePath(QStringLiteral("up%1.bin").arg(i));
        QFile f(up);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(randomBytes(2000, quint32(100 + i))) == 2000);
        f.close();
        w.controllers().transfers().enqueueTransfer(
            TransferQueueEntry::download("/site/down" + QByteArray::number(i) + ".bin",
                                         local.filePath(QStringLiteral("down%1.bin").arg(i)), QString()));
        w.controllers().transfers().enqueueTransfer(
            TransferQueueEntry::upload(up, "/site/up" + QByteArray::number(i) + ".bin"));
    }
    w.controllers().transfers().runTransferQueue();
    QTRY_VERIFY_WITH_TIMEOUT(!w.controllers().transfers().isRunning() && !w.state().busy(), 30000);
    QVERIFY2(rig.failures().isEmpty(), qPrintable(rig.failures()));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(server.readFile(QStringLiteral("site/up%1.bin").arg(i)),
                 randomBytes(2000, quint32(100 + i)));

    const QStringList lines = w.logView()->lines();
    const QString all = lines.join(u'\n');
    QVERIFY2(!all.contains(QString::fromLatin1(FtpServerFixture::kPassword)), qPrintable(all));
    // The further sessions are numbered from 2, so three of them give [2], [3] and [4]. Each has
    // to log in for itself, hence one masked password line for each.
    QVERIFY2(lines.contains(QStringLiteral("[2] PASS xxxxxxxx")), qPrintable(all));
    QVERIFY2(lines.contains(QStringLiteral("[3] PASS xxxxxxxx")), qPrintable(all));
    QVERIFY2(lines.contains(QStringLiteral("[4] PASS xxxxxxxx")), qPrintable(all));
    int retr = 0, stor = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // Anchored at both ends and bound to the numbers 2 to 4, so a transfer on the window's
        // session, or on a session with a higher number, would be missing from the count.
        retr += line.contains(QRegularExpression(QStringLiteral("^\\[[2-4]\\] RETR /site/down\\d\\.bin$")));
        stor += line.contains(QRegularExpression(QStringLiteral("^\\[[2-4]\\] STOR /site/up\\d\\.bin$")));
        // 226 is the FTP reply for a completed transfer. The index serves both the text and the
        // colour, so the copied lines must still match those of the view.
        if (line.contains(QRegularExpression(QStringLiteral("^\\[[2-4]\\] 226 "))))
            QCOMPARE(w.logView()->lineColour(i), LogRenderer::green());
    }
    // The run's three sessions are all further ones: every file is theirs.
    QCOMPARE(retr, 6);
    QCOMPARE(stor, 6);
}

// A site's tree against its server copy: pages changed here replace older
// ones (a blank in a name kept, a script's mode too), new folders and files
// go up, a file only on the server comes down, and an unticked row is left.
void TestParallelQueue::synchronizationOverSeveralSessions_data()
{
    QTest::addColumn<bool>("vsftpd");
    QTest::addColumn<int>("connectionLimit"); // the server's per address; 0: none
    QTest::addColumn<int>("sessions");        // further sessions expected to do the work
    QTest::newRow("pyftpdlib, 3 sessions") << false << 0 << 3;
    QTest::newRow("vsftpd, 3 sessions") << true << 0 << 3;
    QTest::newRow("pyftpdlib taking 2 connections") << false << 2 << 1;
    // Nothing beside the window's connection: its session does the run.
    QTest::newRow("pyftpdlib taking 1 connection") << false << 1 << 0;
}

// Prepares both sides on the disk, compares them and runs the plan through the queue. It then
// checks the files, their modes, the names used for uploading and which sessions did the work.
void TestParallelQueue::synchronizationOverSeveralSessions()
{
    QFETCH(bool, vsftpd);
    QFETCH(int, connectionLimit);
    QFETCH(int, sessions);
    ::umask(022);
    std::unique_ptr<FtpServerFixture> py;
    std::unique_ptr<VsftpdFixture> vs;
    Rig rig;
    // Where the server sets a limit, the rig asks for 4 so that the server is what lowers the
    // number. Otherwise it asks for the 3 sessions expected.
    rig.limit = connectionLimit > 0 ? 4 : 3;
    QString root, site;
    if (vsftpd) {
        vs = std::make_unique<VsftpdFixture>();
        if (!vs->isRunning())
            QSKIP(qPrintable(vs->errorString()));
        root = vs->rootPath();
        site = QStringLiteral("incoming/site");
        QVERIFY(rig.connectTo(vs->host(), vs->port(), "anonymous", "test@example.org"));
    } else {
        py = std::make_unique<FtpServerFixture>();
        QVERIFY2(py->isRunning(), qPrintable(py->errorString()));
        if (connectionLimit > 0)
            QVERIFY(py->restartWithConnectionLimit(connectionLimit));
        root = py->rootPath();
        site = QStringLiteral("site");
        QVERIFY(rig.connectTo(py->host(), py->port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    }
    const QString server = root + u'/' + site;
    // Three days back, so the local copies written with the present time are clearly newer and the
    // plan uploads them.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    SyncRun run;
    QHash<QString, QByteArray> expected; // on the server afterwards
    for (int i = 0; i < 30; ++i) {
        // The blank in the name is intended: it goes through the listing, the upload and the
        // renaming. File 4 is "d1/page 4.html".
        const QString name = QStringLiteral("d%1/page %2.html").arg(i % 3).arg(i);
        QVERIFY(writeAt(server + u'/' + name, "old " + QByteArray::number(i), old));
        expected.insert(name, randomBytes(500 + 97 * i, quint32(300 + i)));
        QVERIFY(writeAt(run.local.filePath(name), expected.value(name), QDateTime::currentDateTimeUtc()));
    }
    for (int i = 0; i < 8; ++i) {
        // Neither of the two folders exists on the server, so the run has to create them before
        // these files can be stored.
        const QString name = QStringLiteral("new/deeper/n%1.bin").arg(i);
        expected.insert(name, randomBytes(3000 + i, quint32(400 + i)));
        QVERIFY(writeAt(run.local.filePath(name), expected.value(name), QDateTime::currentDateTimeUtc()));
    }
    // Left out of expected, which lists what must be uploaded or stay as it was. Its arrival on
    // the local side is checked separately below.
    QVERIFY(writeAt(server + QStringLiteral("/d0/only there.html"), "from the server", old));
    const QString unticked = QStringLiteral("d1/page 1.html");
    // Replaces the new content entered by the loop above: page 1 is unticked, so the server must
    // still hold "old 1".
    expected.insert(unticked, "old 1");
    if (!vsftpd) {
        // The server lets this account set modes: the script keeps its own.
        QVERIFY(writeAt(server + QStringLiteral("/d2/run.cgi"), "old", old));
        QVERIFY(QFile::setPermissions(server + QStringLiteral("/d2/run.cgi"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther));
        expected.insert(QStringLiteral("d2/run.cgi"), "#!/bin/sh\n");
        QVERIFY(writeAt(run.local.filePath(QStringLiteral("d2/run.cgi")), "#!/bin/sh\n",
                        QDateTime::currentDateTimeUtc()));
    }
    // vsftpd's anonymous user writes in the folders made here.
    QDirIterator dirs(server, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(server).constData(), 0777);
    // Opens the folders below the site as well; the iterator returns those inside it but not the
    // site's own folder.
    while (dirs.hasNext())
        ::chmod(QFile::encodeName(dirs.next()).constData(), 0777);

    QVERIFY2(run.compare(rig, u'/' + site + u'$'), qPrintable(run.sync->problem()));
    run.run(rig, {unticked});

    // Counts the items that went wrong. Zero alone does not show that the right things were done,
    // so the files themselves are read next.
    QVERIFY2(run.sync->failed() == 0, qPrintable(rig.logText()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QFile f(server + u'/' + it.key());
        QVERIFY2(f.open(QIODevice::ReadOnly) && f.readAll() == it.value(), qPrintable(it.key()));
    }
    QCOMPARE(readLocal(run.local.filePath(QStringLiteral("d0/only there.html"))),
             QByteArray("from the server"));
    if (!vsftpd)
        QCOMPARE(QFile::permissions(server + QStringLiteral("/d2/run.cgi")) & QFile::ExeOther,
                 QFile::ExeOther);
    QCOMPARE(temporaryFilesBelow(server), QStringList());
    // Each upload went to its temporary name, new files too, and was renamed.
    QList<QByteArray> stores = rig.furtherStores;
    // Uploads made on the window's session count too. In the row where the server takes 1
    // connection they are the only ones. Its list holds RETR commands as well, so it is filtered.
    for (const QByteArray& command : std::as_const(rig.windowTransfers))
        if (command.startsWith("STOR "))
            stores << command.mid(5);
    // The unticked page is the one expected file that is not uploaded. With pyftpdlib that makes
    // 30 + 8 + 1 - 1 = 38 uploads, with vsftpd, which has no script, 37.
    QCOMPARE(stores.size(), expected.size() - 1);
    for (const QByteArray& path : std::as_const(stores))
        QVERIFY2(TemporaryUploadName::matches(path), path.constData());
    // The queue did it on its sessions; the window's session moved nothing
    // unless the server took no further connection.
    QVERIFY2(rig.queue.isEmpty(), qPrintable(rig.logText()));
    // True on both sides or false on both: the window's session may have moved files just where no
    // further session was to be had.
    QCOMPARE(rig.windowTransfers.isEmpty(), sessions > 0);
    QCOMPARE(rig.sessionsThatTransferred(), sessions);
    QCOMPARE(rig.logCount(kLowered), connectionLimit > 0 ? 1 : 0);
    // Asks for an overlap where one is possible: at least 2 with three sessions, 1 with one
    // session and 0 where the window did the work.
    QVERIFY(rig.maxRunning >= qMin(2, sessions));
}

// The upload counterpart of the lost download: the connection breaks while a large file is going
// up, and the synchronization must still end with no failed item.
void TestParallelQueue::synchronizationGoesOnAfterALostSession()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    Rig rig;
    rig.limit = 2;
    QVERIFY(
        rig.connectTo(server.host(), server.port(), FtpServerFixture::kUser, FtpServerFixture::kPassword));
    SyncRun run;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray big = randomBytes(8 * 1024 * 1024, 11);
    QVERIFY(writeAt(run.local.filePath(QStringLiteral("big.bin")), big, now));
    // An older copy is on the server already, so the large upload is a replacement. The old
    // content must be gone once the run is over.
    QVERIFY(writeAt(server.absolutePath(QStringLiteral("site/big.bin")), "old big", now.addDays(-3)));
    for (int i = 0; i < 10; ++i)
        QVERIFY(writeAt(run.local.filePath(QStringLiteral("s%1.bin").arg(i)), randomBytes(2000, quint32(i)),
                        now));
    // The first session to carry part of the big file loses its connection.
    OwnFtp* killed = nullptr;
    // Cuts one connection, once, between 256 KB and the end of the large file; the small files
    // stay below that threshold.
    rig.onFurtherProgress = [&](OwnFtp* own, qint64 bytes) {
        if (killed || bytes < 256 * 1024 || bytes >= big.size())
            return;
        killed = own;
        QTimer::singleShot(0, own, [own] {
            for (QAbstractSocket* s : own->engine.findChildren<QAbstractSocket*>())
                s->abort();
        });
    };
    QVERIFY2(run.compare(rig, QStringLiteral("/site$")), qPrintable(run.sync->problem()));
    run.run(rig);

    // Makes sure the cut took place. Without it the test would pass on a run in which nothing was
    // lost.
    QVERIFY(killed);
    QVERIFY2(run.sync->failed() == 0, qPrintable(rig.logText()));
    QCOMPARE(server.readFile(QStringLiteral("site/big.bin")), big);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(server.readFile(QStringLiteral("site/s%1.bin").arg(i)), randomBytes(2000, quint32(i)));
    QCOMPARE(rig.logCount(QStringLiteral("continues on another connection")), 1);
    // The interrupted upload had begun under a temporary name, and nothing under such a name may
    // remain beside the finished file.
    QCOMPARE(temporaryFilesBelow(server.absolutePath(QStringLiteral("site"))), QStringList());
    QVERIFY(rig.queue.isEmpty());
}

QTEST_MAIN(TestParallelQueue)
#include "tst_parallelqueue.moc"
