#pragma once
// The name a save gives its bytes on the server before they replace the file
// (".index.html.quillmark-upload" beside "index.html"). The listing hides
// such files and removes the ones an interrupted save left behind.

#include <QByteArray>

namespace TemporaryUploadName {

inline QByteArray suffix()
{
    return QByteArrayLiteral(".quillmark-upload");
}

// "/www/.index.html.quillmark-upload" for "/www/index.html".
QByteArray forTarget(const QByteArray& target);
// Whether the last part of name has our form; only those are ever removed.
bool matches(const QByteArray& name);

} // namespace TemporaryUploadName
