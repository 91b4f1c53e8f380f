// Feeds arbitrary bytes to the listing parser as a listing file, parses every
// line in both formats and as machine listing entries (MLSD), and sorts the rows by every column. Besides
// crashes and sanitizer reports it checks that the sort order is antisymmetric, which std::sort relies on.
//
// One run must stay cheap, or a minute covers a few thousand inputs: the rows
// kept are bounded as they are collected (not after thousands were built), and
// the all-pairs check compares sort keys worked out once per row and column
// instead of building two keys for every pair.
#include "ftp/ListingParser.h"
#include "ftp/MachineListingParser.h"
#include "remote/RemoteEntryCompare.h"

#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace {
constexpr qsizetype kRows = 200; // rows sorted by every column and checked pair by pair

int sgn(int v)
{
    return (v > 0) - (v < 0);
}

void keep(QList<RemoteEntry>& rows, const RemoteEntry& e)
{
    if (rows.size() < kRows)
        rows.append(e);
}

// Rows alike in every field compare alike with every other row, so one of each
// is enough for the checks below; the line parsers often give the same row
// for a line, and the pairs to check fall to about a tenth.
void dropRepeats(QList<RemoteEntry>& rows)
{
    const auto fields = [](const RemoteEntry& e) {
        return std::tie(e.RawName, e.Name, e.Modified, e.Attributes, e.Kind, e.RawSize, e.Group, e.Owner,
                        e.LinkTarget, e.Icon, e.SubItemCount, e.ShowsSize, e.SizeRounded);
    };
    std::sort(rows.begin(), rows.end(),
              [&](const RemoteEntry& a, const RemoteEntry& b) { return fields(a) < fields(b); });
    rows.erase(
        std::unique(rows.begin(), rows.end(),
                    [&](const RemoteEntry& a, const RemoteEntry& b) { return fields(a) == fields(b); }),
        rows.end());
}

// Every pair once, for both directions: the order is antisymmetric and a
// row compares equal to itself, which std::sort relies on.
void checkPairs(const std::vector<RemoteSortKey>& keys, int column)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        const RemoteSortKey& a = keys[i];
        if (CompareSortKeys(a, a, column, false) != 0 || CompareSortKeys(a, a, column, true) != 0)
            std::abort();
        for (size_t j = i + 1; j < keys.size(); ++j) {
            const RemoteSortKey& b = keys[j];
            for (bool desc : {false, true}) {
                if (sgn(CompareSortKeys(a, b, column, desc)) != -sgn(CompareSortKeys(b, a, column, desc)))
                    std::abort();
            }
        }
    }
}

// Sorted as the list model sorts, by the keys, and checked against the
// comparison of the rows themselves.
void sortKeys(std::vector<RemoteSortKey>& keys, int column, bool desc)
{
    std::stable_sort(keys.begin(), keys.end(), [&](const RemoteSortKey& a, const RemoteSortKey& b) {
        return CompareSortKeys(a, b, column, desc) < 0;
    });
    for (size_t i = 1; i < keys.size(); ++i) {
        if (ListViewCompare(*keys[i].entry, *keys[i - 1].entry, column, desc) < 0)
            std::abort();
    }
}

// A row's key does not depend on the direction: worked out once per column.
// The rows then take the order of the last sort (by pointer, the rows stay
// where they are), so that the next column's sort starts from this one's
// result.
void checkOrder(std::vector<const RemoteEntry*>& order, std::vector<RemoteSortKey>& keys, int column)
{
    keys.clear();
    for (size_t i = 0; i < order.size(); ++i)
        keys.emplace_back(*order[i], column, int(i));
    checkPairs(keys, column);
    for (bool desc : {false, true})
        sortKeys(keys, column, desc);
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].entry;
}
} // namespace

// AddressSanitizer keeps freed memory poisoned in a quarantine of 256 MB by
// default; at thousands of runs a second it fills within seconds and then is
// most of the resident size. A run frees about 2 MB at worst (a 4 KB input of
// line breaks reserves a row for each line, twice), so 8 MB still holds every
// block a run freed until at least four runs later.
//
// It also records the stack of every allocation and free, for the report of
// a bad access to that block, by following frame pointers. Qt is built
// without them and so is this build, so past the allocating function and its
// caller a recorded stack is mostly whatever the stack held (heap addresses
// among it): about two stacks never seen before per run, kept for good, grew
// the resident size by 20 MB a minute. Two frames stay exact; the bad access
// itself is still reported with its whole stack. For the full allocation
// stacks of a crash, run its input again with
// ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=30.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=8:malloc_context_size=2";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lines = ListingParser::SplitLines(bytes);
    ListingParser::Options options;
    options.binaryList = {".zip", ".png", "."};
    options.now = QDateTime(QDate(2027, 1, 5), QTime(10, 0));

    const ListingParser::Result listing = ListingParser::ParseListing(lines, "/fuzz", options);
    if (listing.skippedLines < 0 || listing.skippedLines > lines.size())
        std::abort();
    QList<RemoteEntry> rows = listing.rows.first(qMin(listing.rows.size(), kRows));
    RemoteEntry e;
    for (const QByteArray& line : lines) {
        if (ListingParser::ParseLine(line, options, e))
            keep(rows, e);
        if (ListingParser::ParseUnixLine(line, options, e))
            keep(rows, e);
        if (ListingParser::ParseWindowsLine(line, options, e))
            keep(rows, e);
    }
    const ListingParser::Result machine = MachineListingParser::parseListing(lines, "/fuzz", options);
    if (machine.skippedLines < 0 || machine.skippedLines > lines.size())
        std::abort();
    for (qsizetype i = 0; i < machine.rows.size() && i < 100; ++i)
        keep(rows, machine.rows.at(i));
    (void)FormatListingDate(QString::fromLatin1(bytes.left(64)), options.now);
    (void)FormatListingDate(QString::fromUtf8(bytes.left(64)), options.now);

    dropRepeats(rows);
    std::vector<const RemoteEntry*> order;
    order.reserve(size_t(rows.size()));
    for (const RemoteEntry& row : std::as_const(rows))
        order.push_back(&row);
    std::vector<RemoteSortKey> keys;
    keys.reserve(order.size());
    for (int column = -1; column < ColumnCount; ++column)
        checkOrder(order, keys, column);
    return 0;
}
