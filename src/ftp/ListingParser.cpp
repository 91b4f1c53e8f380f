#include "ftp/ListingParser.h"

#include "common/RemoteText.h"
#include "common/hg.h"
#include "ftp/ExtensionTests.h"

#include <QDate>
#include <QTime>

namespace {

// Reads blank-separated tokens: a token runs to the next blank or the end of
// the line, and the run of blanks after it is skipped.
class TokenReader
{
public:
    explicit TokenReader(const QByteArray& line) : m_line(line) { skipBlanks(); }

    QByteArray next()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_line.size() && m_line.at(m_pos) != ' ')
            ++m_pos;
        QByteArray token = m_line.mid(start, m_pos - start);
        skipBlanks();
        return token;
    }
    // Everything from the first non-blank after the last token, as it is.
    QByteArray rest() const { return m_line.mid(m_pos); }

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
QByteArray trimName(const QByteArray& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s.at(b) == ' ' || s.at(b) == '\t'))
        ++b;
    while (e > b && (s.at(e - 1) == ' ' || s.at(e - 1) == '\t'))
        --e;
    return s.mid(b, e - b);
}

QString latin1(const QByteArray& b) { return QString::fromLatin1(b); }

// Whole number with optional sign and nothing else.
bool readInt(QStringView s, int& value)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

// "h:mm" / "hh:mm" (seconds, if any, ignored); false when not a time of day.
bool readTime(QStringView s, QTime& time)
{
    const qsizetype colon = s.indexOf(u':');
    int h = -1;
    int m = -1;
    if (!readInt(s.left(colon), h))
        return false;
    QStringView minutes = s.mid(colon + 1);
    const qsizetype second = minutes.indexOf(u':');
    if (second >= 0)
        minutes = minutes.left(second);
    if (!readInt(minutes, m))
        return false;
    const QTime t(h, m);
    if (!t.isValid())
        return false;
    time = t;
    return true;
}

void setFileIcon(TRemoteEntry& e, const ListingParser::Options& options, bool pictures)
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

int MonthNumber(const QByteArray& word)
{
    if (word.size() < 3 || word.size() > 8)
        return 0;
    // The accented words come as Latin-1 (Western code page) or UTF-8 bytes.
    return MonthNumber(RemoteText::decode(word));
}

QList<QByteArray> SplitLines(const QByteArray& data)
{
    QList<QByteArray> lines;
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

bool ParseUnixLine(const QByteArray& line, const Options& options, TRemoteEntry& out)
{
    if (line.isEmpty())
        return false;
    const char type = line.at(0);
    if (type != '-' && type != 'd' && type != 'l')
        return false; // "total", devices, sockets

    TokenReader tokens(line);
    const QByteArray perms = tokens.next();
    tokens.next(); // link count
    const QByteArray owner = tokens.next();
    QByteArray group = tokens.next();
    QByteArray size = tokens.next();
    QByteArray month = tokens.next();
    QByteArray day;
    if (MonthNumber(month) == 0) {
        // No group column: everything from the group on sits one column left.
        day = month;
        month = size;
        size = group;
    } else {
        day = tokens.next();
    }
    const QByteArray timeOrYear = tokens.next();
    QByteArray name = trimName(tokens.rest());

    TRemoteEntry e;
    if (type == 'l') {
        e.Kind = TRemoteEntry::kindLink();
        const qsizetype arrow = name.indexOf("->");
        if (arrow >= 0) {
            e.RawLinkTarget = trimName(name.mid(arrow + 2));
            e.LinkTarget = RemoteText::decode(e.RawLinkTarget);
            name = trimName(name.left(arrow));
        }
        e.SubItemCount = 8;
    } else {
        e.Kind = type == 'd' ? TRemoteEntry::kindFolder() : TRemoteEntry::kindFile();
    }
    if (name.isEmpty() || name == ".")
        return false;

    e.RawName = name;
    e.Name = RemoteText::decode(name);
    e.RawSize = latin1(size);
    e.Group = RemoteText::decode(group);
    e.Owner = RemoteText::decode(owner);
    if (e.isParent()) {
        e.Icon = IconParent;
    } else {
        e.DisplaySize = FormatFileSize(e.RawSize, false);
        const QString date = RemoteText::decode(month) + u' ' + latin1(day) + u' ' + latin1(timeOrYear);
        e.Modified = FormatListingDate(date, options.now);
        e.Attributes = latin1(perms);
        if (type == 'd')
            e.Icon = IconFolder;
        else if (type == 'l')
            e.Icon = IconLink;
        else
            setFileIcon(e, options, false);
    }
    out = std::move(e);
    return true;
}

bool ParseWindowsLine(const QByteArray& line, const Options& options, TRemoteEntry& out)
{
    TokenReader tokens(line);
    const QByteArray date = tokens.next();
    const QByteArray time = tokens.next();
    const QByteArray size = tokens.next();
    // The name is kept exactly as listed, inner and trailing blanks included.
    const QByteArray name = tokens.rest();
    if (name.isEmpty())
        return false;

    TRemoteEntry e;
    e.RawName = name;
    e.Name = RemoteText::decode(name);
    e.RawSize = size == "<DIR>" ? QStringLiteral("0") : latin1(size);
    e.DisplaySize = FormatFileSize(e.RawSize, false);
    e.Modified = latin1(date) + u' ' + latin1(time);
    if (line.contains("<DIR>")) {
        e.Kind = TRemoteEntry::kindFolder();
        e.Icon = e.isParent() ? IconParent : IconFolder;
    } else {
        e.Kind = TRemoteEntry::kindFile();
        setFileIcon(e, options, true);
    }
    out = std::move(e);
    return true;
}

Result ParseListing(const QList<QByteArray>& lines, const QByteArray& currentDir, const Options& options)
{
    Result result;
    result.isWindows = IsWindowsListing(lines);
    Options opts = options;
    if (!opts.now.isValid())
        opts.now = QDateTime::currentDateTime();

    result.rows.reserve(lines.size() + 1);
    result.rows.append(TRemoteEntry::parentRow()); // dropped below when not wanted
    TRemoteEntry e;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const bool ok = result.isWindows ? ParseWindowsLine(line, opts, e) : ParseUnixLine(line, opts, e);
        if (!ok)
            continue;
        if (!result.isWindows && e.isParent())
            result.serverListedParent = true;
        result.rows.append(std::move(e));
    }
    if (result.serverListedParent || currentDir == "/")
        result.rows.removeFirst();
    return result;
}

} // namespace ListingParser

QString FormatListingDate(const QString& text, const QDateTime& now)
{
    const QDate today = now.date();
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    int year = today.year();
    int month = words.isEmpty() ? 0 : ListingParser::MonthNumber(words.at(0));
    if (month == 0)
        month = today.month();
    int day = today.day();
    if (words.size() > 1)
        readInt(words.at(1), day);
    QTime time(0, 0);
    const QString rest = words.mid(2).join(u' ');
    if (rest.contains(u':')) {
        readTime(rest, time);
        // ls shows a time instead of the year for the last six months, so a
        // date lying ahead of today is last year's.
        const QDateTime limit = now.addDays(1);
        const QDate ld = limit.date();
        const QTime lt = limit.time();
        if (ld.year() == year) {
            // 64 bits: the day is whatever number the line held.
            const auto key = [](qint64 mo, qint64 d, QTime t) {
                return ((mo * 32 + d) * 24 + t.hour()) * 60 + t.minute();
            };
            if (key(month, day, time) > key(ld.month(), ld.day(), lt))
                --year;
        }
    } else if (!rest.isEmpty()) {
        readInt(rest, year);
    }
    if (year < 1 || year > 9999)
        return {};
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    return date.toString(QStringLiteral("dd.MM.yyyy")) + u' ' + time.toString(QStringLiteral("HH:mm"));
}

QString FormatListingDate(const QString& text) { return FormatListingDate(text, QDateTime::currentDateTime()); }
