// The machine listing parser (MLSD/MLST entry lines): one table of lines,
// each with the row it must give and the quirk it covers, then a whole
// answer (skipped lines, parent row, links noted). Times are read in a
// local zone an hour or two east of UTC with summer time, so that a time
// shown unconverted would be caught.
#include "ftp/ListingParser.h"
#include "ftp/MachineListingParser.h"

#include <QTest>

#include <ctime>

using ListingRules::LineResult;

// Feeds machine listing lines to the parser and compares each field of the row that comes back.
// The table test runs one line at a time through parseLine() and expects one of three results: a
// row, a line to ignore, or an unreadable line. The other tests compare name decoding with the
// LIST parser and run a whole answer, where only unreadable lines count as skipped. The expected
// times hold only in the zone that initTestCase() sets before the first line is parsed.
class TestMachineListing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void entryLines_data();
    void entryLines();
    void undecodableNameAsListParserShowsIt();
    void wholeAnswer();
};

void TestMachineListing::initTestCase()
{
    // Central European time as a POSIX rule, so no zone database is needed.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C library take over the changed TZ value. The rule means one hour east of UTC, and
    // two from the last Sunday in March to the last Sunday in October.
    tzset();
}

namespace {
ListingParser::Options options()
{
    ListingParser::Options o;
    // The only ending that counts as binary here. No name in the table ends in .zip, so its files
    // expect the plain file icon; the decoding test uses the ending on purpose.
    o.binaryList = {".zip"};
    return o;
}
} // namespace

void TestMachineListing::entryLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("result"); // LineResult
    QTest::addColumn<QByteArray>("rawName");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("rawSize");
    // Local time as the list shows it, while the modify fact in the line is in UTC.
    QTest::addColumn<QString>("modified");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("target");

    // Ignored lines are well formed but give no row; unreadable ones break the format. For both,
    // the remaining columns are only filled up, as entryLines() does not read them.
    const int row = int(LineResult::Row), ignored = int(LineResult::Ignored),
              bad = int(LineResult::Unreadable);
    // 12:34:56 UTC in January becomes 13:34, and the seconds are dropped. The mode 0644 carries no
    // type bits, so the leading "-" has to come from type=file.
    QTest::newRow("file with every fact, winter time +1h")
        << QByteArray(
               "type=file;size=1234;modify=20260115123456;unix.mode=0644;unix.owner=web;unix.group=users; "
               "index.html")
        << row << QByteArray("index.html") << "file"
        << "1234"
        << "15.01.2026 13:34"
        << "-rw-r--r--"
        << "web"
        << "users"
        << "";
    // The blank inside "public html" belongs to the name: only the first blank in the line
    // separates facts from name.
    QTest::newRow("fact names in any case and order, summer time +2h, sizd")
        << QByteArray("UNIX.mode=0755;Modify=20260715123456;Type=DIR;Sizd=4096; public html") << row
        << QByteArray("public html") << "folder"
        << "4096"
        << "15.07.2026 14:34"
        << "drwxr-xr-x"
        << ""
        << ""
        << "";
    // sizd stands before size here, so the result does not come from taking whichever is found
    // first.
    QTest::newRow("size wins over sizd")
        << QByteArray("type=dir;sizd=512;size=4096; d") << row << QByteArray("d") << "folder"
        << "4096"
        << ""
        << ""
        << ""
        << ""
        << "";
    // 9876543210123 is more than 2^32, so a 32-bit number on the way would change the digits.
    QTest::newRow("exact size past 32 bits")
        << QByteArray("type=file;size=9876543210123; big.iso") << row << QByteArray("big.iso") << "file"
        << "9876543210123"
        << ""
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("missing facts give empty columns")
        << QByteArray("type=file; bare") << row << QByteArray("bare") << "file"
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";
    // The line starts with the separating blank, so the list of facts is empty, which is allowed.
    QTest::newRow("no facts at all: a file")
        << QByteArray(" nofacts") << row << QByteArray("nofacts") << "file"
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";
    // Each value fails in its own way: a letter in the size, ten digits of time where fourteen are
    // needed, and a 9 in an octal mode. Each leaves its own column empty without costing the row.
    QTest::newRow("unreadable values are left out, the row stays")
        << QByteArray("type=file;size=12a;modify=2026011512;unix.mode=0999; f") << row << QByteArray("f")
        << "file"
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("fractional seconds")
        << QByteArray("type=file;modify=20260115123456.789; frac") << row << QByteArray("frac") << "file"
        << ""
        << "15.01.2026 13:34"
        << ""
        << ""
        << ""
        << "";
    // 23:30 UTC plus one hour is 00:30 on the next day, which here changes the day, month and year
    // together.
    QTest::newRow("UTC evening is next year locally")
        << QByteArray("type=file;modify=20251231233000; ny") << row << QByteArray("ny") << "file"
        << ""
        << "01.01.2026 00:30"
        << ""
        << ""
        << ""
        << "";
    // The clocks change at 01:00 UTC on 29 March 2026. 00:30 UTC is still winter time and gives
    // 01:30.
    QTest::newRow("before the clocks go forward")
        << QByteArray("type=file;modify=20260329003000; a") << row << QByteArray("a") << "file"
        << ""
        << "29.03.2026 01:30"
        << ""
        << ""
        << ""
        << "";
    // One hour later in UTC, but two hours later on the clock: 01:30 UTC plus two hours is 03:30.
    // An offset worked out once per day would get one of these two rows wrong.
    QTest::newRow("after the clocks went forward, same UTC day")
        << QByteArray("type=file;modify=20260329013000; b") << row << QByteArray("b") << "file"
        << ""
        << "29.03.2026 03:30"
        << ""
        << ""
        << ""
        << "";
    // Second 60 is accepted and stays in its minute: 23:59:60 UTC shows as 00:59 and not as 01:00.
    QTest::newRow("leap second") << QByteArray("type=file;modify=20261231235960; leap") << row
                                 << QByteArray("leap") << "file"
                                 << ""
                                 << "01.01.2027 00:59"
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    // 30 February is dropped, not carried over into March, and the row stays without a date.
    QTest::newRow("a day the month does not have")
        << QByteArray("type=file;modify=20260230120000; feb") << row << QByteArray("feb") << "file"
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";
    // Of the two blanks after the last semicolon the first is the separator and the second belongs
    // to the name, as does the one at the end. Trimming would give a name the server does not
    // have.
    QTest::newRow("name with leading blanks kept exactly")
        << QByteArray("type=file;size=1;  lead ") << row << QByteArray(" lead ") << "file"
        << "1"
        << ""
        << ""
        << ""
        << ""
        << "";
    // Everything after the first blank is name, even where it looks like further facts.
    QTest::newRow("semicolons, equals signs and blanks in the name")
        << QByteArray("type=file;size=2; a;b=c; d.txt") << row << QByteArray("a;b=c; d.txt") << "file"
        << "2"
        << ""
        << ""
        << ""
        << ""
        << "";
    // The numbers come first in the line and still lose to the names.
    QTest::newRow("owner and group names beat numbers")
        << QByteArray("type=file;unix.uid=1000;UNIX.ownername=alice;unix.gid=100;UNIX.groupname=staff; f")
        << row << QByteArray("f") << "file"
        << ""
        << ""
        << ""
        << "alice"
        << "staff"
        << "";
    // 0 is a real user and group number, so it must be shown and not taken for a missing value.
    QTest::newRow("numbers when no name is given")
        << QByteArray("type=file;unix.uid=0;unix.gid=0; f") << row << QByteArray("f") << "file"
        << ""
        << ""
        << ""
        << "0"
        << "0"
        << "";
    // The prefix "0o" is skipped. The leading 4 in 4755 is the set-user-id bit, which turns the
    // owner's "x" into "s".
    QTest::newRow("mode written 0o..., set-user-id")
        << QByteArray("type=file;unix.mode=0o4755; suid") << row << QByteArray("suid") << "file"
        << ""
        << ""
        << "-rwsr-xr-x"
        << ""
        << ""
        << "";
    // The leading 1 is the sticky bit; as others may execute, it shows as a small "t" in the last
    // place.
    QTest::newRow("sticky folder, set-group-id without execute")
        << QByteArray("type=dir;unix.mode=1777; tmp") << row << QByteArray("tmp") << "folder"
        << ""
        << ""
        << "drwxrwxrwt"
        << ""
        << ""
        << "";
    // 2 is the set-group-id bit, and group has 4, read only. Without execute the letter is a
    // capital "S".
    QTest::newRow("set-group-id without group execute")
        << QByteArray("type=file;unix.mode=02644; sg") << row << QByteArray("sg") << "file"
        << ""
        << ""
        << "-rw-r-Sr--"
        << ""
        << ""
        << "";
    // The text after the colon is the link's target and goes to its own field, not into the name.
    QTest::newRow("slink with target")
        << QByteArray("type=OS.unix=slink:/var/www;size=7; www") << row << QByteArray("www") << "link"
        << "7"
        << ""
        << ""
        << ""
        << ""
        << "/var/www";
    QTest::newRow("slink without target")
        << QByteArray("type=os.UNIX=SLINK; lnk") << row << QByteArray("lnk") << "link"
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("symlink") << QByteArray("Type=OS.unix=symlink;unix.mode=0777; l2") << row
                             << QByteArray("l2") << "link"
                             << ""
                             << ""
                             << "lrwxrwxrwx"
                             << ""
                             << ""
                             << "";
    // 0120000 in the mode is the file type for a symbolic link. It overrides the type fact for the
    // kind as well as for the first letter of the attributes.
    QTest::newRow("link type bits in the mode beat type=dir")
        << QByteArray("type=dir;unix.mode=0120777; l3") << row << QByteArray("l3") << "link"
        << ""
        << ""
        << "lrwxrwxrwx"
        << ""
        << ""
        << "";
    QTest::newRow("cdir") << QByteArray("type=cdir;modify=20260115123456; /www") << ignored << QByteArray()
                          << ""
                          << ""
                          << ""
                          << ""
                          << ""
                          << ""
                          << "";
    // The server's own parent entry gives no row, as the program adds its parent row itself.
    QTest::newRow("pdir") << QByteArray("Type=PDir; ..") << ignored << QByteArray() << ""
                          << ""
                          << ""
                          << ""
                          << ""
                          << ""
                          << "";
    // The name alone is enough to ignore this line, although its type is an ordinary folder.
    QTest::newRow("dot as a dir") << QByteArray("type=dir; .") << ignored << QByteArray() << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "";
    // A known kind of entry that the list does not show, so it is ignored and not reported as
    // unreadable.
    QTest::newRow("device") << QByteArray("type=OS.unix=chr-13/29; tty") << ignored << QByteArray() << ""
                            << ""
                            << ""
                            << ""
                            << ""
                            << ""
                            << "";
    // Without a blank there is no telling where the facts end, so no name is guessed from "name".
    QTest::newRow("no blank before the name")
        << QByteArray("type=file;size=1;name") << bad << QByteArray() << ""
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";
    // The last fact needs its semicolon too; "size=1" directly before the blank makes the whole
    // line unreadable.
    QTest::newRow("facts not closed by ;") << QByteArray("type=file;size=1 name") << bad << QByteArray() << ""
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "";
    QTest::newRow("empty fact") << QByteArray("type=file;;size=1; x") << bad << QByteArray() << ""
                                << ""
                                << ""
                                << ""
                                << ""
                                << ""
                                << "";
    QTest::newRow("fact without a name") << QByteArray("=file; x") << bad << QByteArray() << ""
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "";
    // The separating blank is there, but nothing follows it.
    QTest::newRow("no name") << QByteArray("type=file;size=1; ") << bad << QByteArray() << ""
                             << ""
                             << ""
                             << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("unknown type") << QByteArray("type=weird; x") << bad << QByteArray() << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "";
    // "slink" has to end there or be followed by a colon; a longer word that only starts with it
    // is not a link.
    QTest::newRow("slink run into a word")
        << QByteArray("type=OS.unix=slinky; x") << bad << QByteArray() << ""
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";
    // The part before the first blank, "-rw-r--r--", is not a list of facts, so a line in the
    // other format is refused and not half read.
    QTest::newRow("a LIST line") << QByteArray("-rw-r--r-- 1 web users 1234 Jan 15 12:34 a.txt") << bad
                                 << QByteArray() << ""
                                 << ""
                                 << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
}

void TestMachineListing::entryLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, result);
    const ListingParser::Options o = options();
    // A new parser for each line, so that sawMarkedLink() below speaks about this line alone.
    MachineListingParser parser(o);
    RemoteEntry e;
    QCOMPARE(int(parser.parseLine(line, e)), result);
    if (result != int(LineResult::Row))
        return;
    QFETCH(QByteArray, rawName);
    QFETCH(QString, kind);
    QFETCH(QString, rawSize);
    QFETCH(QString, modified);
    QFETCH(QString, attributes);
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(QString, target);
    QCOMPARE(e.RawName, rawName);
    // The names in the table are plain ASCII, for which Latin-1 and UTF-8 decode alike.
    QCOMPARE(e.Name, QString::fromLatin1(rawName));
    QCOMPARE(e.Kind, kind);
    QCOMPARE(e.RawSize, rawSize);
    // A size of "0" or more must show something; only a missing size may give an empty column.
    QCOMPARE(e.displaySize().isEmpty(), rawSize.isEmpty());
    QCOMPARE(e.Modified, modified);
    QCOMPARE(e.Attributes, attributes);
    QCOMPARE(e.Owner, owner);
    QCOMPARE(e.Group, group);
    QCOMPARE(e.LinkTarget, target);
    // A link has one sub-item more than a file or folder.
    QCOMPARE(e.SubItemCount, kind == "link" ? 8 : 7);
    QCOMPARE(e.Icon, kind == "link" ? int(IconLink) : kind == "folder" ? int(IconFolder) : int(IconFile));
    QCOMPARE(parser.sawMarkedLink(), kind == "link");
}

// A name the server sends in bytes that are not UTF-8 is shown as the LIST
// parser shows it, and its bytes stay as they came.
void TestMachineListing::undecodableNameAsListParserShowsIt()
{
    // 0xE9 followed by a blank and a lone 0xFF are both invalid in UTF-8. The blank and the dot
    // after them also end the hex escapes, which would otherwise take in any hex digits that
    // follow.
    const QByteArray raw("caf\xe9 \xff.zip");
    RemoteEntry machine, listed;
    QVERIFY(MachineListingParser::parseEntry("type=file;size=3; " + raw, options(), machine));
    QVERIFY(ListingParser::ParseUnixLine("-rw-r--r-- 1 web users 3 Jan 15 12:34 " + raw, options(), listed));
    QCOMPARE(machine.RawName, raw);
    // Compared with the other parser's result and not with a fixed text, so the two stay alike
    // even if the way of decoding changes.
    QCOMPARE(machine.Name, listed.Name);
    QVERIFY(!machine.Name.isEmpty());
    QCOMPARE(machine.Icon, int(IconBinary));
}

void TestMachineListing::wholeAnswer()
{
    const QList<QByteArray> lines{
        "type=cdir;modify=20260115123456; /www",
        "type=pdir;modify=20260115123456; /",
        "type=dir;sizd=4096; docs",
        "",
        "garbage",
        "type=file;size=5; a.txt",
        "type=file;size=1;b.txt",
        "type=OS.unix=chr-13/29; tty",
    };
    // Starts as true, so the check for false below proves that parseListing() writes the flag even
    // when it finds no link.
    bool links = true;
    ListingParser::Result r = MachineListingParser::parseListing(lines, "/www", options(), &links);
    QStringList names;
    for (const RemoteEntry& e : r.rows)
        names << e.Name;
    // The ".." comes from the program and not from the pdir line. The other rows keep the server's
    // order.
    QCOMPARE(names, (QStringList{"..", "docs", "a.txt"}));
    QCOMPARE(r.rows.first().SubItemCount, 5); // the program's own parent row
    // The two are "garbage" and the line without a blank before b.txt. The empty line, cdir, pdir
    // and the device are passed over without being counted.
    QCOMPARE(r.skippedLines, 2);
    QVERIFY(!links);
    QVERIFY(!r.isWindows);

    r = MachineListingParser::parseListing({"type=OS.unix=slink:/x; l", "type=file; f"}, "/", options(),
                                           &links);
    QCOMPARE(r.rows.size(), 2); // no parent row at the root
    QVERIFY(links);
}

QTEST_GUILESS_MAIN(TestMachineListing)
#include "tst_machinelisting.moc"
