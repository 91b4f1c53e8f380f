#include "config/InstallationKey.h"
#include "config/PasswordScrambler.h"

#include "support/TempSettings.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

class TestScrambler : public QObject
{
    Q_OBJECT
private slots:
    void vectors_data();
    void vectors();
    void keepsLengthAndBitCounts();
    void keyRepeatsAfterItsLength();
    void roundTrips();
    void installationKey();
};

void TestScrambler::vectors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("scramble");
    QTest::addColumn<QByteArray>("expected");
    // With an empty key the first byte is rotated by 1: right when
    // scrambling (odd position), left when unscrambling.
    QTest::newRow("41 right by 1") << QByteArray("\x41") << QByteArray() << true << QByteArray("\xA0");
    QTest::newRow("41 left by 1") << QByteArray("\x41") << QByteArray() << false << QByteArray("\x82");
    QTest::newRow("abc, empty key") << QByteArray("abc") << QByteArray() << true
                                    << QByteArray("\xB0\x89\x6C");
    QTest::newRow("back to abc") << QByteArray("\xB0\x89\x6C") << QByteArray() << false << QByteArray("abc");
    QTest::newRow("empty text") << QByteArray() << QByteArray("key") << true << QByteArray();
    QTest::newRow("empty text back") << QByteArray() << QByteArray("key") << false << QByteArray();
    // Key "A": S = 65, k = 65, amount (65 + 65) % 8 = 2 everywhere.
    QTest::newRow("key A") << QByteArray("\x41\x41") << QByteArray("A") << true << QByteArray("\x50\x05");
    // Key "H": S = 72, amount 0: nothing moves.
    QTest::newRow("amount 0") << QByteArray("xyz") << QByteArray("H") << true << QByteArray("xyz");
    // Key "AB": S = 131, amounts 4 ('A') and 5 ('B'); the third byte wraps to 'A'.
    QTest::newRow("key wraps") << QByteArray("\x01\x01\x01") << QByteArray("AB") << true
                               << QByteArray("\x10\x20\x10");
    QTest::newRow("zero byte stays") << QByteArray("\0\x01", 2) << QByteArray() << true
                                     << QByteArray("\0\x04", 2);
}

void TestScrambler::vectors()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, key);
    QFETCH(bool, scramble);
    QFETCH(QByteArray, expected);
    QCOMPARE(ScramblePassword(text, key, scramble).toHex(' '), expected.toHex(' '));
}

void TestScrambler::keepsLengthAndBitCounts()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QByteArray out = ScramblePassword(all, InstallationKey(), true);
    QCOMPARE(out.size(), all.size());
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(qPopulationCount(quint8(out.at(i))), qPopulationCount(quint8(all.at(i))));
}

void TestScrambler::keyRepeatsAfterItsLength()
{
    // A 13-character key and the odd/even directions repeat together every
    // 26 bytes: a text made of one 26-byte block twice scrambles to the
    // scrambled block twice.
    const QByteArray key("ABCDEFGHIJKLM");
    QRandomGenerator rng(99);
    QByteArray block(26, '\0');
    for (auto& c : block)
        c = char(1 + rng.bounded(255));
    const QByteArray once = ScramblePassword(block, key, true);
    QCOMPARE(ScramblePassword(block + block, key, true), once + once);
    // Within one block positions 1 and 14 share the key character but not
    // the direction, so they differ for most bytes.
    QVERIFY(once != ScramblePassword(block.left(13), key, true) + ScramblePassword(block.mid(13), key, true));
}

void TestScrambler::roundTrips()
{
    QRandomGenerator rng(4711);
    const QByteArray keys[] = {QByteArray(), QByteArray("k"), InstallationKey()};
    for (const QByteArray& key : keys) {
        for (int len = 0; len <= 40; ++len) {
            QByteArray text(len, '\0');
            for (int i = 0; i < len; ++i)
                text[i] = char(rng.bounded(256));
            const QByteArray scrambled = ScramblePassword(text, key, true);
            QCOMPARE(ScramblePassword(scrambled, key, false), text);
        }
    }
}

void TestScrambler::installationKey()
{
    TempSettings temp;
    const QByteArray builtIn = InstallationKey();
    QCOMPARE(builtIn.size(), 13);
    for (char c : builtIn)
        QVERIFY(c >= 0x20 && c <= 0x7E);

    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Quillmark"),
                     QStringLiteral("Quillmark"));
    system.setValue(QStringLiteral("Security/PasswordKey"), QStringLiteral("Zyxwvutsrqpon"));
    system.sync();
    QCOMPARE(InstallationKey(), QByteArray("Zyxwvutsrqpon"));

    // Anything but 13 printable characters is ignored.
    const QString unusable[] = {QStringLiteral("short"), QStringLiteral("Zyxwvutsrqpo\t"),
                                QStringLiteral("Zyxwvutsrqpo\u00e9"), QStringLiteral("Zyxwvutsrqponm")};
    for (const QString& bad : unusable) {
        system.setValue(QStringLiteral("Security/PasswordKey"), bad);
        system.sync();
        QCOMPARE(InstallationKey(), builtIn);
    }
}

QTEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"
