#pragma once
// What arrived of a file opened from the server: the SHA-256 and the size
// of its bytes, the facts the record taken at open rests on besides what
// the server says. A transfer that digests while the bytes arrive feeds
// stream(); where it fed nothing, the digest is taken from the complete
// file afterwards.

#include <QByteArray>
#include <QString>
#include <memory>

class StreamDigest;

class ReceivedBytes
{
public:
    ReceivedBytes();
    ~ReceivedBytes();
    ReceivedBytes(const ReceivedBytes&) = delete;
    ReceivedBytes& operator=(const ReceivedBytes&) = delete;

    // For the transfer: pieces in, finished at its end.
    StreamDigest* stream() { return m_stream.get(); }
    // The transfer wrote path completely: its size, and its digest from the
    // stream where that is ready, else read from the file. False when the
    // file cannot be read (then nothing is known).
    bool takeFile(const QString& path);

    // Empty and -1 while nothing is known.
    QByteArray digest() const { return m_digest; }
    qint64 size() const { return m_size; }

private:
    std::unique_ptr<StreamDigest> m_stream;
    QByteArray m_digest;
    qint64 m_size = -1;
};
