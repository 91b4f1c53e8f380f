#pragma once
// Turns the lines of a LIST reply into remote list rows. A listing is in the
// Windows/IIS format ("01-15-03 10:23AM <DIR> name") when every line begins
// with a digit; otherwise each line is read by the first rule that fits it:
// the UNIX long listing in its many variants ("drwxr-xr-x 2 web users 4096
// Jan 15 12:34 name", see ListingUnixRule.cpp and ListingDateRules.h),
// NetWare, EPLF, VMS, OS/2, and DOS lines among others. Lines are bytes of
// any content and length; no line makes the parser fail, a line it cannot
// read is skipped and counted. No widgets, no network: the fuzzer links
// this alone.

#include "remote/RemoteEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ListingParser {

struct Options
{
    QStringList binaryList; // lower-case extensions with their dot
    QDateTime now;          // "today" for dates without a year; null = the clock
};

struct Result
{
    QVector<RemoteEntry> rows;
    bool isWindows = false;
    bool serverListedParent = false; // a UNIX ".." line was accepted
    // Lines that no rule could read; totals, headers, devices and "." are
    // understood and not counted.
    int skippedLines = 0;
};

// The listing file's bytes split at LF; one CR before the LF is dropped, so a
// CR inside a name survives (and marks the name as not sendable).
QList<QByteArray> SplitLines(const QByteArray& data);

// Windows format exactly when every non-empty line begins with a digit;
// a listing without lines counts as Windows.
bool IsWindowsListing(const QList<QByteArray>& lines);

// One line of its format; false when the line gives no row. ParseLine reads
// a line of a listing that is not in the Windows format, by every rule
// (a VMS name alone on its line, whose columns follow on the next, gives
// no row here); ParseUnixLine only by the UNIX rule.
bool ParseLine(const QByteArray& line, const Options& options, RemoteEntry& out);
bool ParseUnixLine(const QByteArray& line, const Options& options, RemoteEntry& out);
bool ParseWindowsLine(const QByteArray& line, const Options& options, RemoteEntry& out);

// The whole listing: format decision, every non-empty line parsed in order,
// and the parent-folder row put first unless the server listed ".." (UNIX
// format only) or currentDir is exactly "/". The rows are not sorted.
Result ParseListing(const QList<QByteArray>& lines, const QByteArray& currentDir, const Options& options);

} // namespace ListingParser

// A listing line's date columns ("Mon dd hh:nn", "Mon dd yyyy" or any other
// form the date rules read) -> "dd.mm.yyyy hh:nn". A time of day without a
// year lying more than a day after now belongs to the previous year, as ls
// means it. A text that is not wholly a date, or a day the month does not
// have in that year, gives an empty text: no part is ever taken from now.
QString FormatListingDate(const QString& text, const QDateTime& now);
QString FormatListingDate(const QString& text);
