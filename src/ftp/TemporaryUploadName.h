#pragma once
// The name a save gives its bytes on the server before they replace the file
// (".index.html.3f9c0a7e.quillmark-upload" beside "index.html"). The middle
// part is this running instance's own, so two instances saving one page
// never write the same temporary file. The listing hides such files.

#include <QByteArray>

namespace TemporaryUploadName {

inline QByteArray suffix()
{
    return QByteArrayLiteral(".quillmark-upload");
}

// Eight hex digits drawn once per process.
QByteArray instanceTag();

// "/www/.index.html.<tag>.quillmark-upload" for "/www/index.html"; tag
// empty: this instance's.
QByteArray forTarget(const QByteArray& target, const QByteArray& tag = {});
// Whether the last part of name has our form (with or without a tag).
bool matches(const QByteArray& name);

} // namespace TemporaryUploadName
