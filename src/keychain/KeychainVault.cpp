#include "keychain/KeychainVault.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <utility>

KeychainVault::KeychainVault(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

PasswordVault::Result KeychainVault::read(const QString& key, QString& password)
{
    if (m_unavailable)
        return Result::Unavailable;
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    // The text is taken inside the finished signal: the job deletes itself
    // right after it.
    QString text;
    QObject::connect(job, &QKeychain::Job::finished, job, [&text](QKeychain::Job* j) {
        if (j->error() == QKeychain::NoError)
            text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
    });
    const Result result = run(job, QStringLiteral("read"));
    if (result == Result::Done)
        password = text;
    return result;
}

PasswordVault::Result KeychainVault::write(const QString& key, const QString& password)
{
    if (m_unavailable)
        return Result::Unavailable;
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(password);
    return run(job, QStringLiteral("store"));
}

PasswordVault::Result KeychainVault::remove(const QString& key)
{
    if (m_unavailable)
        return Result::Unavailable;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    return run(job, QStringLiteral("remove"));
}

PasswordVault::Result KeychainVault::run(QKeychain::Job* job, const QString& what)
{
    // Never the plain-text file QtKeychain can fall back to: the settings
    // keep their own scrambled fallback.
    job->setInsecureFallback(false);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        finished = true;
        error = j->error();
        errorText = j->errorString();
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_timeoutMs);
    job->start();
    // A job may finish inside start() when the backend fails at once.
    if (!finished)
        loop.exec();
    if (!finished) {
        // The late job still deletes itself when it ends; nothing here waits
        // for it any more (the connection above went with the loop).
        giveUp(QStringLiteral("no answer within %1 seconds").arg(m_timeoutMs / 1000.0));
        return Result::Unavailable;
    }
    if (error == QKeychain::NoError)
        return Result::Done;
    if (error == QKeychain::EntryNotFound)
        return Result::NotFound;
    giveUp(QStringLiteral("could not %1 a password: %2").arg(what, errorText));
    return Result::Unavailable;
}

void KeychainVault::giveUp(const QString& reason)
{
    if (m_unavailable)
        return;
    m_unavailable = true;
    const QString line =
        QStringLiteral("The system keychain is not used (%1); site passwords stay in the settings.")
            .arg(reason);
    if (m_log)
        m_log(line);
    else
        m_pendingLine = line;
}

void KeychainVault::setLog(std::function<void(const QString&)> log)
{
    m_log = std::move(log);
    if (m_log && !m_pendingLine.isEmpty())
        m_log(std::exchange(m_pendingLine, QString()));
}
