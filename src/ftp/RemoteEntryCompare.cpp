#include "ftp/RemoteEntryCompare.h"

namespace {

// Folders and links share the first group; a folder and a link compare
// equal as groups and are ordered by the second key like rows of one kind.
int group_of(const TRemoteEntry& e) { return e.isFile() ? 1 : 0; }

int sign(qint64 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
int order(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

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

qint64 sizeOf(const TRemoteEntry& e)
{
    bool ok = false;
    const qint64 v = e.RawSize.toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

QDateTime ParseModified(const QString& text)
{
    if (modifiedKey(text) < 0)
        return {};
    const QDate d(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
    return d.isValid() ? QDateTime(d, QTime(text.mid(11, 2).toInt(), text.mid(14, 2).toInt())) : QDateTime();
}

RemoteSortKey::RemoteSortKey(const TRemoteEntry& e, int sortColumn, int row)
    : entry(&e), number(0), prefix{0, 0}, row(row), group(qint8(group_of(e))), parent(e.isParent())
{
    if (sortColumn == ColumnSize) {
        number = sizeOf(e);
    } else if (sortColumn == ColumnModified) {
        number = modifiedKey(e.Modified);
    } else if (sortColumn == ColumnName || sortColumn < 0) {
        // toLower hands back the same shared text when nothing changes, so
        // the common all-lower-case name costs no copy.
        lowName = e.Name.toLower();
        // Most comparisons end within the first code units; packed into
        // numbers, those are decided without reaching the text. A missing
        // code unit packs as 0, below every other: a shorter name goes
        // first, as in the full comparison.
        for (qsizetype i = 0; i < 8; ++i)
            prefix[i / 4] = (prefix[i / 4] << 16) | (i < lowName.size() ? lowName.at(i).unicode() : 0u);
    }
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
        for (int i = 0; i < 2; ++i) {
            if (a.prefix[i] != b.prefix[i])
                return dir * (a.prefix[i] < b.prefix[i] ? -1 : 1);
        }
        return dir * sign(a.lowName.compare(b.lowName, Qt::CaseSensitive));
    }
}

int ListViewCompare(const TRemoteEntry& a, const TRemoteEntry& b, int sortColumn, bool descending)
{
    return CompareSortKeys(RemoteSortKey(a, sortColumn), RemoteSortKey(b, sortColumn), sortColumn, descending);
}
