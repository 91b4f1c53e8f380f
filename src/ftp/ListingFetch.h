#pragma once
// Lists a server folder into memory the way this session's server reads
// best, and turns the lines into rows with the parser of their kind. MLSD
// is used where the server offers machine listings (FEAT lists MLST) and
// has not refused them; otherwise, and at once after MLSD was answered with
// 500 or 502, LIST. Walks that must never descend through a link to a
// folder ask for the Walk use, which takes LIST unless the server has shown
// that its machine listings mark links (see walksUseMlsd).

#include "ftp/ListingParser.h"

#include <QByteArray>
#include <QList>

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

// fetch and parse in one, the lines parsed while the data arrives and none
// of them kept: the rows as parse gives them. False, with no rows, when the
// listing failed.
bool fetchRows(FtpClient& ftp, Use use, const QByteArray& currentDir, const ListingParser::Options& options,
               ListingParser::Result& out);

// The rows of a fetched listing, as ListingParser::ParseListing gives them.
// A machine listing that marks a link is noted in the session.
ListingParser::Result parse(FtpClient& ftp, const QList<QByteArray>& lines, bool machine,
                            const QByteArray& currentDir, const ListingParser::Options& options);

bool walksUseMlsd(const FtpClient& ftp);
// The rows the remote list shows may show a link to a folder as a folder:
// they come from MLSD that walks do not trust.
bool browsingMayHideLinks(const FtpClient& ftp);

} // namespace ListingFetch
