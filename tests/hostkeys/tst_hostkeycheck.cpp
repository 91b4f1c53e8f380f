// The host-key check between an SSH connection and the user: what is asked
// for a known, unknown, changed and revoked key, what each answer does, and
// that only the program's own file is ever written. Scripted dialogs for the
// decisions; the real message box (offscreen) for what Enter does.
#include "hostkeys/KnownHostsCheck.h"

#include "common/ui/WidgetDialogs.h"
#include "hostkeys/HostKeyFixtures.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace HostKeyFixtures;

// Drives KnownHostsCheck::decide() with keys made from seed bytes and known-hosts files written
// for each case, then looks at the decision, the dialogs shown and the files left on disk. A table
// covers the decisions with scripted answers; separate tests cover what one check object
// remembers, a file that cannot be written, and the real message box under the Enter key. The
// tests share one temporary folder and keep apart by file name. A fresh KnownHostsCheck over the
// same files stands for a later run of the program.
Q_DECLARE_METATYPE(HostKeyDecision)

namespace {
// What the user gets to see in a row: no dialog, a question with buttons to choose from, or a
// message that only informs.
enum class Asked { Nothing, Question, Message };
}
// Needed for Asked to be a column type; the macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Asked)

class TestHostKeyCheck : public QObject
{
    Q_OBJECT
private slots:
    void decisions_data();
    void decisions();
    void trustedOnceIsNotAskedAgainInTheRun();
    void failedRecordIsSaid();
    void enterMeansCancel_data();
    void enterMeansCancel();

private:
    QTemporaryDir m_dir;
};

// Each row gives the two files' contents, the seed of the offered key, the expected dialog with
// its scripted answer, and the decision and own file expected afterwards. Rows that ask nothing or
// only inform hold 0 for buttons and answer, which decisions() then leaves unread in its checks.
void TestHostKeyCheck::decisions_data()
{
    QTest::addColumn<QByteArray>("own");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<char>("offered");
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("fragments"); // all in the question's text
    QTest::addColumn<HostKeyDecision>("decision");
    QTest::addColumn<QByteArray>("ownAfter");

    const QByteArray none;
    const QByteArray old = line("example.org", kEd25519, 'A');
    // The host is left empty because only the fingerprint is wanted; the same text is expected in
    // questions about example.org.
    const QString fpA = offeredKey({}, 22, kEd25519, 'A').fingerprint();
    const QString fpB = offeredKey({}, 22, kEd25519, 'B').fingerprint();
    // The sets are compared for equality, so an extra button fails a row just as a missing one
    // does. A changed key must offer neither of the two trust buttons.
    const int unknownButtons = UserDialogs::TrustOnce | UserDialogs::TrustKeyAlways | UserDialogs::Cancel;
    const int changedButtons = UserDialogs::ReplaceKey | UserDialogs::Cancel;
    const QStringList unknownText{"example.org", "ssh-ed25519", fpB};
    const QStringList changedText{"example.org", fpA, fpB, "reading the connection"};

    // The user's file alone is enough to trust the key, and the match is not copied into the
    // program's file.
    QTest::newRow("known") << none << old << 'A' << Asked::Nothing << 0 << 0 << QStringList()
                           << HostKeyDecision::Trusted << none;
    QTest::newRow("unknown, trust once: nothing written")
        << none << none << 'B' << Asked::Question << unknownButtons << int(UserDialogs::TrustOnce)
        << unknownText << HostKeyDecision::Trusted << none;
    QTest::newRow("unknown, always trust: recorded")
        << none << none << 'B' << Asked::Question << unknownButtons << int(UserDialogs::TrustKeyAlways)
        << unknownText << HostKeyDecision::Trusted << line("example.org", kEd25519, 'B');
    QTest::newRow("unknown, cancel") << none << none << 'B' << Asked::Question << unknownButtons
                                     << int(UserDialogs::Cancel) << unknownText << HostKeyDecision::Refused
                                     << none;
    QTest::newRow("changed, refused")
        << none << old << 'B' << Asked::Question << changedButtons << int(UserDialogs::Cancel) << changedText
        << HostKeyDecision::Refused << none;
    // The user's file still lists A afterwards; the new line for B goes into the program's file
    // and from then on outweighs it.
    QTest::newRow("changed, replaced in the program's file")
        << none << old << 'B' << Asked::Question << changedButtons << int(UserDialogs::ReplaceKey)
        << changedText << HostKeyDecision::Trusted << line("example.org", kEd25519, 'B');
    QTest::newRow("changed in the program's file, replaced there")
        << old << none << 'B' << Asked::Question << changedButtons << int(UserDialogs::ReplaceKey)
        << changedText << HostKeyDecision::Trusted << line("example.org", kEd25519, 'B');
    QTest::newRow("program's entry overrides an old read-only line")
        << line("example.org", kEd25519, 'B') << old << 'B' << Asked::Nothing << 0 << 0 << QStringList()
        << HostKeyDecision::Trusted << line("example.org", kEd25519, 'B');
    // The program's file says B, the user's file says A, and the server offers A. The match in the
    // user's file does not count, so the question names both fingerprints as for any changed key.
    QTest::newRow("old read-only key after a replacement: warned")
        << line("example.org", kEd25519, 'B') << old << 'A' << Asked::Question << changedButtons
        << int(UserDialogs::Cancel) << QStringList{fpA, fpB, "reading the connection"}
        << HostKeyDecision::Refused << line("example.org", kEd25519, 'B');
    // The same key B is both revoked for all hosts and listed as good for this one. The revocation
    // wins, and the user gets a message without a way to accept.
    QTest::newRow("revoked: refused, no choice")
        << none << "@revoked * " + key(kEd25519, 'B') + '\n' + line("example.org", kEd25519, 'B') << 'B'
        << Asked::Message << 0 << 0 << QStringList{"example.org", "revoked", fpB} << HostKeyDecision::Refused
        << none;
}

void TestHostKeyCheck::decisions()
{
    QFETCH(QByteArray, own);
    QFETCH(QByteArray, user);
    QFETCH(char, offered);
    QFETCH(Asked, asked);
    QFETCH(int, buttons);
    QFETCH(int, answer);
    QFETCH(QStringList, fragments);
    QFETCH(HostKeyDecision, decision);
    QFETCH(QByteArray, ownAfter);

    // The tags hold colons, commas and apostrophes, so a number made from the tag names the files
    // instead.
    const QString base = m_dir.filePath(QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))));
    const QString ownFile = writeFixture(base + QStringLiteral(".own"), own);
    const QString userFile = writeFixture(base + QStringLiteral(".user"), user);
    const SshHostKey key = offeredKey(QStringLiteral("example.org"), 22, kEd25519, offered);
    QStringList log;
    {
        // The inner block ends this script before the later run below sets up its own.
        ScriptedDialogs dialogs;
        if (asked == Asked::Question)
            dialogs.expectAsk(QString(), UserDialogs::Button(answer));
        else if (asked == Asked::Message)
            dialogs.expectInform(QString());
        KnownHostsCheck check(KnownHostsStore(ownFile, {userFile}), [&log](const QString& l) { log << l; });
        QCOMPARE(check.decide(key), decision);
        QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
        QVERIFY(dialogs.allAnswered());
        if (asked != Asked::Nothing) {
            const ScriptedDialogs::Seen& seen = dialogs.seen().first();
            if (asked == Asked::Question)
                QCOMPARE(seen.buttons, buttons);
            // The case is ignored, so the wording may change its capitals without breaking a row.
            for (const QString& f : std::as_const(fragments))
                QVERIFY2(seen.text.contains(f, Qt::CaseInsensitive), qPrintable(f + u'\n' + seen.text));
        }
    }
    // The log names the key's fingerprint whatever the outcome.
    QVERIFY2(log.join(u'\n').contains(key.fingerprint()), qPrintable(log.join(u'\n')));

    // Only the program's file is written, and only when the user asked.
    QCOMPARE(readFixture(userFile), user);
    QCOMPARE(readFixture(ownFile), ownAfter);
    // readFixture() gives empty bytes for a missing file and an empty one alike; this line tells
    // them apart, so a refused or once-only key must not even leave an empty file behind.
    QCOMPARE(QFile::exists(ownFile), !ownAfter.isEmpty());
    // An unchanged file still has the permissions the fixture gave it, so the mode is checked only
    // where the program wrote the file.
    if (ownAfter != own)
        QVERIFY(ownerOnly(ownFile));

    // What was recorded holds at the next connection, in a later run.
    if (!ownAfter.isEmpty() && decision == HostKeyDecision::Trusted) {
        // No answer is scripted, so the decision must come from the files. Trust-once rows do not
        // get here, as their ownAfter is empty.
        ScriptedDialogs none;
        KnownHostsCheck later(KnownHostsStore(ownFile, {userFile}));
        QCOMPARE(later.decide(key), HostKeyDecision::Trusted);
        QVERIFY(none.seen().isEmpty());
    }
}

// The memory of a once-trusted key belongs to the KnownHostsCheck object and covers that one key.
// The test asks with A twice, then with B, then with A on a second object, and expects questions
// in all but the repeat.
void TestHostKeyCheck::trustedOnceIsNotAskedAgainInTheRun()
{
    const QString ownFile = m_dir.filePath(QStringLiteral("once.own"));
    const SshHostKey key = offeredKey(QStringLiteral("example.org"), 2222, kEd25519, 'A');
    ScriptedDialogs dialogs;
    dialogs.expectAsk(QStringLiteral("example.org:2222"), UserDialogs::TrustOnce);
    KnownHostsCheck check(KnownHostsStore(ownFile, {}));
    QCOMPARE(check.decide(key), HostKeyDecision::Trusted);
    // A reconnect, or a second session of the queue: not asked again.
    QCOMPARE(check.decide(key), HostKeyDecision::Trusted);
    // Still one question after two calls: the second decision came from memory.
    QCOMPARE(dialogs.seen().size(), 1);
    // Another key on that server is asked about.
    dialogs.expectAsk(QStringLiteral("example.org:2222"), UserDialogs::Cancel);
    QCOMPARE(check.decide(offeredKey(QStringLiteral("example.org"), 2222, kEd25519, 'B')),
             HostKeyDecision::Refused);
    // The next run asks again.
    KnownHostsCheck nextRun(KnownHostsStore(ownFile, {}));
    dialogs.expectAsk(QStringLiteral("example.org:2222"), UserDialogs::Cancel);
    QCOMPARE(nextRun.decide(key), HostKeyDecision::Refused);
    QVERIFY(dialogs.failures().isEmpty());
    // None of the four decisions chose to record, so no file may have appeared.
    QVERIFY(!QFile::exists(ownFile));
}

void TestHostKeyCheck::failedRecordIsSaid()
{
    // The program's file cannot be written (a folder stands in its place):
    // "Always trust" still connects, as the user chose, and says the key
    // was not recorded; "Replace" does not connect.
    const QString ownFile = m_dir.filePath(QStringLiteral("blocked"));
    QVERIFY(QDir().mkpath(ownFile));
    // old.org is recorded with A, so offering B counts as changed; new.org is in no file and
    // counts as unknown. The two hosts lead to the two questions below.
    const QString userFile =
        writeFixture(m_dir.filePath(QStringLiteral("blocked.user")), line("old.org", kEd25519, 'A'));
    ScriptedDialogs dialogs;
    KnownHostsCheck check(KnownHostsStore(ownFile, {userFile}));
    // Two dialogs in a row for one decision: the question first, then the message about the failed
    // write.
    dialogs.expectAsk(QStringLiteral("not known"), UserDialogs::TrustKeyAlways)
        .expectInform(QStringLiteral("could not be recorded"));
    QCOMPARE(check.decide(offeredKey(QStringLiteral("new.org"), 22, kEd25519, 'B')),
             HostKeyDecision::Trusted);
    dialogs.expectAsk(QStringLiteral("CHANGED"), UserDialogs::ReplaceKey)
        .expectInform(QStringLiteral("does not connect"));
    QCOMPARE(check.decide(offeredKey(QStringLiteral("old.org"), 22, kEd25519, 'B')),
             HostKeyDecision::Refused);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(u'\n')));
    QVERIFY(dialogs.allAnswered());
}

void TestHostKeyCheck::enterMeansCancel_data()
{
    // The captions are listed in sorted order, because enterMeansCancel() sorts what it collects
    // from the box.
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("unknown key") << QByteArray() << QStringList{"Always trust", "Cancel", "Trust once"};
    QTest::newRow("changed key") << line("example.org", kEd25519, 'A')
                                 << QStringList{"Cancel", "Replace the recorded key"};
}

// Shows the real dialog and presses Enter without choosing a button, for an unknown and for a
// changed key. Both must end as a refusal that writes nothing.
void TestHostKeyCheck::enterMeansCancel()
{
    QFETCH(QByteArray, user);
    QFETCH(QStringList, captions);
    // The size tells the rows apart: 0 for the unknown key, more for the changed one.
    const QString base = m_dir.filePath(QStringLiteral("enter-") + QString::number(user.size()));
    const QString ownFile = base + QStringLiteral(".own");
    const QString userFile = writeFixture(base + QStringLiteral(".user"), user);
    WidgetDialogs widgets;
    // The previous dialogs are put back before the first check, since a failing QVERIFY returns at
    // once and would leave a pointer to the local widgets installed.
    UserDialogs* previous = UserDialogs::instance();
    UserDialogs::install(&widgets);
    QStringList shown;
    bool boxSeen = false;
    // Queued before decide() is called, because that call blocks in the box's own event loop; the
    // timer fires inside that loop. If no box is up, boxSeen stays false and the test fails below.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxSeen = true;
        // The ampersands mark keyboard shortcuts and are not part of the visible caption.
        for (QAbstractButton* b : box->buttons())
            shown << b->text().remove(u'&');
        QTest::keyClick(box, Qt::Key_Return);
    });
    KnownHostsCheck check(KnownHostsStore(ownFile, {userFile}));
    const HostKeyDecision decision =
        check.decide(offeredKey(QStringLiteral("example.org"), 22, kEd25519, 'B'));
    UserDialogs::install(previous);
    QVERIFY(boxSeen);
    shown.sort();
    QCOMPARE(shown, captions);
    QCOMPARE(decision, HostKeyDecision::Refused);
    QVERIFY(!QFile::exists(ownFile));
    QCOMPARE(readFixture(userFile), user);
}

// The message box needs a QApplication, so the main function must be one that creates it.
QTEST_MAIN(TestHostKeyCheck)
#include "tst_hostkeycheck.moc"
