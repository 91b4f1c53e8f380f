#pragma once
// The thread an SFTP session's connection lives on. Jobs run one after the
// other in the order posted; between jobs the thread looks every half
// second whether the server ended the connection. Only SftpRemoteSession
// uses it (see its header).

#include "sftp/SftpConnection.h"

#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class SftpWorker : public QThread
{
public:
    using Job = std::function<void(SftpConnection&)>;

    // serverClosed runs on this thread when an idle connection ended.
    SftpWorker(SftpConnectionHooks hooks, SftpControl& control, std::function<void()> serverClosed);
    ~SftpWorker() override;

    void post(Job job);
    // The jobs not yet started are dropped; the running one ends as its
    // cancel flag tells it; the connection is closed, then the thread ends.
    void stop();

protected:
    void run() override;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    SftpControl& m_control;
    SftpConnection m_connection;
    std::function<void()> m_serverClosed;
};
