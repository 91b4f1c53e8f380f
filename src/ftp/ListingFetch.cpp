#include "ftp/ListingFetch.h"

#include "ftp/FtpClient.h"
#include "ftp/MachineListingParser.h"

namespace ListingFetch {

// A walk (recursive delete or download) must never go through a link into a
// folder elsewhere. LIST tells links apart by the first column on every
// UNIX-like server. MLSD does only where the server reports a link as one:
// many servers (pyftpdlib among them) follow links and report a link to a
// folder as type=dir, and nothing in FEAT says which kind of server it is,
// since the MLST feature line names facts, not the values of the type fact.
// So walks take MLSD only once this session's server has marked a row as a
// link (type=OS.unix=slink or symlink, or link bits in unix.mode) in a
// machine listing: a server that follows links never writes such a row.
// Until then walks list with LIST. A server that marked only some links
// (say, broken ones only) would defeat this rule; none such is known here.
bool walksUseMlsd(const FtpClient& ftp)
{
    return ftp.mlsdOffered() && ftp.linksMarked();
}

bool browsingMayHideLinks(const FtpClient& ftp)
{
    return ftp.mlsdOffered() && !ftp.linksMarked();
}

bool fetch(FtpClient& ftp, Use use, Listing& out)
{
    out.lines.clear();
    if (takesMachineListing(ftp, use)) {
        if (ftp.mlsdLines(out.lines)) {
            out.machine = true;
            return true;
        }
        if (!listAfterFailedMlsd(ftp))
            return false; // a real failure, not a server without MLSD
    }
    out.machine = false;
    return ftp.dirLines(out.lines);
}

bool takesMachineListing(const FtpClient& ftp, Use use)
{
    return use == Use::Walk ? walksUseMlsd(ftp) : use == Use::Browse && ftp.mlsdOffered();
}

bool listAfterFailedMlsd(const FtpClient& ftp)
{
    return !ftp.mlsdOffered() && ftp.connected();
}

StreamedRows::StreamedRows(bool machine, const QByteArray& currentDir, const ListingParser::Options& options)
{
    if (machine)
        m_machine.emplace(currentDir, options);
    else
        m_lines.emplace(currentDir, options);
}

ListingLineSink& StreamedRows::sink()
{
    if (m_machine)
        return *m_machine;
    return *m_lines;
}

ListingParser::Result StreamedRows::finish(FtpClient& ftp)
{
    if (m_lines)
        return m_lines->finish();
    bool linksMarked = false;
    ListingParser::Result result = m_machine->finish(&linksMarked);
    if (linksMarked)
        ftp.noteLinksMarked();
    return result;
}

ListingParser::Result parse(FtpClient& ftp, const QList<QByteArray>& lines, bool machine,
                            const QByteArray& currentDir, const ListingParser::Options& options)
{
    if (!machine)
        return ListingParser::ParseListing(lines, currentDir, options);
    bool linksMarked = false;
    ListingParser::Result result =
        MachineListingParser::parseListing(lines, currentDir, options, &linksMarked);
    if (linksMarked)
        ftp.noteLinksMarked();
    return result;
}

} // namespace ListingFetch
