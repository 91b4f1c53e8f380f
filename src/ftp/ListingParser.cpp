#include "ftp/ListingParser.h"

#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "common/FileKinds.h"

#include <QDate>
#include <QHash>
#include <cstring>
#include <QTime>

namespace {

// Reads blank-separated tokens: a token runs to the next blank or the end of
// the line, and the run of blanks after it is skipped.
class TokenReader
{
public:
    explicit TokenReader(const QByteArray& line) : m_line(line) { skipBlanks(); }

    QByteArrayView next()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_line.size() && m_line.at(m_pos) != ' ')
            ++m_pos;
        const QByteArrayView token(m_line.constData() + start, m_pos - start);
        skipBlanks();
        return token;
    }
    // Everything from the first non-blank after the last token, as it is.
    QByteArrayView rest() const { return QByteArrayView(m_line.constData() + m_pos, m_line.size() - m_pos); }

private:
    void skipBlanks()
    {
        while (m_pos < m_line.size() && m_line.at(m_pos) == ' ')
            ++m_pos;
    }

    const QByteArray& m_line;
    qsizetype m_pos = 0;
};

// Names lose blanks and tabs at both ends; CR and LF stay, so that such a
// name is kept as the server has it and is refused for commands.
QByteArrayView trimName(QByteArrayView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s.at(b) == ' ' || s.at(b) == '\t'))
        ++b;
    while (e > b && (s.at(e - 1) == ' ' || s.at(e - 1) == '\t'))
        --e;
    return s.sliced(b, e - b);
}

// Whole number with optional sign and nothing else; false on overflow.
bool readInt(QByteArrayView s, int& value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
        if (v > 0x7fffffff)
            return false;
    }
    value = int(negative ? -v : v);
    return true;
}

// "h:mm" / "hh:mm" (seconds, if any, ignored); false when not a time of day.
bool readTime(QByteArrayView s, QTime& time)
{
    const qsizetype colon = s.indexOf(':');
    int h = -1;
    int m = -1;
    if (!readInt(s.first(colon), h))
        return false;
    QByteArrayView minutes = s.sliced(colon + 1);
    const qsizetype second = minutes.indexOf(':');
    if (second >= 0)
        minutes = minutes.first(second);
    if (!readInt(minutes, m))
        return false;
    const QTime t(h, m);
    if (!t.isValid())
        return false;
    time = t;
    return true;
}

// Today and the moment a day ahead, worked out once per listing: local-time
// arithmetic asks the time zone database, and even a QDate's year is a
// calendar computation, both far too slow to do per line.
struct DateContext
{
    explicit DateContext(const QDateTime& now)
    {
        const QDate today = now.date();
        year = today.year();
        month = today.month();
        day = today.day();
        const QDateTime limit = now.addDays(1);
        limitYear = limit.date().year();
        limitKey = minuteKey(limit.date().month(), limit.date().day(), limit.time());
    }
    // Month, day and time as one number in their order; 64 bits, as the
    // day is whatever number the line held.
    static qint64 minuteKey(qint64 month, qint64 day, QTime t)
    {
        return ((month * 32 + day) * 24 + t.hour()) * 60 + t.minute();
    }
    int year;
    int month;
    int day;
    int limitYear;
    qint64 limitKey;
};

// "dd.mm.yyyy hh:nn" written by hand: printf costs more than the rest of a
// line's parsing. The values are in range, the caller has checked them.
struct DateText
{
    char text[16];
    operator QByteArrayView() const { return QByteArrayView(text, sizeof text); }
};

DateText dateText(int day, int month, int year, QTime time)
{
    DateText d;
    const auto put2 = [&d](int at, int v) {
        d.text[at] = char('0' + v / 10);
        d.text[at + 1] = char('0' + v % 10);
    };
    put2(0, day);
    d.text[2] = '.';
    put2(3, month);
    d.text[5] = '.';
    put2(6, year / 100);
    put2(8, year % 100);
    d.text[10] = ' ';
    put2(11, time.hour());
    d.text[13] = ':';
    put2(14, time.minute());
    return d;
}

// The date of a listing line, or false when the day does not exist.
// month 0: not a month word.
bool listingDate(int month, QByteArrayView dayWord, QByteArrayView rest, const DateContext& ctx, DateText& out)
{
    int year = ctx.year;
    if (month == 0)
        month = ctx.month;
    int day = ctx.day;
    readInt(dayWord, day);
    QTime time(0, 0);
    if (rest.contains(':')) {
        readTime(rest, time);
        // ls shows a time instead of the year for the last six months, so a
        // date lying ahead of today is last year's.
        if (ctx.limitYear == year && DateContext::minuteKey(month, day, time) > ctx.limitKey)
            --year;
    } else if (!rest.isEmpty()) {
        readInt(rest, year);
    }
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    out = dateText(day, month, year, time);
    return true;
}

QString formatDate(int month, QByteArrayView dayWord, QByteArrayView rest, const DateContext& ctx)
{
    DateText d;
    return listingDate(month, dayWord, rest, ctx, d) ? QString::fromLatin1(QByteArrayView(d)) : QString();
}

// Names are mostly ASCII, which reads the same in every encoding.
QString decodeName(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return RemoteText::decode(bytes.toByteArray());
    }
    return QString::fromLatin1(bytes);
}

// Permissions, owners, groups, sizes and dates repeat from row to row; the
// rows share one copy of each text instead of allocating their own, which is
// most of a large listing's memory. Past its limit a pool stops growing and
// the rest allocate.
template <typename Key>
class TextPool
{
public:
    template <typename Make>
    QString get(const Key& key, Make make)
    {
        const auto it = m_pool.constFind(key);
        if (it != m_pool.constEnd())
            return *it;
        QString text = make();
        if (m_pool.size() < kLimit)
            m_pool.insert(owned(key), text);
        return text;
    }

private:
    // Lookups may use a key over borrowed bytes; the pool keeps its own copy.
    static QByteArray owned(const QByteArray& key) { return QByteArray(key.constData(), key.size()); }
    static qint64 owned(qint64 key) { return key; }

    static constexpr qsizetype kLimit = 32768;
    QHash<Key, QString> m_pool;
};

// A size column that is a plain decimal number without leading zeros, as
// its value; -1 for anything else (kept apart, as listed).
qint64 plainNumber(QByteArrayView s)
{
    if (s.isEmpty() || s.size() > 18 || (s.size() > 1 && s.front() == '0'))
        return -1;
    qint64 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

class ListingPools
{
public:
    QString word(QByteArrayView bytes)
    {
        return m_words.get(QByteArray::fromRawData(bytes.data(), bytes.size()), [bytes] { return decodeName(bytes); });
    }

    QString date(const DateText& d)
    {
        qint64 key = 0;
        for (char c : d.text)
            key = key * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
        return m_dates.get(key, [&d] { return QString::fromLatin1(QByteArrayView(d)); });
    }

    QString size(QByteArrayView token)
    {
        // Folder sizes and small files repeat; large sizes seldom do, and
        // looking them up would only fill the pool.
        const qint64 value = plainNumber(token);
        if (value < 0 || value >= kSharedSizeLimit)
            return QString::fromLatin1(token);
        return m_sizes.get(value, [token] { return QString::fromLatin1(token); });
    }

    // The Windows format's date and time columns, as listed.
    QString listedDate(QByteArrayView date, QByteArrayView time)
    {
        char buf[64];
        const qsizetype n = date.size() + 1 + time.size();
        if (n > qsizetype(sizeof buf))
            return QString::fromLatin1(date) + u' ' + QString::fromLatin1(time);
        std::memcpy(buf, date.data(), size_t(date.size()));
        buf[date.size()] = ' ';
        std::memcpy(buf + date.size() + 1, time.data(), size_t(time.size()));
        const QByteArrayView text(buf, n);
        return m_listed.get(QByteArray::fromRawData(buf, n), [text] { return QString::fromLatin1(text); });
    }

private:
    static constexpr qint64 kSharedSizeLimit = 1 << 20;
    TextPool<QByteArray> m_words;
    TextPool<QByteArray> m_listed;
    TextPool<qint64> m_dates;
    TextPool<qint64> m_sizes;
};

void setFileIcon(RemoteEntry& e, const ListingParser::Options& options, bool pictures)
{
    if (pictures && IsPictureExtension(e.Name))
        e.Icon = IconPicture;
    else if (IsBinaryExtension(e.Name, options.binaryList))
        e.Icon = IconBinary;
    else
        e.Icon = IconFile;
}

} // namespace

namespace ListingParser {

const QStringList& MonthTable()
{
    static const QStringList table{
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec"),
        QStringLiteral("Mai"), QStringLiteral("Dez"), QStringLiteral("Okt"), QStringLiteral("f\u00e9v"),
        QStringLiteral("avr"), QStringLiteral("ao\u00fb"), QStringLiteral("d\u00e9c"), QStringLiteral("mars")};
    return table;
}

int MonthNumber(const QString& word)
{
    // Month numbers of the German and French words that follow the English twelve.
    static constexpr int extra[] = {5, 12, 10, 2, 4, 8, 12, 3};
    const QStringList& table = MonthTable();
    for (int i = 0; i < table.size(); ++i) {
        if (word.compare(table.at(i), Qt::CaseInsensitive) == 0)
            return i < 12 ? i + 1 : extra[i - 12];
    }
    return 0;
}

int MonthNumber(QByteArrayView word)
{
    if (word.size() < 3 || word.size() > 8)
        return 0;
    bool ascii = true;
    for (char c : word)
        ascii = ascii && uchar(c) < 0x80;
    if (ascii) {
        // The common case, without decoding: the English and German words
        // and "avr", "mars", compared as their lower-case letters packed
        // into one number.
        static constexpr auto pack = [](const char* w) {
            quint32 v = 0;
            for (; *w; ++w)
                v = (v << 8) | quint8(*w);
            return v;
        };
        static constexpr struct { quint32 word; int month; } plain[] = {
            {pack("jan"), 1}, {pack("feb"), 2}, {pack("mar"), 3}, {pack("apr"), 4}, {pack("may"), 5},
            {pack("jun"), 6}, {pack("jul"), 7}, {pack("aug"), 8}, {pack("sep"), 9}, {pack("oct"), 10},
            {pack("nov"), 11}, {pack("dec"), 12}, {pack("mai"), 5}, {pack("dez"), 12}, {pack("okt"), 10},
            {pack("avr"), 4}, {pack("mars"), 3}};
        if (word.size() > 4)
            return 0;
        quint32 v = 0;
        for (char c : word)
            v = (v << 8) | quint8(c >= 'A' && c <= 'Z' ? c + 32 : c);
        for (const auto& p : plain) {
            if (p.word == v)
                return p.month;
        }
        return 0;
    }
    // The accented words come as Latin-1 (Western code page) or UTF-8 bytes.
    return MonthNumber(RemoteText::decode(word.toByteArray()));
}

QList<QByteArray> SplitLines(const QByteArray& data)
{
    QList<QByteArray> lines;
    // Counted first, so that a large listing's list is allocated once at its size.
    qsizetype count = 1;
    for (const char* p = data.constData(), *end = p + data.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr; ++p)
        ++count;
    lines.reserve(count);
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = data.size();
        qsizetype stop = end;
        if (stop > start && data.at(stop - 1) == '\r')
            --stop;
        lines.append(data.mid(start, stop - start));
        start = end + 1;
    }
    return lines;
}

bool IsWindowsListing(const QList<QByteArray>& lines)
{
    for (const QByteArray& line : lines) {
        if (!line.isEmpty() && (line.at(0) < '0' || line.at(0) > '9'))
            return false;
    }
    return true;
}

namespace {

DateContext dateContext(const Options& options)
{
    return DateContext(options.now.isValid() ? options.now : QDateTime::currentDateTime());
}

// The parsers fill e, a row as default-constructed; on false it holds leftovers.
bool parseUnix(const QByteArray& line, const Options& options, const DateContext& dates, ListingPools& pool,
               RemoteEntry& e)
{
    if (line.isEmpty())
        return false;
    const char type = line.at(0);
    if (type != '-' && type != 'd' && type != 'l')
        return false; // "total", devices, sockets

    TokenReader tokens(line);
    const QByteArrayView perms = tokens.next();
    tokens.next(); // link count
    const QByteArrayView owner = tokens.next();
    QByteArrayView group = tokens.next();
    QByteArrayView size = tokens.next();
    QByteArrayView month = tokens.next();
    QByteArrayView day;
    int monthNumber = MonthNumber(month);
    if (monthNumber == 0) {
        // No group column: everything from the group on sits one column left.
        day = month;
        month = size;
        size = group;
        monthNumber = MonthNumber(month);
    } else {
        day = tokens.next();
    }
    const QByteArrayView timeOrYear = tokens.next();
    QByteArrayView name = trimName(tokens.rest());

    if (type == 'l') {
        e.Kind = RemoteEntry::kindLink();
        const qsizetype arrow = name.indexOf("->");
        if (arrow >= 0) {
            e.LinkTarget = RemoteText::decode(trimName(name.sliced(arrow + 2)).toByteArray());
            name = trimName(name.first(arrow));
        }
        e.SubItemCount = 8;
    } else {
        e.Kind = type == 'd' ? RemoteEntry::kindFolder() : RemoteEntry::kindFile();
    }
    if (name.isEmpty() || name == ".")
        return false;

    e.RawName = name.toByteArray();
    e.Name = decodeName(name);
    e.RawSize = pool.size(size);
    e.Group = pool.word(group);
    e.Owner = pool.word(owner);
    if (e.isParent()) {
        e.Icon = IconParent;
    } else {
        e.m_showsSize = true;
        DateText date;
        if (listingDate(monthNumber, day, timeOrYear, dates, date))
            e.Modified = pool.date(date);
        e.Attributes = pool.word(perms);
        if (type == 'd')
            e.Icon = IconFolder;
        else if (type == 'l')
            e.Icon = IconLink;
        else
            setFileIcon(e, options, false);
    }
    return true;
}

bool parseWindows(const QByteArray& line, const Options& options, ListingPools& pool, RemoteEntry& e)
{
    TokenReader tokens(line);
    const QByteArrayView date = tokens.next();
    const QByteArrayView time = tokens.next();
    const QByteArrayView size = tokens.next();
    // The name is kept exactly as listed, inner and trailing blanks included.
    const QByteArrayView name = tokens.rest();
    if (name.isEmpty())
        return false;

    e.RawName = name.toByteArray();
    e.Name = decodeName(name);
    e.RawSize = pool.size(size == "<DIR>" ? QByteArrayView("0") : size);
    e.m_showsSize = true;
    e.Modified = pool.listedDate(date, time);
    if (line.contains("<DIR>")) {
        e.Kind = RemoteEntry::kindFolder();
        e.Icon = e.isParent() ? IconParent : IconFolder;
    } else {
        e.Kind = RemoteEntry::kindFile();
        setFileIcon(e, options, true);
    }
    return true;
}

} // namespace

bool ParseUnixLine(const QByteArray& line, const Options& options, RemoteEntry& out)
{
    ListingPools pool;
    RemoteEntry e;
    if (!parseUnix(line, options, dateContext(options), pool, e))
        return false;
    out = std::move(e);
    return true;
}

bool ParseWindowsLine(const QByteArray& line, const Options& options, RemoteEntry& out)
{
    ListingPools pool;
    RemoteEntry e;
    if (!parseWindows(line, options, pool, e))
        return false;
    out = std::move(e);
    return true;
}

Result ParseListing(const QList<QByteArray>& lines, const QByteArray& currentDir, const Options& options)
{
    Result result;
    result.isWindows = IsWindowsListing(lines);
    const DateContext dates = dateContext(options);
    ListingPools pool;

    result.rows.reserve(lines.size() + 1);
    result.rows.append(RemoteEntry::parentRow()); // dropped below when not wanted
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        // Parsed in place: a row is too large to build once more and move.
        RemoteEntry& e = result.rows.emplaceBack();
        const bool ok = result.isWindows ? parseWindows(line, options, pool, e) : parseUnix(line, options, dates, pool, e);
        if (!ok)
            result.rows.removeLast();
        else if (!result.isWindows && e.isParent())
            result.serverListedParent = true;
    }
    if (result.serverListedParent || currentDir == "/")
        result.rows.removeFirst();
    return result;
}

} // namespace ListingParser

QString FormatListingDate(const QString& text, const QDateTime& now)
{
    const QList<QByteArray> words = text.toUtf8().split(' ');
    QList<QByteArray> parts;
    for (const QByteArray& w : words) {
        if (!w.isEmpty())
            parts.append(w);
    }
    const int month = parts.isEmpty() ? 0 : ListingParser::MonthNumber(QByteArrayView(parts.at(0)));
    const QByteArray day = parts.value(1);
    const QByteArray rest = parts.mid(2).join(' ');
    return formatDate(month, day, rest, DateContext(now));
}

QString FormatListingDate(const QString& text) { return FormatListingDate(text, QDateTime::currentDateTime()); }
