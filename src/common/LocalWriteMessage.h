#pragma once
// What to tell the user when a file on this computer could not be written.
// A full disk is said as such, with the folder that has no room, so that
// nobody takes it for a refusal of the server. The texts carry no reply
// code: the problem is local.

#include <QString>

namespace LocalWriteMessage {

// reason is the system's ("No space left on device").
bool isDiskFull(const QString& path, const QString& reason);
// "The local disk is full: no room left in "<folder>" to write "<path>"
// (<reason>)." or "Cannot write file "<path>": <reason>".
QString text(const QString& path, const QString& reason);

} // namespace LocalWriteMessage
