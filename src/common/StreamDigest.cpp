/*
 * Computes a SHA-256 on a worker thread from pieces posted by the owner. Each call that adds data
 * or ends the stream queues a lambda on the job object, whose thread runs them in posting order,
 * so the order of calls is the order of the bytes. The digest returns by a queued signal, and the
 * owner stores it and sets its flag before announcing it.
 */
#include "common/StreamDigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThread>

namespace {
// Touched only on its own thread.
class DigestJob : public QObject
{
    Q_OBJECT
public:
    QCryptographicHash hash{QCryptographicHash::Sha256};
    bool absent = false; // a part could not be read: no digest of the whole

signals:
    void done(const QByteArray& digest);
};
} // namespace

StreamDigest::StreamDigest(QObject* parent) : QObject(parent), m_thread(new QThread), m_job(new DigestJob)
{
    m_job->moveToThread(m_thread);
    // The job has no parent and lives on the worker, so its deletion is tied to the end of that
    // thread.
    QObject::connect(m_thread, &QThread::finished, m_job, &QObject::deleteLater);
    QObject::connect(
        static_cast<DigestJob*>(m_job), &DigestJob::done, this,
        [this](const QByteArray& digest) {
            m_result = digest;
            m_ready = true;
            emit ready();
        },
        Qt::QueuedConnection);
    m_thread->start();
}

StreamDigest::~StreamDigest()
{
    m_thread->quit();
    // Deleting a QThread that is still running aborts the program; this blocks until the lambda
    // being run has returned.
    m_thread->wait();
    delete m_thread;
}

void StreamDigest::add(QByteArrayView bytes)
{
    if (m_finishing || bytes.isEmpty())
        return;
    auto* job = static_cast<DigestJob*>(m_job);
    // The lambda owns its bytes, so the caller may reuse its buffer as soon as add() returns.
    QMetaObject::invokeMethod(
        job, [job, piece = bytes.toByteArray()] { job->hash.addData(piece); }, Qt::QueuedConnection);
}

void StreamDigest::addFilePrefix(const QString& path, qint64 bytes)
{
    if (m_finishing || bytes <= 0)
        return;
    auto* job = static_cast<DigestJob*>(m_job);
    QMetaObject::invokeMethod(
        job,
        [job, path, bytes] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                job->absent = true;
                return;
            }
            // Holds at most 1 MiB at a time: a prefix of 2.5 MiB needs reads of 1, 1 and 0.5 MiB
            // when each is filled.
            QByteArray piece(qMin<qint64>(bytes, 1 << 20), Qt::Uninitialized);
            for (qint64 left = bytes; left > 0;) {
                const qint64 n = file.read(piece.data(), qMin<qint64>(left, piece.size()));
                // 0 means the file ended before the requested count, a negative value a read
                // error; short reads just go round again.
                if (n <= 0) {
                    job->absent = true;
                    return;
                }
                job->hash.addData(QByteArrayView(piece.constData(), n));
                left -= n;
            }
        },
        Qt::QueuedConnection);
}

void StreamDigest::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    auto* job = static_cast<DigestJob*>(m_job);
    // Queued behind the pieces and prefixes, so both absent and the hash are final when this runs.
    QMetaObject::invokeMethod(
        job, [job] { emit job->done(job->absent ? QByteArray() : job->hash.result()); },
        Qt::QueuedConnection);
}

#include "StreamDigest.moc"
