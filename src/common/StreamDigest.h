#pragma once
// The SHA-256 of a stream of bytes, taken on a worker thread while the
// stream goes on here: add() hands the job a copy of each piece, in order;
// finish() says no more come, and ready() follows through a queued signal
// once every piece is in the digest. The job shares nothing with its owner
// but the copies it was handed, so hashing a download costs the thread
// that receives it only a copy per piece. Pieces the job has not taken yet
// wait in memory: meant for files that are held whole in memory anyway
// (documents). Destroying the digest stops the job and drops the rest.

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

class QThread;

class StreamDigest : public QObject
{
    Q_OBJECT
public:
    explicit StreamDigest(QObject* parent = nullptr);
    ~StreamDigest() override;

    void add(QByteArrayView bytes);
    void finish();
    bool isFinishing() const { return m_finishing; }
    bool isReady() const { return m_ready; }
    // The digest once ready; empty before.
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
