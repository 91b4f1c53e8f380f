// The known-hosts store on small files of OpenSSH's format: which recorded
// line speaks for a host and port (plain, hashed, lists, ports, patterns,
// negation, markers, broken lines), the program's file over the others, and
// the program's file written whole, private and readable by OpenSSH.
#include "hostkeys/KnownHostsStore.h"

#include "hostkeys/HostKeyFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace HostKeyFixtures;

// Checks KnownHostsStore by writing small files, asking the store about a key, and reading back
// what it wrote. A table covers how recorded lines turn into a verdict; further tests cover the
// list of recorded types, adding and replacing lines, and a file that cannot be read. The last two
// exchange files with ssh-keygen in both directions, so the format is also judged by a program
// other than the test's own fixtures. The first constructor argument is the one file the store
// writes; those in the list are only read.
Q_DECLARE_METATYPE(KnownHostsStore::Verdict)

class TestKnownHosts : public QObject
{
    Q_OBJECT
private slots:
    void verdicts_data();
    void verdicts();
    void recordedTypesOwnFileFirst();
    void addKeepsEveryLineAndIsPrivate();
    void replaceDropsOnlyThatHostAndPort();
    void unreadableOwnFileIsNotReplaced();
    void readsWhatOpenSshHashes();
    void writesWhatOpenSshReads();

private:
    QTemporaryDir m_dir;
};

// Each row fills the program's, the user's and the system's file, then offers one key for a host
// and port. The key's bytes come from type and seed, so equal seeds under one type mean the same
// key.
void TestKnownHosts::verdicts_data()
{
    QTest::addColumn<QByteArray>("own");
    QTest::addColumn<QByteArray>("user");   // ~/.ssh/known_hosts
    QTest::addColumn<QByteArray>("system"); // /etc/ssh/ssh_known_hosts
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<char>("seed");
    QTest::addColumn<KnownHostsStore::Verdict>("verdict");

    using V = KnownHostsStore::Verdict;
    const QByteArray ed = kEd25519, rsa = kRsa;
    const QByteArray none;
    QTest::newRow("plain, known") << none << line("example.org", ed, 'A') << none << "example.org" << 22 << ed
                                  << 'A' << V::Known;
    QTest::newRow("nothing for the host")
        << none << line("other.org", ed, 'A') << none << "example.org" << 22 << ed << 'A' << V::Unknown;
    QTest::newRow("recorded type, other key")
        << none << line("example.org", ed, 'A') << none << "example.org" << 22 << ed << 'B' << V::Changed;
    // Only an RSA key is recorded and an ed25519 key is offered. That is Changed, not Unknown: a
    // server known by one type must not pass as new by showing another.
    QTest::newRow("none of the recorded types offered")
        << none << line("example.org", rsa, 'R') << none << "example.org" << 22 << ed << 'A' << V::Changed;
    QTest::newRow("host list") << none << line("a.org,example.org,10.0.0.1", ed, 'A') << none << "10.0.0.1"
                               << 22 << ed << 'A' << V::Known;
    QTest::newRow("hashed") << none << line(hashed("example.org"), ed, 'A') << none << "example.org" << 22
                            << ed << 'A' << V::Known;
    // With a port other than 22 the hash is taken over the bracketed form, brackets and port
    // included, not over the bare name.
    QTest::newRow("hashed with port") << none << line(hashed("[example.org]:2222"), ed, 'A') << none
                                      << "example.org" << 2222 << ed << 'A' << V::Known;
    // A bare name stands for port 22. On 2222 the name looked up is [example.org]:2222, whose hash
    // differs, so the line says nothing about it.
    QTest::newRow("hashed for port 22 only") << none << line(hashed("example.org"), ed, 'A') << none
                                             << "example.org" << 2222 << ed << 'A' << V::Unknown;
    QTest::newRow("bracketed port") << none << line("[example.org]:2222", ed, 'A') << none << "example.org"
                                    << 2222 << ed << 'A' << V::Known;
    QTest::newRow("bracketed port is not port 22") << none << line("[example.org]:2222", ed, 'A') << none
                                                   << "example.org" << 22 << ed << 'A' << V::Unknown;
    // The host is passed without brackets; they belong only to the form in the file.
    QTest::newRow("IPv6 on its port")
        << none << line("[::1]:2222", ed, 'A') << none << "::1" << 2222 << ed << 'A' << V::Known;
    QTest::newRow("star") << none << line("*.example.org", ed, 'A') << none << "www.example.org" << 22 << ed
                          << 'A' << V::Known;
    QTest::newRow("question mark, one character") << none << line("host?.example.org", ed, 'A') << none
                                                  << "host1.example.org" << 22 << ed << 'A' << V::Known;
    QTest::newRow("question mark, not two") << none << line("host?.example.org", ed, 'A') << none
                                            << "host12.example.org" << 22 << ed << 'A' << V::Unknown;
    // The star pattern matches secret.example.org, but the negated entry in the same list takes
    // the whole line out, whatever the order of the two.
    QTest::newRow("negation wins") << none << line("*.example.org,!secret.example.org", ed, 'A') << none
                                   << "secret.example.org" << 22 << ed << 'A' << V::Unknown;
    QTest::newRow("names in any case")
        << none << line("Example.ORG", ed, 'A') << none << "EXAMPLE.org" << 22 << ed << 'A' << V::Known;
    QTest::newRow("revoked") << none << "@revoked * " + key(ed, 'A') + '\n' + line("example.org", ed, 'A')
                             << none << "example.org" << 22 << ed << 'A' << V::Revoked;
    // The program's file outweighs the others for ordinary lines, but not for revocations: a mark
    // in the system's file still applies to a key the program has recorded.
    QTest::newRow("revoked elsewhere beats the program's file")
        << line("example.org", ed, 'A') << none << "@revoked example.org " + key(ed, 'A') + '\n'
        << "example.org" << 22 << ed << 'A' << V::Revoked;
    // A revocation holds for its own key only; Z is revoked for all hosts, and A stays good.
    QTest::newRow("revocation of another key")
        << none << "@revoked * " + key(ed, 'Z') + '\n' + line("example.org", ed, 'A') << none << "example.org"
        << 22 << ed << 'A' << V::Known;
    // Both the pattern and the key fit, yet the line gives no trust, because it names a signing
    // authority and not a host's key.
    QTest::newRow("cert-authority ignored") << none << "@cert-authority *.example.org " + key(ed, 'A') + '\n'
                                            << none << "www.example.org" << 22 << ed << 'A' << V::Unknown;
    // Seven useless lines come before the good one: no key, bad base64, a blob that contradicts
    // its type, a comment, two blank ones and an unknown marker. None may stop the reading.
    QTest::newRow("broken lines skipped, the rest read")
        << none
        << QByteArray("example.org\n"
                      "example.org ssh-ed25519 !!!not-base64\n"
                      "example.org ssh-rsa ") +
               key(ed, 'B').split(' ').last() + // a blob of another type than its line says
               "\n# example.org " + key(ed, 'B') + "\n\n  \t\n@unknown example.org " + key(ed, 'B') + '\n' +
               line("example.org", ed, 'A')
        << none << "example.org" << 22 << ed << 'A' << V::Known;
    // Had this line counted as a recorded RSA key, the verdict would be Changed, as in the row
    // with only an RSA key; Unknown proves it was dropped.
    QTest::newRow("broken lines record nothing")
        << none << QByteArray("example.org ssh-rsa ") + key(ed, 'B').split(' ').last() + '\n'
        << none << "example.org" << 22 << ed << 'A' << V::Unknown;
    QTest::newRow("the system's file") << none << line("other.org", ed, 'A') << line("example.org", ed, 'A')
                                       << "example.org" << 22 << ed << 'A' << V::Known;
    // The program's file has an entry for this host and port, so the ed25519 and RSA lines in the
    // other files no longer speak for it.
    QTest::newRow("program's file replaces an old line")
        << line("example.org", ed, 'B') << line("example.org", ed, 'A') << line("example.org", rsa, 'R')
        << "example.org" << 22 << ed << 'B' << V::Known;
    // The other side of the same rule: A is still in the user's file, but the program's file says
    // B, so A counts as changed.
    QTest::newRow("old key again after a replacement")
        << line("example.org", ed, 'B') << line("example.org", ed, 'A') << none << "example.org" << 22 << ed
        << 'A' << V::Changed;
    // The override goes by host and port together. The entry for 2222 leaves port 22 to the user's
    // file, which knows A.
    QTest::newRow("program's entry for another port does not override")
        << line("[example.org]:2222", ed, 'B') << line("example.org", ed, 'A') << none << "example.org" << 22
        << ed << 'A' << V::Known;
}

void TestKnownHosts::verdicts()
{
    QFETCH(QByteArray, own);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, system);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, type);
    QFETCH(char, seed);
    QFETCH(KnownHostsStore::Verdict, verdict);
    // The tag names the files so that rows do not share any; writeFixture() creates none for empty
    // contents, so many rows also run with files that do not exist.
    const QString base = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    const KnownHostsStore store(writeFixture(base + QStringLiteral(".own"), own),
                                {writeFixture(base + QStringLiteral(".user"), user),
                                 writeFixture(base + QStringLiteral(".system"), system)});
    const KnownHostsStore::Result result = store.check(offeredKey(host, quint16(port), type, seed));
    QCOMPARE(result.verdict, verdict);
    // A changed key names what was recorded, for the warning.
    if (verdict == KnownHostsStore::Verdict::Changed || verdict == KnownHostsStore::Verdict::Known)
        QVERIFY(!result.recorded.isEmpty());
    else if (verdict == KnownHostsStore::Verdict::Unknown)
        QVERIFY(result.recorded.isEmpty());
}

// Unlike the verdict, the list of types is gathered from all files even when the program's file
// has an entry, with that file's types first. Each type appears once, and revoked lines add none.
void TestKnownHosts::recordedTypesOwnFileFirst()
{
    const QByteArray ecdsa = "ecdsa-sha2-nistp256";
    // The ECDSA line here is for other.org and must not count; ECDSA enters the list later,
    // through the hashed line in the user's file.
    const QString own = writeFixture(m_dir.filePath(QStringLiteral("types.own")),
                                     line("example.org", kRsa, 'R') + line("other.org", ecdsa, 'E'));
    const QString user =
        writeFixture(m_dir.filePath(QStringLiteral("types.user")),
                     line("*.org", kEd25519, 'A') + "@revoked example.org " + key("ssh-dss", 'D') + '\n' +
                         line(hashed("example.org"), kRsa, 'S') + line(hashed("example.org"), ecdsa, 'E'));
    const KnownHostsStore store(own, {user});
    // RSA comes from the program's file, ed25519 from the pattern *.org, and ECDSA from a hashed
    // line. The second RSA line adds nothing, and ssh-dss is only in a revocation.
    QCOMPARE(store.recordedTypes(QStringLiteral("example.org"), 22),
             (QList<QByteArray>{kRsa, kEd25519, ecdsa}));
    // Even the pattern *.org does not reach port 2222, as the name compared there is the bracketed
    // one.
    QCOMPARE(store.recordedTypes(QStringLiteral("example.org"), 2222), QList<QByteArray>{});
}

// Covers a first write into a missing folder and an addition to a file the user has edited.
void TestKnownHosts::addKeepsEveryLineAndIsPrivate()
{
    // A folder that does not exist yet, as in a first run.
    const QString own = m_dir.filePath(QStringLiteral("fresh/data/known_hosts"));
    KnownHostsStore store(own, {});
    QVERIFY(store.add(offeredKey(QStringLiteral("example.org"), 2222, kEd25519, 'A')));
    QCOMPARE(readFixture(own), "[example.org]:2222 " + key(kEd25519, 'A') + '\n');
    QVERIFY(ownerOnly(own));

    // What the file held stays byte for byte, even lines it cannot read,
    // and a file made readable to others is private again.
    const QByteArray before = "# mine\n" + line("other.org", kRsa, 'R') + "garbage line\r\nno-newline-at-end";
    writeFixture(own, before);
    QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QVERIFY(store.add(offeredKey(QStringLiteral("example.org"), 22, kEd25519, 'B')));
    // The old contents end without a line break, so add() has to put one in first; otherwise the
    // new entry would be glued to the last line and both would be lost.
    QCOMPARE(readFixture(own), before + '\n' + line("example.org", kEd25519, 'B'));
    QVERIFY(ownerOnly(own));
    QCOMPARE(store.check(offeredKey(QStringLiteral("example.org"), 22, kEd25519, 'B')).verdict,
             KnownHostsStore::Verdict::Known);
}

// Replacing takes the host's name out of every line that gives it for this port, plain, listed or
// hashed and of any key type, then appends the new key. Patterns, other ports, other hosts and
// revocations stay.
void TestKnownHosts::replaceDropsOnlyThatHostAndPort()
{
    const QString own = m_dir.filePath(QStringLiteral("replace.own"));
    // Seven lines go in. The plain line and the hashed RSA line for example.org disappear, the
    // list loses one name, the other four stay as they are, and the new line makes six.
    writeFixture(own, line("example.org", kEd25519, 'A') + line("a.org,Example.org,b.org", kEd25519, 'A') +
                          line(hashed("example.org"), kRsa, 'R') + line("[example.org]:2222", kEd25519, 'C') +
                          line("*.org", kEd25519, 'P') + line(hashed("other.org"), kEd25519, 'O') +
                          "@revoked example.org " + key(kEd25519, 'Z') + '\n');
    KnownHostsStore store(own, {});
    QVERIFY(store.replace(offeredKey(QStringLiteral("example.org"), 22, kEd25519, 'B')));
    const QList<QByteArray> lines = readFixture(own).split('\n');
    QCOMPARE(lines.size(), 7); // six lines and the empty rest after the last line break
    // The name is cut from the list without regard to case, and the two hosts beside it keep their
    // key.
    QCOMPARE(lines.at(0) + '\n', line("a.org,b.org", kEd25519, 'A'));
    QCOMPARE(lines.at(1) + '\n', line("[example.org]:2222", kEd25519, 'C'));
    QCOMPARE(lines.at(2) + '\n', line("*.org", kEd25519, 'P'));
    // A hash does not show which host it stands for; the check of other.org at the end proves that
    // the right hashed line was kept.
    QVERIFY(lines.at(3).startsWith("|1|"));
    QVERIFY(lines.at(4).startsWith("@revoked example.org"));
    QCOMPARE(lines.at(5) + '\n', line("example.org", kEd25519, 'B'));
    // The line *.org with key P still matches this host, but one matching line with the offered
    // key is enough for Known.
    QCOMPARE(store.check(offeredKey(QStringLiteral("example.org"), 22, kEd25519, 'B')).verdict,
             KnownHostsStore::Verdict::Known);
    QCOMPARE(store.check(offeredKey(QStringLiteral("other.org"), 22, kEd25519, 'O')).verdict,
             KnownHostsStore::Verdict::Known);
}

void TestKnownHosts::unreadableOwnFileIsNotReplaced()
{
    // A file that is there but cannot be read must not be replaced by one
    // holding only the new line. (A folder in its place cannot be read by
    // anyone, root included.)
    const QString own = m_dir.filePath(QStringLiteral("unreadable"));
    QVERIFY(QDir().mkpath(own));
    QVERIFY(QFile::exists(own));
    KnownHostsStore store(own, {});
    QString error;
    QVERIFY(!store.add(offeredKey(QStringLiteral("example.org"), 22, kEd25519, 'A'), &error));
    // The message has to name the file as the user would see its path on the platform.
    QVERIFY2(error.contains(QDir::toNativeSeparators(own)), qPrintable(error));
    // The failed call must leave what stood in that place untouched.
    QVERIFY(QFileInfo(own).isDir());
}

// Lets ssh-keygen hash a plain file in place, with salts of its own, and expects the store to find
// the same hosts again. This does not depend on the fixtures' hashed() agreeing with OpenSSH.
void TestKnownHosts::readsWhatOpenSshHashes()
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty())
        QSKIP("ssh-keygen is not installed");
    const QString file = writeFixture(m_dir.filePath(QStringLiteral("openssh-hashed")),
                                      line("example.org", kEd25519, 'A') + line("[::1]:2222", kEd25519, 'B'));
    QProcess hash;
    hash.start(keygen, {QStringLiteral("-H"), QStringLiteral("-f"), file});
    QVERIFY(hash.waitForFinished(10000));
    QCOMPARE(hash.exitCode(), 0);
    QVERIFY(!readFixture(file).contains("example.org")); // hashed now
    const KnownHostsStore store(file, {});
    QCOMPARE(store.check(offeredKey(QStringLiteral("example.org"), 22, kEd25519, 'A')).verdict,
             KnownHostsStore::Verdict::Known);
    QCOMPARE(store.check(offeredKey(QStringLiteral("::1"), 2222, kEd25519, 'B')).verdict,
             KnownHostsStore::Verdict::Known);
    // The port is part of what was hashed, so the same address on port 22 finds nothing.
    QCOMPARE(store.check(offeredKey(QStringLiteral("::1"), 22, kEd25519, 'B')).verdict,
             KnownHostsStore::Verdict::Unknown);
}

// The opposite direction: the store writes the entry and ssh-keygen looks it up.
void TestKnownHosts::writesWhatOpenSshReads()
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty())
        QSKIP("ssh-keygen is not installed");
    const QString own = m_dir.filePath(QStringLiteral("for-openssh"));
    KnownHostsStore store(own, {});
    QVERIFY(store.add(offeredKey(QStringLiteral("example.org"), 2222, kEd25519, 'A')));
    QProcess find;
    // With -F the tool searches the file for a host, which must be given in the bracketed form for
    // a port other than 22.
    find.start(keygen,
               {QStringLiteral("-F"), QStringLiteral("[example.org]:2222"), QStringLiteral("-f"), own});
    QVERIFY(find.waitForFinished(10000));
    // The exit code is 0 only if the host was found; the output then has to hold the very key that
    // was added.
    QCOMPARE(find.exitCode(), 0);
    QVERIFY(find.readAllStandardOutput().contains(key(kEd25519, 'A')));
}

// The store needs no windows, so a plain core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestKnownHosts)
#include "tst_knownhosts.moc"
