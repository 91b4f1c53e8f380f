/*
 * Holds the caller in a nested event loop until a 20 ms timer finds done() true or more than
 * limitMs gone.
 */
#include "common/EventLoopWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

void RunEventLoopUntil(const std::function<bool()>& done, qint64 limitMs)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}
