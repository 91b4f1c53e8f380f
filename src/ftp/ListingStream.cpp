#include "ftp/ListingStream.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

using ListingRules::LineResult;

namespace {

bool startsWithDigit(QByteArrayView line)
{
    return !line.isEmpty() && line.front() >= '0' && line.front() <= '9';
}

bool unixType(char c)
{
    return c == '-' || c == 'd' || c == 'l';
}

// A line that begins with a digit, read by the rules of a listing that is
// not in the Windows format, goes to the DOS rule as it would in one,
// unless its first column is all digits (OS/2) or it is a VMS name alone.
bool mayReadOtherwise(QByteArrayView line)
{
    const qsizetype blank = line.indexOf(' ');
    return ListingRules::AllDigits(blank < 0 ? line : line.first(blank)) || ListingRules::IsVmsNameOnly(line);
}

// A row, and its texts at most twice the line's bytes in UTF-16 and once
// as bytes: an upper estimate, the shared texts counted as if they were not.
qint64 rowCost(QByteArrayView line)
{
    return qint64(sizeof(RemoteEntry)) + 3 * line.size();
}

QDateTime nowOf(const ListingParser::Options& options)
{
    return options.now.isValid() ? options.now : QDateTime::currentDateTime();
}

// The LFs in text.
qsizetype countLines(QByteArrayView text)
{
    qsizetype n = 0;
    for (const char *p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr; ++p)
        ++n;
    return n;
}

// A block is some 1,500 lines: reading one takes about a millisecond, far
// more than handing it over, and the last one, read after the listing's
// end, keeps the wait for the rows short. Larger blocks cost memory (their
// lines and rows while they wait), smaller ones a text block each that is
// only partly filled (bench_listing, vsftpd, 100,000 lines).
constexpr qsizetype kBlockBytes = 128 * 1024;

constexpr qsizetype kLinesReadAsTheyCome = 1000;

// The listings' own threads: a few, so that a large listing does not take
// every core from the rest of the program and the system. Three read a
// listing of 100,000 lines as fast as four did on a busy machine, six were
// slower (bench_listing, vsftpd), and each further one held about half a
// megabyte more of memory, freed but kept by its allocator.
class BlockReaders : public QThreadPool
{
public:
    BlockReaders() { setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 3)); }
    // Blocks handed out and not yet joined, at most: twice the readers, so
    // that a reader finds the next block waiting, while the lines waiting
    // stay under a megabyte.
    qsizetype blocksInFlight() const { return 2 * maxThreadCount(); }
};
Q_GLOBAL_STATIC(BlockReaders, blockReaders)

} // namespace

// The rows of a listing's blocks, joined in the listing's order by the
// thread that has read the block next in turn, so that the rows move into
// the listing's row list beside the reading, not after it. Blocks and
// stream share it: a stream that goes before its blocks are read leaves
// the readers safe.
struct ListingStream::Joint
{
    void add(qsizetype index, ListingParser::Result&& block)
    {
        QMutexLocker lock(&mutex);
        waiting.emplace(index, std::move(block));
        for (auto it = waiting.find(joined); it != waiting.end(); it = waiting.find(joined)) {
            result.rows.append(std::move(it->second.rows));
            result.skippedLines += it->second.skippedLines;
            result.serverListedParent = result.serverListedParent || it->second.serverListedParent;
            waiting.erase(it);
            ++joined;
        }
        joinedSome.wakeAll();
    }

    // A block's buffer, its lines read, for the next block to fill: its
    // memory is then in use already, not new to the system.
    void recycle(QByteArray&& lines)
    {
        lines.resize(0);
        QMutexLocker lock(&mutex);
        if (qsizetype(spare.size()) < blockReaders()->blocksInFlight() && lines.capacity() >= kBlockBytes &&
            lines.isDetached())
            spare.push_back(std::move(lines));
    }
    QByteArray takeSpare()
    {
        QMutexLocker lock(&mutex);
        if (spare.empty())
            return QByteArray();
        QByteArray lines = std::move(spare.back());
        spare.pop_back();
        return lines;
    }

    QMutex mutex;
    QWaitCondition joinedSome;
    std::vector<QByteArray> spare;
    ListingParser::Result result; // the rows so far, from the stream's first ones on
    std::map<qsizetype, ListingParser::Result> waiting;
    qsizetype joined = 0;
};

ListingStream::ListingStream(const QByteArray& currentDir, const ListingParser::Options& options)
    : m_options(options), m_dates(nowOf(options)), m_ctx{m_options, m_dates, m_pool}, m_currentDir(currentDir)
{
    m_result.isWindows = true;
    m_result.rows.append(RemoteEntry::parentRow()); // dropped at the end when not wanted
    m_readsBlocks = true;
}

ListingStream::ListingStream(const ListingParser::Options& options, const ListingDateContext& dates)
    : m_options(options), m_dates(dates), m_ctx{m_options, m_dates, m_pool}, m_provisional(false)
{
}

ListingStream::~ListingStream() = default;

ListingParser::Result ListingStream::readBlock(const ListingParser::Options& options,
                                               const ListingDateContext& dates, QByteArrayView lines,
                                               qsizetype lineCount)
{
    ListingStream reader(options, dates);
    // At its size at once: blocks of one size then reuse each other's memory.
    reader.m_result.rows.reserve(lineCount);
    for (qsizetype at = 0; at < lines.size();) {
        const qsizetype lf = lines.indexOf('\n', at);
        QByteArrayView line = lines.sliced(at, lf - at);
        if (line.endsWith('\r'))
            line.chop(1);
        reader.addLine(line);
        at = lf + 1;
    }
    reader.readHeldVmsName();
    return std::move(reader.m_result);
}

void ListingStream::addToBlock(QByteArrayView line)
{
    // As it came: the reader drops one CR before the LF again.
    reserveGathered();
    m_gathered.append(line);
    if (line.endsWith('\r'))
        m_gathered.append('\r');
    m_gathered.append('\n');
    ++m_gatheredLines;
    if (m_gathered.size() >= kBlockBytes && !endsWithLoneVmsName(m_gathered))
        startBlock(false);
}

bool ListingStream::takesText() const
{
    return m_readsBlocks;
}

bool ListingStream::gathers() const
{
    // A listing of a few lines is read as it comes: a block and a reader
    // of its own would cost more than its lines.
    return m_readsBlocks && !m_provisional && !m_holdingVmsName && m_lineNumber > kLinesReadAsTheyCome;
}

void ListingStream::addText(QByteArrayView text, qsizetype lines, qsizetype lineBytes)
{
    if (!gathers()) {
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype lf = text.indexOf('\n', at);
            QByteArrayView line = text.sliced(at, lf - at);
            if (line.endsWith('\r'))
                line.chop(1);
            addLine(line);
            at = lf + 1;
        }
        return;
    }
    m_heldBytes += lines * qint64(sizeof(RemoteEntry)) + 3 * lineBytes;
    m_lineNumber += lines;
    while (!text.isEmpty()) {
        // Up to the block's size and on to the end of a line, never to a
        // VMS name alone: it is read with the line after it.
        qsizetype take = text.size();
        const qsizetype room = kBlockBytes - m_gathered.size();
        if (take > room) {
            qsizetype lf = text.indexOf('\n', qMax<qsizetype>(room - 1, 0));
            while (lf >= 0 && endsWithLoneVmsName(text.first(lf + 1)))
                lf = text.indexOf('\n', lf + 1);
            take = lf < 0 ? text.size() : lf + 1;
        }
        reserveGathered();
        const QByteArrayView piece = text.first(take);
        m_gathered.append(piece);
        m_gatheredLines += countLines(piece);
        text = text.sliced(take);
        if (m_gathered.size() >= kBlockBytes && !endsWithLoneVmsName(m_gathered))
            startBlock(false);
    }
}

void ListingStream::reserveGathered()
{
    if (!m_gathered.isEmpty())
        return;
    if (m_joint)
        m_gathered = m_joint->takeSpare();
    if (m_gathered.capacity() < kBlockBytes)
        m_gathered.reserve(kBlockBytes + 512);
}

bool ListingStream::endsWithLoneVmsName(QByteArrayView text)
{
    // text ends with an LF.
    const qsizetype start = text.lastIndexOf('\n', text.size() - 2) + 1;
    QByteArrayView line = text.sliced(start, text.size() - 1 - start);
    if (line.endsWith('\r'))
        line.chop(1);
    return !line.isEmpty() && !unixType(line.front()) && ListingRules::IsVmsNameOnly(line);
}

void ListingStream::startBlock(bool here)
{
    if (!m_joint) {
        m_joint = std::make_shared<Joint>();
        m_joint->result.rows = std::move(m_result.rows);
    }
    const qsizetype index = m_blocksStarted++;
    if (!here) {
        // The lines do not pile up when the readers fall behind: this thread
        // waits for them. Reading a block itself instead was slower: it
        // then joins the rows of the blocks done meanwhile too, while the
        // data waits unread and the readers for blocks.
        QMutexLocker lock(&m_joint->mutex);
        while (index - m_joint->joined >= blockReaders()->blocksInFlight())
            m_joint->joinedSome.wait(&m_joint->mutex);
    }
    if (here) {
        m_joint->add(index, readBlock(m_options, m_dates, m_gathered, m_gatheredLines));
        m_joint->recycle(std::move(m_gathered));
    } else {
        blockReaders()->start([joint = m_joint, index, options = m_options, dates = m_dates,
                               lines = std::move(m_gathered), count = m_gatheredLines]() mutable {
            joint->add(index, readBlock(options, dates, lines, count));
            joint->recycle(std::move(lines));
        });
    }
    m_gathered = QByteArray();
    m_gatheredLines = 0;
}

void ListingStream::addRow(LineResult r)
{
    if (r != LineResult::Row) {
        m_result.rows.removeLast();
        if (r == LineResult::Unreadable)
            ++m_result.skippedLines;
    } else if (!m_provisional && m_result.rows.constLast().isParent()) {
        m_result.serverListedParent = true;
    }
}

void ListingStream::addLine(QByteArrayView line)
{
    m_heldBytes += rowCost(line);
    const qsizetype number = m_lineNumber++;
    if (m_holdingVmsName) {
        // A long VMS name: its columns are on this line.
        m_holdingVmsName = false;
        const QByteArray joined = m_vmsName + ' ' + line.toByteArray();
        m_result.rows.emplaceBack();
        const LineResult r = ListingRules::ParseVms(joined, m_ctx, m_result.rows.last());
        addRow(r);
        if (r == LineResult::Row)
            return;
    }
    if (m_provisional) {
        if (line.isEmpty() || startsWithDigit(line)) {
            readProvisionally(line, number);
            return;
        }
        if (decideNotWindows(line, number))
            return;
    }
    if (gathers())
        addToBlock(line);
    else if (!line.isEmpty())
        readLine(line);
}

void ListingStream::readLine(QByteArrayView line)
{
    if (!unixType(line.front()) && ListingRules::IsVmsNameOnly(line)) {
        m_vmsName = line.toByteArray();
        m_holdingVmsName = true;
        return;
    }
    // Parsed in place: a row is too large to build once more and move.
    m_result.rows.emplaceBack();
    addRow(ListingRules::ParseAnyLine(line, m_ctx, m_result.rows.last()));
}

void ListingStream::readProvisionally(QByteArrayView line, qsizetype number)
{
    const bool follower = std::exchange(m_followerDue, false);
    const qsizetype rowAt = m_result.rows.size();
    LineResult r = LineResult::Ignored;
    if (!line.isEmpty()) {
        m_result.rows.emplaceBack();
        r = ListingRules::ParseDos(line, m_ctx, m_result.rows.last());
        addRow(r);
        m_followerDue = ListingRules::IsVmsNameOnly(line);
    }
    if (follower || (!line.isEmpty() && mayReadOtherwise(line))) {
        m_kept.append({number, rowAt, r == LineResult::Row, r == LineResult::Unreadable, m_keptBytes.size(),
                       line.size()});
        m_keptBytes.append(line);
    }
}

bool ListingStream::decideNotWindows(QByteArrayView line, qsizetype number)
{
    m_provisional = false;
    m_result.isWindows = false;
    bool lineTaken = false;
    if (!m_kept.isEmpty()) {
        // The kept lines read again as the other rules read them, their rows
        // put where the Windows rule's rows were.
        QVector<RemoteEntry> rows;
        rows.reserve(m_result.rows.size() + m_kept.size());
        qsizetype from = 0;
        bool taken = false; // the line before was a VMS name that took this one
        for (qsizetype k = 0; k < m_kept.size(); ++k) {
            const KeptLine& kept = m_kept.at(k);
            while (from < kept.rowAt)
                rows.append(std::move(m_result.rows[from++]));
            if (kept.hadRow)
                ++from;
            if (kept.unreadable)
                --m_result.skippedLines;
            if (std::exchange(taken, false) || kept.size == 0)
                continue;
            const QByteArrayView text(m_keptBytes.constData() + kept.offset, kept.size);
            LineResult r;
            rows.emplaceBack();
            if (ListingRules::IsVmsNameOnly(text)) {
                // Its next line is kept too, or is the line deciding now.
                const bool nextKept =
                    k + 1 < m_kept.size() && m_kept.at(k + 1).lineNumber == kept.lineNumber + 1;
                const QByteArrayView next =
                    nextKept ? QByteArrayView(m_keptBytes.constData() + m_kept.at(k + 1).offset,
                                              m_kept.at(k + 1).size)
                             : line;
                r = ListingRules::ParseVms(text.toByteArray() + ' ' + next.toByteArray(), m_ctx, rows.last());
                if (r == LineResult::Row) {
                    taken = nextKept;
                    lineTaken = !nextKept && kept.lineNumber + 1 == number;
                }
            } else {
                r = ListingRules::ParseAnyLine(text, m_ctx, rows.last());
            }
            if (r != LineResult::Row) {
                rows.removeLast();
                if (r == LineResult::Unreadable)
                    ++m_result.skippedLines;
            }
        }
        while (from < m_result.rows.size())
            rows.append(std::move(m_result.rows[from++]));
        m_result.rows = std::move(rows);
        m_kept = QList<KeptLine>();
        m_keptBytes = QByteArray();
    }
    m_followerDue = false;
    // Rows of the server's ".." count now: the listing is not Windows.
    for (qsizetype i = 1; i < m_result.rows.size(); ++i) {
        if (m_result.rows.at(i).isParent())
            m_result.serverListedParent = true;
    }
    return lineTaken;
}

void ListingStream::readHeldVmsName()
{
    if (m_holdingVmsName) {
        m_holdingVmsName = false;
        m_result.rows.emplaceBack();
        addRow(ListingRules::ParseAnyLine(m_vmsName, m_ctx, m_result.rows.last()));
    }
}

ListingParser::Result ListingStream::finish()
{
    if (!m_gathered.isEmpty())
        startBlock(true); // read here while the workers finish theirs
    if (m_joint) {
        QMutexLocker lock(&m_joint->mutex);
        while (m_joint->joined < m_blocksStarted)
            m_joint->joinedSome.wait(&m_joint->mutex);
        const ListingParser::Result& joined = m_joint->result;
        m_result.rows = std::move(m_joint->result.rows);
        m_result.skippedLines += joined.skippedLines;
        m_result.serverListedParent = m_result.serverListedParent || joined.serverListedParent;
        lock.unlock();
        m_joint.reset();
    }
    readHeldVmsName();
    if (m_result.serverListedParent || m_currentDir == "/")
        m_result.rows.removeFirst();
    m_kept = QList<KeptLine>();
    m_keptBytes = QByteArray();
    return std::move(m_result);
}

MachineListingStream::MachineListingStream(const QByteArray& currentDir,
                                           const ListingParser::Options& options)
    : m_options(options), m_parser(m_options)
{
    if (currentDir != "/")
        m_result.rows.append(RemoteEntry::parentRow());
}

void MachineListingStream::addLine(QByteArrayView line)
{
    m_heldBytes += rowCost(line);
    if (line.isEmpty())
        return;
    // Parsed in place: a row is too large to build once more and move.
    RemoteEntry& e = m_result.rows.emplaceBack();
    const LineResult r = m_parser.parseLine(line, e);
    if (r != LineResult::Row) {
        m_result.rows.removeLast();
        if (r == LineResult::Unreadable)
            ++m_result.skippedLines;
    }
}

ListingParser::Result MachineListingStream::finish(bool* linksMarked)
{
    if (linksMarked)
        *linksMarked = m_parser.sawMarkedLink();
    return std::move(m_result);
}
