#pragma once
// Extension checks shared by the listing, the document opener and the
// transfers. Extension lists hold lower-case entries with a leading dot
// (".gif"); a name is tested by its own extension, dot included.

#include <QString>
#include <QStringList>

// The extension of a file name: the text from its last "." after the last
// "/", "\" or ":", dot included; empty when there is no such dot.
QString FileExtension(const QString& name);

// True when the lower-cased extension of name equals an entry of binaryList.
// name may be a whole file name or an extension such as ".GIF".
bool IsBinaryExtension(const QString& name, const QStringList& binaryList);

// Pictures the image view shows: ".jpg", ".png", ".bmp", ".ico", any case.
bool IsPictureExtension(const QString& name);
