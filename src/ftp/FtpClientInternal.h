#pragma once
// What the parts of FtpClientPrivate's implementation share: the codes of
// the errors the client detects itself, each followed by a text that says
// what happened, and how often a transfer reports progress. Connection
// trouble is 426 rather than 421: the program treats a server's 421 as
// "reconnect now", which would loop when the server cannot be reached at all.

#include "common/RemoteText.h"

#include <QByteArray>
#include <QString>

namespace FtpClientInternal {
constexpr int kErrConnection = 426;
constexpr int kErrDataOpen = 425;
constexpr int kErrRefusedName = 501;
constexpr int kErrBusy = 503;
constexpr int kErrLocalFile = 550;
constexpr int kErrListingBound = 552;

constexpr qint64 kProgressBytes = 64 * 1024;
constexpr qint64 kProgressMs = 100;

inline QString replyText(const QByteArray& line)
{
    return RemoteText::decode(line);
}
} // namespace FtpClientInternal
