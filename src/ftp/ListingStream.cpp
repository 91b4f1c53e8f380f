#include "ftp/ListingStream.h"

#include <utility>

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

} // namespace

ListingStream::ListingStream(const QByteArray& currentDir, const ListingParser::Options& options)
    : m_options(options), m_dates(nowOf(options)), m_ctx{m_options, m_dates, m_pool}, m_currentDir(currentDir)
{
    m_result.isWindows = true;
    m_result.rows.append(RemoteEntry::parentRow()); // dropped at the end when not wanted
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
    if (!line.isEmpty())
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

ListingParser::Result ListingStream::finish()
{
    if (m_holdingVmsName) {
        // The last line: no columns follow.
        m_holdingVmsName = false;
        m_result.rows.emplaceBack();
        addRow(ListingRules::ParseAnyLine(m_vmsName, m_ctx, m_result.rows.last()));
    }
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
