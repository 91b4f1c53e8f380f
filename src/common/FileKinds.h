#pragma once
// What kind of file a name stands for, decided in one place for the listing,
// the document opener and the transfers. Extension lists hold lower-case
// entries with a leading dot (".gif"); a name is tested by its own
// extension, dot included, without case.

#include <QString>
#include <QStringList>

// The extension of a file name: the text from its last "." after the last
// "/", "\" or ":", dot included; empty when there is no such dot.
QString FileExtension(const QString& name);

// True when the lower-cased extension of name equals an entry of binaryList.
// name may be a whole file name or an extension such as ".GIF".
bool IsBinaryExtension(const QString& name, const QStringList& binaryList);

// Pictures: the formats the picture tab shows (jpg, jpeg, png, gif, bmp,
// ico). They open in a picture tab and always travel in binary.
bool IsPictureExtension(const QString& name);
const QStringList& PictureExtensions();

// Text kinds whose line breaks may be converted in an ASCII transfer: the
// editor's languages and the usual text files of a web site. Names such as
// ".htaccess" (all extension) count by that extension.
bool IsTextExtension(const QString& name);
const QStringList& TextExtensions();

// The transfer rule of the Auto mode: ASCII only for a known text kind that
// is not on binaryList; every other name, unknown or without an extension,
// goes binary, so no byte of it is ever changed.
bool IsAsciiInAutoMode(const QString& name, const QStringList& binaryList);
