// The question about a server identity that could not be verified: the same
// for a TLS certificate and an SSH host key, naming which it is, warning
// when it is not the one stored for the site, and the answer it returns.
#include "remote/ServerIdentityQuestion.h"
#include "support/ScriptedDialogs.h"

#include <QTest>

// A fixed identity is put to ServerIdentityQuestion in two ways. The wording test calls text()
// directly and searches the result for fragments that must or must not appear. The answers test
// goes through ask(), with ScriptedDialogs pressing a chosen button, and checks the returned
// answer and the logged lines. The enums are declared as metatypes here because the test tables
// carry them as column values.
Q_DECLARE_METATYPE(ServerIdentity::Kind)
Q_DECLARE_METATYPE(ServerIdentityQuestion::Answer)

class TestServerIdentityQuestion : public QObject
{
    Q_OBJECT
private slots:
    void wording_data();
    void wording();
    void answers_data();
    void answers();
};

namespace {
// The details text spells out the same two bytes as the fingerprint, so the two must be changed
// together. The IPv6 host is given bare, and the question is expected to add the brackets.
ServerIdentity identity(ServerIdentity::Kind kind)
{
    ServerIdentity id;
    id.kind = kind;
    id.host = QStringLiteral("::1");
    id.port = 22;
    id.fingerprint = QByteArray::fromHex("a1b2");
    id.details = QStringLiteral("SHA-256 fingerprint: A1:B2");
    id.problem = QStringLiteral("not recorded");
    return id;
}
} // namespace

void TestServerIdentityQuestion::wording_data()
{
    QTest::addColumn<ServerIdentity::Kind>("kind");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("fragments");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("certificate, nothing stored")
        << ServerIdentity::Kind::Certificate << QByteArray()
        << QStringList{"The certificate of [::1] could not be verified.", "SHA-256 fingerprint: A1:B2",
                       "Reason: not recorded"}
        << QStringList{"HAS CHANGED"};
    // The stored fingerprint equals the one from identity(), a1b2, so the key is still unverified
    // but has not changed.
    QTest::newRow("host key, the stored one")
        << ServerIdentity::Kind::HostKey << QByteArray::fromHex("a1b2")
        << QStringList{"The host key of [::1] could not be verified."} << QStringList{"HAS CHANGED"};
    // ffee differs from a1b2, which brings the warning with the stored bytes shown as FF:EE.
    QTest::newRow("host key, another one stored")
        << ServerIdentity::Kind::HostKey << QByteArray::fromHex("ffee")
        << QStringList{"WARNING: THE SERVER'S HOST KEY HAS CHANGED!", "stored fingerprint FF:EE",
                       "know why the host key changed"}
        << QStringList{"certificate"};
}

void TestServerIdentityQuestion::wording()
{
    QFETCH(ServerIdentity::Kind, kind);
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, fragments);
    QFETCH(QStringList, absent);
    // No dialog is involved here; an empty stored value stands for a site with nothing recorded.
    const QString text = ServerIdentityQuestion::text(identity(kind), stored);
    for (const QString& f : fragments)
        QVERIFY2(text.contains(f), qPrintable(text));
    for (const QString& f : absent)
        QVERIFY2(!text.contains(f), qPrintable(text));
}

void TestServerIdentityQuestion::answers_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<ServerIdentityQuestion::Answer>("answer");
    QTest::addColumn<QString>("logged");
    QTest::newRow("once") << int(UserDialogs::TrustOnce) << ServerIdentityQuestion::Answer::TrustOnce
                          << QString();
    QTest::newRow("always") << int(UserDialogs::TrustAlways) << ServerIdentityQuestion::Answer::TrustAlways
                            << QString();
    QTest::newRow("cancel") << int(UserDialogs::Cancel) << ServerIdentityQuestion::Answer::Refused
                            << QStringLiteral("Connection cancelled: the server's host key is not trusted.");
}

void TestServerIdentityQuestion::answers()
{
    QFETCH(int, button);
    QFETCH(ServerIdentityQuestion::Answer, answer);
    QFETCH(QString, logged);
    ScriptedDialogs dialogs;
    // The expected question has to be scripted before ask() runs, since ask() returns only with an
    // answer.
    dialogs.expectAsk(QStringLiteral("could not be verified"), UserDialogs::Button(button));
    QStringList log;
    const auto got = ServerIdentityQuestion::ask(identity(ServerIdentity::Kind::HostKey), {}, true,
                                                 [&](const QString& t) { log << t; });
    QCOMPARE(got, answer);
    // An empty column means no log line at all, not one empty line.
    QCOMPARE(log, logged.isEmpty() ? QStringList() : QStringList{logged});
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

QTEST_MAIN(TestServerIdentityQuestion)
#include "tst_serveridentityquestion.moc"
