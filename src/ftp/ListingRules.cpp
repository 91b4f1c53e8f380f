/*
 * Turns the columns of a listing line into the texts and icons a row keeps, sharing repeated ones
 * across the listing. Size tokens are first normalised to plain byte counts and then handed to
 * ListingPools, which looks texts up by bytes, number or date key and creates them on a miss.
 * Texts unlikely to repeat go to the shared text block instead. The pools live as long as one
 * listing's parsing context, and the icon cache relies on every call passing the same binary list.
 */
#include "ftp/ListingRules.h"

#include "common/FileKinds.h"
#include "common/RemoteText.h"

#include <cstring>
#include <iterator>

namespace ListingRules {

namespace {

// A size column that is a plain decimal number without leading zeros, as
// its value; -1 for anything else (kept apart, as listed).
qint64 plainNumber(QByteArrayView s)
{
    // Eighteen digits cannot overflow a qint64. "007" is refused because the pool is keyed by
    // value and would hand back the text "7".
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

// buf needs room for the 20 digits of the largest quint64. No terminator is written, and the
// returned view is valid as long as buf is.
QByteArrayView writeNumber(quint64 v, char* buf)
{
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = 0; i < n; ++i)
        buf[i] = tmp[n - 1 - i];
    return QByteArrayView(buf, n);
}

int unitPower(char c)
{
    switch (c | 0x20) {
    case 'k':
        return 1;
    case 'm':
        return 2;
    case 'g':
        return 3;
    case 't':
        return 4;
    default:
        return 0;
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "33.5k", "1,5M", "12G", "2.0KB": the number before the unit, at most one
// decimal separator, times 1024 per unit step.
QByteArrayView unitSize(QByteArrayView s, char* buf)
{
    // The token must not be empty here. "2.0KB" becomes "2.0K", while "123b" becomes "123", has no
    // unit left and is refused.
    if ((s.back() | 0x20) == 'b')
        s.chop(1);
    if (s.size() < 2)
        return {};
    const int power = unitPower(s.back());
    if (power == 0)
        return {};
    s.chop(1);
    quint64 whole = 0;
    quint64 fraction = 0;
    quint64 scale = 1;
    bool separator = false;
    int count = 0;
    for (char c : s) {
        if (c == '.' || c == ',') {
            if (separator || count == 0)
                return {};
            separator = true;
            continue;
        }
        // Twelve digits in all, before and after the separator, keep whole from overflowing.
        if (!isDigit(c) || ++count > 12)
            return {};
        if (separator) {
            // Three decimals are used; further ones are checked as digits but dropped.
            if (scale < 1000) {
                fraction = fraction * 10 + quint64(c - '0');
                scale *= 10;
            }
        } else {
            whole = whole * 10 + quint64(c - '0');
        }
    }
    // A separator without a digit after it, as in "12.k", is refused.
    if (count == 0 || (separator && scale == 1))
        return {};
    const quint64 unit = quint64(1) << (10 * power);
    // The product is held to 2^62, so for 't' the largest whole number is 4194304.
    if (whole > (quint64(1) << 62) / unit)
        return {};
    // Half of scale is added to round to the nearest byte. "33.5k" gives 33 * 1024 + (5 * 1024 +
    // 5) / 10 = 33792 + 512 = 34304.
    return writeNumber(whole * unit + (fraction * unit + scale / 2) / scale, buf);
}

// "9,730", "1.234.567": groups of three digits after the first.
QByteArrayView groupedSize(QByteArrayView s, char* buf)
{
    const qsizetype first = s.indexOf(s.contains(',') ? ',' : '.');
    // 23 characters hold at most six groups of three digits, and those 18 digits fit into v. A
    // token without a separator has first at -1 and leaves here.
    if (first < 1 || first > 3 || s.size() > 23)
        return {};
    const char sep = s.at(first);
    quint64 v = 0;
    int run = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s.at(i);
        if (c == sep) {
            // The first group may be shorter than three digits; the later ones may not. "9,730"
            // gives 9730, "12,34" fails at the check after the loop.
            if (i > first && run != 3)
                return {};
            run = 0;
        } else if (isDigit(c)) {
            v = v * 10 + quint64(c - '0');
            ++run;
        } else {
            return {};
        }
    }
    if (run != 3)
        return {};
    return writeNumber(v, buf);
}

} // namespace

QString ListingPools::word(QByteArrayView bytes, Column column)
{
    LastWord& last = m_last[column];
    // A stored size is at most 32, so the comparison stays inside last.bytes. The initial size of
    // -1 matches nothing, and empty input skips memcmp because its pointer may be null.
    if (last.size == bytes.size() &&
        (bytes.isEmpty() || std::memcmp(last.bytes, bytes.data(), size_t(bytes.size())) == 0))
        return last.text;
    // The key borrows the line's bytes to look up without allocating; the pool copies them when it
    // inserts.
    QString text = m_words.get(QByteArray::fromRawData(bytes.data(), bytes.size()),
                               [bytes] { return DecodeName(bytes); });
    // A longer word leaves the remembered one in place, still consistent with its text.
    if (bytes.size() <= qsizetype(sizeof last.bytes)) {
        if (!bytes.isEmpty())
            std::memcpy(last.bytes, bytes.data(), size_t(bytes.size()));
        last.size = bytes.size();
        last.text = text;
    }
    return text;
}

QString ListingPools::date(const ListingDateParts& d)
{
    // Each part has its own range in the key, so two different valid dates cannot share one: 15
    // January 2003 12:34 gives 1199945554.
    const qint64 key = ((((qint64(d.year) * 13 + d.month) * 32 + d.day) * 24 + d.hour) * 60) + d.minute;
    // The table starts with 16 slots and is replaced by one of 4096 once more than 64 misses were
    // counted. The old entries are dropped, which costs sharing but leaves the rows' texts intact.
    if (m_knownDateSlots == 0 || (m_knownDateSlots == kFewDates && m_newDates > 4 * kFewDates)) {
        m_knownDateSlots = m_knownDateSlots == 0 ? kFewDates : kManyDates;
        m_knownDates = std::make_unique<KnownDate[]>(size_t(m_knownDateSlots));
    }
    // Unsigned arithmetic lets the product wrap, and the shift keeps its upper 24 bits, which are
    // the better mixed ones.
    KnownDate& known =
        m_knownDates[size_t((quint64(key) * 0x9E3779B97F4A7C15ull) >> 40) % size_t(m_knownDateSlots)];
    if (known.key != key) {
        ++m_newDates;
        known.text = m_block.latin1(ListingDateTextOf(d).view());
        known.key = key;
    }
    return known.text;
}

QString ListingPools::size(QByteArrayView token)
{
    // Folder sizes and small files repeat; large sizes seldom do, and
    // looking them up would only fill the pool.
    static constexpr qint64 kSharedSizeLimit = 1 << 20;
    const qint64 value = plainNumber(token);
    if (value < 0 || value >= kSharedSizeLimit)
        return m_block.latin1(token);
    return m_sizes.get(value, [token] { return QString::fromLatin1(token); });
}

QString ListingPools::listedDate(QByteArrayView date, QByteArrayView time)
{
    char buf[64];
    const qsizetype n = date.size() + 1 + time.size();
    // A pair too long for the buffer is joined without pooling.
    if (n > qsizetype(sizeof buf))
        return QString::fromLatin1(date) + u' ' + QString::fromLatin1(time);
    std::memcpy(buf, date.data(), size_t(date.size()));
    buf[date.size()] = ' ';
    std::memcpy(buf + date.size() + 1, time.data(), size_t(time.size()));
    const QByteArrayView text(buf, n);
    // The key lies over the stack buffer, which is sound because an insertion makes its own copy.
    return m_listed.get(QByteArray::fromRawData(buf, n), [text] { return QString::fromLatin1(text); });
}

QByteArrayView ReadDecoratedSize(QByteArrayView token, char* buf)
{
    if (token.isEmpty() || !isDigit(token.front()))
        return {};
    // The last character decides: "12M" is read as a unit size, "9,730" as a grouped one.
    if (!isDigit(token.back()))
        return unitSize(token, buf);
    return groupedSize(token, buf);
}

bool IsUnitSize(QByteArrayView token)
{
    char buf[24];
    return !token.isEmpty() && !isDigit(token.back()) && isDigit(token.front()) &&
           !unitSize(token, buf).isEmpty();
}

QString SizeText(ListingPools& pool, QByteArrayView token)
{
    char buf[24];
    if (!AllDigits(token)) {
        const QByteArrayView bytes = ReadDecoratedSize(token, buf);
        if (!bytes.isEmpty())
            return pool.size(bytes);
    }
    return pool.size(token);
}

QByteArrayView TrimName(QByteArrayView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s.at(b) == ' ' || s.at(b) == '\t'))
        ++b;
    while (e > b && (s.at(e - 1) == ' ' || s.at(e - 1) == '\t'))
        --e;
    return s.sliced(b, e - b);
}

// Names are mostly ASCII, which reads the same in every encoding.
QString DecodeName(QByteArrayView bytes)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass as
    // ASCII.
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return RemoteText::decode(bytes.toByteArray());
    }
    return QString::fromLatin1(bytes);
}

bool AllDigits(QByteArrayView s)
{
    // Callers rely on this to refuse a missing number, such as an empty version after a semicolon.
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

int ListingPools::fileIcon(const QString& name, const QStringList& binaryList, bool pictures)
{
    const auto compute = [&] {
        if (pictures && IsPictureExtension(name))
            return int(IconPicture);
        return int(IsBinaryExtension(name, binaryList) ? IconBinary : IconFile);
    };
    // The extension as the file-kind tests find it: from the last dot, unless
    // a path separator follows it.
    qsizetype dot = name.size() - 1;
    while (dot >= 0 && name.at(dot) != u'.' && name.at(dot) != u'/' && name.at(dot) != u'\\' &&
           name.at(dot) != u':')
        --dot;
    // Names without an extension, or with one over 8 characters counting the dot, are worked out
    // each time.
    if (dot < 0 || name.at(dot) != u'.' || name.size() - dot > qsizetype(std::size(m_extensions[0].chars)))
        return compute();
    const QStringView ext = QStringView(name).sliced(dot);
    // ".jpeg" with pictures on goes to slot (5 * 7 + 103 * 3 + 1) % 16 = 9. Extensions that meet
    // in a slot replace each other.
    KnownExtension& known =
        m_extensions[(ext.size() * 7 + ext.back().unicode() * 3 + (pictures ? 1 : 0)) % 16];
    // pictures is part of the match because the same extension can give a picture icon or a plain
    // one.
    if (known.size == ext.size() && known.pictures == pictures &&
        std::memcmp(known.chars, ext.utf16(), size_t(ext.size()) * sizeof(char16_t)) == 0)
        return known.icon;
    known.icon = compute();
    known.size = ext.size();
    known.pictures = pictures;
    std::memcpy(known.chars, ext.utf16(), size_t(ext.size()) * sizeof(char16_t));
    return known.icon;
}

QString ListingPools::decoded(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return m_block.text(RemoteText::decode(bytes.toByteArray()));
    }
    return m_block.latin1(bytes);
}

void SetName(RemoteEntry& e, LineContext& ctx, QByteArrayView name)
{
    // RawName keeps the server's bytes, which decoding into Name might not give back.
    e.RawName = ctx.pool.bytes(name);
    e.Name = ctx.pool.decoded(name);
}

void SetFileIcon(RemoteEntry& e, LineContext& ctx, bool pictures)
{
    e.Icon = ctx.pool.fileIcon(e.Name, ctx.options.binaryList, pictures);
}

} // namespace ListingRules
