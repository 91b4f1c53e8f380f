/*
 * Writes byte strings to files in a fresh temporary folder, loads them through CodeTemplateStore
 * and compares the parsed list with exact expected values. The saving tests go the other way: they
 * change the list through templates(), call save and compare the bytes on disk. The two directions
 * are linked, because whether save writes at all depends on how the earlier load ended or on
 * templates having been put in by hand. Some tests therefore check refused saves as closely as
 * successful ones.
 */
#include "config/CodeTemplateStore.h"

#include "support/LocalFiles.h"
#include "support/TempSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One template as "name|description|text" for compact comparisons.
QStringList summary(const CodeTemplateStore& store)
{
    // The fields are joined without escaping, so a bar inside a field would make a line ambiguous;
    // the test data has none.
    QStringList out;
    for (const CodeTemplate& t : store.templates())
        out << t.Name + u'|' + t.Description + u'|' + t.Text;
    return out;
}

} // namespace

class TestTemplates : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each data row of parse. Assigning
    // the new folder deletes the previous one with its files, so every row can reuse the name
    // t.inc.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void parse_data();
    void parse();
    void binaryBytesDoNotCrash();
    void missingFileKeepsStoreAndWritesNothing();
    void oversizedFileKeepsWhatWasReadAndIsNotOverwritten();
    void saveFormatRoundTrip();
    void savedListReplacesFileAtomically();
    void paths();

private:
    // Only builds a path and creates nothing, so it also serves for files that must not exist.
    QString file(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTemplates::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    // Blanks around the name and description are trimmed. Text lines come back joined by CRLF,
    // without the line end after the last one.
    QTest::newRow("two templates") << QByteArray(
                                          "[for | for loop]\r\nfor (;;) {\r\n}\r\n[if|cond]\r\nif () {}\r\n")
                                   << QStringList{"for|for loop|for (;;) {\r\n}", "if|cond|if () {}"};
    // LF and a lone CR each end a line, so x, y and z are three lines, joined again as
    // x\r\ny\r\nz.
    QTest::newRow("LF and lone CR line ends")
        << QByteArray("[a|b]\nx\ny\rz\n") << QStringList{"a|b|x\r\ny\r\nz"};
    QTest::newRow("no description") << QByteArray("[abc]\nx\n") << QStringList{"abc||x"};
    QTest::newRow("unclosed header") << QByteArray("[abc\nx\n") << QStringList{"abc||x"};
    QTest::newRow("unclosed with description") << QByteArray("[ a | b \nx") << QStringList{"a|b|x"};
    // The closing bracket ends the header, so the bar after it starts no description and the rest
    // of that line is dropped.
    QTest::newRow("bar after bracket") << QByteArray("[abc] | x\ny") << QStringList{"abc||y"};
    QTest::newRow("description up to bracket") << QByteArray("[n|d] tail\ny") << QStringList{"n|d|y"};
    QTest::newRow("lines before first header")
        << QByteArray("stray\r\n[a|b]\r\nx\r\n") << QStringList{"a|b|x"};
    QTest::newRow("empty text") << QByteArray("[a|b]\r\n[c|d]\r\nx\r\n") << QStringList{"a|b|", "c|d|x"};
    // Only one line end is taken off the text: x\r\n\r\n keeps x\r\n, which preserves the blank
    // last line.
    QTest::newRow("trailing empty line kept") << QByteArray("[a|b]\r\nx\r\n\r\n") << QStringList{"a|b|x\r\n"};
    QTest::newRow("indent kept") << QByteArray("[a|b]\r\n  x  \r\n") << QStringList{"a|b|  x  "};
    // The byte E9 followed by a bar is not valid UTF-8, so the file has to be read as Latin-1. The
    // next row holds the same letter as C3 A9 and must give the same name.
    QTest::newRow("latin-1 file") << QByteArray("[caf\xe9|d]\nx\n")
                                  << QStringList{QStringLiteral("caf\u00e9|d|x")};
    QTest::newRow("utf-8 file") << QByteArray("[caf\xc3\xa9|d]\nx\n")
                                << QStringList{QStringLiteral("caf\u00e9|d|x")};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

void TestTemplates::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const QString path = file(QStringLiteral("t.inc"));
    QVERIFY(writeLocal(path, content));
    CodeTemplateStore store;
    QVERIFY(store.load(path));
    QCOMPARE(summary(store), expected);
    // This holds for the empty file row too: a file read without trouble counts as a list even
    // with no templates in it.
    QVERIFY(store.hasList());
}

void TestTemplates::binaryBytesDoNotCrash()
{
    QByteArray junk("[bin|x]\n");
    // 37 is odd, so each run of 256 steps yields every byte value once, including zero, brackets
    // and line ends. The junk may therefore open more headers, which is why only the first name is
    // checked.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 37) % 256));
    const QString path = file(QStringLiteral("bin.inc"));
    QVERIFY(writeLocal(path, junk));
    CodeTemplateStore store;
    QVERIFY(store.load(path));
    QVERIFY(!store.templates().isEmpty());
    QCOMPARE(store.templates().first().Name, QStringLiteral("bin"));
}

void TestTemplates::missingFileKeepsStoreAndWritesNothing()
{
    CodeTemplateStore store;
    QVERIFY(!store.load(file(QStringLiteral("missing.inc"))));
    QVERIFY(!store.hasList());
    const QString out = file(QStringLiteral("out.inc"));
    // No load has succeeded and the list is empty, so save must refuse instead of creating an
    // empty file.
    QVERIFY(!store.save(out));
    QVERIFY(!QFile::exists(out));

    // A failed load after a good one keeps the templates.
    const QString good = file(QStringLiteral("good.inc"));
    QVERIFY(writeLocal(good, "[a|b]\nx\n"));
    QVERIFY(store.load(good));
    QVERIFY(!store.load(m_dir->path())); // a folder cannot be read as a file
    QCOMPARE(summary(store), QStringList{"a|b|x"});
}

void TestTemplates::oversizedFileKeepsWhatWasReadAndIsNotOverwritten()
{
    QByteArray big("[first|one]\r\nalpha\r\n[second|two]\r\n");
    // The 34 bytes before the run push its end past MaxFileSize, so the limit falls among the x
    // bytes and the last header lies beyond it. That leaves two templates.
    big += QByteArray(CodeTemplateStore::MaxFileSize, 'x');
    big += "\r\n[last|three]\r\nomega\r\n";
    const QString path = file(QStringLiteral("big.inc"));
    QVERIFY(writeLocal(path, big));

    CodeTemplateStore store;
    QVERIFY(!store.load(path));
    QCOMPARE(store.templates().size(), 2);
    QCOMPARE(store.templates().at(0).Text, QStringLiteral("alpha"));
    QCOMPARE(store.templates().at(1).Name, QStringLiteral("second"));

    // Writing the partial list back would cut the user's file short.
    QVERIFY(!store.save(path));
    QCOMPARE(readLocalOrEmpty(path), big);
    // Another file may take it.
    QVERIFY(store.save(file(QStringLiteral("other.inc"))));
}

void TestTemplates::saveFormatRoundTrip()
{
    CodeTemplateStore store;
    store.templates() = {
        {QStringLiteral("for"), QStringLiteral("for loop"), QStringLiteral("for (;;) {\r\n}")},
        {QStringLiteral("empty"), QString(), QString()},
        {QStringLiteral("gap"), QStringLiteral("blank last line"), QStringLiteral("x\r\n")},
        {QStringLiteral("caf\u00e9"), QStringLiteral("\u2603"), QStringLiteral("  \u00fc  ")},
    };
    // Nothing was loaded here; templates put in by hand are enough to make a list that save
    // accepts.
    QVERIFY(store.hasList());
    // Neither sub nor dir exists yet, so save has to create the folders.
    const QString path = file(QStringLiteral("sub/dir/templates.inc"));
    QVERIFY(store.save(path));
    // The header keeps its bar when the description is empty, and an empty text adds no line. The
    // text x\r\n gains one more CRLF, which load takes off again.
    QCOMPARE(readLocalOrEmpty(path), QByteArray("[for | for loop]\r\nfor (;;) {\r\n}\r\n"
                                                "[empty | ]\r\n"
                                                "[gap | blank last line]\r\nx\r\n\r\n"
                                                "[caf\xc3\xa9 | \xe2\x98\x83]\r\n  \xc3\xbc  \r\n"));

    CodeTemplateStore again;
    QVERIFY(again.load(path));
    QCOMPARE(summary(again), summary(store));
}

void TestTemplates::savedListReplacesFileAtomically()
{
    const QString path = file(QStringLiteral("t.inc"));
    QVERIFY(writeLocal(path, "[a|b]\nx\n[c|d]\ny\n"));
    CodeTemplateStore store;
    QVERIFY(store.load(path));
    store.templates().removeFirst();
    QVERIFY(store.save(path));
    QCOMPARE(readLocalOrEmpty(path), QByteArray("[c | d]\r\ny\r\n"));
    // All templates deleted: the list is still there and is written empty.
    store.templates().clear();
    // The list is empty, yet unlike in a store that never loaded anything, hasList stays true, so
    // save may empty the file.
    QVERIFY(store.hasList());
    QVERIFY(store.save(path));
    QCOMPARE(readLocalOrEmpty(path), QByteArray());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"t.inc"}); // no leftovers
}

void TestTemplates::paths()
{
    // Must exist before defaultPath is asked, since the user's path is expected inside this
    // temporary folder.
    TempSettings temp;
    const QString user = CodeTemplateStore::defaultPath();
    QVERIFY(user.startsWith(temp.path()));
    QVERIFY(user.endsWith(QStringLiteral("/templates.inc")));
    QCOMPARE(CodeTemplateStore::shippedPath(), QCoreApplication::applicationDirPath() + "/templates.inc");
    // With no user file present, reading falls back to the shipped one; after the save below the
    // same call returns the user's path.
    QCOMPARE(CodeTemplateStore::readPath(), CodeTemplateStore::shippedPath());

    CodeTemplateStore store;
    store.templates().append({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QVERIFY(store.save(user));
    QCOMPARE(CodeTemplateStore::readPath(), user);
}

QTEST_GUILESS_MAIN(TestTemplates)
#include "tst_templates.moc"
