#pragma once
// The receiving end of a LIST kept in memory: bytes written into it are cut
// into lines as they arrive (at LF; one CR right before the LF is dropped,
// so a CR inside a name survives). It stops keeping data once the listing
// passes its line or byte bound and says so; what it holds then is only the
// part up to the bound, and memory stays at that size however much more the
// server sends. Write-only: the lines are taken out at the end.
//
// The lines are kept back to back in one block with a table of where each
// ends, not one allocation a line: a listing stopped at its bound is then a
// few large blocks, which go back to the system when the buffer goes, where
// millions of small ones would stay with the process.
//
// Given a line sink, the buffer keeps no lines at all: each complete line
// goes to the sink as it arrives (a view, valid for the call) and only the
// unfinished last one is held; takeLines() then hands the sink that last
// line and returns nothing. The bounds count the same either way; a sink
// that takes whole runs of lines is asked what it holds after each run, so
// a listing that passes the byte bound stops within the piece that passed it.

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>

// Takes the lines of a listing one at a time, without their line ends.
class ListingLineSink
{
public:
    virtual ~ListingLineSink() = default;
    virtual void addLine(QByteArrayView line) = 0;
    // About how much memory what the sink made of its lines takes: the
    // byte bound holds for it too, so that a listing that never ends stops
    // at the same size whether its lines are kept or turned into rows.
    virtual qint64 heldBytes() const { return 0; }
    // A sink that takes whole runs of lines at once says so: addText then
    // gets complete lines as they came, each ended by its LF and with the
    // CR before it (the sink drops one CR before each LF itself), with how
    // many lines they are and their bytes without the line ends.
    virtual bool takesText() const { return false; }
    virtual void addText(QByteArrayView /*text*/, qsizetype /*lines*/, qsizetype /*lineBytes*/) {}
};

class ListingBuffer : public QIODevice
{
    Q_OBJECT
public:
    ListingBuffer(qsizetype maxLines, qint64 maxBytes, QObject* parent = nullptr);
    ListingBuffer(qsizetype maxLines, qint64 maxBytes, ListingLineSink* sink, QObject* parent = nullptr);
    ~ListingBuffer() override;

    bool overLimit() const { return m_overLimit; }
    // What the bound was, for the error text.
    QString limitText() const;
    qsizetype lineCount() const { return m_sink ? m_sunkLines : m_ends.size(); }
    // Every line, the last one also without its LF; the buffer is empty afterwards.
    QList<QByteArray> takeLines();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void endLine();
    void release();
    qint64 writeToSink(const char* data, qint64 size);
    void writeLines(const char* data, qint64 size);
    void sinkText(const char* from, const char* to);
    void sinkLine(QByteArrayView line);

    qsizetype m_maxLines;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    bool m_overLimit = false;
    bool m_lineLimitHit = false;
    // The kept lines without their line ends, then the line being received.
    QByteArray m_text;
    QList<qsizetype> m_ends;
    ListingLineSink* m_sink = nullptr;
    qsizetype m_sunkLines = 0;
};
