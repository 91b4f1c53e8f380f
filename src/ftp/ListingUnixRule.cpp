// The UNIX long listing as servers really write it. The date is what holds
// a line together: once it is found, the name is everything after it, the
// size the column just before it, and the columns between the permissions
// and the size are link count, owner and group, as many as there are.

#include "ftp/ListingRules.h"

#include "common/RemoteText.h"

namespace ListingRules {

namespace {

struct DateAt
{
    int at = -1;   // first token of the date
    int count = 0; // tokens it takes
    ListingDateParts parts;
};

// The usual places first (with and without a group column), then every
// place after the first column behind the permissions.
DateAt findDate(ListingTokens& t, int firstField)
{
    DateAt d;
    for (int at : {firstField + 4, firstField + 3}) {
        if ((d.count = ReadListingDate(t, at, d.parts)) != 0) {
            d.at = at;
            return d;
        }
    }
    for (int at = firstField + 1; at < ListingTokens::kMaxTokens && !t.at(at).isEmpty(); ++at) {
        if (at == firstField + 3 || at == firstField + 4)
            continue;
        if ((d.count = ReadListingDate(t, at, d.parts)) != 0) {
            d.at = at;
            return d;
        }
    }
    d.count = 0;
    return d;
}

// A view from the start of a to the end of b, both inside one line.
QByteArrayView joined(QByteArrayView a, QByteArrayView b)
{
    return QByteArrayView(a.data(), b.data() + b.size() - a.data());
}

struct Columns
{
    QByteArrayView owner;
    QByteArrayView group;
    QByteArrayView size;
};

// The columns from firstField up to the date's first token.
Columns readColumns(ListingTokens& t, int firstField, int dateAt, bool netware)
{
    Columns c;
    c.size = t.at(dateAt - 1);
    int n = dateAt - 1 - firstField; // columns before the size
    QByteArrayView runGroup;
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (!c.size.isEmpty() && !digit(c.size.front()) && digit(c.size.back())) {
        // A long group name runs into a wide size: "staff1234567".
        qsizetype digitsAt = c.size.size();
        while (digit(c.size.at(digitsAt - 1)))
            --digitsAt;
        if (uchar(c.size.at(digitsAt - 1)) >= 'A') {
            runGroup = c.size.first(digitsAt);
            c.size = c.size.sliced(digitsAt);
            ++n;
        }
    }
    const auto field = [&](int k) {
        return !runGroup.isEmpty() && k == n - 1 ? runGroup : t.at(firstField + k);
    };
    int first = 0;
    // A leading number is the link count, unless the two columns after
    // it are all there is and it is the owner of a numeric group.
    if (!netware && n >= 1 && AllDigits(field(0)) && (n != 2 || !AllDigits(field(1))))
        first = 1;
    if (n - first >= 1)
        c.owner = field(first);
    if (n - first >= 2)
        c.group = joined(field(first + 1), field(n - 1));
    else if (n - first == 1 && !netware)
        c.group = c.size; // owner only: the group column keeps the size, as listed
    return c;
}

} // namespace

LineResult ParseUnixLike(QByteArrayView line, LineContext& ctx, RemoteEntry& e)
{
    const char type = line.at(0);
    ListingTokens t(line);
    const bool netware = t.at(0).size() == 1 && t.at(1).startsWith('[');
    const int firstField = netware ? 2 : 1;
    const QByteArrayView perms = netware ? t.span(0, 1) : t.at(0);

    DateAt date = findDate(t, firstField);
    Columns columns;
    QByteArrayView name;
    if (date.at >= 0) {
        columns = readColumns(t, firstField, date.at, netware);
        name = TrimName(t.restAfter(date.at + date.count - 1));
    } else if (!netware && !t.at(8).isEmpty()) {
        // No date that can be read: the columns at their usual places.
        columns = {t.at(2), t.at(3), t.at(4)};
        name = TrimName(t.restAfter(7));
    } else {
        return LineResult::Unreadable;
    }

    if (type == 'l') {
        e.Kind = RemoteEntry::kindLink();
        const qsizetype arrow = name.indexOf("->");
        if (arrow >= 0) {
            e.LinkTarget = ctx.pool.decoded(TrimName(name.sliced(arrow + 2)));
            name = TrimName(name.first(arrow));
        }
        e.SubItemCount = 8;
    } else {
        e.Kind = type == 'd' ? RemoteEntry::kindFolder() : RemoteEntry::kindFile();
    }
    if (name == ".")
        return LineResult::Ignored;
    if (name.isEmpty())
        return LineResult::Unreadable;

    SetName(e, ctx, name);
    e.RawSize = SizeText(ctx.pool, columns.size);
    e.SizeRounded = IsUnitSize(columns.size);
    e.Group = ctx.pool.word(columns.group, ListingPools::Group);
    e.Owner = ctx.pool.word(columns.owner, ListingPools::Owner);
    if (e.isParent()) {
        e.Icon = IconParent;
        return LineResult::Row;
    }
    e.ShowsSize = true;
    if (date.at >= 0 && CompleteListingDate(date.parts, ctx.dates))
        e.Modified = ctx.pool.date(date.parts);
    e.Attributes = ctx.pool.word(perms, ListingPools::Permissions);
    if (type == 'd')
        e.Icon = IconFolder;
    else if (type == 'l')
        e.Icon = IconLink;
    else
        SetFileIcon(e, ctx, false);
    return LineResult::Row;
}

} // namespace ListingRules
