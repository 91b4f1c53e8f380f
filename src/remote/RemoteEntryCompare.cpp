#include "remote/RemoteEntryCompare.h"

#include <algorithm>

namespace {

// Folders and links share the first group; a folder and a link compare
// equal as groups and are ordered by the second key like rows of one kind.
int group_of(const RemoteEntry& e)
{
    return e.isFile() ? 1 : 0;
}

int sign(qint64 v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}
int order(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int twoDigits(const QString& s, qsizetype at)
{
    const QChar a = s.at(at);
    const QChar b = s.at(at + 1);
    if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
        return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

// Minutes since year 0 of a "dd.mm.yyyy hh:nn" text, or -1. Reading it by
// hand keeps the sort of a large listing fast.
qint64 modifiedKey(const QString& s)
{
    if (s.size() != 16 || s.at(2) != u'.' || s.at(5) != u'.' || s.at(10) != u' ' || s.at(13) != u':')
        return -1;
    const int d = twoDigits(s, 0);
    const int mo = twoDigits(s, 3);
    const int y1 = twoDigits(s, 6);
    const int y2 = twoDigits(s, 8);
    const int h = twoDigits(s, 11);
    const int mi = twoDigits(s, 14);
    if (d < 1 || d > 31 || mo < 1 || mo > 12 || y1 < 0 || y2 < 0 || h < 0 || h > 23 || mi < 0 || mi > 59)
        return -1;
    const qint64 year = y1 * 100 + y2;
    return ((((year * 13 + mo) * 32 + d) * 24 + h) * 60) + mi;
}

qint64 sizeOf(const RemoteEntry& e)
{
    bool ok = false;
    const qint64 v = e.RawSize.toLongLong(&ok);
    return ok ? v : 0;
}

constexpr int kPrefixUnits = RemoteSortKey::kPrefixWords * 4;

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The first code units of the lower-case name, four to a word, so that
// comparing the words compares the texts. A missing code unit packs as 0,
// below every other: a shorter name goes first, as in the full comparison.
void packPrefix(const QString& name, quint64* words)
{
    const qsizetype n = std::min<qsizetype>(name.size(), kPrefixUnits);
    const QChar* units = name.constData();
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i)
        ascii = ascii && units[i].unicode() < 0x80;
    // Only a name with other characters up front needs the real case mapping.
    const QString lowered = ascii ? QString() : name.left(kPrefixUnits + 2).toLower();
    const QStringView low = ascii ? QStringView(name) : QStringView(lowered);
    for (int i = 0; i < kPrefixUnits; ++i) {
        const char16_t c =
            i < low.size() ? (ascii ? asciiLower(low.at(i).unicode()) : low.at(i).unicode()) : 0;
        words[i / 4] = (words[i / 4] << 16) | c;
    }
}

// The names compared after conversion to lower case, without making the
// lower-case copies while both run in ASCII, where that is one step per
// character; anything else goes through the real case mapping.
int compareLowerNames(const QString& a, const QString& b)
{
    // Read through plain pointers: this runs for every pair a sort compares.
    const QChar* ua = a.constData();
    const QChar* ub = b.constData();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = ua[i].unicode();
        const char16_t cb = ub[i].unicode();
        if (ca >= 0x80 || cb >= 0x80)
            return sign(a.toLower().compare(b.toLower(), Qt::CaseSensitive));
        if (const int d = int(asciiLower(ca)) - int(asciiLower(cb)))
            return d < 0 ? -1 : 1;
    }
    return order(a.size(), b.size());
}

} // namespace

QDateTime ParseModified(const QString& text)
{
    if (modifiedKey(text) < 0)
        return {};
    const QDate d(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
    return d.isValid() ? QDateTime(d, QTime(text.mid(11, 2).toInt(), text.mid(14, 2).toInt())) : QDateTime();
}

RemoteSortKey::RemoteSortKey(const RemoteEntry& e, int sortColumn, int row)
    : entry(&e), prefix{0, 0, 0}, row(row), group(qint8(group_of(e))), parent(e.isParent())
{
    if (sortColumn == ColumnSize)
        number = sizeOf(e);
    else if (sortColumn == ColumnModified)
        number = modifiedKey(e.Modified);
    else if (sortColumn == ColumnName || sortColumn < 0)
        packPrefix(e.Name, prefix);
}

int CompareSortKeys(const RemoteSortKey& a, const RemoteSortKey& b, int sortColumn, bool descending)
{
    if (a.parent || b.parent)
        return a.parent == b.parent ? 0 : (a.parent ? -1 : 1);

    const int dir = descending ? -1 : 1;
    switch (sortColumn) {
    case ColumnSize:
        return dir * order(a.number, b.number);
    case ColumnModified:
        if (const int g = a.group - b.group)
            return g;
        // An unreadable date (the Windows format's as-listed ones) sorts as
        // the earliest, so the order stays consistent in a mixed listing.
        return dir * order(a.number, b.number);
    case ColumnAttributes:
        return dir * sign(a.entry->Attributes.compare(b.entry->Attributes, Qt::CaseSensitive));
    default:
        if (sortColumn != ColumnName && sortColumn >= 0)
            return 0;
        if (const int g = a.group - b.group)
            return g;
        for (int i = 0; i < RemoteSortKey::kPrefixWords; ++i) {
            if (a.prefix[i] != b.prefix[i])
                return dir * (a.prefix[i] < b.prefix[i] ? -1 : 1);
        }
        return dir * compareLowerNames(a.entry->Name, b.entry->Name);
    }
}

int ListViewCompare(const RemoteEntry& a, const RemoteEntry& b, int sortColumn, bool descending)
{
    return CompareSortKeys(RemoteSortKey(a, sortColumn), RemoteSortKey(b, sortColumn), sortColumn,
                           descending);
}
