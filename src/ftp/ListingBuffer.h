#pragma once
// The receiving end of a LIST kept in memory: bytes written into it are cut
// into lines as they arrive (at LF; one CR right before the LF is dropped,
// so a CR inside a name survives). It stops keeping data once the listing
// passes its line or byte bound and says so; what it holds then is only the
// part up to the bound, and memory stays at that size however much more the
// server sends. Write-only: the lines are taken out at the end.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

class ListingBuffer : public QIODevice
{
    Q_OBJECT
public:
    ListingBuffer(qsizetype maxLines, qint64 maxBytes, QObject* parent = nullptr);

    bool overLimit() const { return m_overLimit; }
    // What the bound was, for the error text.
    QString limitText() const;
    qsizetype lineCount() const { return m_lines.size(); }
    // Every line, the last one also without its LF; the buffer is empty afterwards.
    QList<QByteArray> takeLines();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void addLine(QByteArray line);

    qsizetype m_maxLines;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    bool m_overLimit = false;
    bool m_lineLimitHit = false;
    QList<QByteArray> m_lines;
    QByteArray m_partial;
};
