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

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

class ListingBuffer : public QIODevice
{
    Q_OBJECT
public:
    ListingBuffer(qsizetype maxLines, qint64 maxBytes, QObject* parent = nullptr);
    ~ListingBuffer() override;

    bool overLimit() const { return m_overLimit; }
    // What the bound was, for the error text.
    QString limitText() const;
    qsizetype lineCount() const { return m_ends.size(); }
    // Every line, the last one also without its LF; the buffer is empty afterwards.
    QList<QByteArray> takeLines();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void endLine();
    void release();

    qsizetype m_maxLines;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    bool m_overLimit = false;
    bool m_lineLimitHit = false;
    // The kept lines without their line ends, then the line being received.
    QByteArray m_text;
    QList<qsizetype> m_ends;
};
