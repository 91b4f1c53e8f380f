#pragma once
// The SHA-256 of a stream of bytes, taken on a worker thread while the
// stream goes on here: add() hands the job a copy of each piece, in order;
// finish() says no more come, and ready() follows through a queued signal
// once every piece is in the digest. The job shares nothing with its owner
// but the copies it was handed, so hashing a download costs the thread
// that receives it only a copy per piece. Pieces the job has not taken yet
// wait in memory: meant for files that are held whole in memory anyway
// (documents). Destroying the digest stops the job and drops the rest.
//
// addFilePrefix() puts a file's first bytes in, read by the job itself in
// their turn, so that a resumed download's digest covers the part that was
// already on disk without reading it on the receiving thread. A prefix
// that cannot be read whole makes the digest absent: ready() still comes,
// with an empty result.

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

class QThread;

class StreamDigest : public QObject
{
    Q_OBJECT
public:
    explicit StreamDigest(QObject* parent = nullptr);
    ~StreamDigest() override;

    void add(QByteArrayView bytes);
    void addFilePrefix(const QString& path, qint64 bytes);
    void finish();
    bool isFinishing() const { return m_finishing; }
    bool isReady() const { return m_ready; }
    // The digest once ready; empty before, and when it is absent.
    QByteArray result() const { return m_result; }

signals:
    void ready();

private:
    QThread* m_thread = nullptr;
    QObject* m_job = nullptr; // lives in m_thread
    bool m_finishing = false;
    bool m_ready = false;
    QByteArray m_result;
};
