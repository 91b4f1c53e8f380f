// The unsaved-text records on their own: what an entry says of its origin
// comes back from a later start as it was stored, including how its server
// is reached, and an entry of an older version without that reads as FTP.
#include "documents/UnsavedJournal.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Stores one remote origin with its text in a journal, lets that journal go out of scope, then
// opens a second one on the same root and compares what takeLeftovers() returns with what went in.
// The data rows vary the protocol; one of them also has the stored origin file edited between the
// two journals.
class TestUnsavedJournal : public QObject
{
    Q_OBJECT
private slots:
    void originRoundTrip_data();
    void originRoundTrip();
};

void TestUnsavedJournal::originRoundTrip_data()
{
    // protocol is what gets stored and expected is what must be read back; they differ only in the
    // row for the older entry.
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("olderEntry"); // written before the protocol was kept
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("shown");
    QTest::newRow("FTP") << int(RemoteProtocol::Ftp) << false << int(RemoteProtocol::Ftp)
                         << "bob@example.org:2121 /www/index.html";
    QTest::newRow("SFTP") << int(RemoteProtocol::Sftp) << false << int(RemoteProtocol::Sftp)
                          << "SFTP bob@example.org:2121 /www/index.html";
    // Stored as SFTP on purpose: with the key removed, FTP can come only from the reader's
    // default, not from the stored value.
    QTest::newRow("older entry: FTP") << int(RemoteProtocol::Sftp) << true << int(RemoteProtocol::Ftp)
                                      << "bob@example.org:2121 /www/index.html";
}

void TestUnsavedJournal::originRoundTrip()
{
    QFETCH(int, protocol);
    QFETCH(bool, olderEntry);
    QFETCH(int, expected);
    QFETCH(QString, shown);
    QTemporaryDir root;
    UnsavedJournal::Origin origin;
    origin.remote = true;
    origin.host = QStringLiteral("example.org");
    // Neither FTP's usual 21 nor SFTP's 22, so a port lost and replaced by a default would fail
    // the compare.
    origin.port = 2121;
    origin.user = "bob";
    origin.remoteFolder = "/www";
    origin.remoteName = "index.html";
    origin.fileName = QStringLiteral("index.html");
    origin.notOnServer = true;
    origin.keptCopy = QStringLiteral("/kept/index.html");
    origin.protocol = RemoteProtocol(protocol);
    QString folder;
    {
        // Ends without close(), as a killed instance does.
        UnsavedJournal crashed(root.path());
        QVERIFY(crashed.open());
        QVERIFY(crashed.store(QStringLiteral("tab1"), origin, "<p>unsaved</p>"));
        // Taken while the journal exists; the older-entry step needs the path after the object is
        // gone.
        folder = crashed.folder();
    }
    if (olderEntry) {
        QFile file(folder + QStringLiteral("/tab1.origin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // Makes sure there is a key to remove; if it were stored under another name, remove()
        // would do nothing and the row would not test an entry without it.
        QVERIFY(json.contains(QLatin1String("protocol")));
        json.remove(QLatin1String("protocol"));
        // The JSON is shorter without the key, so the old content must be cleared first or its
        // tail would remain behind the new text.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(QJsonDocument(json).toJson()) > 0);
        file.close();
    }
    UnsavedJournal next(root.path());
    QVERIFY(next.open());
    const QList<UnsavedJournal::Entry> left = next.takeLeftovers();
    QCOMPARE(left.size(), 1);
    // Refers into left, which therefore has to stay alive and unchanged through the compares
    // below.
    const UnsavedJournal::Origin& back = left.first().origin;
    QCOMPARE(int(back.protocol), expected);
    QCOMPARE(back.host, origin.host);
    QCOMPARE(back.port, origin.port);
    QCOMPARE(back.user, origin.user);
    QCOMPARE(back.remoteFolder, origin.remoteFolder);
    QCOMPARE(back.keptCopy, origin.keptCopy);
    QCOMPARE(back.displayText(), shown);
    QCOMPARE(left.first().text, QByteArray("<p>unsaved</p>"));
    next.releaseLeftovers(true);
    next.close();
}

// No widgets are used, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TestUnsavedJournal)
#include "tst_unsavedjournal.moc"
