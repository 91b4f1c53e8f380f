// Raw LIST lines as servers send them, each with the row it must give and a
// note of the quirk it covers.
#include "ftp/ListingBuffer.h"
#include "ftp/ListingParser.h"
#include "ftp/ListingStream.h"

#include <QTest>

// Feeds raw listing lines to the parser and compares the rows that come back, from a single line
// up to a listing of thousands. Some tests call ParseLine or ParseWindowsLine directly, picked by
// a format column; others go through ParseListing, which also chooses between the two rules, adds
// a parent row and counts unread lines. Rows are mostly compared as their sub-items joined with
// '|', so a shifted column shows. A date without a year is placed relative to a fixed day the test
// passes in, which keeps results the same whenever the tests run.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
// A fixed "today" far from the new year, so times land in this year.
const QDateTime kJune(QDate(2025, 6, 20), QTime(12, 0));
// Lower case with the dot; names such as logo.PNG must match too. ".png" is in this list, yet a
// Windows row expects IconPicture for it, so that rule has to look for pictures first, while UNIX
// rows expect IconBinary.
const QStringList kBinary{".zip", ".png"};
} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data to fill its rows, so the two must be renamed together.
class TestListingParser : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void formatDecision_data();
    void formatDecision();
    void decidedAfterTheFirstLines_data();
    void decidedAfterTheFirstLines();
    void parentRow_data();
    void parentRow();
    void sharedTextsStayApart();
    void iconsAlongAListing();
    void splitLines_data();
    void splitLines();
    void listingDate_data();
    void listingDate();
    void skippedLinesCounted_data();
    void skippedLinesCounted();
    void vmsNameOnItsOwnLine();
    void exactSize_data();
    void exactSize();
    void largeListingReadInBlocks_data();
    void largeListingReadInBlocks();
};

// Each row names the rule to read its line with: 'w' for ParseWindowsLine, 'u' for ParseLine. The
// latter also gets EPLF, VMS, OS/2, MVS and even DOS lines, so 'u' means every format but a pure
// Windows listing.
void TestListingParser::lines_data()
{
    QTest::addColumn<char>("format");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");
    // The bytes as the server sent them, while the name column holds the decoded text. The two
    // differ for names outside ASCII.
    QTest::addColumn<QByteArray>("rawName");
    QTest::addColumn<QString>("name");
    // DisplaySize|Modified|Attributes|Kind|RawSize|Group|Owner[|LinkTarget]
    QTest::addColumn<QString>("subItems");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("sendable");

    // Adds a line that must be accepted. sendable defaults to true because just one row, the name
    // with a CR in it, expects false.
    auto row = [](const char* note, char format, const QByteArray& line, const QByteArray& rawName,
                  const QString& name, const QString& subs, int icon, bool sendable = true) {
        QTest::newRow(note) << format << line << true << rawName << name << subs << icon << sendable;
    };
    // Each declared column needs a value, so the ones after accepted get fillers; lines() returns
    // before it fetches them.
    auto skipped = [](const char* note, char format, const QByteArray& line) {
        QTest::newRow(note) << format << line << false << QByteArray() << QString() << QString() << 0 << true;
    };

    // With a time and no year, Jan 15 lands in 2025, as it lies before the fixed 20 June 2025.
    // 4096 bytes are shown as 4 KB, and the name runs on past its blank to the end of the line.
    row("unix folder, blank in name", 'u', "drwxr-xr-x 2 web users 4096 Jan 15 12:34 public html",
        "public html", "public html", "4 KB|15.01.2025 12:34|drwxr-xr-x|folder|4096|users|web", IconFolder);
    // Only one word stands between the link count and the size. It is taken as the owner, and the
    // group sub-item repeats the size text 1234.
    row("no group column: group keeps the size", 'u', "-rw-r--r-- 1 web 1234 Mar 3 2003 a.txt", "a.txt",
        "a.txt", "1 KB|03.03.2003 00:00|-rw-r--r--|file|1234|1234|web", IconFile);
    // A link has an eighth sub-item, its target. Name and target are parted at the arrow, and a
    // size below 1 KB is shown as the bare number.
    row("link to a folder", 'u', "lrwxrwxrwx 1 root root 8 Feb 10 2020 www -> /var/www", "www", "www",
        "8|10.02.2020 00:00|lrwxrwxrwx|link|8|root|root|/var/www", IconLink);
    row("link to a file", 'u', "lrwxrwxrwx 1 u g 10 Jun 1 2020 idx -> index.html", "idx", "idx",
        "10|01.06.2020 00:00|lrwxrwxrwx|link|10|g|u|index.html", IconLink);
    // The target is empty but its sub-item is still there, hence the '|' at the end of the
    // expected text.
    row("link without arrow", 'u', "lrwxrwxrwx 1 u g 10 Jun 1 2020 dangling", "dangling", "dangling",
        "10|01.06.2020 00:00|lrwxrwxrwx|link|10|g|u|", IconLink);
    row("arrow in a plain file's name is part of it", 'u', "-rw-r--r-- 1 u g 5 Jun 1 2020 a->b", "a->b",
        "a->b", "5|01.06.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // Size, date and permissions are blanked for display, but RawSize, group and owner stay. That
    // leaves seven sub-items, against five in the parent row the program adds itself.
    row("server's parent line: shown fields empty", 'u', "drwxr-xr-x 5 web users 4096 Jan 15 12:34 ..", "..",
        "..", "|||folder|4096|users|web", IconParent);
    row("pyftpdlib", 'u', "-rw-r--r--   1 alice    alice        1024 Jun 18 09:05 index.html", "index.html",
        "index.html", "1 KB|18.06.2025 09:05|-rw-r--r--|file|1024|alice|alice", IconFile);
    // 2097152 is 2 x 1024 x 1024, hence 2 MB. Numeric ids are kept as texts in the group and owner
    // columns.
    row("vsftpd numeric ids, binary extension", 'u',
        "-rw-r--r--    1 1000     1000      2097152 Dec 24  2019 big.zip", "big.zip", "big.zip",
        "2 MB|24.12.2019 00:00|-rw-r--r--|file|2097152|1000|1000", IconBinary);
    row("upper-case binary extension", 'u', "-rw-r--r-- 1 u g 2048 Jun 1 2020 logo.PNG", "logo.PNG",
        "logo.PNG", "2 KB|01.06.2020 00:00|-rw-r--r--|file|2048|g|u", IconBinary);
    row("no picture icon in unix listings", 'u', "-rw-r--r-- 1 u g 2048 Jun 1 2020 logo.jpg", "logo.jpg",
        "logo.jpg", "2 KB|01.06.2020 00:00|-rw-r--r--|file|2048|g|u", IconFile);
    row("runs of blanks inside kept, ends trimmed", 'u', "-rw-r--r-- 1 u g 5 Jun 1 10:00   two  blanks  ",
        "two  blanks", "two  blanks", "5|01.06.2025 10:00|-rw-r--r--|file|5|g|u", IconFile);
    row("German month Mai", 'u', "-rw-r--r-- 1 u g 5 Mai 3 10:00 de.txt", "de.txt", "de.txt",
        "5|03.05.2025 10:00|-rw-r--r--|file|5|g|u", IconFile);
    row("German month Dez, no group", 'u', "-rw-r--r-- 1 u 5 Dez 24 2019 de2.txt", "de2.txt", "de2.txt",
        "5|24.12.2019 00:00|-rw-r--r--|file|5|5|u", IconFile);
    row("French month in Latin-1", 'u', "-rw-r--r-- 1 u g 5 f\xe9v 3 2020 fr.txt", "fr.txt", "fr.txt",
        "5|03.02.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // The literal is split after \xa9 because the following "c" is a hex digit and would be read
    // as part of the escape.
    row("French month in UTF-8", 'u',
        "-rw-r--r-- 1 u g 5 d\xc3\xa9"
        "c 5 2021 fr2.txt",
        "fr2.txt", "fr2.txt", "5|05.12.2021 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("French mars, four letters", 'u', "-rw-r--r-- 1 u g 5 mars 7 2022 fr3.txt", "fr3.txt", "fr3.txt",
        "5|07.03.2022 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("lower-case month", 'u', "-rw-r--r-- 1 u g 5 jan 3 2020 lc.txt", "lc.txt", "lc.txt",
        "5|03.01.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // A day that does not exist leaves the date empty; it is not moved to 1 March, and the other
    // columns and the name are still read.
    row("29 February outside a leap year: no date", 'u', "-rw-r--r-- 1 u g 5 Feb 29 2023 leap.txt",
        "leap.txt", "leap.txt", "5||-rw-r--r--|file|5|g|u", IconFile);
    row("31 April: no date", 'u', "-rw-r--r-- 1 u g 5 Apr 31 2024 apr.txt", "apr.txt", "apr.txt",
        "5||-rw-r--r--|file|5|g|u", IconFile);
    row("UTF-8 name", 'u', "-rw-r--r-- 1 u g 5 Jun 1 2020 caf\xc3\xa9.txt", "caf\xc3\xa9.txt",
        QString::fromUtf8("caf\xc3\xa9.txt"), "5|01.06.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // A lone byte 0xE9 is not valid UTF-8, so it is shown as the Latin-1 letter. The raw name must
    // keep that single byte, because the two-byte UTF-8 form would name another file on the
    // server.
    row("Latin-1 name keeps its bytes", 'u', "-rw-r--r-- 1 u g 5 Jun 1 2020 caf\xe9.txt", "caf\xe9.txt",
        QString::fromUtf8("caf\xc3\xa9.txt"), "5|01.06.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // FTP commands end at a line break, so a CR in a name would cut the command short. The row
    // stays visible but isSendable() has to say no.
    row("CR inside a name: listed, not sendable", 'u', "-rw-r--r-- 1 u g 5 Jun 1 2020 bad\rname", "bad\rname",
        "bad\rname", "5|01.06.2020 00:00|-rw-r--r--|file|5|g|u", IconFile, false);
    // The shown size is empty, while RawSize keeps the word as listed.
    row("size not a number", 'u', "-rw-r--r-- 1 u g huge Jun 1 2020 odd", "odd", "odd",
        "|01.06.2020 00:00|-rw-r--r--|file|huge|g|u", IconFile);
    skipped("block total", 'u', "total 12");
    skipped("current folder", 'u', "drwxr-xr-x 2 web users 4096 Jan 15 12:34 .");
    // A device has two numbers, "1, 3", where a file has its size. The line is refused instead of
    // giving a row with shifted columns.
    skipped("character device", 'u', "crw-rw-rw- 1 root root 1, 3 Jan 1 2020 null");
    skipped("too short for a name", 'u', "-rw-r--r-- 1 u");
    skipped("permissions only", 'u', "drwx");

    // Dates as servers in the wild write them ("today" is 20 June 2025).
    row("numeric month", 'u', "-rw-r--r-- 1 u g 1234 3 29 03:26 num.txt", "num.txt", "num.txt",
        "1 KB|29.03.2025 03:26|-rw-r--r--|file|1234|g|u", IconFile);
    row("ISO date and time", 'u', "-rw-r--r-- 1 u g 5 2023-01-15 12:34 iso.txt", "iso.txt", "iso.txt",
        "5|15.01.2023 12:34|-rw-r--r--|file|5|g|u", IconFile);
    // Seconds, fraction and offset are read past and must not end up in the name. The offset is
    // not applied either: 12:34 stays 12:34.
    row("full time: fractions of a second and a zone offset", 'u',
        "-rw-r--r-- 1 u g 5 2023-01-15 12:34:56.123456789 +0100 full.txt", "full.txt", "full.txt",
        "5|15.01.2023 12:34|-rw-r--r--|file|5|g|u", IconFile);
    row("year first with slashes, no time", 'u', "-rw-r--r-- 1 u g 5 2023/01/15 sl.txt", "sl.txt", "sl.txt",
        "5|15.01.2023 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("year first with dots", 'u', "-rw-r--r-- 1 u g 5 2023.11.05 dot.txt", "dot.txt", "dot.txt",
        "5|05.11.2023 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("day first, four-digit year", 'u', "-rw-r--r-- 1 u g 5 05-11-2023 10:00 dmy.txt", "dmy.txt",
        "dmy.txt", "5|05.11.2023 10:00|-rw-r--r--|file|5|g|u", IconFile);
    // 25 cannot be a month, so the order flips to month first. In the row above, 05-11-2023 fits
    // both ways and is read day first, as 5 November.
    row("month first where the day cannot be", 'u', "-rw-r--r-- 1 u g 5 11-25-2023 mdy.txt", "mdy.txt",
        "mdy.txt", "5|25.11.2023 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("month and day, then the year", 'u', "-rw-r--r-- 1 u g 5 01-15 2023 md.txt", "md.txt", "md.txt",
        "5|15.01.2023 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("day, month word, two-digit year", 'u', "-rw-r--r-- 1 u g 5 15-Jan-03 dmy2.txt", "dmy2.txt",
        "dmy2.txt", "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("day before the month word", 'u', "-rw-r--r-- 1 u g 5 15 Jan 2003 dm.txt", "dm.txt", "dm.txt",
        "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // 26 July 2025 would lie more than a month after the fixed 20 June 2025, so the year drops to
    // 2024.
    row("German day with a dot; July ahead of June is last year's", 'u',
        "-rw-r--r-- 1 u g 5 26. Juli 12:34 de3.txt", "de3.txt", "de3.txt",
        "5|26.07.2024 12:34|-rw-r--r--|file|5|g|u", IconFile);
    row("German month with a dot", 'u', "-rw-r--r-- 1 u g 5 2. Okt. 2003 de4.txt", "de4.txt", "de4.txt",
        "5|02.10.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("German Maerz in UTF-8", 'u', "-rw-r--r-- 1 u g 5 3. M\xc3\xa4rz 2020 de5.txt", "de5.txt", "de5.txt",
        "5|03.03.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // The markers follow their numbers, and with no year given the time makes it a date of this
    // year: 29 March 2025, before the fixed day.
    row("Chinese month and day markers", 'u', "-rw-r--r-- 1 u g 5 3\xe6\x9c\x88 29\xe6\x97\xa5 03:26 zh.txt",
        "zh.txt", "zh.txt", "5|29.03.2025 03:26|-rw-r--r--|file|5|g|u", IconFile);
    row("Japanese month marker, plain day and year", 'u', "-rw-r--r-- 1 u g 5 1\xe6\x9c\x88 15 2003 ja.txt",
        "ja.txt", "ja.txt", "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // There is no blank between month and day, so the month marker itself has to separate 12 from
    // 31. The literal is split because "31" would otherwise continue the hex escape before it.
    row("month and day run together", 'u',
        "-rw-r--r-- 1 u g 5 12\xe6\x9c\x88"
        "31\xe6\x97\xa5 2019 zh2.txt",
        "zh2.txt", "zh2.txt", "5|31.12.2019 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("Korean month and day markers", 'u', "-rw-r--r-- 1 u g 5 1\xec\x9b\x94 15\xec\x9d\xbc 12:34 ko.txt",
        "ko.txt", "ko.txt", "5|15.01.2025 12:34|-rw-r--r--|file|5|g|u", IconFile);
    row("Korean year first", 'u', "-rw-r--r-- 1 u g 5 2003\xeb\x85\x84 1\xec\x9b\x94 15\xec\x9d\xbc ko2.txt",
        "ko2.txt", "ko2.txt", "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // Localized day-first dates with punctuation after the day or the month.
    row("German day and month with dots, a comma before the year", 'u',
        "-rw-r--r-- 1 u g 5 15. Jan., 2003 de6.txt", "de6.txt", "de6.txt",
        "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("comma after the month word", 'u', "-rw-r--r-- 1 u g 5 15 Jan, 2003 dm2.txt", "dm2.txt", "dm2.txt",
        "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("day and month run together, each with a dot", 'u', "-rw-r--r-- 1 u g 5 15.Jan. 2003 dm3.txt",
        "dm3.txt", "dm3.txt", "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("French abbreviated month with a dot, UTF-8", 'u', "-rw-r--r-- 1 u g 5 15 f\xc3\xa9vr. 2003 fr4.txt",
        "fr4.txt", "fr4.txt", "5|15.02.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("Portuguese month out", 'u', "-rw-r--r-- 1 u g 5 15 out 2003 pt.txt", "pt.txt", "pt.txt",
        "5|15.10.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("Swedish month maj", 'u', "-rw-r--r-- 1 u g 5 3 maj 2020 sv.txt", "sv.txt", "sv.txt",
        "5|03.05.2020 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // East-Asian markers in the server's legacy encoding, not UTF-8.
    row("Shift-JIS month and day markers", 'u', "-rw-r--r-- 1 u g 5 1\x8c\x8e 15\x93\xfa 2003 sjis.txt",
        "sjis.txt", "sjis.txt", "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // The second byte of this marker is 0x4E, the letter N. Dropping only bytes above 0x7F would
    // leave "2003N", which is no year.
    row("Shift-JIS year marker ending in an ASCII byte", 'u',
        "-rw-r--r-- 1 u g 5 2003\x94N 1\x8c\x8e 15\x93\xfa sjis2.txt", "sjis2.txt", "sjis2.txt",
        "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("EUC-JP month and day markers with a time", 'u',
        "-rw-r--r-- 1 u g 5 3\xb7\xee 29\xc6\xfc 03:26 eucjp.txt", "eucjp.txt", "eucjp.txt",
        "5|29.03.2025 03:26|-rw-r--r--|file|5|g|u", IconFile);
    row("GBK year first", 'u', "-rw-r--r-- 1 u g 5 2003\xc4\xea 3\xd4\xc2 29\xc8\xd5 gbk.txt", "gbk.txt",
        "gbk.txt", "5|29.03.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("Big5 month and day run together", 'u',
        "-rw-r--r-- 1 u g 5 12\xa4\xeb"
        "31\xa4\xe9 2019 big5.txt",
        "big5.txt", "big5.txt", "5|31.12.2019 00:00|-rw-r--r--|file|5|g|u", IconFile);
    // The same trap as the Shift-JIS year marker: here the second byte is the ASCII character '~'.
    row("Big5 year marker ending in an ASCII byte", 'u',
        "-rw-r--r-- 1 u g 5 2003\xa6~ 1\xa4\xeb 15\xa4\xe9 big52.txt", "big52.txt", "big52.txt",
        "5|15.01.2003 00:00|-rw-r--r--|file|5|g|u", IconFile);
    row("EUC-KR month and day markers with a time", 'u',
        "-rw-r--r-- 1 u g 5 1\xbf\xf9 15\xc0\xcf 12:34 euckr.txt", "euckr.txt", "euckr.txt",
        "5|15.01.2025 12:34|-rw-r--r--|file|5|g|u", IconFile);
    // Year and time are both present, so the time must not be taken as a sign that the year is
    // missing; 2002 is used as given.
    row("year after a comma, then a time", 'u', "-rw-r--r-- 1 u g 5 Oct 08, 2002 09:47 comma.txt",
        "comma.txt", "comma.txt", "5|08.10.2002 09:47|-rw-r--r--|file|5|g|u", IconFile);
    // The three date words are still recognised as the date columns, so the name starts after 2003
    // although no date can be made of them.
    row("unknown month word: no date, columns in place", 'u', "-rw-r--r-- 1 u g 5 Xyz 3 2003 nodate.txt",
        "nodate.txt", "nodate.txt", "5||-rw-r--r--|file|5|g|u", IconFile);
    row("unreadable time: no date", 'u', "-rw-r--r-- 1 u g 5 Jun 1 25:99 badtime.txt", "badtime.txt",
        "badtime.txt", "5||-rw-r--r--|file|5|g|u", IconFile);

    // Columns that are missing, doubled or run together.
    row("no link count", 'u', "-rw-r--r-- web users 5 Jun 1 2020 nolink.txt", "nolink.txt", "nolink.txt",
        "5|01.06.2020 00:00|-rw-r--r--|file|5|users|web", IconFile);
    // Two numbers before the date are read as link count and size, which leaves owner and group
    // empty.
    row("no owner and no group", 'u', "-rw-r--r-- 1 5 Jun 1 2020 noowner.txt", "noowner.txt", "noowner.txt",
        "5|01.06.2020 00:00|-rw-r--r--|file|5||", IconFile);
    row("permissions, size, date only", 'u', "drwxr-xr-x 512 Jun 1 2020 bare", "bare", "bare",
        "512|01.06.2020 00:00|drwxr-xr-x|folder|512||", IconFolder);
    // The first word after the link count is the owner, and everything from there to the size is
    // the group, blanks included.
    row("group name with a blank", 'u', "-rw-r--r-- 1 alice Domain Users 5 Jun 1 2020 ad.txt", "ad.txt",
        "ad.txt", "5|01.06.2020 00:00|-rw-r--r--|file|5|Domain Users|alice", IconFile);
    // The digits at the end of the word are split off as the size: 123456789 / 1048576 is about
    // 117.7, shown as 118 MB. The rest of the word is the group.
    row("size run together with the group", 'u', "-rw-r--r-- 1 alice webmasters123456789 Jun 1 2020 rt.zip",
        "rt.zip", "rt.zip", "118 MB|01.06.2020 00:00|-rw-r--r--|file|123456789|webmasters|alice", IconBinary);
    // The unit counts in 1024s: 33.5 x 1024 = 34304. RawSize holds that computed number instead of
    // the listed text, and the shown size rounds up to 34 KB.
    row("size with a decimal unit", 'u', "-rw-r--r-- 1 u g 33.5k Jun 1 2020 unit.txt", "unit.txt", "unit.txt",
        "34 KB|01.06.2020 00:00|-rw-r--r--|file|34304|g|u", IconFile);
    // RawSize loses the comma. 9730 / 1024 is about 9.5, shown as 10 KB.
    row("size with thousands separators", 'u', "-rw-r--r-- 1 u g 9,730 Jun 1 2020 th.txt", "th.txt", "th.txt",
        "10 KB|01.06.2020 00:00|-rw-r--r--|file|9730|g|u", IconFile);
    // Taking the first 1000 as a link count would leave one id and make the group repeat the size
    // 5. All three numbers have to be seen as owner, group and size.
    row("numeric owner and group without a link count", 'u', "-rw-r--r-- 1000 1000 5 Jun 1 2020 ids.txt",
        "ids.txt", "ids.txt", "5|01.06.2020 00:00|-rw-r--r--|file|5|1000|1000", IconFile);

    // Other systems.
    row("NetWare folder", 'u', "d [RWCEAFMS] alice                512 Jan 15 12:34 docs", "docs", "docs",
        "512|15.01.2025 12:34|d [RWCEAFMS]|folder|512||alice", IconFolder);
    row("NetWare file", 'u', "- [R----F--] alice    1234 Mar 3 2003 nw.txt", "nw.txt", "nw.txt",
        "1 KB|03.03.2003 00:00|- [R----F--]|file|1234||alice", IconFile);
    // The expected time is computed through the local time zone, so the row holds on a machine in
    // any zone.
    row("EPLF file: UTC seconds shown in local time", 'u', "+i8388621.48594,m825718503,r,s280,\tdjb.html",
        "djb.html", "djb.html",
        "280|" + QDateTime::fromSecsSinceEpoch(825718503).toString("dd.MM.yyyy hh:mm") + "||file|280||",
        IconFile);
    // The "/" fact makes it a folder. Without a size the row shows 0, and without a time the date
    // stays empty.
    row("EPLF folder without a time", 'u', "+i8388621.50690,/,\tpub", "pub", "pub", "0|||folder|0||",
        IconFolder);
    skipped("EPLF without a tab", 'u', "+i1,r,s5 name");
    // Of "4/9" the first number counts: 4 x 512 = 2048 bytes. The brackets give group and owner in
    // that order, and ";3" is cut from the name.
    row("VMS file: version dropped, blocks of 512 bytes", 'u',
        "INDEX.HTML;3        4/9      15-JAN-2003 12:34:56  [WEB,ALICE]  (RWED,RWED,RE,)", "INDEX.HTML",
        "INDEX.HTML", "2 KB|15.01.2003 12:34|(RWED,RWED,RE,)|file|2048|WEB|ALICE", IconFile);
    // The .DIR ending marks a folder and is dropped along with the version. A single name in the
    // brackets is the owner, so the group stays empty.
    row("VMS folder", 'u', "CGI-BIN.DIR;1  1  2-FEB-2004 09:05 [ALICE] (RWE,RWE,RE,E)", "CGI-BIN", "CGI-BIN",
        "512|02.02.2004 09:05|(RWE,RWE,RE,E)|folder|512||ALICE", IconFolder);
    skipped("VMS error line", 'u', "%RMS-E-PRV, insufficient privilege or file protection violation");
    // Dashed numbers are month first here, so 05-12-97 is 12 May 1997, while the UNIX rows read
    // such a date day first.
    row("OS/2 folder, month first", 'u', "     0           DIR   05-12-97   16:44  PSFONTS", "PSFONTS",
        "PSFONTS", "0|12.05.1997 16:44||folder|0||", IconFolder);
    row("OS/2 file with attributes", 'u', "   345      A     12-31-02   23:59  os2.zip", "os2.zip", "os2.zip",
        "345|31.12.2002 23:59||file|345||", IconBinary);
    // The line begins with a digit, as Windows lines do, but has its size first and its date
    // third. ParseLine has to tell the two apart by the columns.
    row("OS/2 line without indent is not a DOS line", 'u', "0 DIR 05-12-97 16:44 NOINDENT", "NOINDENT",
        "NOINDENT", "0|12.05.1997 16:44||folder|0||", IconFolder);
    // No column is taken for a byte count, so both size texts stay empty instead of showing 0.
    row("MVS data set: no size in bytes", 'u',
        "WYOSPT 3390   2003/05/21  1  200  FB      80  8053  PS  PUBLIC.DATA", "PUBLIC.DATA", "PUBLIC.DATA",
        "|21.05.2003 00:00||file|||", IconFile);
    // PO makes the row a folder where PS gives a file. The quotes around the name are not part of
    // it.
    row("MVS partitioned data set holds members", 'u',
        "WPTA01 3390   2004/03/04  1    3  FB  128  6144  PO  'MY.PDS'", "MY.PDS", "MY.PDS",
        "|04.03.2004 00:00||folder|||", IconFolder);
    // The line holds two dates, and the second, 13 September, is the one shown, together with the
    // time that follows it.
    row("MVS member: the changed date counts", 'u',
        "MEMBER1   01.03 2002/09/12 2002/09/13 11:45    10    10     0 USER1", "MEMBER1", "MEMBER1",
        "|13.09.2002 11:45||file|||", IconFile);
    row("MVS data set on tape", 'u', "Migrated                                                OLD.DATA",
        "OLD.DATA", "OLD.DATA", "|||file|||", IconFile);
    // Unlike the other dates read by ParseLine, this one is not turned into day.month.year; only
    // the run of blanks before the time shrinks to one.
    row("DOS line among UNIX lines keeps its date as listed", 'u', "2023-01-15  10:23  <DIR>  iisdir",
        "iisdir", "iisdir", "0|2023-01-15 10:23||folder|0||", IconFolder);
    row("IIS: AM/PM apart, thousands in the size", 'w', "01/15/2003  10:23 PM  9,730 report.doc",
        "report.doc", "report.doc", "10 KB|01/15/2003 10:23 PM||file|9730||", IconFile);

    row("IIS folder, blank in name", 'w', "01-15-03  10:23AM       <DIR>          My Folder", "My Folder",
        "My Folder", "0|01-15-03 10:23AM||folder|0||", IconFolder);
    row("IIS picture before binary", 'w', "01-15-03  10:23AM                 2048 logo.PNG", "logo.PNG",
        "logo.PNG", "2 KB|01-15-03 10:23AM||file|2048||", IconPicture);
    row("IIS binary", 'w', "01-15-03  10:23AM                  100 data.zip", "data.zip", "data.zip",
        "100|01-15-03 10:23AM||file|100||", IconBinary);
    // A Windows name is everything after the blank that follows the size. The UNIX row with runs
    // of blanks expects its ends trimmed instead.
    row("IIS name kept exactly, trailing blanks too", 'w', "01-15-03  10:23AM  100 name  with trailing  ",
        "name  with trailing  ", "name  with trailing  ", "100|01-15-03 10:23AM||file|100||", IconFile);
    // Shown size and date stay, unlike in the UNIX parent line; only the icon marks the row as the
    // parent.
    row("IIS parent line is an ordinary row", 'w', "01-15-03  10:23AM       <DIR>          ..", "..", "..",
        "0|01-15-03 10:23AM||folder|0||", IconParent);
    // The marker is looked for in the whole line, name included. The size column is read all the
    // same, so this folder shows 100.
    row("<DIR> anywhere makes a folder", 'w', "01-15-03  10:23AM  100 x<DIR>y", "x<DIR>y", "x<DIR>y",
        "100|01-15-03 10:23AM||folder|100||", IconFolder);
    skipped("IIS line without a name", 'w', "12-31-99 11:59PM 5");
}

// Reads one line without any listing around it, so neither the format decision nor the added
// parent row plays a part.
void TestListingParser::lines()
{
    QFETCH(char, format);
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);
    ListingParser::Options options{kBinary, kJune};
    RemoteEntry e;
    const bool ok = format == 'u' ? ListingParser::ParseLine(line, options, e)
                                  : ListingParser::ParseWindowsLine(line, options, e);
    QCOMPARE(ok, accepted);
    // A refused line has only fillers in the remaining columns, so nothing after this may be
    // compared for it.
    if (!accepted)
        return;
    QFETCH(QByteArray, rawName);
    QFETCH(QString, name);
    QFETCH(QString, subItems);
    QFETCH(int, icon);
    QFETCH(bool, sendable);
    QCOMPARE(e.RawName, rawName);
    QCOMPARE(e.Name, name);
    // Joining the sub-items checks their number and order along with their texts; a missing last
    // column would show as a missing '|'.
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
    // The empty line in the middle has no vote: only lines with content must begin with a digit.
    QTest::newRow("IIS") << QList<QByteArray>{"01-15-03  10:23AM <DIR> a", "", "02-01-04 09:00PM 12 b"}
                         << true;
    QTest::newRow("UNIX with total") << QList<QByteArray>{"total 4", "-rw-r--r-- 1 u g 5 Jun 1 2020 a"}
                                     << false;
    // The second line begins with a blank, not a digit, and that alone is enough to rule out
    // Windows.
    QTest::newRow("one non-digit line decides")
        << QList<QByteArray>{"01-15-03 10:23AM 5 a", " 02-01-04 x"} << false;
}

void TestListingParser::formatDecision()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, windows);
    QCOMPARE(ListingParser::IsWindowsListing(lines), windows);
    // ParseListing decides while it reads, IsWindowsListing from all the lines at once; the two
    // must come to the same answer.
    QCOMPARE(ListingParser::ParseListing(lines, "/x", {}).isWindows, windows);
}

// The rows are read while the listing arrives, by the Windows rule as long
// as every line begins with a digit; a later line that does not must give
// the rows of the other rules for the lines before it too.
void TestListingParser::decidedAfterTheFirstLines_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    // Name and RawSize of each row in listing order, "+" marking the
    // program's own parent row.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("skipped");
    // Begins with '-', so wherever it stands in a listing it ends the reading by the Windows rule.
    const QByteArray unixA = "-rw-r--r-- 1 u g 5 Jun 1 2020 a";
    // The first two lines begin with digits and are taken as Windows lines until the third
    // arrives. Read again, their first column is the size, which gives 1234 and 0.
    QTest::newRow("OS/2 size column first, read again as OS/2")
        << QList<QByteArray>{"1234 A 05-12-97 16:44 os2.txt", "0 DIR 05-12-97 16:44 sub", unixA}
        << QStringList{"+.. ", "os2.txt 1234", "sub 0", "a 5"} << 0;
    // "total 1" makes the listing a non-Windows one, but the DOS lines in it still give their
    // rows. With the server's \"..\" now counted, the program adds no parent row of its own.
    QTest::newRow("IIS rows stay; their .. now counts as the server's")
        << QList<QByteArray>{"01-15-03 10:23AM <DIR> ..", "01-15-03 10:23AM 7 b", "total 1"}
        << QStringList{".. 0", "b 7"} << 0;
    // The name begins with a digit, so it is first met under the Windows rule. It must still be at
    // hand when the next line, which begins with a blank, both decides the format and brings its
    // columns.
    QTest::newRow("VMS name alone, its columns on the deciding line")
        << QList<QByteArray>{"1LONGNAME.TXT;1", "  4/9  15-JAN-2003 12:34:56  [GROUP,OWNER]  (RWED,RWED,RE,)"}
        << QStringList{"+.. ", "1LONGNAME.TXT 2048"} << 0;
    // The column line "4/9 ..." begins with a digit and so does not decide; only the last line
    // does. The second reading then has to join name and columns into one row, after the row for
    // b.
    QTest::newRow("VMS name alone, its columns on a line that begins with a digit")
        << QList<QByteArray>{"01-15-03 10:23AM 7 b", "1LONGNAME.TXT;1",
                             "4/9 15-JAN-2003 12:34:56 [GROUP,OWNER] (RWED,RWED,RE,)", unixA}
        << QStringList{"+.. ", "b 7", "1LONGNAME.TXT 2048", "a 5"} << 0;
    // Both rules try "123 456" and fail, yet the count must be 1. The empty line is not counted at
    // all.
    QTest::newRow("unreadable either way, counted once")
        << QList<QByteArray>{"123 456", "", unixA} << QStringList{"+.. ", "a 5"} << 1;
}

void TestListingParser::decidedAfterTheFirstLines()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QStringList, rows);
    QFETCH(int, skipped);
    const ListingParser::Result r = ListingParser::ParseListing(lines, "/pub", {kBinary, kJune});
    QVERIFY(!r.isWindows);
    QStringList got;
    // Five sub-items occur only in the parent row the program adds, so the count tells it from a
    // ".." the server sent. Its RawSize is empty, which is why it is written "+.. " with a blank
    // at the end.
    for (const RemoteEntry& e : r.rows)
        got << (e.SubItemCount == 5 ? QStringLiteral("+") : QString()) + e.Name + u' ' + e.RawSize;
    QCOMPARE(got, rows);
    QCOMPARE(r.skippedLines, skipped);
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
    // No lines at all still gives a way up, as the parent row depends on the folder and not on the
    // listing having rows.
    QTest::newRow("empty listing below the root")
        << QList<QByteArray>{} << QByteArray("/pub") << QStringList{"+.."};
    QTest::newRow("empty listing at the root") << QList<QByteArray>{} << QByteArray("/") << QStringList{};
    QTest::newRow("root listing without ..")
        << QList<QByteArray>{"total 1", unixA} << QByteArray("/") << QStringList{"a"};
    QTest::newRow("trailing slash is not the root")
        << QList<QByteArray>{unixA} << QByteArray("/pub/") << QStringList{"+..", "a"};
    QTest::newRow("server lists .. itself")
        << QList<QByteArray>{unixParent, unixA} << QByteArray("/pub") << QStringList{"..", "a"};
    // In a Windows listing both rows stay, the program's first. The same line counts as the
    // server's parent once the listing turns out not to be Windows.
    QTest::newRow("IIS .. does not count")
        << QList<QByteArray>{iisParent} << QByteArray("/pub") << QStringList{"+..", ".."};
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
    // Further checks apply only to the program's own row, which has nothing to show but its kind.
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
    // The folder is the root, so no parent row is added and the rows match the lines one to one.
    const ListingParser::Result r = ListingParser::ParseListing(lines, "/", {kBinary, kJune});
    QStringList got;
    for (const RemoteEntry& e : r.rows)
        got << e.subItems().join(u'|');
    // 0012 and +12 are shown as 12 like their neighbours, but RawSize keeps each spelling. A text
    // reused because it means the same, or differs only in case or in the last minute digit, would
    // show up here.
    QCOMPARE(got, (QStringList{"12|01.06.2020 00:00|-rw-r--r--|file|12|users|web",
                               "12|01.06.2020 00:00|-rw-r--r--|file|0012|users|web",
                               "12|01.06.2020 00:00|-rw-r--r--|file|12|users|web",
                               "12|02.06.2020 00:00|-rw-r--r--|file|12|Users|web",
                               "12|06.01.2025 10:00|-rw-r--r--|file|+12|users|web",
                               "12|06.01.2025 10:01|-rw-r--r--|file|12|users|web"}));

    const QList<QByteArray> iis{"01-15-03  10:23AM  5 a", "01-15-03 10:23AM 5 b", "01-15-03  10:24AM  5 c"};
    QStringList dates;
    // Looping over the member rows keeps the whole returned Result alive until the loop ends.
    for (const RemoteEntry& e : ListingParser::ParseListing(iis, "/", {}).rows)
        dates << e.Modified;
    // The first two lines differ only in the blanks between date and time and give the same text;
    // the third is a minute later and must not reuse it.
    QCOMPARE(dates, (QStringList{"01-15-03 10:23AM", "01-15-03 10:23AM", "01-15-03 10:24AM"}));
}

void TestListingParser::iconsAlongAListing()
{
    // Icons are remembered per extension within a listing; each row must
    // still get its own.
    const QList<QByteArray> unixLines{
        "-rw-r--r-- 1 u g 5 Jun 1 2020 a.png", "-rw-r--r-- 1 u g 5 Jun 1 2020 b.txt",
        "-rw-r--r-- 1 u g 5 Jun 1 2020 c.PNG", "-rw-r--r-- 1 u g 5 Jun 1 2020 d",
        "-rw-r--r-- 1 u g 5 Jun 1 2020 e.png", "-rw-r--r-- 1 u g 5 Jun 1 2020 f.zi",
    };
    QList<int> icons;
    for (const RemoteEntry& e : ListingParser::ParseListing(unixLines, "/", {kBinary, kJune}).rows)
        icons << e.Icon;
    // c.PNG must match although a.png was met in lower case, d has no extension to look up, and
    // f.zi must not pass for .zip.
    QCOMPARE(icons, (QList<int>{IconBinary, IconFile, IconBinary, IconFile, IconBinary, IconFile}));

    const QList<QByteArray> iis{"01-15-03 10:23AM 5 a.zip", "01-15-03 10:23AM 5 b.png",
                                "01-15-03 10:23AM 5 c.zip", "01-15-03 10:23AM 5 d.Png"};
    icons.clear();
    for (const RemoteEntry& e : ListingParser::ParseListing(iis, "/", {kBinary, kJune}).rows)
        icons << e.Icon;
    // The same kBinary list as above, but by the Windows rule .png is a picture in either case,
    // and the .zip after it must not inherit that icon.
    QCOMPARE(icons, (QList<int>{IconBinary, IconPicture, IconBinary, IconPicture}));
}

void TestListingParser::splitLines_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QByteArray>>("lines");
    // The last line has no break after it and must still be returned.
    QTest::newRow("CRLF and LF") << QByteArray("a\r\nb\nc") << QList<QByteArray>{"a", "b", "c"};
    QTest::newRow("only one CR dropped") << QByteArray("a\r\r\n") << QList<QByteArray>{"a\r"};
    QTest::newRow("empty line kept") << QByteArray("x\n\ny\n") << QList<QByteArray>{"x", "", "y"};
    // No data gives no lines, not one empty line.
    QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{};
    // The length is passed because a QByteArray built from a plain literal would stop at the NUL.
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
    // The fixed "now" is early in January, where a date without a year is most likely to belong to
    // the year before.
    const QDateTime jan5(QDate(2027, 1, 5), QTime(10, 0));
    QTest::newRow("Dec with a time in January is last year") << jan5 << "Dec 31 12:00"
                                                             << "31.12.2026 12:00";
    // 23 hours after now, within the day that is allowed, so the current year stands. The next row
    // is 25 hours ahead and falls back to 2026.
    QTest::newRow("less than a day ahead stays") << jan5 << "Jan 6 09:00"
                                                 << "06.01.2027 09:00";
    QTest::newRow("more than a day ahead rolls back") << jan5 << "Jan 6 11:00"
                                                      << "06.01.2026 11:00";
    QTest::newRow("earlier today") << jan5 << "Jan 5 08:00"
                                   << "05.01.2027 08:00";
    // Nearly a year ahead, but a listed year is taken as it is; only dates without one are moved.
    QTest::newRow("year given, no rollover") << jan5 << "Dec 31 2027"
                                             << "31.12.2027 00:00";
    QTest::newRow("year") << jan5 << "Mar 3 2003"
                          << "03.03.2003 00:00";
    // Nothing is taken from today when a part cannot be read.
    QTest::newRow("unknown month") << jan5 << "Xyz 3 2003"
                                   << "";
    QTest::newRow("unreadable day") << jan5 << "Mar xx 2003"
                                    << "";
    QTest::newRow("unreadable time") << jan5 << "Mar 3 25:99"
                                     << "";
    QTest::newRow("unreadable year") << jan5 << "Mar 3 abcd"
                                     << "";
    QTest::newRow("nothing at all") << jan5 << ""
                                    << "";
    // Words left over after a complete date make the whole text unreadable instead of being
    // ignored.
    QTest::newRow("a word after the date") << jan5 << "Mar 3 2003 x"
                                           << "";
    QTest::newRow("afternoon") << jan5 << "2020-06-01 02:15PM"
                               << "01.06.2020 14:15";
    // 12 AM is hour 0, so adding 12 hours only for PM would not be enough.
    QTest::newRow("midnight in AM/PM") << jan5 << "2020-06-01 12:05AM"
                                       << "01.06.2020 00:05";
    // 69 becomes 2069, while the OS/2 rows show 97 becoming 1997.
    QTest::newRow("2-digit year before 70 is this century") << jan5 << "01-Mar-69"
                                                            << "01.03.2069 00:00";
    QTest::newRow("leap day in a leap year") << jan5 << "Feb 29 2024"
                                             << "29.02.2024 00:00";
    QTest::newRow("leap day outside a leap year") << jan5 << "Feb 29 2023"
                                                  << "";
    // Neither 2027 nor the year before has a 29 February, so there is no year to put it in and the
    // result is empty, not 1 March.
    QTest::newRow("leap day rolled into a plain year") << jan5 << "Feb 29 10:00"
                                                       << "";
    QTest::newRow("leap day of this leap year")
        << QDateTime(QDate(2024, 3, 10), QTime(8, 0)) << "Feb 29 10:00"
        << "29.02.2024 10:00";
    QTest::newRow("31 April") << jan5 << "Apr 31 2020"
                              << "";
    QTest::newRow("day zero") << jan5 << "Apr 0 2020"
                              << "";
    QTest::newRow("year zero") << jan5 << "Apr 1 0"
                               << "";
    // The ten-digit number ends in 31, a possible day. It must be refused as a whole, not cut down
    // to a part that fits.
    QTest::newRow("huge day with a time") << jan5 << "Jan 2024000031 10:00"
                                          << "";
    QTest::newRow("negative day") << jan5 << "Jan -3 10:00"
                                  << "";
    // The year is never raised: 1 January 2027 would be only 11 hours ahead, yet the date is set
    // in 2026, almost a year back.
    QTest::newRow("New Year's Eve sees January as this year")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 0)) << "Jan 1 10:00"
        << "01.01.2026 10:00";
    QTest::newRow("half an hour ahead stays")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 0)) << "Dec 31 23:30"
        << "31.12.2026 23:30";
    QTest::newRow("German month") << jan5 << "Okt 3 2020"
                                  << "03.10.2020 00:00";
    QTest::newRow("seconds ignored") << jan5 << "Jan 2 07:08:09"
                                     << "02.01.2027 07:08";
}

void TestListingParser::listingDate()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // An empty string is the answer for any date that cannot be read, so those rows share one
    // check with the others.
    QCOMPARE(FormatListingDate(text, now), expected);
}

void TestListingParser::skippedLinesCounted_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<int>("rows"); // the parent row included
    QTest::addColumn<int>("skipped");
    const QByteArray good = "-rw-r--r-- 1 u g 5 Jun 1 2020 a";
    // These lines give no row but are known for what they are. The two rows are the added parent
    // and the one good file.
    QTest::newRow("totals, devices, headers, blanks and . are not counted")
        << QList<QByteArray>{"total 12",
                             "drwxr-xr-x 2 u g 4096 Jun 1 2020 .",
                             "crw-rw-rw- 1 root root 1, 3 Jan 1 2020 null",
                             "Directory DISK$USER:[WEB]",
                             "   ",
                             "Total of 1 file, 4/9 blocks.",
                             "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname",
                             " Name     VV.MM   Created       Changed      Size  Init   Mod   Id",
                             good}
        << 2 << 0;
    // The three lines in the middle are counted: plain words, a UNIX line that ends too early and
    // an EPLF line without its tab. The rows are the added parent and the two good files.
    QTest::newRow("lines no rule reads are counted")
        << QList<QByteArray>{good, "hello world", "-rw-r--r-- 1 u", "+no tab here", good} << 3 << 3;
    // Lines that begin with digits leave this a Windows listing, so its rule has to count what it
    // cannot read as well.
    QTest::newRow("Windows line without a name")
        << QList<QByteArray>{"12-31-99 11:59PM 5", "01-15-03 10:23AM 5 b"} << 2 << 1;
}

void TestListingParser::skippedLinesCounted()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, rows);
    QFETCH(int, skipped);
    const ListingParser::Result r = ListingParser::ParseListing(lines, "/pub", {kBinary, kJune});
    QCOMPARE(r.rows.size(), rows);
    QCOMPARE(r.skippedLines, skipped);
}

void TestListingParser::vmsNameOnItsOwnLine()
{
    // A name too long for its column: the other columns follow on the next line.
    const QList<QByteArray> lines{
        "A_VERY_LONG_NAME_FOR_ITS_COLUMN.HTML;2",
        "                    4/9      15-JAN-2003 12:34:56  [WEB,ALICE]  (RWED,RWED,RE,)",
        "SHORT.TXT;1  1/3  16-JAN-2003 08:00:00  [WEB,ALICE]  (RWED,RWED,RE,)"};
    const ListingParser::Result r = ListingParser::ParseListing(lines, "/", {kBinary, kJune});
    // The line that holds only the name must not be counted as unread while it waits for its
    // columns.
    QCOMPARE(r.skippedLines, 0);
    // Three lines give two rows; at the root no parent row is added.
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.rows.at(0).Name, QStringLiteral("A_VERY_LONG_NAME_FOR_ITS_COLUMN.HTML"));
    QCOMPARE(r.rows.at(0).subItems().join(u'|'),
             QStringLiteral("2 KB|15.01.2003 12:34|(RWED,RWED,RE,)|file|2048|WEB|ALICE"));
    // The held name has to be let go after its columns arrive, or it would be given to this line
    // too.
    QCOMPARE(r.rows.at(1).Name, QStringLiteral("SHORT.TXT"));
}

// The size a download is measured by: only a count of bytes the listing
// gives for the file itself.
void TestListingParser::exactSize_data()
{
    QTest::addColumn<char>("format");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("size");
    QTest::newRow("UNIX file") << 'u' << QByteArray("-rw-r--r-- 1 u g 248000 Jun 1 2020 page.html")
                               << qint64(248000);
    QTest::newRow("thousands separators are exact")
        << 'w' << QByteArray("01/15/2003  10:23 PM  9,730 report.doc") << qint64(9730);
    // The parser makes 34304 of 33.5k, but the true size may be some bytes off, so it is no
    // measure for a download.
    QTest::newRow("a unit rounds") << 'u' << QByteArray("-rw-r--r-- 1 u g 33.5k Jun 1 2020 unit.txt")
                                   << qint64(-1);
    // Blocks times 512 gives a rounded-up size; the file may end anywhere in its last block.
    QTest::newRow("VMS counts blocks")
        << 'u'
        << QByteArray("INDEX.HTML;3        4/9      15-JAN-2003 12:34:56  [WEB,ALICE]  (RWED,RWED,RE,)")
        << qint64(-1);
    // 10 is the length of the text "index.html", the path stored in the link, and says nothing
    // about the file behind it.
    QTest::newRow("a link's size is its own")
        << 'u' << QByteArray("lrwxrwxrwx 1 u g 10 Jun 1 2020 idx -> index.html") << qint64(-1);
    QTest::newRow("MVS gives none")
        << 'u' << QByteArray("WYOSPT 3390   2003/05/21  1  200  FB      80  8053  PS  PUBLIC.DATA")
        << qint64(-1);
}

void TestListingParser::exactSize()
{
    QFETCH(char, format);
    QFETCH(QByteArray, line);
    QFETCH(qint64, size);
    ListingParser::Options options{kBinary, kJune};
    RemoteEntry e;
    QVERIFY(format == 'u' ? ListingParser::ParseLine(line, options, e)
                          : ListingParser::ParseWindowsLine(line, options, e));
    // -1 stands for no exact size, which keeps it apart from a file of 0 bytes.
    QCOMPARE(e.exactSize(), size);
}

// A listing of thousands of lines is read in blocks on other threads: its
// rows must be those of its parts read alone, in order, wherever the blocks
// are cut (a VMS name alone and its columns on the next line are one row)
// and in whatever pieces the bytes arrive.
void TestListingParser::largeListingReadInBlocks_data()
{
    QTest::addColumn<int>("piece"); // 0: as lines, as a kept listing is read
    QTest::newRow("as lines") << 0;
    QTest::newRow("in pieces of 7 bytes") << 7;
    QTest::newRow("in pieces of 4 KB") << 4096;
    QTest::newRow("in pieces of 256 KB") << 256 * 1024;
    QTest::newRow("in pieces of 3,000 bytes, a cut falls on a VMS name alone") << 3000;
}

void TestListingParser::largeListingReadInBlocks()
{
    QFETCH(int, piece);
    const ListingParser::Options options{kBinary, kJune};
    // Makes 19 lines that mix entries, names split from their columns, a CR at the end and one
    // inside a name, and lines that give no row. The number k goes into the names, so a row that
    // is lost, doubled or out of place is noticed.
    const auto part = [](int k) {
        const QByteArray n = QByteArray::number(k);
        return QList<QByteArray>{
            "-rw-r--r--   1 web  users   1234 Jan 15 12:34 index" + n + ".html",
            "drwxr-xr-x   2 web  users   4096 Mar  3  2021 images" + n,
            "lrwxrwxrwx   1 web  users     10 Jun  1  2020 idx" + n + " -> index.html",
            "A_VERY_LONG_NAME_FOR_ITS_COLUMN_" + n + ".HTML;2",
            "                    4/9      15-JAN-2003 12:34:56  [WEB,ALICE]  (RWED,RWED,RE,)",
            "-rw-r--r--   1 web  users     12 Jun  1  2020 ends_in_cr" + n + "\r",
            "AN_EVEN_LONGER_NAME_THAT_TAKES_MOST_OF_THE_LINE_BY_ITSELF_AND_MORE_" + n + "_1.HTML;1",
            "                    1/3      16-JAN-2003 08:00:00  [WEB,ALICE]  (RWED,RWED,RE,)",
            "AN_EVEN_LONGER_NAME_THAT_TAKES_MOST_OF_THE_LINE_BY_ITSELF_AND_MORE_" + n + "_2.HTML;1",
            "                    1/3      16-JAN-2003 08:00:00  [WEB,ALICE]  (RWED,RWED,RE,)",
            "AN_EVEN_LONGER_NAME_THAT_TAKES_MOST_OF_THE_LINE_BY_ITSELF_AND_MORE_" + n + "_3.HTML;1",
            "                    1/3      16-JAN-2003 08:00:00  [WEB,ALICE]  (RWED,RWED,RE,)",
            "hello world " + n,
            "",
            "-rw-r--r--   1 web  users     12 Jun  1  2020 bad\rname" + n,
            "drwxr-xr-x   2 web  users   4096 Jun  1  2020 ..",
            "total " + n,
            "-rw-r--r--   1 w\xc3\xa9"
            "b  users  " +
                n +
                " Feb 29  2024 \xc3\xbc"
                "n" +
                n + ".txt",
            "LONE_NAME_" + n + ".TXT;1",
        };
    };
    QList<QByteArray> lines;
    QVector<RemoteEntry> expected;
    int skipped = 0;
    for (int k = 0; k < 1000; ++k) {
        const QList<QByteArray> p = part(k);
        lines += p;
        const ListingParser::Result alone = ListingParser::ParseListing(p, "/pub", options);
        // Each part has to bring its own "..". Otherwise ParseListing would add a parent row to
        // every part, and expected would hold 1,000 rows the whole listing does not have.
        QVERIFY(alone.serverListedParent);
        expected += alone.rows;
        skipped += alone.skippedLines;
    }
    // Makes sure that the later comparison of skipped lines is not just 0 against 0.
    QVERIFY(skipped > 0);

    ListingParser::Result r;
    if (piece == 0) {
        r = ListingParser::ParseListing(lines, "/pub", options);
    } else {
        // The name ending in CR is followed by CR LF here. Since only one CR is dropped with the
        // break, the stream sees the same line as the list, and the last line gets its break too.
        const QByteArray data = lines.join("\r\n") + "\r\n";
        ListingStream stream("/pub", options);
        // Both bounds are far above the 19,000 lines made here, so the buffer only cuts lines and
        // hands them to the stream. The stream is declared first and so outlives the buffer that
        // points to it.
        ListingBuffer buffer(1 << 24, qint64(1) << 40, &stream);
        for (qsizetype at = 0; at < data.size(); at += piece)
            buffer.write(data.mid(at, piece));
        QVERIFY(!buffer.overLimit());
        // The returned list is not needed, as the lines went to the stream. The call comes before
        // finish() so that the buffer is done handing over before the stream closes its result.
        buffer.takeLines();
        r = stream.finish();
    }
    QVERIFY(!r.isWindows);
    QVERIFY(r.serverListedParent);
    QCOMPARE(r.skippedLines, skipped);
    // QCOMPARE leaves the test when the numbers differ, so the loop below can index both lists
    // with the same i.
    QCOMPARE(r.rows.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const RemoteEntry& a = r.rows.at(i);
        const RemoteEntry& b = expected.at(i);
        // Compared by hand so that the failure names the first row that differs and shows both
        // versions of it, which a comparison of the whole lists would not.
        if (a.RawName != b.RawName || a.Name != b.Name || a.subItems() != b.subItems() || a.Icon != b.Icon)
            QFAIL(qPrintable(QStringLiteral("row %1: %2 | %3, expected %4 | %5")
                                 .arg(i)
                                 .arg(a.Name, a.subItems().join(u'|'), b.Name, b.subItems().join(u'|'))));
    }
}

// No GUI application is needed, as icons are compared only as numbers.
QTEST_GUILESS_MAIN(TestListingParser)
#include "tst_listingparser.moc"
