#pragma once
// The listing parsers fed line by line while a listing arrives, so that no
// line is kept once it is read: a LIST listing (ListingStream) and a
// machine listing (MachineListingStream). Their rows are exactly those of
// ListingParser::ParseListing and MachineListingParser::parseListing, which
// are built on them.
//
// A LIST listing is in the Windows format only when every non-empty line
// begins with a digit, which only its end can tell. Until a line says
// otherwise the stream reads lines by the Windows rule. Most lines that
// begin with a digit read the same by either rule (a DOS date first); the
// few that may not (a first column of digits alone, as OS/2 writes its
// sizes, and a VMS name alone on its line with the line after it) are kept,
// back to back in one block, and read again once, by the other rules, when
// a line decides against the Windows format. So what is kept is at most
// those lines' bytes, never more than the listing itself (whose bounds the
// engine enforces), and nothing at all for a real Windows listing or for a
// listing whose first line decides.
//
// Once a listing is known not to be in the Windows format its lines no
// longer depend on the lines before them (but for a VMS name alone on its
// line, whose columns follow on the next). From then on the lines are
// gathered in blocks (after the first thousand, which are read as they
// come), never cut after such a name, and each block is read
// on a worker thread into rows of its own; the rows are joined in order as
// the blocks are done, and the last block is read by the caller of finish().
// A server that writes a large listing in one burst is then read by several
// threads at once, instead of by one after the last byte came.

#include "ftp/ListingBuffer.h"
#include "ftp/ListingParser.h"
#include "ftp/ListingRules.h"
#include "ftp/MachineListingParser.h"

#include <QByteArray>
#include <QList>

#include <memory>

class ListingStream : public ListingLineSink
{
public:
    ListingStream(const QByteArray& currentDir, const ListingParser::Options& options);
    ~ListingStream() override;
    ListingStream(const ListingStream&) = delete;
    ListingStream& operator=(const ListingStream&) = delete;

    void addLine(QByteArrayView line) override;
    qint64 heldBytes() const override { return m_heldBytes; }
    bool takesText() const override;
    void addText(QByteArrayView text, qsizetype lines, qsizetype lineBytes) override;
    // Room for this many rows, where the number of lines is known.
    void reserve(qsizetype rows) { m_result.rows.reserve(rows + 1); }
    // The rows; the stream is spent afterwards.
    ListingParser::Result finish();

private:
    struct Joint;
    // A reader of one block of a listing decided not to be Windows.
    ListingStream(const ListingParser::Options& options, const ListingDateContext& dates);
    static ListingParser::Result readBlock(const ListingParser::Options& options,
                                           const ListingDateContext& dates, QByteArrayView lines,
                                           qsizetype lineCount);

    // A line read by the Windows rule that the other rules may read otherwise.
    struct KeptLine
    {
        qsizetype lineNumber;
        qsizetype rowAt; // where its row is, or would be
        bool hadRow;
        bool unreadable;
        qsizetype offset; // in m_keptBytes
        qsizetype size;
    };

    void readProvisionally(QByteArrayView line, qsizetype number);
    // The first line that does not begin with a digit: the listing is not
    // in the Windows format. True when that line was taken by a VMS name
    // kept before it.
    bool decideNotWindows(QByteArrayView line, qsizetype number);
    void readLine(QByteArrayView line);
    void addRow(ListingRules::LineResult r);
    // The last line was a VMS name alone: it has no columns to wait for.
    void readHeldVmsName();
    // The next lines go to blocks.
    bool gathers() const;
    void addToBlock(QByteArrayView line);
    void reserveGathered();
    static bool endsWithLoneVmsName(QByteArrayView text);
    // The gathered lines as a block, read by a worker or, with here, at once.
    void startBlock(bool here);

    ListingParser::Options m_options;
    ListingDateContext m_dates;
    ListingRules::ListingPools m_pool;
    ListingRules::LineContext m_ctx;
    QByteArray m_currentDir;
    ListingParser::Result m_result;
    qsizetype m_lineNumber = 0;
    bool m_provisional = true; // every non-empty line so far begins with a digit
    bool m_followerDue = false;
    QList<KeptLine> m_kept;
    QByteArray m_keptBytes;
    // A VMS name alone on its line, waiting for its columns on the next.
    QByteArray m_vmsName;
    bool m_holdingVmsName = false;
    qint64 m_heldBytes = 0;
    // Lines gathered for the next block, each ended by LF; the rows, from
    // the first block on, and the blocks handed out so far.
    QByteArray m_gathered;
    qsizetype m_gatheredLines = 0;
    std::shared_ptr<Joint> m_joint;
    qsizetype m_blocksStarted = 0;
    bool m_readsBlocks = false; // a reader of the whole listing, not of a block
};

class MachineListingStream : public ListingLineSink
{
public:
    MachineListingStream(const QByteArray& currentDir, const ListingParser::Options& options);
    MachineListingStream(const MachineListingStream&) = delete;
    MachineListingStream& operator=(const MachineListingStream&) = delete;

    void addLine(QByteArrayView line) override;
    qint64 heldBytes() const override { return m_heldBytes; }
    void reserve(qsizetype rows) { m_result.rows.reserve(rows + 1); }
    // The rows; linksMarked, when given, tells whether any row was marked as
    // a link. The stream is spent afterwards.
    ListingParser::Result finish(bool* linksMarked = nullptr);

private:
    ListingParser::Options m_options;
    MachineListingParser m_parser;
    ListingParser::Result m_result;
    qint64 m_heldBytes = 0;
};
