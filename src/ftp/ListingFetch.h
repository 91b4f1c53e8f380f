#pragma once
// Lists a server folder into memory the way this session's server reads
// best, and turns the lines into rows with the parser of their kind. MLSD
// is used where the server offers machine listings (FEAT lists MLST) and
// has not refused them; otherwise, and at once after MLSD was answered with
// 500 or 502, LIST. Walks that must never descend through a link to a
// folder ask for the Walk use, which takes LIST unless the server has shown
// that its machine listings mark links (see walksUseMlsd).

#include "ftp/ListingParser.h"
#include "ftp/ListingStream.h"

#include <QByteArray>
#include <QList>

#include <optional>

class FtpClient;

namespace ListingFetch {

// Browse: MLSD where offered. Walk: see walksUseMlsd. List: LIST always,
// for what only LIST shows on many servers (links, the special mode bits).
enum class Use { Browse, Walk, List };

struct Listing
{
    QList<QByteArray> lines;
    bool machine = false; // MLSD lines, else LIST lines
};

// Lists ftp.HostFileName (empty: the folder the server is in). False, with
// no lines, when the listing failed; the reason is ftp.errorMessage().
bool fetch(FtpClient& ftp, Use use, Listing& out);

// Whether a listing for use goes out as MLSD on this session now.
bool takesMachineListing(const FtpClient& ftp, Use use);
// After a failed MLSD: the server has shown it has none (500, 502) and LIST
// is worth asking; false for a real failure.
bool listAfterFailedMlsd(const FtpClient& ftp);

// The rows of one listing parsed while its data arrive, none of its lines
// kept: the rows as parse gives them. The reader is the engine's sink for
// the one listing (dirIntoAsync or mlsdIntoAsync) and must outlive it.
class StreamedRows
{
public:
    StreamedRows(bool machine, const QByteArray& currentDir, const ListingParser::Options& options);
    ListingLineSink& sink();
    // After the listing succeeded; a machine listing that marked a link is
    // noted in the session.
    ListingParser::Result finish(FtpClient& ftp);

private:
    std::optional<ListingStream> m_lines;
    std::optional<MachineListingStream> m_machine;
};

// The rows of a fetched listing, as ListingParser::ParseListing gives them.
// A machine listing that marks a link is noted in the session.
ListingParser::Result parse(FtpClient& ftp, const QList<QByteArray>& lines, bool machine,
                            const QByteArray& currentDir, const ListingParser::Options& options);

bool walksUseMlsd(const FtpClient& ftp);
// The rows the remote list shows may show a link to a folder as a folder:
// they come from MLSD that walks do not trust.
bool browsingMayHideLinks(const FtpClient& ftp);

} // namespace ListingFetch
