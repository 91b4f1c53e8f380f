#pragma once
// The dates of listing lines. Servers write them in many ways: "Jan 15
// 12:34", "Oct 08, 2002 09:47", "26. Juli 2003", "3 29 03:26", "3月 29日
// 03:26", "2003-01-15 12:34", "15-JAN-2003", "01-15 2003" and more. Each way
// is one small rule that tells how many tokens of a line it takes; the
// first rule that takes the tokens at a place wins. A rule reads the parts
// as written; a date is only complete once a year is known, either written
// or, for a time of day without one, worked out as ls means it.

#include "ftp/ListingTokens.h"

#include <QByteArrayView>
#include <QDateTime>

struct ListingDateParts
{
    int year = 0; // 0: not written
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    bool hasTime = false;
};

// Today and the moment a day ahead, worked out once per listing: local-time
// arithmetic asks the time zone database, far too slow to do per line.
struct ListingDateContext
{
    explicit ListingDateContext(const QDateTime& now);
    // Month, day and time as one number in their order.
    static qint64 minuteKey(qint64 month, qint64 day, int hour, int minute)
    {
        return ((month * 32 + day) * 24 + hour) * 60 + minute;
    }
    int year;
    int limitYear;
    qint64 limitKey;
};

// "dd.mm.yyyy hh:nn", written by hand: printf costs more than the rest of a
// line's parsing.
struct ListingDateText
{
    char text[16];
    QByteArrayView view() const { return QByteArrayView(text, sizeof text); }
};

// How many tokens from token `at` on make a date, 0 when no date begins there.
int ReadListingDate(ListingTokens& tokens, int at, ListingDateParts& parts);

// Makes the parts a complete date, working out a missing year; false when
// there is no year to work out or the day does not exist.
bool CompleteListingDate(ListingDateParts& parts, const ListingDateContext& ctx);
// The text of complete parts.
ListingDateText ListingDateTextOf(const ListingDateParts& parts);
// Both in one; false as CompleteListingDate.
bool ListingDateToText(ListingDateParts parts, const ListingDateContext& ctx, ListingDateText& out);

// Month number (1-12) of a month word in English, German, French, Spanish,
// Italian or Dutch, short or long, with or without a closing dot, in any
// letter case (accented letters as UTF-8 or Latin-1); 0 for any other word.
int ListingMonthWord(QByteArrayView word);
