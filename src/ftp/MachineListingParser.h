#pragma once
// Reads machine listings (RFC 3659): the lines of an MLSD answer and the
// entry line of an MLST answer, "fact=value;fact=value; name". The name is
// every byte after the single blank that ends the facts, kept exactly; fact
// names and type values compare without regard to case. Rows look like the
// UNIX rows of the LIST parser: sizes exact (size, or sizd for folders),
// modify (UTC) shown in local time as "dd.mm.yyyy hh:nn", unix.mode as a
// permission string such as "drwxr-xr-x", owner and group where given, and
// OS.unix=slink[:target] / OS.unix=symlink as links. The entries for the
// folder itself and its parent (type=cdir, type=pdir, ".", "..") give no
// row; a line that is not a machine listing entry is skipped and counted.
// No widgets, no network.

#include "ftp/ListingParser.h"
#include "ftp/ListingRules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <limits>

class MachineListingParser
{
public:
    explicit MachineListingParser(const ListingParser::Options& options);

    // One entry into e (default-constructed); on anything but Row, e holds leftovers.
    ListingRules::LineResult parseLine(QByteArrayView line, RemoteEntry& e);
    // A row of this parser's lines was marked as a link by its facts.
    bool sawMarkedLink() const { return m_sawMarkedLink; }

    // The whole answer: every non-empty line in order, and the parent-folder
    // row first unless currentDir is exactly "/". The rows are not sorted.
    // linksMarked, when given, tells whether any row was marked as a link.
    static ListingParser::Result parseListing(const QList<QByteArray>& lines, const QByteArray& currentDir,
                                              const ListingParser::Options& options,
                                              bool* linksMarked = nullptr);
    // The entry line of an MLST answer (its leading blank already removed).
    static bool parseEntry(const QByteArray& line, const ListingParser::Options& options, RemoteEntry& out);
    // The value of a unix.mode fact: octal digits, "0644" or "0o644".
    static bool readUnixMode(QByteArrayView value, int& mode);

private:
    // Seconds east of UTC of local time at a UTC moment. Asking the time zone
    // database costs far more than reading a line (some microseconds): the
    // offset is kept per span of days, and per day in a span whose offset
    // changes, and asked per moment only on the day it changes.
    int localOffset(qint64 utcSeconds);
    // "dd.mm.yyyy hh:nn" in local time of a UTC moment.
    QString localTimeText(qint64 utcSeconds);
    // The offset of days [firstDay, firstDay + days), or kOffsetChanges.
    static int offsetAcross(qint64 firstDay, qint64 days);
    static constexpr int kOffsetChanges = std::numeric_limits<int>::min();
    static constexpr qint64 kSpanDays = 16;

    const ListingParser::Options& m_options;
    ListingDateContext m_dates;
    ListingRules::ListingPools m_pool;
    ListingRules::LineContext m_ctx;
    qint64 m_lastDay = std::numeric_limits<qint64>::min();
    int m_lastDayOffset = 0;
    qint64 m_lastMinute = std::numeric_limits<qint64>::min();
    QString m_lastMinuteText;
    bool m_sawMarkedLink = false;
};
