/*
 * Splits listing bytes into lines, tells the Windows format from the others, and reads single
 * lines or whole listings into rows. ParseAnyLine picks a format rule by a line's opening
 * characters, and that rule fills the row or reports why there is none. The single-line functions
 * go through parseOne, which sets up fresh pools and a date context for each call, while
 * ParseListing feeds a ListingStream. ParseAnyLine reads the first byte unchecked, so empty lines
 * must be kept from it.
 */
#include "ftp/ListingParser.h"

#include "ftp/ListingDateRules.h"
#include "ftp/ListingRules.h"
#include "ftp/ListingStream.h"

#include <cstring>

using ListingRules::LineResult;

namespace ListingRules {

namespace {

bool startsWithWord(QByteArrayView line, QByteArrayView word)
{
    return line.size() >= word.size() && line.first(word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

bool blank(QByteArrayView line)
{
    for (char c : line) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

} // namespace

// A line of a listing that is not in the Windows format, by the first rule
// its opening characters point to.
LineResult ParseAnyLine(QByteArrayView line, LineContext& ctx, RemoteEntry& e)
{
    const char first = line.at(0);
    switch (first) {
    case '-':
    case 'd':
    case 'l':
        return ParseUnixLike(line, ctx, e);
    case '+':
        return ParseEplf(line, ctx, e);
    case 'b': // devices, pipes, sockets, doors
    case 'c':
    case 'p':
    case 's':
    case 'D':
        // The second character tells a device line such as "brw-rw----" from a name with the same
        // first letter: "DATA.TXT;1" goes on to the rules below.
        if (line.size() > 1 && (line.at(1) == 'r' || line.at(1) == '-'))
            return LineResult::Ignored;
        break;
    default:
        break;
    }
    // Blank lines have to leave here, since trimmed.front() below needs at least one character.
    if (blank(line) || startsWithWord(line, "total") || startsWithWord(line, "grand total") ||
        startsWithWord(line, "directory ") || startsWithWord(line, "volume unit") ||
        startsWithWord(TrimName(line), "name "))
        return LineResult::Ignored; // block totals, VMS and MVS headers and footers
    // A number first: the size (OS/2, usually indented) or a date (DOS).
    const QByteArrayView trimmed = TrimName(line);
    if (trimmed.front() >= '0' && trimmed.front() <= '9') {
        const qsizetype blank = trimmed.indexOf(' ');
        // "1234 A 05-12-97 ..." starts with a pure number and is read as OS/2. "01-15-03 ..." has
        // dashes and is read as DOS, but if it is indented it falls through to VMS and MVS.
        if (AllDigits(blank < 0 ? trimmed : trimmed.first(blank)))
            return ParseOs2(line, ctx, e);
        if (first != ' ')
            return ParseDos(line, ctx, e);
    }
    const LineResult vms = ParseVms(line, ctx, e);
    return vms == LineResult::Unreadable ? ParseMvs(line, ctx, e) : vms;
}

} // namespace ListingRules

namespace ListingParser {

// "a\r\n\nb" gives "a", "" and "b". A final LF adds no empty line, and empty data gives an empty
// list.
QList<QByteArray> SplitLines(const QByteArray& data)
{
    QList<QByteArray> lines;
    // Counted first, so that a large listing's list is allocated once at its size.
    qsizetype count = 1;
    // Once p reaches end, memchr searches zero bytes and returns null, which ends the loop. After
    // a closing LF the count is one too high, which costs a spare place and nothing else.
    for (const char *p = data.constData(), *end = p + data.size();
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
        // Without stop > start, an empty line would test the byte before its own start.
        if (stop > start && data.at(stop - 1) == '\r')
            --stop;
        lines.append(data.mid(start, stop - start));
        start = end + 1;
    }
    return lines;
}

bool IsWindowsListing(const QList<QByteArray>& lines)
{
    // One line starting with a letter or a blank settles the answer, so an indented OS/2 size
    // column already rules out Windows.
    for (const QByteArray& line : lines) {
        if (!line.isEmpty() && (line.at(0) < '0' || line.at(0) > '9'))
            return false;
    }
    return true;
}

namespace {

ListingDateContext dateContext(const Options& options)
{
    return ListingDateContext(options.now.isValid() ? options.now : QDateTime::currentDateTime());
}

// The rule fills a local row and out is assigned on Row alone, so the caller's row survives a
// false return.
template <typename Rule>
bool parseOne(const QByteArray& line, const Options& options, Rule rule, RemoteEntry& out)
{
    if (line.isEmpty())
        return false;
    ListingRules::ListingPools pool;
    const ListingDateContext dates = dateContext(options);
    ListingRules::LineContext ctx{options, dates, pool};
    RemoteEntry e;
    if (rule(line, ctx, e) != LineResult::Row)
        return false;
    out = std::move(e);
    return true;
}

} // namespace

bool ParseLine(const QByteArray& line, const Options& options, RemoteEntry& out)
{
    return parseOne(line, options, ListingRules::ParseAnyLine, out);
}

bool ParseUnixLine(const QByteArray& line, const Options& options, RemoteEntry& out)
{
    // Ignored and Unreadable both end as false in parseOne, so the choice between them does not
    // show here.
    const auto unixOnly = [](QByteArrayView l, ListingRules::LineContext& ctx, RemoteEntry& e) {
        const char type = l.at(0);
        return type == '-' || type == 'd' || type == 'l' ? ListingRules::ParseUnixLike(l, ctx, e)
                                                         : LineResult::Ignored;
    };
    return parseOne(line, options, unixOnly, out);
}

bool ParseWindowsLine(const QByteArray& line, const Options& options, RemoteEntry& out)
{
    return parseOne(line, options, ListingRules::ParseDos, out);
}

Result ParseListing(const QList<QByteArray>& lines, const QByteArray& currentDir, const Options& options)
{
    // The stream needs this order: the lines in listing order, then finish for the result.
    ListingStream stream(currentDir, options);
    stream.reserve(lines.size());
    for (const QByteArray& line : lines)
        stream.addLine(line);
    return stream.finish();
}

} // namespace ListingParser

QString FormatListingDate(const QString& text, const QDateTime& now)
{
    const QByteArray bytes = text.toUtf8();
    ListingTokens tokens(bytes);
    ListingDateParts parts;
    const int count = ReadListingDate(tokens, 0, parts);
    ListingDateText out;
    // count is also the index of the first token after the date: in "Jan 15 2003 x" it is 3, and
    // the leftover "x" makes the result empty.
    if (count == 0 || !tokens.at(count).isEmpty() || !ListingDateToText(parts, ListingDateContext(now), out))
        return QString();
    return QString::fromLatin1(out.view());
}

QString FormatListingDate(const QString& text)
{
    return FormatListingDate(text, QDateTime::currentDateTime());
}
