// The rules for the listing formats other than UNIX's: DOS/IIS, EPLF, VMS,
// OS/2 and MVS (z/OS data sets and members).

#include "ftp/ListingRules.h"

#include <QTimeZone>

namespace ListingRules {

namespace {

// Setting bit 0x20 folds ASCII case, so "AM", "pm" and "Pm" all match. The length is tested first
// because at(1) needs two bytes.
bool isAmPm(QByteArrayView s)
{
    return s.size() == 2 && (s.at(1) | 0x20) == 'm' && ((s.at(0) | 0x20) == 'a' || (s.at(0) | 0x20) == 'p');
}

// parts is a copy, so completing the date here does not reach the caller. If CompleteListingDate
// refuses it, Modified keeps the value the row came with.
void setModified(RemoteEntry& e, LineContext& ctx, ListingDateParts parts)
{
    if (CompleteListingDate(parts, ctx.dates))
        e.Modified = ctx.pool.date(parts);
}

// Call this after SetName: SetFileIcon works from e.Name, and an unset name would give the icon of
// a file without an extension.
void setKindAndIcon(RemoteEntry& e, LineContext& ctx, bool folder, bool pictures)
{
    e.ShowsSize = true;
    if (folder) {
        e.Kind = RemoteEntry::kindFolder();
        e.Icon = e.isParent() ? IconParent : IconFolder;
    } else {
        e.Kind = RemoteEntry::kindFile();
        SetFileIcon(e, ctx, pictures);
    }
}

} // namespace

// Columns are taken by position and not checked for being a date or a size, so the caller must
// know that the format fits. A line with too few columns leaves the name empty.
LineResult ParseDos(QByteArrayView line, LineContext& ctx, RemoteEntry& e)
{
    ListingTokens t(line);
    const QByteArrayView date = t.at(0);
    QByteArrayView time = t.at(1);
    int sizeAt = 2;
    // A separate AM/PM token moves the size one column on: in "01-15-03 10:23 PM 512 a.txt" the
    // size is token 3, not token 2.
    if (isAmPm(t.at(2))) { // "10:23 PM"
        time = t.span(1, 2);
        sizeAt = 3;
    }
    const QByteArrayView size = t.at(sizeAt);
    // The name is kept exactly as listed, inner and trailing blanks included.
    const QByteArrayView name = t.restAfter(sizeAt);
    if (name.isEmpty())
        return LineResult::Unreadable;

    SetName(e, ctx, name);
    e.RawSize = size == "<DIR>" ? ctx.pool.size("0") : SizeText(ctx.pool, size);
    e.SizeRounded = IsUnitSize(size);
    e.Modified = ctx.pool.listedDate(date, time);
    setKindAndIcon(e, ctx, line.contains("<DIR>"), true);
    return LineResult::Row;
}

LineResult ParseEplf(QByteArrayView line, LineContext& ctx, RemoteEntry& e)
{
    const qsizetype tab = line.indexOf('\t');
    // At least the leading '+' must stand before the tab; with the tab at 0 the length tab - 1
    // below would be negative.
    if (tab < 1)
        return LineResult::Unreadable;
    const QByteArrayView name = line.sliced(tab + 1);
    if (name.isEmpty())
        return LineResult::Unreadable;
    if (name == ".")
        return LineResult::Ignored;
    bool folder = false;
    QByteArrayView size("0");
    // -1 marks a missing time, since 0 is a valid one. The size limit in the loop lets at most 11
    // digits through, well within qint64.
    qint64 mtime = -1;
    // Facts may come in any order and unknown ones are passed over.
    // "+i8388621.48594,m825718503,r,s280,\tname" gives size 280 and mtime 825718503; the comma
    // before the tab leaves facts empty, which ends the loop. A lone "s" is passed over because
    // AllDigits refuses an empty text.
    for (QByteArrayView facts = line.sliced(1, tab - 1); !facts.isEmpty();) {
        const qsizetype comma = facts.indexOf(',');
        const QByteArrayView fact = comma < 0 ? facts : facts.first(comma);
        facts = comma < 0 ? QByteArrayView() : facts.sliced(comma + 1);
        if (fact == "/")
            folder = true;
        else if (fact.startsWith('s') && AllDigits(fact.sliced(1)))
            size = fact.sliced(1);
        else if (fact.startsWith('m') && AllDigits(fact.sliced(1)) && fact.size() <= 12)
            mtime = fact.sliced(1).toLongLong();
    }
    SetName(e, ctx, name);
    e.RawSize = ctx.pool.size(size);
    if (mtime >= 0) {
        // 825718503 is 22:15:03 on 1 March 1996 in UTC; the row gets that moment in the local
        // zone, to the minute.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(mtime, QTimeZone::utc()).toLocalTime();
        ListingDateParts parts;
        parts.year = local.date().year();
        parts.month = local.date().month();
        parts.day = local.date().day();
        parts.hour = local.time().hour();
        parts.minute = local.time().minute();
        setModified(e, ctx, parts);
    }
    setKindAndIcon(e, ctx, folder, false);
    return LineResult::Row;
}

// "LONGNAME.TXT;12" alone matches; with a further column such as "4/9" it does not. At least one
// character must stand before the semicolon.
bool IsVmsNameOnly(QByteArrayView line)
{
    ListingTokens t(line);
    const QByteArrayView name = t.at(0);
    const qsizetype semi = name.lastIndexOf(';');
    return semi > 0 && AllDigits(name.sliced(semi + 1)) && t.at(1).isEmpty();
}

// The checks all come before the first write to e, so Unreadable leaves the row untouched and
// ParseAnyLine can hand the same row to ParseMvs.
LineResult ParseVms(QByteArrayView line, LineContext& ctx, RemoteEntry& e)
{
    ListingTokens t(line);
    QByteArrayView name = t.at(0);
    const qsizetype semi = name.lastIndexOf(';');
    if (semi < 1 || !AllDigits(name.sliced(semi + 1)))
        return LineResult::Unreadable;
    name = name.first(semi); // the newest version is opened by the bare name
    // Blocks used, or "used/allocated"; a block is 512 bytes.
    QByteArrayView blocks = t.at(1);
    if (const qsizetype slash = blocks.indexOf('/'); slash >= 0)
        blocks = blocks.first(slash);
    // Twelve digits times 512 still fit easily into a qint64.
    if (!AllDigits(blocks) || blocks.size() > 12)
        return LineResult::Unreadable;
    ListingDateParts parts;
    const int dateTokens = ReadListingDate(t, 2, parts);
    if (dateTokens == 0)
        return LineResult::Unreadable;
    // "SUB.DIR;1" has lost its version by now and becomes the folder "SUB". The length test keeps
    // a bare ".DIR" from being cut to an empty name.
    const bool folder = name.size() > 4 && name.last(4).compare(".DIR", Qt::CaseInsensitive) == 0;
    if (folder)
        name.chop(4);

    SetName(e, ctx, name);
    // "4/9" gives 4 * 512 = 2048 bytes. Whole blocks are counted, not bytes, hence SizeRounded.
    e.RawSize = ctx.pool.size(QByteArray::number(blocks.toLongLong() * 512));
    e.SizeRounded = true;
    setModified(e, ctx, parts);
    // The two columns after the date are told apart by their opening bracket, so either may be
    // missing or come first.
    for (int i = 2 + dateTokens; i < 2 + dateTokens + 2; ++i) {
        const QByteArrayView column = t.at(i);
        if (column.startsWith('[') && column.endsWith(']')) {
            // "[GROUP,OWNER]" or "[OWNER]"
            const QByteArrayView inner = column.sliced(1, column.size() - 2);
            const qsizetype comma = inner.indexOf(',');
            e.Owner = ctx.pool.word(comma < 0 ? inner : inner.sliced(comma + 1));
            e.Group = ctx.pool.word(comma < 0 ? QByteArrayView() : inner.first(comma));
        } else if (column.startsWith('(')) {
            e.Attributes = ctx.pool.word(column);
        }
    }
    setKindAndIcon(e, ctx, folder, false);
    return LineResult::Row;
}

LineResult ParseOs2(QByteArrayView line, LineContext& ctx, RemoteEntry& e)
{
    ListingTokens t(line);
    const QByteArrayView size = t.at(0);
    if (!AllDigits(size))
        return LineResult::Unreadable;
    bool folder = false;
    int at = 1;
    ListingDateParts parts;
    int dateTokens = 0;
    // The date may start at token 1, 2 or 3, and what stands before it must be one to three
    // capital letters. If token 3 is no date either, dateTokens stays 0 and the line is refused
    // below.
    for (; at <= 3; ++at) {
        if ((dateTokens = ReadListingDate(t, at, parts)) != 0)
            break;
        // Attribute letters: "A", "R", "HS", or "DIR" for a folder.
        const QByteArrayView attr = t.at(at);
        if (attr.isEmpty() || attr.size() > 3)
            return LineResult::Unreadable;
        for (char c : attr) {
            if (c < 'A' || c > 'Z')
                return LineResult::Unreadable;
        }
        folder = folder || attr == "DIR";
    }
    if (dateTokens == 0)
        return LineResult::Unreadable;
    // The index is that of the last date token: a date of two tokens starting at token 2 puts the
    // name after token 3.
    const QByteArrayView name = TrimName(t.restAfter(at + dateTokens - 1));
    if (name.isEmpty())
        return LineResult::Unreadable;
    if (name == ".")
        return LineResult::Ignored;
    SetName(e, ctx, name);
    e.RawSize = ctx.pool.size(size);
    setModified(e, ctx, parts);
    setKindAndIcon(e, ctx, folder, false);
    return LineResult::Row;
}

LineResult ParseMvs(QByteArrayView line, LineContext& ctx, RemoteEntry& e)
{
    ListingTokens t(line);
    int last = 0;
    // last ends as the index of the last token, because the data set's name and organisation are
    // found by counting from the end.
    while (last + 1 < ListingTokens::kMaxTokens && !t.at(last + 1).isEmpty())
        ++last;
    ListingDateParts parts;
    bool folder = false;
    QByteArrayView name;
    // No date is read here, so parts.month stays 0 and setModified is skipped below.
    if (last == 1 && t.at(0) == "Migrated") {
        name = t.at(1); // on tape: no columns but the name
    } else if (last >= 3 && ReadListingDate(t, 2, parts) == 1) {
        ListingDateParts changed;
        // Both tests must hold for a member: a version with a dot, as "01.03", and a second date
        // in token 3. A data set line such as "WYOSPT 3390 2003/05/21 1 ..." fails the first.
        if (t.at(1).contains('.') && ReadListingDate(t, 3, changed) != 0) {
            // A member: name, version, created, changed date and time, ...
            parts = changed;
            name = t.at(0);
        } else {
            // A data set: volume, unit, referred, ..., organisation, name.
            // A partitioned one holds members, listed like a folder.
            name = t.at(last);
            folder = t.at(last - 1) == "PO" || t.at(last - 1) == "PO-E";
        }
    } else {
        return LineResult::Unreadable;
    }
    // "'PUBLIC.DATA'" loses its quotes, while a bare pair of quotes stays, so the name cannot
    // become empty here.
    if (name.size() > 2 && name.front() == '\'' && name.back() == '\'')
        name = name.sliced(1, name.size() - 2);
    SetName(e, ctx, name);
    if (parts.month != 0)
        setModified(e, ctx, parts);
    setKindAndIcon(e, ctx, folder, false);
    return LineResult::Row;
}

} // namespace ListingRules
