// The rules under the remote file commands: the mode read from a permission
// string (special bits kept), and typed locations resolved against the
// server's folder.

#include "transfers/PermissionBits.h"
#include "transfers/RemotePaths.h"

#include <QTest>

// Feeds fixed inputs to PermissionBits and RemotePaths and compares what comes back, with no
// server, widget or application object involved. Two of the tests are table-driven: Qt Test calls
// the slot with the _data suffix first, then runs the test once for each row. The column names and
// types given to addColumn must match those in QFETCH, or the row fails before the rule is
// reached.
class TestRemoteRules : public QObject
{
    Q_OBJECT

private slots:
    void modeFromPermissionString_data();
    void modeFromPermissionString();
    void resolveLocation_data();
    void resolveLocation();
    void folderIntoItself();
};

void TestRemoteRules::modeFromPermissionString_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("octal");
    QTest::newRow("plain file") << "-rw-r--r--"
                                << "644";
    QTest::newRow("folder") << "drwxr-xr-x"
                            << "755";
    QTest::newRow("set-group-id with execute") << "drwxr-sr-x"
                                               << "2755";
    // A capital S sets the special bit but not the execute bit below it. Here the groups read rwx
    // = 7, r-- = 4 and r-x = 5, with 2 in front for the group bit.
    QTest::newRow("set-group-id without execute") << "drwxr-Sr-x"
                                                  << "2745";
    QTest::newRow("set-user-id") << "-rwsr-xr-x"
                                 << "4755";
    QTest::newRow("set-user-id without execute") << "-rwSr--r--"
                                                 << "4644";
    QTest::newRow("sticky") << "drwxrwxrwt"
                            << "1777";
    QTest::newRow("sticky without execute") << "drwxrwxrwT"
                                            << "1776";
    // The special digit is a sum: 4 for the user, 2 for the group and 1 for sticky make 7. Lower
    // case s and t also count as execute, so the rest is 755.
    QTest::newRow("all special bits") << "-rwsr-sr-t"
                                      << "7755";
    // The owner digit comes out as 0 and is still printed, so the text never shrinks below three
    // digits.
    QTest::newRow("upper case letters are not permissions") << "-RWXr--r--"
                                                            << "044";
    // Positions beyond the end of the string count as not granted, which leaves rw = 6 for the
    // owner and 0 for the others.
    QTest::newRow("short string") << "-rw"
                                  << "600";
    QTest::newRow("empty") << ""
                           << "000";
}

void TestRemoteRules::modeFromPermissionString()
{
    QFETCH(QString, attributes);
    QFETCH(QString, octal);
    QCOMPARE(PermissionBits::fromString(attributes).octalText(), octal);
}

void TestRemoteRules::resolveLocation_data()
{
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("resolved");
    QTest::newRow("relative") << QByteArray("/www") << QByteArray("archive/") << QByteArray("/www/archive");
    // A leading slash makes the current folder irrelevant; doubled and trailing slashes are
    // dropped.
    QTest::newRow("absolute") << QByteArray("/www") << QByteArray("/data//x/") << QByteArray("/data/x");
    QTest::newRow("parent") << QByteArray("/www/a") << QByteArray("../b") << QByteArray("/www/b");
    // Going up from the root stays at the root, so both steps vanish and only x is left.
    QTest::newRow("above the root") << QByteArray("/") << QByteArray("../../x") << QByteArray("/x");
    QTest::newRow("dot") << QByteArray("/www") << QByteArray("./") << QByteArray("/www");
    QTest::newRow("root") << QByteArray("/www") << QByteArray("/") << QByteArray("/");
    // Only a path component that is exactly two dots moves up a folder.
    QTest::newRow("double dots inside a name")
        << QByteArray("/w") << QByteArray("a..b") << QByteArray("/w/a..b");
}

void TestRemoteRules::resolveLocation()
{
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, resolved);
    QCOMPARE(RemotePaths::resolve(current, typed), resolved);
}

void TestRemoteRules::folderIntoItself()
{
    QVERIFY(RemotePaths::isSameOrBelow("/www/box", "/www/box"));
    QVERIFY(RemotePaths::isSameOrBelow("/www/box/inner", "/www/box"));
    // The two paths share their first characters, so a bare prefix comparison would accept this
    // one. The match has to end at a slash or at the end of the path.
    QVERIFY(!RemotePaths::isSameOrBelow("/www/boxes", "/www/box"));
    QVERIFY(!RemotePaths::isSameOrBelow("/www", "/www/box"));
}

QTEST_APPLESS_MAIN(TestRemoteRules)
#include "tst_remoterules.moc"
