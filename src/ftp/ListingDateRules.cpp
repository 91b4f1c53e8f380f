#include "ftp/ListingDateRules.h"

#include <QDate>

#include <array>

namespace {

constexpr quint64 pack(const char* w)
{
    quint64 v = 0;
    for (; *w; ++w)
        v = (v << 8) | quint8(*w);
    return v;
}

struct MonthWord
{
    quint64 key;
    int month;
};

// Lower-case, without the closing dot; the English short words first, as
// they are by far the most common. Accented words in UTF-8 and in Latin-1.
constexpr MonthWord kMonthWords[] = {
    {pack("jan"), 1},
    {pack("feb"), 2},
    {pack("mar"), 3},
    {pack("apr"), 4},
    {pack("may"), 5},
    {pack("jun"), 6},
    {pack("jul"), 7},
    {pack("aug"), 8},
    {pack("sep"), 9},
    {pack("oct"), 10},
    {pack("nov"), 11},
    {pack("dec"), 12},
    // English long forms
    {pack("january"), 1},
    {pack("february"), 2},
    {pack("march"), 3},
    {pack("april"), 4},
    {pack("june"), 6},
    {pack("july"), 7},
    {pack("august"), 8},
    {pack("sept"), 9},
    {pack("october"), 10},
    {pack("november"), 11},
    {pack("december"), 12},
    // German
    {pack("januar"), 1},
    {pack("februar"), 2},
    {pack("m\xc3\xa4r"), 3},
    {pack("m\xe4r"), 3},
    {pack("m\xc3\xa4rz"), 3},
    {pack("m\xe4rz"), 3},
    {pack("maerz"), 3},
    {pack("mrz"), 3},
    {pack("mai"), 5},
    {pack("juni"), 6},
    {pack("juli"), 7},
    {pack("okt"), 10},
    {pack("oktober"), 10},
    {pack("dez"), 12},
    {pack("dezember"), 12},
    // French
    {pack("janv"), 1},
    {pack("janvier"), 1},
    {pack("f\xc3\xa9v"), 2},
    {pack("f\xe9v"), 2},
    {pack("f\xc3\xa9vr"), 2},
    {pack("f\xe9vr"), 2},
    {pack("f\xe9vrier"), 2},
    {pack("mars"), 3},
    {pack("avr"), 4},
    {pack("avril"), 4},
    {pack("juin"), 6},
    {pack("juil"), 7},
    {pack("juillet"), 7},
    {pack("ao\xc3\xbb"), 8},
    {pack("ao\xfb"), 8},
    {pack("ao\xc3\xbbt"), 8},
    {pack("ao\xfbt"), 8},
    {pack("d\xc3\xa9"
          "c"),
     12},
    {pack("d\xe9"
          "c"),
     12},
    // Spanish, Italian, Dutch
    {pack("ene"), 1},
    {pack("abr"), 4},
    {pack("ago"), 8},
    {pack("dic"), 12},
    {pack("gen"), 1},
    {pack("mag"), 5},
    {pack("giu"), 6},
    {pack("lug"), 7},
    {pack("set"), 9},
    {pack("ott"), 10},
    {pack("mrt"), 3},
    {pack("mei"), 5},
    // Portuguese, Swedish, Danish, Norwegian
    {pack("fev"), 2},
    {pack("out"), 10},
    {pack("maj"), 5},
    {pack("des"), 12},
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 1 to maxDigits decimal digits and nothing else.
bool digits(QByteArrayView s, int maxDigits, int& value)
{
    if (s.isEmpty() || s.size() > maxDigits)
        return false;
    int v = 0;
    for (char c : s) {
        if (!isDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// The year, month and day markers of Chinese, Japanese and Korean dates: in
// UTF-8, and in the legacy encodings servers still send without saying so
// (Shift-JIS, EUC-JP, GBK/GB18030, Big5, EUC-KR). Each has a lead byte of
// 0x80 or above; the second byte of a two-byte marker may be ASCII (Shift-JIS
// 年 ends in 'N', Big5 年 in '~'), so a marker is matched whole, never by
// its last byte alone. No marker of one role is a marker of another in any
// of these encodings.
enum class Marker { Year, Month, Day };

struct MarkerBytes
{
    const char* bytes[3]; // year, month, day
};

constexpr MarkerBytes kMarkers[] = {
    {{"\xe5\xb9\xb4", "\xe6\x9c\x88", "\xe6\x97\xa5"}}, // 年 月 日, UTF-8
    {{"\xeb\x85\x84", "\xec\x9b\x94", "\xec\x9d\xbc"}}, // 년 월 일, UTF-8
    {{"\x94N", "\x8c\x8e", "\x93\xfa"}},                // Shift-JIS
    {{"\xc7\xaf", "\xb7\xee", "\xc6\xfc"}},             // EUC-JP
    {{"\xc4\xea", "\xd4\xc2", "\xc8\xd5"}},             // GBK, GB18030
    {{"\xa6~", "\xa4\xeb", "\xa4\xe9"}},                // Big5
    {{"\xb3\xe2", "\xbf\xf9", "\xc0\xcf"}},             // EUC-KR
};

// The length of the marker of role m that ends s, 0 when none does.
qsizetype markerAtEnd(QByteArrayView s, Marker m)
{
    for (const MarkerBytes& set : kMarkers) {
        const QByteArrayView marker(set.bytes[int(m)]);
        if (s.size() > marker.size() && s.endsWith(marker))
            return marker.size();
    }
    return 0;
}

QByteArrayView dropMarker(QByteArrayView s, Marker m)
{
    return s.chopped(markerAtEnd(s, m));
}

bool readMonthNumber(QByteArrayView s, int& month)
{
    return digits(dropMarker(s, Marker::Month), 2, month) && month >= 1 && month <= 12;
}

// A day, with a closing dot (German), comma (US, before the year) or day marker.
bool readDay(QByteArrayView s, int& day, bool* comma = nullptr)
{
    s = dropMarker(s, Marker::Day);
    if (!s.isEmpty() && (s.back() == '.' || s.back() == ',')) {
        if (comma)
            *comma = s.back() == ',';
        s.chop(1);
    }
    return digits(s, 2, day) && day >= 1 && day <= 31;
}

bool readYear(QByteArrayView s, int& year)
{
    return digits(dropMarker(s, Marker::Year), 4, year) && year >= 1000;
}

// Two-digit years: up to 69 this century, from 70 the last.
bool readShortYear(QByteArrayView s, int& year)
{
    if (s.size() == 4)
        return readYear(s, year);
    if (s.size() != 2 || !digits(s, 2, year))
        return false;
    year += year < 70 ? 2000 : 1900;
    return true;
}

// "h:mm", "hh:mm", seconds ignored, an AM/PM suffix heeded.
bool readTime(QByteArrayView s, int& hour, int& minute)
{
    const qsizetype colon = s.indexOf(':');
    if (colon < 1 || colon > 2)
        return false;
    int h = 0;
    int m = 0;
    if (!digits(s.first(colon), 2, h))
        return false;
    QByteArrayView tail = s.sliced(colon + 1);
    if (tail.size() < 2 || !digits(tail.first(2), 2, m))
        return false;
    tail = tail.sliced(2);
    if (tail.size() >= 3 && tail.front() == ':' && isDigit(tail.at(1)) && isDigit(tail.at(2))) {
        tail = tail.sliced(3);
        // Fractions of a second ("ls --full-time")
        if (tail.size() >= 2 && tail.front() == '.' && isDigit(tail.at(1))) {
            tail = tail.sliced(1);
            while (!tail.isEmpty() && isDigit(tail.front()))
                tail = tail.sliced(1);
        }
    }
    if (!tail.isEmpty()) {
        if (tail.size() != 2 || (tail.at(1) | 0x20) != 'm' || h < 1 || h > 12)
            return false;
        const char ap = char(tail.at(0) | 0x20);
        if (ap != 'a' && ap != 'p')
            return false;
        h = h % 12 + (ap == 'p' ? 12 : 0);
    }
    if (h > 23 || m > 59)
        return false;
    hour = h;
    minute = m;
    return true;
}

bool readTime(QByteArrayView s, ListingDateParts& p)
{
    if (!readTime(s, p.hour, p.minute))
        return false;
    p.hasTime = true;
    return true;
}

// What ls writes after month and day: a time this year or a year.
bool readTimeOrYear(QByteArrayView s, ListingDateParts& p)
{
    return readTime(s, p) || readYear(s, p.year);
}

// ---- the rules: each returns the tokens it takes, 0 when it does not fit ----

// "Jan 15 12:34", "Jan 15 2003", "Oct 08, 2002 09:47"
int monthWordFirst(ListingTokens& t, int at, ListingDateParts& p)
{
    if ((p.month = ListingMonthWord(t.at(at))) == 0)
        return 0;
    bool comma = false;
    if (!readDay(t.at(at + 1), p.day, &comma))
        return 0;
    if (comma) {
        if (!readYear(t.at(at + 2), p.year))
            return 0;
        return readTime(t.at(at + 3), p) ? 4 : 3;
    }
    return readTimeOrYear(t.at(at + 2), p) ? 3 : 0;
}

// "26. Juli 12:34", "2. Okt. 2003", "15 Jan 2003", "15 Jan, 2003", and
// "15.Jan. 2003" with day and month run together
int dayFirst(ListingTokens& t, int at, ListingDateParts& p)
{
    const QByteArrayView first = t.at(at);
    if (readDay(first, p.day)) {
        if ((p.month = ListingMonthWord(t.at(at + 1))) == 0)
            return 0;
        return readTimeOrYear(t.at(at + 2), p) ? 3 : 0;
    }
    const qsizetype dot = first.indexOf('.');
    if (dot < 1 || dot > 2 || !readDay(first.first(dot + 1), p.day) ||
        (p.month = ListingMonthWord(first.sliced(dot + 1))) == 0)
        return 0;
    return readTimeOrYear(t.at(at + 1), p) ? 2 : 0;
}

// "3 29 03:26", "3月 29日 2003", "1월 15일 12:34", and "3月29日 03:26" run together
int numericMonthFirst(ListingTokens& t, int at, ListingDateParts& p)
{
    const QByteArrayView first = t.at(at);
    if (readMonthNumber(first, p.month)) {
        if (!readDay(t.at(at + 1), p.day))
            return 0;
        return readTimeOrYear(t.at(at + 2), p) ? 3 : 0;
    }
    // The month marker inside the token: month and day in one.
    for (qsizetype i = 1; i < first.size() && i <= 2; ++i) {
        if (uchar(first.at(i)) < 0x80)
            continue;
        for (const qsizetype length : {3, 2}) {
            if (i + length >= first.size() || markerAtEnd(first.first(i + length), Marker::Month) != length)
                continue;
            if (readMonthNumber(first.first(i + length), p.month) && readDay(first.sliced(i + length), p.day))
                return readTimeOrYear(t.at(at + 1), p) ? 2 : 0;
        }
        return 0;
    }
    return 0;
}

// "2003年 3月 29日 12:34", "2003년 1월 15일"
int markedYearFirst(ListingTokens& t, int at, ListingDateParts& p)
{
    const QByteArrayView first = t.at(at);
    const qsizetype marker = markerAtEnd(first, Marker::Year);
    if (marker == 0 || first.size() != 4 + marker || !readYear(first, p.year) ||
        !readMonthNumber(t.at(at + 1), p.month) || !readDay(t.at(at + 2), p.day))
        return 0;
    return readTime(t.at(at + 3), p) ? 4 : 3;
}

// One token of numbers joined by '-', '/' or '.': "2003-01-15", "2003/01/15",
// "2003.01.15", "15-01-2003", "15.01.2003", "01-15-03", "15-JAN-03",
// "15-Jan-2003", then an optional time; or "01-15" followed by a year or time.
int joinedNumbers(ListingTokens& t, int at, ListingDateParts& p)
{
    const QByteArrayView s = t.at(at);
    if (s.size() < 3 || s.size() > 11 || !isDigit(s.front()))
        return 0;
    const qsizetype a =
        s.indexOf('-') >= 0 ? s.indexOf('-') : (s.indexOf('/') >= 0 ? s.indexOf('/') : s.indexOf('.'));
    if (a < 1)
        return 0;
    const char sep = s.at(a);
    const qsizetype b = s.indexOf(sep, a + 1);
    const QByteArrayView p0 = s.first(a);
    if (b < 0) {
        // Month and day; the year or time is the next token.
        if (sep == '.' || !readMonthNumber(p0, p.month) || !readDay(s.sliced(a + 1), p.day))
            return 0;
        return readTimeOrYear(t.at(at + 1), p) ? 2 : 0;
    }
    const QByteArrayView p1 = s.sliced(a + 1, b - a - 1);
    const QByteArrayView p2 = s.sliced(b + 1);
    int x = 0;
    int y = 0;
    if (p0.size() == 4) {
        if (!readYear(p0, p.year) || !readMonthNumber(p1, p.month) || !readDay(p2, p.day))
            return 0;
    } else if (!readShortYear(p2, p.year) || !digits(p0, 2, x)) {
        return 0;
    } else if ((p.month = ListingMonthWord(p1)) != 0) {
        p.day = x;
    } else if (!digits(p1, 2, y)) {
        return 0;
    } else {
        // Day first unless that cannot be; with a two-digit year the DOS
        // habit of month first decides where both could be.
        const bool monthFirst = x <= 12 && (y > 12 || p2.size() == 2);
        p.month = monthFirst ? x : y;
        p.day = monthFirst ? y : x;
    }
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31)
        return 0;
    if (!readTime(t.at(at + 1), p))
        return 1;
    // A time zone offset after the time ("+0100") belongs to the date.
    const QByteArrayView zone = t.at(at + 2);
    const bool offset = zone.size() == 5 && (zone.front() == '+' || zone.front() == '-') &&
                        isDigit(zone.at(1)) && isDigit(zone.at(2)) && isDigit(zone.at(3)) &&
                        isDigit(zone.at(4));
    return offset ? 3 : 2;
}

using DateRule = int (*)(ListingTokens&, int, ListingDateParts&);
constexpr std::array<DateRule, 4> kNumberRules{numericMonthFirst, dayFirst, joinedNumbers, markedYearFirst};

} // namespace

int ListingMonthWord(QByteArrayView word)
{
    // "Jan.", "Jan," and "Jan.," as localized listings write them
    if (!word.isEmpty() && word.back() == ',')
        word.chop(1);
    if (!word.isEmpty() && word.back() == '.')
        word.chop(1);
    if (word.size() < 3 || word.size() > 8)
        return 0;
    quint64 key = 0;
    for (char c : word)
        key = (key << 8) | quint8(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const MonthWord& m : kMonthWords) {
        if (m.key == key)
            return m.month;
    }
    return 0;
}

int ReadListingDate(ListingTokens& tokens, int at, ListingDateParts& parts)
{
    const QByteArrayView first = tokens.at(at);
    if (first.isEmpty())
        return 0;
    if (!isDigit(first.front())) {
        parts = {};
        return monthWordFirst(tokens, at, parts);
    }
    for (DateRule rule : kNumberRules) {
        parts = {};
        if (const int n = rule(tokens, at, parts))
            return n;
    }
    return 0;
}

ListingDateContext::ListingDateContext(const QDateTime& now)
{
    // The same time of day on the next day, worked out on the date alone:
    // the time zone is not asked (it costs a look at the zone file), and a
    // day ahead is a bound for dates written without a year, where the hour
    // a clock change moves does not matter.
    const QDate today = now.date();
    const QTime time = now.time();
    const QDate tomorrow = today.addDays(1);
    year = today.year();
    limitYear = tomorrow.year();
    limitKey = minuteKey(tomorrow.month(), tomorrow.day(), time.hour(), time.minute());
}

bool CompleteListingDate(ListingDateParts& p, const ListingDateContext& ctx)
{
    if (p.year == 0) {
        if (!p.hasTime)
            return false;
        // ls shows a time instead of the year for the last six months, so a
        // date lying ahead of today is last year's.
        p.year = ctx.year;
        if (ctx.limitYear == p.year &&
            ListingDateContext::minuteKey(p.month, p.day, p.hour, p.minute) > ctx.limitKey)
            --p.year;
    }
    return p.year >= 1 && p.year <= 9999 && QDate::isValid(p.year, p.month, p.day);
}

ListingDateText ListingDateTextOf(const ListingDateParts& p)
{
    ListingDateText out;
    const auto put2 = [&out](int at, int v) {
        out.text[at] = char('0' + v / 10);
        out.text[at + 1] = char('0' + v % 10);
    };
    put2(0, p.day);
    out.text[2] = '.';
    put2(3, p.month);
    out.text[5] = '.';
    put2(6, p.year / 100);
    put2(8, p.year % 100);
    out.text[10] = ' ';
    put2(11, p.hour);
    out.text[13] = ':';
    put2(14, p.minute);
    return out;
}

bool ListingDateToText(ListingDateParts parts, const ListingDateContext& ctx, ListingDateText& out)
{
    if (!CompleteListingDate(parts, ctx))
        return false;
    out = ListingDateTextOf(parts);
    return true;
}
