#pragma once
// Small text, path and size helpers shared by many parts of the program.
// They hold no state and never report errors: anything they cannot read
// gives an empty text (or -1 for a missing file). Positions are 0-based
// here, as everywhere in Qt code.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// Local folder: appends "/" unless the path already ends in "/" (or "\" on
// Windows, where Qt accepts both). An empty path stays empty.
QString AddTrailingPathSeparator(const QString& path);

// An absolute, cleaned form of a local path, for telling whether two paths
// name the same file.
QString NormalizedFilePath(const QString& path);

// Remote folder: appends "/" unless the path already ends in "/". An empty
// path stays empty.
QString AddTrailingSlash(const QString& path);
QByteArray AddTrailingSlash(const QByteArray& path);

// Removes every character whose code is that of the blank or lower (blanks,
// tabs, line breaks, other control characters) at both ends.
QString TrimBlanksAndControls(const QString& text);
QByteArray TrimBlanksAndControls(const QByteArray& text);

// Splits an extension text such as "GIF  JPG" at sep into lower-case
// entries with a leading dot (".gif", "."; ".jpg"). Two separators in a row
// give the entry "." - a piece is never dropped and the order is kept. A line
// break is not a separator. A null list or an empty text leaves the list as
// it was.
void ParseExtensionList(const QString& text, QStringList* list, QChar sep);

// Formats a byte count given as decimal text: below 1024 the number (with
// " bytes" when bytesFlag is set), then whole KB (halves to even), then MB
// with three significant digits in the locale's decimal separator
// ("1.5 MB", "1.02E3 MB"). Sizes are 64-bit: files beyond 2 GiB are shown,
// not blanked. Not a whole number, negative, or beyond 64 bits: "".
QString FormatFileSize(const QString& sizeText, bool bytesFlag);
QString FormatFileSize(qint64 size, bool bytesFlag);

// Size of a local file (folders count as 0), or -1 when nothing is found.
// LocalFileSize keeps the low 32 bits as a signed number, as the callers
// that track 32-bit progress expect; LocalFileSize64 is the whole size.
qint32 LocalFileSize(const QString& fileName);
qint64 LocalFileSize64(const QString& fileName);

// The n characters that follow the first k; n == 0 means all of the rest.
// Fewer (or none) when the text is shorter; negative n gives "".
QString CopyAfter(const QString& text, int k, int n);

// Whether a name looks like "name.ext": some dot that has no dot beside it
// and, for names of 3 or more characters, is not one of the last two.
// Used to guess whether a symbolic link points at a file or a folder.
bool HasExtension(const QString& name);
