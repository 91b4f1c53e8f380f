#pragma once
// Runs the event loop until done() holds or limitMs have passed, at least
// once around, so that work just started (a login, a transfer's end) can
// move meanwhile. done() is asked every 20 ms.

#include <QtGlobal>
#include <functional>

void RunEventLoopUntil(const std::function<bool()>& done, qint64 limitMs);
