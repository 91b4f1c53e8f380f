#pragma once
// What arrived of a file opened from the server: the SHA-256 and the count
// of its bytes, the facts the record taken at open rests on besides what the
// server says. Fed piece by piece while the bytes arrive (sink()), or, when
// the transfer fed nothing, taken from the complete file afterwards.

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>
#include <functional>
#include <memory>

class ReceivedBytes
{
public:
    ReceivedBytes();
    ~ReceivedBytes();
    ReceivedBytes(const ReceivedBytes&) = delete;
    ReceivedBytes& operator=(const ReceivedBytes&) = delete;

    void add(QByteArrayView bytes);
    // For a transfer that hands over each piece as it arrives.
    std::function<void(QByteArrayView)> sink();
    // Reads the whole file into the digest unless pieces were fed; false
    // when it cannot be read (then nothing is known).
    bool takeFile(const QString& path);
    bool fed() const { return m_size >= 0; }

    // Empty and -1 while nothing is known.
    QByteArray digest() const;
    qint64 size() const { return m_size; }

private:
    std::unique_ptr<QCryptographicHash> m_hash;
    qint64 m_size = -1;
};
