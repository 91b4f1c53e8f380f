#pragma once
// What the rules for the single listing formats share: the texts pooled
// across the rows of one listing, the reading of sizes and names, and the
// rules themselves. Each rule reads one line of its format into a row, as
// default-constructed; on anything but Row the row holds leftovers.

#include "ftp/ListingDateRules.h"
#include "ftp/ListingParser.h"
#include "ftp/ListingTextBlock.h"
#include "remote/RemoteEntry.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace ListingRules {

enum class LineResult {
    Row,        // the line gave a row
    Ignored,    // understood, but no row: totals, headers, devices, "."
    Unreadable, // not a line of the format
};

// Permissions, owners, groups, sizes and dates repeat from row to row; the
// rows share one copy of each text instead of allocating their own, which is
// most of a large listing's memory. Past its limit a pool stops growing and
// the rest allocate.
template <typename Key> class TextPool
{
public:
    template <typename Make> QString get(const Key& key, Make make)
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

class ListingPools
{
public:
    // The columns whose last text is kept at hand: most lines repeat the
    // permissions, owner and group of the line before.
    enum Column { Permissions, Owner, Group, OtherColumn, ColumnCount };
    QString word(QByteArrayView bytes, Column column = OtherColumn);
    // The text of a complete date.
    QString date(const ListingDateParts& d);
    // A size column as it is to be kept (see SizeText).
    QString size(QByteArrayView token);
    // The Windows format's date and time columns, as listed.
    QString listedDate(QByteArrayView date, QByteArrayView time);
    // A file's icon: a picture's only where the format shows them (Windows).
    // The icon follows from the extension alone, and a listing holds few of
    // them: the answers for recent extensions are kept.
    int fileIcon(const QString& name, const QStringList& binaryList, bool pictures);
    // Texts of one row alone (names, large sizes, exact times), in shared
    // blocks rather than an allocation each (see ListingTextBlock).
    QString decoded(QByteArrayView bytes); // as DecodeName
    QString latin1(QByteArrayView text) { return m_block.latin1(text); }
    QByteArray bytes(QByteArrayView bytes) { return m_block.bytes(bytes); }

private:
    struct LastWord
    {
        char bytes[32];
        qsizetype size = -1;
        QString text;
    };
    LastWord m_last[ColumnCount];
    struct KnownExtension
    {
        char16_t chars[8];
        qsizetype size = -1;
        bool pictures = false;
        int icon = 0;
    };
    KnownExtension m_extensions[16];
    // Dates by their key in a table of fixed size: a date seen before
    // shares its text unless another date took its slot since. Cheaper than
    // a hash that grows, for the many dates of a large listing; small until
    // the dates are many, so that a line parsed alone costs little.
    struct KnownDate
    {
        qint64 key = -1;
        QString text;
    };
    static constexpr qsizetype kFewDates = 16;
    static constexpr qsizetype kManyDates = 4096;
    std::unique_ptr<KnownDate[]> m_knownDates;
    qsizetype m_knownDateSlots = 0;
    qsizetype m_newDates = 0;
    TextPool<QByteArray> m_words;
    TextPool<QByteArray> m_listed;
    TextPool<qint64> m_sizes;
    ListingTextBlock m_block;
};

// Reads a size column that is not plain digits: "9,730" or "1.234.567"
// (thousands separators), "33.5k", "12M", "1,5G" (a decimal number with a
// binary unit, optionally followed by "B"). Writes the byte count as decimal
// digits into buf (at least 24 bytes) and returns it; an empty view when the
// token is no such size. Plain digits are not touched: the caller keeps them.
QByteArrayView ReadDecoratedSize(QByteArrayView token, char* buf);

// A size column as a row keeps it: plain digits as listed, a decorated size
// as its byte count, anything else as listed.
QString SizeText(ListingPools& pool, QByteArrayView token);
// A size column with a unit ("33.5k", "12M"): its byte count is rounded.
bool IsUnitSize(QByteArrayView token);

// Names lose blanks and tabs at both ends; CR and LF stay, so that such a
// name is kept as the server has it and is refused for commands.
QByteArrayView TrimName(QByteArrayView s);
QString DecodeName(QByteArrayView bytes);
bool AllDigits(QByteArrayView s);

struct LineContext
{
    const ListingParser::Options& options;
    const ListingDateContext& dates;
    ListingPools& pool;
};

void SetFileIcon(RemoteEntry& e, LineContext& ctx, bool pictures);
// The row's RawName and Name.
void SetName(RemoteEntry& e, LineContext& ctx, QByteArrayView name);

// "-rw-r--r-- 1 web users 1234 Jan 15 12:34 name" and its many variants;
// also NetWare's "d [RWCEAFMS] owner 512 Jan 15 12:34 name".
LineResult ParseUnixLike(QByteArrayView line, LineContext& ctx, RemoteEntry& e);
// "01-15-03  10:23AM  <DIR>  name": date and time kept as listed.
LineResult ParseDos(QByteArrayView line, LineContext& ctx, RemoteEntry& e);
// "+i8388621.48594,m825718503,r,s280,\tname"
LineResult ParseEplf(QByteArrayView line, LineContext& ctx, RemoteEntry& e);
// "NAME.TXT;1  4/9  15-JAN-2003 12:34:56  [GROUP,OWNER]  (RWED,RWED,RE,)"
LineResult ParseVms(QByteArrayView line, LineContext& ctx, RemoteEntry& e);
// OS/2: "  1234  A  05-12-97  16:44  name", "  0  DIR  05-12-97  16:44  name"
LineResult ParseOs2(QByteArrayView line, LineContext& ctx, RemoteEntry& e);

// MVS: "WYOSPT 3390  2003/05/21  1  200  FB  80  8053  PS  PUBLIC.DATA"
// (a data set; "PO" ones hold members) and "MEMBER1  01.03 2002/09/12
// 2002/09/12 11:45  10  10  0 USER1" (a member). Sizes are in tracks or
// lines there, so none is shown.
LineResult ParseMvs(QByteArrayView line, LineContext& ctx, RemoteEntry& e);

// A line of a listing that is not in the Windows format, by the first rule
// its opening characters point to.
LineResult ParseAnyLine(QByteArrayView line, LineContext& ctx, RemoteEntry& e);

// A VMS name column alone on its line: a long name whose other columns
// follow on the next line.
bool IsVmsNameOnly(QByteArrayView line);

} // namespace ListingRules
