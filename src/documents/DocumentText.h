#pragma once
// A document's bytes as read from and written to its file. Nothing here
// rewrites them: valid UTF-8 is edited as UTF-8, anything else as 8-bit text
// (each byte one Latin-1 character), and the line-break style is noted for the
// editor without converting a single line break.

#include <QByteArray>
#include <QList>
#include <QString>

enum class LineBreak { CRLF, LF, CR };

struct DocumentEncoding
{
    bool Utf8 = true;    // false: 8-bit text, one byte per character
    bool HasBom = false; // the file began with the UTF-8 byte-order mark
    LineBreak Eol = LineBreak::LF;
};

struct LoadedDocument
{
    bool ok = false;
    QString error;   // the file system's message when !ok
    QByteArray text; // the file's bytes without a UTF-8 byte-order mark
    DocumentEncoding encoding;
};

namespace DocumentText {

// The first line break found decides; LF when there is none.
LineBreak detectLineBreak(const QByteArray& bytes);
bool isValidUtf8(const QByteArray& bytes);
// Where to cut bytes into slices of at most about sliceSize for feeding an
// editor piece by piece: the end of every slice, the last being bytes.size().
// A cut never falls between CR and LF nor inside a UTF-8 sequence, so each
// slice holds whole characters and whole line breaks.
QList<qsizetype> sliceEnds(const QByteArray& bytes, qsizetype sliceSize);
// Splits off a byte-order mark and classifies the rest.
LoadedDocument fromBytes(const QByteArray& fileBytes);
LoadedDocument load(const QString& path);
// The file's bytes for the editor's text: the mark goes back in front when the
// file had one; the text itself is written as it is.
QByteArray toFileBytes(const QByteArray& text, const DocumentEncoding& encoding);
// Writes atomically and checked to the end (CheckedFileWriter): the old file
// stays whole if anything fails; *error names the file and the reason.
bool save(const QString& path, const QByteArray& text, const DocumentEncoding& encoding,
          QString* error = nullptr);
// Whether the file holds exactly the bytes save() writes for text.
bool holds(const QString& path, const QByteArray& text, const DocumentEncoding& encoding,
           QString* error = nullptr);

} // namespace DocumentText
