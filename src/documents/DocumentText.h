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
    bool Utf8 = true;    // how the text is held; false: 8-bit text, one byte per character
    bool HasBom = false; // the file began with the UTF-8 byte-order mark
    LineBreak Eol = LineBreak::LF;
    // The file is 8-bit text although the text is held as UTF-8: characters
    // that 8-bit text cannot hold were typed or pasted in. The file is
    // written back as 8-bit text, so those characters must be settled first.
    bool EightBitFile = false;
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
// file had one; the text itself is written as it is, but for a text held as
// UTF-8 for an 8-bit file, which goes back to one byte per character. When
// the text holds a character its file cannot hold, *ok is false and the
// result empty: nothing is ever written in its place.
QByteArray toFileBytes(const QByteArray& text, const DocumentEncoding& encoding, bool* ok = nullptr);

// 8-bit text (each byte one character) as UTF-8.
QByteArray eightBitAsUtf8(const QByteArray& bytes);
// Whether text, held as UTF-8, has a character beyond the 8-bit range.
bool needsMoreThanEightBits(QStringView text);
// The characters of text that its file cannot hold, each once, in the order
// they first appear; empty but for a text held as UTF-8 for an 8-bit file.
QList<char32_t> unwritableCharacters(const QByteArray& text, const DocumentEncoding& encoding);
// Where the first such character starts (a byte position), or -1.
qsizetype firstUnwritable(const QByteArray& text, const DocumentEncoding& encoding);
// UTF-8 text with every character beyond the 8-bit range written as its
// numeric character reference ("&#8364;"), the rest as it was.
QByteArray withCharacterReferences(const QByteArray& text);
// "€ (U+20AC)" for each character, comma-separated, the first max of them.
QString describeCharacters(const QList<char32_t>& characters, int max = 8);
// Pages whose markup reads numeric character references: HTML, XML and the
// script pages that produce HTML, by the name's extension.
bool takesCharacterReferences(const QString& fileName);
// Writes atomically and checked to the end (CheckedFileWriter): the old file
// stays whole if anything fails; *error names the file and the reason.
bool save(const QString& path, const QByteArray& text, const DocumentEncoding& encoding,
          QString* error = nullptr);
// Whether the file holds exactly the bytes save() writes for text.
bool holds(const QString& path, const QByteArray& text, const DocumentEncoding& encoding,
           QString* error = nullptr);

} // namespace DocumentText
