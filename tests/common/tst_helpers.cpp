/*
 * Checks small shared helpers against exact expected results: path endings, extension lists, size
 * texts, file sizes, version files and the program's private temporary folder. The table-driven
 * tests get their input and expected output from a function of the same name ending in _data, and
 * run once per row. Two pieces of process-wide state matter to them: the default locale, which
 * decides the decimal separator in size texts, and the environment variables that place the
 * temporary folder. Both are set once before the first test, so a test that changes the locale or
 * the current folder has to put it back before it can fail.
 */
#include "common/ProgramVersion.h"
#include "common/TempFolder.h"
#include "common/TextPathSizeHelpers.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// QtTest calls initTestCase first and then the other slots in the order declared here. A slot
// ending in _data is not a test of its own but fills the table for its namesake.
class TestHelpers : public QObject
{
    Q_OBJECT
private slots:
    // If a check fails in here, QtTest runs none of the tests, so the temporary-folder tests
    // cannot delete anything outside the root made for them.
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        // The temporary-folder tests remove and replace the program's folder;
        // they do it below a temporary root of their own, so other test
        // programs running at the same time keep theirs.
        QVERIFY(m_tmpRoot.isValid());
        // Unix reads TMPDIR while Windows looks at TMP and TEMP, so all three are set. Temporary
        // folders created after this, including those of the single tests, land below m_tmpRoot.
        for (const char* var : {"TMPDIR", "TMP", "TEMP"})
            qputenv(var, QFile::encodeName(m_tmpRoot.path()));
        QCOMPARE(QDir::cleanPath(QDir::tempPath()), QDir::cleanPath(m_tmpRoot.path()));
    }

    void trailingSeparators_data();
    void trailingSeparators();
    void parseExtensionList_data();
    void parseExtensionList();
    void parseExtensionListKeepsListOnEmptyText();
    void formatFileSize_data();
    void formatFileSize();
    void formatFileSizeUsesLocaleSeparator();
    void localFileSize();
    void copyAfter_data();
    void copyAfter();
    void hasExtension_data();
    void hasExtension();
    void version_data();
    void version();
    void versionWithoutResourceIsEmpty();
    void tempFolderIsPrivate();
    void tempFolderRefusesForeignFolder();

private:
    // A member rather than a local of initTestCase, because its destructor deletes the folder,
    // which has to last until the final test is done. It is created with the object, before the
    // variables change, and so lies in the system's usual temporary folder.
    QTemporaryDir m_tmpRoot;
};

void TestHelpers::trailingSeparators_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    // An empty path stays empty. Adding a separator would turn "no path" into the root folder.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("root") << "/"
                          << "/"
                          << "/";
    QTest::newRow("plain") << "/home/u"
                           << "/home/u/"
                           << "/home/u/";
    QTest::newRow("already") << "/home/u/"
                             << "/home/u/"
                             << "/home/u/";
#ifdef Q_OS_WIN
    // A backslash already ends a local path on Windows, but a remote path is separated by slashes
    // on every platform, so that form still gets one.
    QTest::newRow("backslash") << "C:\\temp\\"
                               << "C:\\temp\\"
                               << "C:\\temp\\/";
#else
    // Elsewhere a backslash is an ordinary character in a file name, so both forms add the slash.
    QTest::newRow("backslash") << "a\\"
                               << "a\\/"
                               << "a\\/";
#endif
}

void TestHelpers::trailingSeparators()
{
    QFETCH(QString, path);
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QCOMPARE(AddTrailingPathSeparator(path), local);
    QCOMPARE(AddTrailingSlash(path), remote);
    // The byte overload has to agree with the QString one for the same path.
    QCOMPARE(AddTrailingSlash(path.toUtf8()), remote.toUtf8());
}

void TestHelpers::parseExtensionList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("blanks around") << "  GIF JPG  " << QStringList{".gif", ".jpg"};
    QTest::newRow("one") << "png" << QStringList{".png"};
    // Each single blank separates, so the empty piece between two of them becomes a lone dot
    // instead of being dropped.
    QTest::newRow("two separators") << "EXE  ZIP" << QStringList{".exe", ".", ".zip"};
    QTest::newRow("line break is no separator") << "EXE ZIP\r\nDLL" << QStringList{".exe", ".zip\r\ndll"};
    QTest::newRow("tabs trimmed at ends") << "\tMP3\t" << QStringList{".mp3"};
    // Trimming leaves one empty piece, which again gives a lone dot. This differs from a truly
    // empty text, which leaves the list untouched.
    QTest::newRow("only blanks") << "   " << QStringList{"."};
}

void TestHelpers::parseExtensionList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The old entry must be gone afterwards, which shows that parsing replaces the list and does
    // not append to it.
    QStringList list{"stale"};
    ParseExtensionList(text, &list, u' ');
    QCOMPARE(list, expected);
}

void TestHelpers::parseExtensionListKeepsListOnEmptyText()
{
    QStringList list{".gif"};
    ParseExtensionList(QString(), &list, u' ');
    QCOMPARE(list, QStringList{".gif"});
    ParseExtensionList(QStringLiteral("GIF"), nullptr, u' '); // no list: nothing happens
}

void TestHelpers::formatFileSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0 short") << "0" << false << "0";
    QTest::newRow("0 long") << "0" << true << "0 bytes";
    QTest::newRow("1023 long") << "1023" << true << "1023 bytes";
    QTest::newRow("1023 short") << "1023" << false << "1023";
    QTest::newRow("1024") << "1024" << true << "1 KB";
    // Whole KB are rounded with ties going to the even number: 1536 / 1024 = 1.5 gives 2, and 2560
    // / 1024 = 2.5 also gives 2, while 2561 is just past the tie and gives 3.
    QTest::newRow("1536 half up to even") << "1536" << false << "2 KB";
    QTest::newRow("2560 half down to even") << "2560" << false << "2 KB";
    QTest::newRow("2561") << "2561" << false << "3 KB";
    // The unit is chosen from the byte count before rounding, so one byte below 1 MB reads 1024 KB
    // and not 1 MB.
    QTest::newRow("1048575") << "1048575" << false << "1024 KB";
    QTest::newRow("1 MB") << "1048576" << true << "1 MB";
    QTest::newRow("1.5 MB") << "1572864" << false << "1.5 MB";
    QTest::newRow("3 digits") << "130023424" << false << "124 MB";
    QTest::newRow("rounded to 3 digits") << "1300234" << false << "1.24 MB";
    // MB values keep three significant digits and switch to an exponent from 1000 on: 1073741824 /
    // 1048576 = 1024, shown as 1.02E3.
    QTest::newRow("1 GiB") << "1073741824" << false << "1.02E3 MB";
    QTest::newRow("1000 MB") << "1048576000" << false << "1E3 MB";
    // Exactly 999.5 MB. Rounding to three digits carries it to 1000, so the exponent form appears
    // although the value itself is below 1000.
    QTest::newRow("rounds up to 1000") << "1048051712" << false << "1E3 MB";
    QTest::newRow("int32 max") << "2147483647" << false << "2.05E3 MB";
    // Sizes beyond 32 bits are real files and are shown.
    QTest::newRow("3 GiB") << "3221225472" << false << "3.07E3 MB";
    // Text that is not a whole, non-negative number within 64 bits gives an empty result, without
    // even the word "bytes".
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << "";
    QTest::newRow("negative") << "-1" << true << "";
    QTest::newRow("not a number") << "12ab" << true << "";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("fraction") << "1.5" << true << "";
}

void TestHelpers::formatFileSize()
{
    QFETCH(QString, text);
    QFETCH(bool, bytes);
    QFETCH(QString, expected);
    QCOMPARE(FormatFileSize(text, bytes), expected);
}

void TestHelpers::formatFileSizeUsesLocaleSeparator()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Both results are taken before the C locale is restored and compared only afterwards. A
    // failing QCOMPARE returns at once and would otherwise leave the German separator to later
    // tests.
    const QString result = FormatFileSize(QStringLiteral("1572864"), false);
    const QString big = FormatFileSize(QStringLiteral("1073741824"), false);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(result, QStringLiteral("1,5 MB"));
    QCOMPARE(big, QStringLiteral("1,02E3 MB"));
}

void TestHelpers::localFileSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("f.txt"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    f.close();
    QCOMPARE(LocalFileSize(name), 1234);
    QCOMPARE(LocalFileSize64(name), qint64(1234));
    // An existing folder counts as size 0, whereas -1 means that there is no such file, or no name
    // at all.
    QCOMPARE(LocalFileSize(dir.path()), 0);
    QCOMPARE(LocalFileSize(dir.filePath(QStringLiteral("missing"))), -1);
    QCOMPARE(LocalFileSize(QString()), -1);

    // Relative names are taken from the current folder.
    const QString old = QDir::currentPath();
    // The folder is switched back before the comparison, so a failure cannot leave the process
    // inside a folder that is about to be deleted.
    QDir::setCurrent(dir.path());
    const qint32 relative = LocalFileSize(QStringLiteral("f.txt"));
    QDir::setCurrent(old);
    QCOMPARE(relative, 1234);

    // A sparse file above 4 GiB: the 32-bit form keeps the low 32 bits.
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    QFile b(big);
    QVERIFY(b.open(QIODevice::WriteOnly));
    const qint64 size = (qint64(1) << 32) + 5;
    if (!b.resize(size))
        QSKIP("file system cannot hold a sparse 4 GiB file");
    b.close();
    QCOMPARE(LocalFileSize64(big), size);
    QCOMPARE(LocalFileSize(big), 5);
}

void TestHelpers::copyAfter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // k is the number of characters to skip and n the number to take, where n = 0 means all the
    // rest.
    QTest::newRow("rest") << "abcdef" << 3 << 0 << "def";
    QTest::newRow("two") << "abcdef" << 1 << 2 << "bc";
    QTest::newRow("past the end") << "abcdef" << 10 << 0 << "";
    QTest::newRow("at the end") << "abcdef" << 6 << 0 << "";
    QTest::newRow("fewer than n") << "abcdef" << 4 << 10 << "ef";
    QTest::newRow("skip none") << "abc" << 0 << 0 << "abc";
    // A negative k counts as 0, so one character from the start is taken. A negative n, in the
    // next row, takes nothing and is not read as "the rest".
    QTest::newRow("negative k") << "abc" << -2 << 1 << "a";
    QTest::newRow("negative n") << "abc" << 0 << -1 << "";
}

void TestHelpers::copyAfter()
{
    QFETCH(QString, text);
    QFETCH(int, k);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(CopyAfter(text, k, n), expected);
}

void TestHelpers::hasExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("index.html") << "index.html" << true;
    // A dot this close to the end does not count, yet one at the very start does, even in ".a" and
    // "." below. Names containing two dots in a row are refused as well, which rules out "../up".
    QTest::newRow("second-last dot") << "a.b" << false;
    QTest::newRow("archive.tar.gz") << "archive.tar.gz" << true;
    QTest::newRow("two dots") << ".." << false;
    QTest::newRow("parent reference") << "../up" << false;
    QTest::newRow("ends in dot") << "abc." << false;
    QTest::newRow("single dot") << "." << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no dot") << "README" << false;
    QTest::newRow("hidden file") << ".profile" << true;
    QTest::newRow("two-char dot first") << ".a" << true;
    QTest::newRow("double dot inside") << "a..txt" << false;
}

void TestHelpers::hasExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(HasExtension(name), expected);
}

void TestHelpers::version_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("build");
    // The third number becomes a letter, 1 for a up to 26 for z. Zero adds nothing, and from 27 on
    // the number itself is written out. The fourth is kept apart as the build.
    QTest::newRow("release a") << QByteArray("2.5.1.40\n") << true << "2.5a" << 40;
    QTest::newRow("release 0") << QByteArray("2.5.0.317") << true << "2.5" << 317;
    QTest::newRow("release z") << QByteArray("1.0.26.1") << true << "1.0z" << 1;
    QTest::newRow("release 27 spelled out") << QByteArray("1.0.27.1") << true << "1.0.27" << 1;
    QTest::newRow("three parts") << QByteArray("2.5.1") << false << "" << 0;
    // 70000 exceeds 65535, the largest 16-bit value, and must make the load fail instead of being
    // cut down to fit.
    QTest::newRow("beyond 16 bits") << QByteArray("70000.1.0.0") << false << "" << 0;
    QTest::newRow("not numbers") << QByteArray("a.b.c.d") << false << "" << 0;
    QTest::newRow("empty") << QByteArray() << false << "" << 0;
}

void TestHelpers::version()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(int, build);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("version.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    ProgramVersion v;
    v.Major = 9; // must be cleared on failure
    QCOMPARE(v.loadVersion(path), ok);
    QCOMPARE(v.VersionText, text);
    QCOMPARE(int(v.Build), build);
    if (!ok)
        QCOMPARE(int(v.Major) + v.Minor + v.Release, 0);
}

void TestHelpers::versionWithoutResourceIsEmpty()
{
    // The test program is built without the program's version resource.
    ProgramVersion& v = VersionInfo();
    QVERIFY(!v.loadVersion());
    QVERIFY(v.VersionText.isEmpty());
    QCOMPARE(int(v.Major) + v.Minor + v.Release + v.Build, 0);
    // Each call hands out the same object, so a version loaded through one reference is seen
    // through the others.
    QCOMPARE(&VersionInfo(), &v);
}

void TestHelpers::tempFolderIsPrivate()
{
    const QString path = TempFolder::path();
    QVERIFY(!path.isEmpty());
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QDir::cleanPath(path) != QDir::cleanPath(QDir::tempPath()));
    // The added slash makes sure the folder lies inside the temporary root and is not a neighbour
    // whose name merely begins the same way.
    QVERIFY(QDir::cleanPath(path).startsWith(QDir::cleanPath(QDir::tempPath()) + u'/'));
#ifdef Q_OS_UNIX
    // A loosened mode is tightened again on the next request.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x7777)));
    // This call is the one that repairs the mode, so it has to come before the stat below.
    QCOMPARE(TempFolder::path(), path);
    // The word struct is needed because stat is also the name of a function. The empty braces set
    // the fields to zero.
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
#endif
    // Removed while running: made again.
    QVERIFY(QDir(path).removeRecursively());
    QCOMPARE(TempFolder::path(), path);
    QVERIFY(QFileInfo(path).isDir());
}

void TestHelpers::tempFolderRefusesForeignFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("ownership and links are POSIX matters");
#else
    // The usual name taken by a symbolic link to somewhere else: the link
    // must not be followed, a fresh private folder is used instead.
    const QString usual = TempFolder::path();
    // The real folder has to go first, since a link cannot be created under a name that is in use.
    QVERIFY(QDir(usual).removeRecursively());
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), usual));
    const QString chosen = TempFolder::path();
    QVERIFY(!chosen.isEmpty());
    QVERIFY(chosen != usual);
    QVERIFY(!QFileInfo(chosen).isSymLink());
    struct stat st
    {
    };
    // lstat describes the entry itself. stat would follow a link and report the mode of its
    // target.
    QCOMPARE(::lstat(QFile::encodeName(chosen).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // Removes just the link, not the folder it points to, which QTemporaryDir deletes itself.
    QVERIFY(QFile::remove(usual));
    QVERIFY(QDir(chosen).removeRecursively());
#endif
}

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
