#include "ftp/MachineListingParser.h"

#include "common/RemoteText.h"
#include "ftp/ListingStream.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <cstring>

using ListingRules::LineResult;

namespace {

constexpr qint64 kSecondsPerDay = 86400;

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// word is given in lower case.
bool sameWord(QByteArrayView bytes, QByteArrayView word)
{
    // Comparing the sizes first keeps word[i] in range and makes this a match of the whole text,
    // not of a prefix.
    if (bytes.size() != word.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (lower(bytes[i]) != word[i])
            return false;
    }
    return true;
}

bool startsWithWord(QByteArrayView bytes, QByteArrayView word)
{
    return bytes.size() >= word.size() && sameWord(bytes.first(word.size()), word);
}

bool digits(QByteArrayView s, int& value)
{
    // An empty view gives true and 0, and there is no overflow check: callers pass fixed widths or
    // at most nine digits, which fit an int.
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the very end of one and shifts no later
    // month. January and February therefore belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. The adjustment for
    // negative y makes the division round down, so yoe stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // (153 * k + 2) / 5 is the number of days before month k counted from March: 0, 31, 61 and so
    // on.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. 2000-03-01 has era 5 and doe 0, so it
    // gives 730485 - 719468 = 11017.
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, int& y, int& m, int& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days gathered so far before dividing by 365, so that the last day of a
    // leap year does not count as a year of its own.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February get back the year that counting from March took from them. Day 11017
    // runs through as doe 0 and mp 0 and comes out as 2000-03-01.
    y = int(qint64(yoe) + era * 400 + (m <= 2));
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month indexes the table, so it must be 1 to 12; readModify tests that earlier in the same
    // condition.
    return month == 2 && leap ? 29 : days[month - 1];
}

// "YYYYMMDDHHMMSS" with an optional ".sss" (any number of digits): seconds
// since the epoch, UTC.
bool readModify(QByteArrayView v, qint64& utc)
{
    // A dot must be followed by at least one digit, so size 15 is refused.
    if (v.size() < 14 || (v.size() > 14 && (v[14] != '.' || v.size() == 15)))
        return false;
    int year, month, day, hour, minute, second, fraction;
    if (!digits(v.first(4), year) || !digits(v.sliced(4, 2), month) || !digits(v.sliced(6, 2), day) ||
        !digits(v.sliced(8, 2), hour) || !digits(v.sliced(10, 2), minute) || !digits(v.sliced(12, 2), second))
        return false;
    // The fraction is checked for digits, nine at most to fit an int, and its value is then
    // dropped.
    if (v.size() > 15 && !digits(v.sliced(15).first(qMin<qsizetype>(v.size() - 15, 9)), fraction))
        return false;
    for (qsizetype i = 24; i < v.size(); ++i) // digits past the ninth are not read, but must be digits
        if (v[i] < '0' || v[i] > '9')
            return false;
    // A leap second shows as the second before it.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)
        return false;
    utc = daysFromCivil(year, unsigned(month), unsigned(day)) * kSecondsPerDay + hour * 3600 + minute * 60 +
          qMin(second, 59);
    return true;
}

// unix.mode: octal digits, as "0755" or as "0o755" (some servers write it so).
bool readMode(QByteArrayView v, int& mode)
{
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'o' || v[1] == 'O'))
        v = v.sliced(2);
    // Seven octal digits are 21 bits, which fit an int and leave room for the type bits, as in
    // "0120777". "0755" and "0o755" both give 493.
    if (v.isEmpty() || v.size() > 7)
        return false;
    mode = 0;
    for (char c : v) {
        if (c < '0' || c > '7')
            return false;
        mode = mode * 8 + (c - '0');
    }
    return true;
}

// The type is a value within these bits, not a flag: a regular file's 0100000 shares a bit with
// kLinkType, so mask first and compare for equality.
constexpr int kTypeBits = 0170000;
constexpr int kLinkType = 0120000;

// The ten characters of a UNIX permission column for the mode's low twelve bits.
void permissionText(int mode, char type, char* out)
{
    out[0] = type;
    const char* rwx = "rwx";
    // 0400 >> i walks from the owner's read bit to the others' execute bit, so 0755 gives
    // "rwxr-xr-x".
    for (int i = 0; i < 9; ++i)
        out[1 + i] = (mode & (0400 >> i)) ? rwx[i % 3] : '-';
    // The special bits share the execute positions, and a capital says that execute itself is off:
    // 04755 gives "rwsr-xr-x", 04644 gives "rwSr--r--". This must run after the loop, whose result
    // it reads. out gets ten characters and no terminator.
    const auto special = [&](int bit, int pos, char letter) {
        if (mode & bit)
            out[pos] = out[pos] == '-' ? char(letter - ('a' - 'A')) : letter;
    };
    special(04000, 3, 's');
    special(02000, 6, 's');
    special(01000, 9, 't');
}

enum class EntryType { Unknown, File, Folder, Link, Skipped, Unreadable };

// The value of the type fact; target receives a link's target where given.
EntryType readType(QByteArrayView v, QByteArrayView& target)
{
    if (sameWord(v, "file"))
        return EntryType::File;
    if (sameWord(v, "dir"))
        return EntryType::Folder;
    if (sameWord(v, "cdir") || sameWord(v, "pdir"))
        return EntryType::Skipped;
    // Must come before the general "os." test, which would skip links as devices. 13 and 15 are
    // the lengths of the two prefixes; what follows must be nothing or ":" and the target, so
    // "OS.unix=slink:/pub" yields "/pub".
    if (startsWithWord(v, "os.unix=slink") || startsWithWord(v, "os.unix=symlink")) {
        const qsizetype word = startsWithWord(v, "os.unix=slink") ? 13 : 15;
        if (v.size() == word)
            return EntryType::Link;
        if (v[word] != ':')
            return EntryType::Unreadable;
        target = v.sliced(word + 1);
        return EntryType::Link;
    }
    // Devices, sockets and other kinds of the server's system: understood,
    // and nothing to show.
    if (startsWithWord(v, "os."))
        return EntryType::Skipped;
    return EntryType::Unreadable;
}

} // namespace

namespace {

// The offsets of spans and days belong to the system's time zone, not to
// one listing: they are kept for the process, so that each listing, and
// each MLST entry, does not ask the zone again for the days an earlier one
// asked for. A change of TZ drops them; so does a table grown large.
struct ZoneOffsets
{
    QMutex mutex;
    QByteArray zone;
    QHash<qint64, int> spans;
    QHash<qint64, int> days;

    void forget(QHash<qint64, int>& table)
    {
        if (table.size() >= 65536)
            table.clear();
    }
};

ZoneOffsets& zoneOffsets()
{
    static ZoneOffsets offsets;
    return offsets;
}

} // namespace

MachineListingParser::MachineListingParser(const ListingParser::Options& options)
    : m_options(options),
      m_dates(options.now.isValid() ? options.now : QDateTime::currentDateTime()), m_ctx{m_options, m_dates,
                                                                                         m_pool}
{
    ZoneOffsets& known = zoneOffsets();
    const QByteArray zone = qgetenv("TZ");
    const QMutexLocker lock(&known.mutex);
    if (zone != known.zone) {
        known.zone = zone;
        known.spans.clear();
        known.days.clear();
    }
}

int MachineListingParser::offsetAcross(qint64 firstDay, qint64 days)
{
    const qint64 start = firstDay * kSecondsPerDay;
    const int first = QDateTime::fromSecsSinceEpoch(start).offsetFromUtc();
    // Looks only at the first and last second, so a range must be too short to hold two clock
    // changes that cancel out.
    const int last = QDateTime::fromSecsSinceEpoch(start + days * kSecondsPerDay - 1).offsetFromUtc();
    return first == last ? first : kOffsetChanges;
}

int MachineListingParser::localOffset(qint64 utcSeconds)
{
    const qint64 day =
        utcSeconds >= 0 ? utcSeconds / kSecondsPerDay : (utcSeconds - kSecondsPerDay + 1) / kSecondsPerDay;
    if (day != m_lastDay) {
        // Clocks change at most twice a year, never twice within a span
        // of kSpanDays: a span whose two ends agree has one offset
        // throughout. Only in a span with a change is each day asked.
        const qint64 span = day >= 0 ? day / kSpanDays : (day - kSpanDays + 1) / kSpanDays;
        ZoneOffsets& known = zoneOffsets();
        const QMutexLocker lock(&known.mutex);
        known.forget(known.spans);
        auto it = known.spans.constFind(span);
        if (it == known.spans.constEnd())
            it = known.spans.insert(span, offsetAcross(span * kSpanDays, kSpanDays));
        m_lastDayOffset = *it;
        if (m_lastDayOffset == kOffsetChanges) {
            known.forget(known.days);
            auto d = known.days.constFind(day);
            if (d == known.days.constEnd())
                d = known.days.insert(day, offsetAcross(day, 1));
            m_lastDayOffset = *d;
        }
        m_lastDay = day;
    }
    if (m_lastDayOffset != kOffsetChanges)
        return m_lastDayOffset;
    return QDateTime::fromSecsSinceEpoch(utcSeconds).offsetFromUtc(); // the day the clocks change
}

namespace {

// The facts of one entry that make its row.
struct EntryFacts
{
    EntryType type = EntryType::Unknown;
    // These views point into the line being parsed and are valid only as long as its bytes.
    QByteArrayView target, size, sizd, owner, group;
    int ownerRank = 0, groupRank = 0; // a name beats a number
    bool hasMode = false;
    int mode = 0;
    bool hasModified = false;
    qint64 modified = 0;

    void takeOwner(QByteArrayView value, int rank)
    {
        // Only a higher rank replaces the value, so the order of facts does not matter:
        // "unix.ownername" beats "unix.uid" whichever comes first. Among equal ranks the first
        // stays.
        if (rank > ownerRank)
            owner = value, ownerRank = rank;
    }
    void takeGroup(QByteArrayView value, int rank)
    {
        if (rank > groupRank)
            group = value, groupRank = rank;
    }
    void take(QByteArrayView key, QByteArrayView value);
};

void EntryFacts::take(QByteArrayView key, QByteArrayView value)
{
    // The key must not be empty, which readFacts ensures. Unknown facts are passed over without
    // failing the line.
    switch (lower(key[0])) {
    case 't':
        if (sameWord(key, "type"))
            type = readType(value, target);
        break;
    case 's':
        if (sameWord(key, "size"))
            size = value;
        else if (sameWord(key, "sizd"))
            sizd = value;
        break;
    case 'm':
        if (sameWord(key, "modify"))
            hasModified = readModify(value, modified);
        break;
    case 'u':
        if (!startsWithWord(key, "unix."))
            break;
        if (sameWord(key, "unix.mode"))
            hasMode = readMode(value, mode);
        else if (sameWord(key, "unix.ownername"))
            takeOwner(value, 3);
        else if (sameWord(key, "unix.owner"))
            takeOwner(value, 2);
        else if (sameWord(key, "unix.uid"))
            takeOwner(value, 1);
        else if (sameWord(key, "unix.groupname"))
            takeGroup(value, 3);
        else if (sameWord(key, "unix.group"))
            takeGroup(value, 2);
        else if (sameWord(key, "unix.gid"))
            takeGroup(value, 1);
        break;
    default:
        break;
    }
}

// "fact=value;" items up to the blank before the name; false when they are not.
bool readFacts(QByteArrayView facts, EntryFacts& out)
{
    // With a closing ";" guaranteed, the search in the loop finds an end for each fact. No facts
    // at all is fine: " name" becomes a plain file.
    if (!facts.isEmpty() && facts.back() != ';')
        return false;
    for (qsizetype at = 0; at < facts.size();) {
        const qsizetype end = facts.indexOf(';', at);
        const QByteArrayView fact = facts.sliced(at, end - at);
        at = end + 1;
        // Splits at the first "=", since a value may hold more of them, as in
        // "type=OS.unix=slink:/pub".
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0)
            return false;
        out.take(fact.first(eq), fact.sliced(eq + 1));
    }
    return true;
}

} // namespace

LineResult MachineListingParser::parseLine(QByteArrayView line, RemoteEntry& e)
{
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0)
        return LineResult::Unreadable;
    const QByteArrayView name = line.sliced(blank + 1);
    EntryFacts f;
    if (name.isEmpty() || !readFacts(line.first(blank), f) || f.type == EntryType::Unreadable)
        return LineResult::Unreadable;
    if (f.type == EntryType::Skipped || name == "." || name == "..")
        return LineResult::Ignored;
    // The mode's type bits, where a server sends them, can say "link" too.
    if (f.hasMode && (f.mode & kTypeBits) == kLinkType)
        f.type = EntryType::Link;
    if (f.type == EntryType::Unknown)
        f.type = EntryType::File; // no type fact: the plain case
    if (f.type == EntryType::Link)
        m_sawMarkedLink = true;

    ListingRules::SetName(e, m_ctx, name);
    char typeChar = '-';
    switch (f.type) {
    case EntryType::Folder:
        e.Kind = RemoteEntry::kindFolder();
        e.Icon = IconFolder;
        typeChar = 'd';
        break;
    case EntryType::Link:
        e.Kind = RemoteEntry::kindLink();
        e.Icon = IconLink;
        e.SubItemCount = 8;
        e.LinkTarget = m_pool.decoded(f.target);
        typeChar = 'l';
        break;
    default:
        e.Kind = RemoteEntry::kindFile();
        ListingRules::SetFileIcon(e, m_ctx, false);
        break;
    }
    // Exact sizes only: a value that is not a number is left out.
    const QByteArrayView shownSize = !f.size.isEmpty() ? f.size : f.sizd;
    if (ListingRules::AllDigits(shownSize)) {
        e.RawSize = m_pool.size(shownSize);
        e.ShowsSize = true;
    }
    if (f.hasModified)
        e.Modified = localTimeText(f.modified);
    if (f.hasMode) {
        char text[10];
        permissionText(f.mode & 07777, typeChar, text);
        e.Attributes =
            m_pool.word(QByteArrayView(text, sizeof text), ListingRules::ListingPools::Permissions);
    }
    e.Owner = m_pool.word(f.owner, ListingRules::ListingPools::Owner);
    e.Group = m_pool.word(f.group, ListingRules::ListingPools::Group);
    return LineResult::Row;
}

QString MachineListingParser::localTimeText(qint64 utc)
{
    const qint64 local = utc + localOffset(utc);
    // Exact times seldom repeat across a listing, and pooling them costs
    // more than it saves; a row of the same minute as the row before shares
    // its text.
    const qint64 minute = local >= 0 ? local / 60 : (local - 59) / 60;
    if (minute == m_lastMinute)
        return m_lastMinuteText;
    const qint64 days = local >= 0 ? local / kSecondsPerDay : (local - kSecondsPerDay + 1) / kSecondsPerDay;
    const qint64 secondOfDay = local - days * kSecondsPerDay;
    ListingDateParts parts;
    civilFromDays(days, parts.year, parts.month, parts.day);
    parts.hour = int(secondOfDay / 3600);
    parts.minute = int(secondOfDay / 60 % 60);
    parts.hasTime = true;
    m_lastMinute = minute;
    m_lastMinuteText =
        parts.year >= 1 && parts.year <= 9999 ? m_pool.latin1(ListingDateTextOf(parts).view()) : QString();
    return m_lastMinuteText;
}

ListingParser::Result MachineListingParser::parseListing(const QList<QByteArray>& lines,
                                                         const QByteArray& currentDir,
                                                         const ListingParser::Options& options,
                                                         bool* linksMarked)
{
    MachineListingStream stream(currentDir, options);
    stream.reserve(lines.size());
    for (const QByteArray& line : lines)
        stream.addLine(line);
    return stream.finish(linksMarked);
}

bool MachineListingParser::parseEntry(const QByteArray& line, const ListingParser::Options& options,
                                      RemoteEntry& out)
{
    MachineListingParser parser(options);
    RemoteEntry e;
    // Ignored entries such as "." fail here too, and out stays untouched unless a full row was
    // read.
    if (line.isEmpty() || parser.parseLine(line, e) != LineResult::Row)
        return false;
    out = std::move(e);
    return true;
}

bool MachineListingParser::readUnixMode(QByteArrayView value, int& mode)
{
    return readMode(value, mode);
}
