// Raw LIST lines as servers send them, each with the row it must give and a
// note of the quirk it covers.
#include "ftp/ListingParser.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
// A fixed "today" far from the new year, so times land in this year.
const QDateTime kJune(QDate(2025, 6, 20), QTime(12, 0));
const QStringList kBinary{".zip", ".png"};
} // namespace

class TestListingParser : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void formatDecision_data();
    void formatDecision();
    void parentRow_data();
    void parentRow();
    void sharedTextsStayApart();
    void splitLines_data();
    void splitLines();
    void listingDate_data();
    void listingDate();
};

void TestListingParser::lines_data()
{
    QTest::addColumn<char>("format");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("rawName");
    QTest::addColumn<QString>("name");
    // DisplaySize|Modified|Attributes|Kind|RawSize|Group|Owner[|LinkTarget]
    QTest::addColumn<QString>("subItems");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("sendable");

    auto row = [](const char* note, char format, const QByteArray& line, const QByteArray& rawName,
                  const QString& name, const QString& subs, int icon, bool sendable = true) {
        QTest::newRow(note) << format << line << true << rawName << name << subs << icon << sendable;
    };
    auto skipped = [](const char* note, char format, const QByteArray& line) {
        QTest::newRow(note) << format << line << false << QByteArray() << QString() << QString() << 0 << true;
    };

    row("unix folder, blank in name", 'u', "drwxr-xr-x 2 web users 4096 Jan 15 12:34 public html", "public html",
        "public html", "4 KB|15.01.2025 12:34|drwxr-xr-x|folder|4096|users|web", IconFolder);
    row("no group column: group keeps the size", 'u', "-rw-r--r-- 1 web 1234 Mar 3 2003 a.txt", "a.txt", "a.txt",
        "1 KB|03.03.2003 00:00|-rw-r--r--|file|1234|1234|web", IconFile);
    row("link to a folder", 'u', "lrwxrwxrwx 1 root root 8 Feb 10 2020 www -> /var/www", "www", "www",
        "8|10.02.2020 00:00|lrwxrwxrwx|link|8|root|root|/var/www", IconLink);
    row("link to a file", 'u', "lrwxrwxrwx 1 u g 10 Jun 1 2020 idx -> index.html", "idx", "idx",
        "10|01.06.2020 00:00|lrwxrwxrwx|link|10|g|u|index.html", IconLink);
    row("link without arrow", 'u', "lrwxrwxrwx 1 u g 10 Jun 1 2020 dangling", "dangling", "dangling",
        "10|01.06.2020 00:00|lrwxrwxrwx|link|10|g|u|", IconLink);
    row("arrow in a plain file's name is part of it", 'u', "-rw-r--r-- 1 u g 5 Jun 1 2020 a->b", "a->b", "a->b",
        "5|01.06.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("server's parent line: shown fields empty", 'u', "drwxr-xr-x 5 web users 4096 Jan 15 12:34 ..", "..", "..",
        "|||folder|4096|users|web", IconParent);
    row("pyftpdlib", 'u', "-rw-r--r--   1 alice    alice        1024 Jun 18 09:05 index.html", "index.html",
        "index.html", "1 KB|18.06.2025 09:05|-rw-r--r--|file|1024|alice|alice", IconFile);
    row("vsftpd numeric ids, binary extension", 'u', "-rw-r--r--    1 1000     1000      2097152 Dec 24  2019 big.zip",
        "big.zip", "big.zip", "2 MB|24.12.2019 00:00|-rw-r--r--|file|2097152|1000|1000", IconBinary);
    row("upper-case binary extension", 'u', "-rw-r--r-- 1 u g 2048 Jun 1 2020 logo.PNG", "logo.PNG", "logo.PNG",
        "2 KB|01.06.2020 00:00|-rw-r--r--|file|2048|g|u", IconBinary);
    row("no picture icon in unix listings", 'u', "-rw-r--r-- 1 u g 2048 Jun 1 2020 logo.jpg", "logo.jpg", "logo.jpg",
        "2 KB|01.06.2020 00:00|-rw-r--r--|file|2048|g|u", IconFile);
    row("runs of blanks inside kept, ends trimmed", 'u', "-rw-r--r-- 1 u g 5 Jun 1 10:00   two  blanks  ",
        "two  blanks", "two  blanks", "5|01.06.2025 10:00|-rw-r--r--|file|5|g|u", IconFile);
    row("German month Mai", 'u', "-rw-r--r-- 1 u g 5 Mai 3 10:00 de.txt", "de.txt", "de.txt",
        "5|03.05.2025 10:00|-rw-r--r--|file|5|g|u", IconFile);
    row("German month Dez, no group", 'u', "-rw-r--r-- 1 u 5 Dez 24 2019 de2.txt", "de2.txt", "de2.txt",
        "5|24.12.2019 00:00|-rw-r--r--|file|5|5|u", IconFile);
    row("French month in Latin-1", 'u', "-rw-r--r-- 1 u g 5 f\xe9v 3 2020 fr.txt", "fr.txt", "fr.txt",
        "5|03.02.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("French month in UTF-8", 'u', "-rw-r--r-- 1 u g 5 d\xc3\xa9" "c 5 2021 fr2.txt", "fr2.txt", "fr2.txt",
        "5|05.12.2021 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("French mars, four letters", 'u', "-rw-r--r-- 1 u g 5 mars 7 2022 fr3.txt", "fr3.txt", "fr3.txt",
        "5|07.03.2022 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("lower-case month", 'u', "-rw-r--r-- 1 u g 5 jan 3 2020 lc.txt", "lc.txt", "lc.txt",
        "5|03.01.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("29 February outside a leap year: no date", 'u', "-rw-r--r-- 1 u g 5 Feb 29 2023 leap.txt", "leap.txt",
        "leap.txt", "5||-rw-r--r--|file|5|g|u", IconFile);
    row("31 April: no date", 'u', "-rw-r--r-- 1 u g 5 Apr 31 2024 apr.txt", "apr.txt", "apr.txt",
        "5||-rw-r--r--|file|5|g|u", IconFile);
    row("UTF-8 name", 'u', "-rw-r--r-- 1 u g 5 Jun 1 2020 caf\xc3\xa9.txt", "caf\xc3\xa9.txt",
        QString::fromUtf8("caf\xc3\xa9.txt"), "5|01.06.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("Latin-1 name keeps its bytes", 'u', "-rw-r--r-- 1 u g 5 Jun 1 2020 caf\xe9.txt", "caf\xe9.txt",
        QString::fromUtf8("caf\xc3\xa9.txt"), "5|01.06.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("CR inside a name: listed, not sendable", 'u', "-rw-r--r-- 1 u g 5 Jun 1 2020 bad\rname", "bad\rname",
        "bad\rname", "5|01.06.2020 00:00|-rw-r--r--|file|5|g|u", IconFile, false);
    row("size not a number", 'u', "-rw-r--r-- 1 u g huge Jun 1 2020 odd", "odd", "odd",
        "|01.06.2020 00:00|-rw-r--r--|file|huge|g|u", IconFile);
    skipped("block total", 'u', "total 12");
    skipped("current folder", 'u', "drwxr-xr-x 2 web users 4096 Jan 15 12:34 .");
    skipped("character device", 'u', "crw-rw-rw- 1 root root 1, 3 Jan 1 2020 null");
    skipped("too short for a name", 'u', "-rw-r--r-- 1 u");
    skipped("permissions only", 'u', "drwx");

    row("IIS folder, blank in name", 'w', "01-15-03  10:23AM       <DIR>          My Folder", "My Folder",
        "My Folder", "0|01-15-03 10:23AM||folder|0||", IconFolder);
    row("IIS picture before binary", 'w', "01-15-03  10:23AM                 2048 logo.PNG", "logo.PNG", "logo.PNG",
        "2 KB|01-15-03 10:23AM||file|2048||", IconPicture);
    row("IIS binary", 'w', "01-15-03  10:23AM                  100 data.zip", "data.zip", "data.zip",
        "100|01-15-03 10:23AM||file|100||", IconBinary);
    row("IIS name kept exactly, trailing blanks too", 'w', "01-15-03  10:23AM  100 name  with trailing  ",
        "name  with trailing  ", "name  with trailing  ", "100|01-15-03 10:23AM||file|100||", IconFile);
    row("IIS parent line is an ordinary row", 'w', "01-15-03  10:23AM       <DIR>          ..", "..", "..",
        "0|01-15-03 10:23AM||folder|0||", IconParent);
    row("<DIR> anywhere makes a folder", 'w', "01-15-03  10:23AM  100 x<DIR>y", "x<DIR>y", "x<DIR>y",
        "100|01-15-03 10:23AM||folder|100||", IconFolder);
    skipped("IIS line without a name", 'w', "12-31-99 11:59PM 5");
}

void TestListingParser::lines()
{
    QFETCH(char, format);
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);
    ListingParser::Options options{kBinary, kJune};
    RemoteEntry e;
    const bool ok = format == 'u' ? ListingParser::ParseUnixLine(line, options, e)
                                  : ListingParser::ParseWindowsLine(line, options, e);
    QCOMPARE(ok, accepted);
    if (!accepted)
        return;
    QFETCH(QByteArray, rawName);
    QFETCH(QString, name);
    QFETCH(QString, subItems);
    QFETCH(int, icon);
    QFETCH(bool, sendable);
    QCOMPARE(e.RawName, rawName);
    QCOMPARE(e.Name, name);
    QCOMPARE(e.subItems().join(u'|'), subItems);
    QCOMPARE(e.Icon, icon);
    QCOMPARE(e.isSendable(), sendable);
}

void TestListingParser::formatDecision_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("windows");
    QTest::newRow("no lines counts as Windows") << QList<QByteArray>{} << true;
    QTest::newRow("only empty lines") << QList<QByteArray>{"", ""} << true;
    QTest::newRow("IIS") << QList<QByteArray>{"01-15-03  10:23AM <DIR> a", "", "02-01-04 09:00PM 12 b"} << true;
    QTest::newRow("UNIX with total") << QList<QByteArray>{"total 4", "-rw-r--r-- 1 u g 5 Jun 1 2020 a"} << false;
    QTest::newRow("one non-digit line decides") << QList<QByteArray>{"01-15-03 10:23AM 5 a", " 02-01-04 x"} << false;
}

void TestListingParser::formatDecision()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, windows);
    QCOMPARE(ListingParser::IsWindowsListing(lines), windows);
    QCOMPARE(ListingParser::ParseListing(lines, "/x", {}).isWindows, windows);
}

void TestListingParser::parentRow_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("dir");
    // Names in listing order, "+" marking the program's own parent row.
    QTest::addColumn<QStringList>("names");
    const QByteArray unixA = "-rw-r--r-- 1 u g 5 Jun 1 2020 a";
    const QByteArray unixParent = "drwxr-xr-x 2 u g 4096 Jun 1 2020 ..";
    const QByteArray iisParent = "01-15-03  10:23AM       <DIR>          ..";
    QTest::newRow("empty listing below the root") << QList<QByteArray>{} << QByteArray("/pub") << QStringList{"+.."};
    QTest::newRow("empty listing at the root") << QList<QByteArray>{} << QByteArray("/") << QStringList{};
    QTest::newRow("root listing without ..") << QList<QByteArray>{"total 1", unixA} << QByteArray("/")
                                              << QStringList{"a"};
    QTest::newRow("trailing slash is not the root") << QList<QByteArray>{unixA} << QByteArray("/pub/")
                                                    << QStringList{"+..", "a"};
    QTest::newRow("server lists .. itself") << QList<QByteArray>{unixParent, unixA} << QByteArray("/pub")
                                            << QStringList{"..", "a"};
    QTest::newRow("IIS .. does not count") << QList<QByteArray>{iisParent} << QByteArray("/pub")
                                           << QStringList{"+..", ".."};
}

void TestListingParser::parentRow()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, dir);
    QFETCH(QStringList, names);
    const ListingParser::Result r = ListingParser::ParseListing(lines, dir, {kBinary, kJune});
    QStringList got;
    for (const RemoteEntry& e : r.rows)
        got << (e.SubItemCount == 5 ? QStringLiteral("+") : QString()) + e.Name;
    QCOMPARE(got, names);
    if (!names.isEmpty() && names.first() == QLatin1String("+..")) {
        const RemoteEntry& p = r.rows.first();
        QCOMPARE(p.subItems(), (QStringList{"", "", "", "folder", ""}));
        QCOMPARE(p.Icon, int(IconParent));
    }
}

void TestListingParser::sharedTextsStayApart()
{
    // Rows share repeated sizes, dates and words; texts that differ only in
    // spelling or in a single character must still come out as listed.
    const QList<QByteArray> lines{
        "-rw-r--r-- 1 web users 12 Jun 1 2020 a",   "-rw-r--r-- 1 web users 0012 Jun 1 2020 b",
        "-rw-r--r-- 1 web users 12 Jun 1 2020 c",   "-rw-r--r-- 1 web Users 12 Jun 2 2020 d",
        "-rw-r--r-- 1 web users +12 Jan 6 10:00 e", "-rw-r--r-- 1 web users 12 Jan 6 10:01 f",
    };
    const ListingParser::Result r = ListingParser::ParseListing(lines, "/", {kBinary, kJune});
    QStringList got;
    for (const RemoteEntry& e : r.rows)
        got << e.subItems().join(u'|');
    QCOMPARE(got, (QStringList{"12|01.06.2020 00:00|-rw-r--r--|file|12|users|web",
                               "12|01.06.2020 00:00|-rw-r--r--|file|0012|users|web",
                               "12|01.06.2020 00:00|-rw-r--r--|file|12|users|web",
                               "12|02.06.2020 00:00|-rw-r--r--|file|12|Users|web",
                               "12|06.01.2025 10:00|-rw-r--r--|file|+12|users|web",
                               "12|06.01.2025 10:01|-rw-r--r--|file|12|users|web"}));

    const QList<QByteArray> iis{"01-15-03  10:23AM  5 a", "01-15-03 10:23AM 5 b", "01-15-03  10:24AM  5 c"};
    QStringList dates;
    for (const RemoteEntry& e : ListingParser::ParseListing(iis, "/", {}).rows)
        dates << e.Modified;
    QCOMPARE(dates, (QStringList{"01-15-03 10:23AM", "01-15-03 10:23AM", "01-15-03 10:24AM"}));
}

void TestListingParser::splitLines_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("CRLF and LF") << QByteArray("a\r\nb\nc") << QList<QByteArray>{"a", "b", "c"};
    QTest::newRow("only one CR dropped") << QByteArray("a\r\r\n") << QList<QByteArray>{"a\r"};
    QTest::newRow("empty line kept") << QByteArray("x\n\ny\n") << QList<QByteArray>{"x", "", "y"};
    QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("NUL survives") << QByteArray("a\0b\n", 4) << QList<QByteArray>{QByteArray("a\0b", 3)};
}

void TestListingParser::splitLines()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(ListingParser::SplitLines(data), lines);
}

void TestListingParser::listingDate_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QDateTime jan5(QDate(2027, 1, 5), QTime(10, 0));
    QTest::newRow("Dec with a time in January is last year") << jan5 << "Dec 31 12:00" << "31.12.2026 12:00";
    QTest::newRow("less than a day ahead stays") << jan5 << "Jan 6 09:00" << "06.01.2027 09:00";
    QTest::newRow("more than a day ahead rolls back") << jan5 << "Jan 6 11:00" << "06.01.2026 11:00";
    QTest::newRow("earlier today") << jan5 << "Jan 5 08:00" << "05.01.2027 08:00";
    QTest::newRow("year given, no rollover") << jan5 << "Dec 31 2027" << "31.12.2027 00:00";
    QTest::newRow("year") << jan5 << "Mar 3 2003" << "03.03.2003 00:00";
    QTest::newRow("unknown month keeps this month") << jan5 << "Xyz 3 2003" << "03.01.2003 00:00";
    QTest::newRow("unreadable day keeps today") << jan5 << "Mar xx 2003" << "05.03.2003 00:00";
    QTest::newRow("unreadable time is midnight") << jan5 << "Mar 3 25:99" << "03.03.2026 00:00";
    QTest::newRow("unreadable year keeps this year") << jan5 << "Mar 3 abcd" << "03.03.2027 00:00";
    QTest::newRow("nothing at all is today") << jan5 << "" << "05.01.2027 00:00";
    QTest::newRow("leap day in a leap year") << jan5 << "Feb 29 2024" << "29.02.2024 00:00";
    QTest::newRow("leap day outside a leap year") << jan5 << "Feb 29 2023" << "";
    QTest::newRow("leap day rolled into a plain year") << jan5 << "Feb 29 10:00" << "";
    QTest::newRow("leap day of this leap year")
        << QDateTime(QDate(2024, 3, 10), QTime(8, 0)) << "Feb 29 10:00" << "29.02.2024 10:00";
    QTest::newRow("31 April") << jan5 << "Apr 31 2020" << "";
    QTest::newRow("day zero") << jan5 << "Apr 0 2020" << "";
    QTest::newRow("year zero") << jan5 << "Apr 1 0" << "";
    QTest::newRow("huge day with a time") << jan5 << "Jan 2024000031 10:00" << "";
    QTest::newRow("negative day") << jan5 << "Jan -3 10:00" << "";
    QTest::newRow("New Year's Eve sees January as this year")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 0)) << "Jan 1 10:00" << "01.01.2026 10:00";
    QTest::newRow("half an hour ahead stays")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 0)) << "Dec 31 23:30" << "31.12.2026 23:30";
    QTest::newRow("German month") << jan5 << "Okt 3 2020" << "03.10.2020 00:00";
    QTest::newRow("seconds ignored") << jan5 << "Jan 2 07:08:09" << "02.01.2027 07:08";
}

void TestListingParser::listingDate()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FormatListingDate(text, now), expected);
}

QTEST_GUILESS_MAIN(TestListingParser)
#include "tst_listingparser.moc"
