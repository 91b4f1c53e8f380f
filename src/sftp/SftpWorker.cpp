/*
 * Runs posted jobs on one thread, which also closes the connection at its end. post() and stop()
 * change the queue and the stop flag under m_lock and wake run(), which wakes by itself too, to
 * notice a server that hung up. stop() returns only after run() has ended.
 */
#include "sftp/SftpWorker.h"

#include <chrono>

SftpWorker::SftpWorker(SftpConnectionHooks hooks, SftpControl& control, std::function<void()> serverClosed)
    : m_control(control), m_connection(std::move(hooks), control), m_serverClosed(std::move(serverClosed))
{
}

SftpWorker::~SftpWorker()
{
    stop();
}

void SftpWorker::post(Job job)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SftpWorker::stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_one();
    wait();
}

void SftpWorker::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait_for(hold, std::chrono::milliseconds(500),
                            [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                break;
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (job) {
            // The lock is released by now, so post() and stop() can take it while a long job runs.
            job(m_connection);
            continue;
        }
        if (m_connection.isOpen() && !m_connection.stillOpen() && m_serverClosed)
            m_serverClosed();
    }
    // A stalled server must not hold the end of the program.
    m_connection.close(!m_control.stalled.load() && !m_control.cancel.load());
}
