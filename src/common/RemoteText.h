#pragma once
// Names and paths from an FTP server are bytes; they are shown decoded
// (UTF-8 when valid, else Latin-1) and always sent back as the original bytes.

#include <QByteArray>
#include <QString>

namespace RemoteText {
QString decode(const QByteArray& bytes);
// Bytes for a name the user typed: UTF-8.
QByteArray encode(const QString& text);
// A name that can be sent in an FTP command: no CR, LF or NUL.
bool isSendable(const QByteArray& name);
// A name that can be used as one component of a local path: not empty, not
// "." or "..", no "/" or "\", no NUL, no CR/LF. The one check for every
// remote name that becomes part of a local path; a Windows build adds its
// own rules here (":", reserved device names, trailing dots and blanks).
bool isSafeLocalName(const QString& name);
} // namespace RemoteText
