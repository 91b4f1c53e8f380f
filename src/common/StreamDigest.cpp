#include "common/StreamDigest.h"

#include <QCryptographicHash>
#include <QThread>

namespace {
// Touched only on its own thread.
class DigestJob : public QObject
{
    Q_OBJECT
public:
    QCryptographicHash hash{QCryptographicHash::Sha256};

signals:
    void done(const QByteArray& digest);
};
} // namespace

StreamDigest::StreamDigest(QObject* parent) : QObject(parent), m_thread(new QThread), m_job(new DigestJob)
{
    m_job->moveToThread(m_thread);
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
    m_thread->wait();
    delete m_thread;
}

void StreamDigest::add(QByteArrayView bytes)
{
    if (m_finishing || bytes.isEmpty())
        return;
    auto* job = static_cast<DigestJob*>(m_job);
    QMetaObject::invokeMethod(
        job, [job, piece = bytes.toByteArray()] { job->hash.addData(piece); }, Qt::QueuedConnection);
}

void StreamDigest::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    auto* job = static_cast<DigestJob*>(m_job);
    QMetaObject::invokeMethod(
        job, [job] { emit job->done(job->hash.result()); }, Qt::QueuedConnection);
}

#include "StreamDigest.moc"
