// Feeds arbitrary bytes to the listing parser as a listing file, parses every
// line in both formats and as machine listing entries (MLSD), and sorts the rows by every column. Besides
// crashes and sanitizer reports it checks that the sort order is antisymmetric, which std::sort relies on.
#include "ftp/ListingParser.h"
#include "ftp/MachineListingParser.h"
#include "ftp/RemoteEntryCompare.h"

#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {
int sgn(int v)
{
    return (v > 0) - (v < 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lines = ListingParser::SplitLines(bytes);
    ListingParser::Options options;
    options.binaryList = {".zip", ".png", "."};
    options.now = QDateTime(QDate(2027, 1, 5), QTime(10, 0));

    ListingParser::Result result = ListingParser::ParseListing(lines, "/fuzz", options);
    RemoteEntry e;
    for (const QByteArray& line : lines) {
        if (ListingParser::ParseLine(line, options, e))
            result.rows.append(e);
        if (ListingParser::ParseUnixLine(line, options, e))
            result.rows.append(e);
        if (ListingParser::ParseWindowsLine(line, options, e))
            result.rows.append(e);
    }
    const ListingParser::Result machine = MachineListingParser::parseListing(lines, "/fuzz", options);
    if (machine.skippedLines < 0 || machine.skippedLines > lines.size())
        std::abort();
    for (qsizetype i = 0; i < machine.rows.size() && i < 100; ++i)
        result.rows.append(machine.rows.at(i));
    (void)FormatListingDate(QString::fromLatin1(bytes.left(64)), options.now);
    (void)FormatListingDate(QString::fromUtf8(bytes.left(64)), options.now);
    if (result.skippedLines < 0 || result.skippedLines > lines.size())
        std::abort();

    if (result.rows.size() > 200)
        result.rows.resize(200);
    for (int column = -1; column < ColumnCount; ++column) {
        for (bool desc : {false, true}) {
            for (const RemoteEntry& a : result.rows) {
                for (const RemoteEntry& b : result.rows) {
                    if (sgn(ListViewCompare(a, b, column, desc)) != -sgn(ListViewCompare(b, a, column, desc)))
                        std::abort();
                }
            }
            std::stable_sort(result.rows.begin(), result.rows.end(),
                             [&](const RemoteEntry& a, const RemoteEntry& b) {
                                 return ListViewCompare(a, b, column, desc) < 0;
                             });
        }
    }
    return 0;
}
