/*
 * Turns a file's bytes into an editable document and back without converting them. load reads the
 * file and hands the bytes to fromBytes, which splits off the mark and uses isValidUtf8 and
 * detectLineBreak to fill the encoding record. That record must travel with the text: save and
 * holds both rebuild the file's bytes from it through toFileBytes, so what one writes is what the
 * other compares.
 */
#include "documents/DocumentText.h"

#include "common/CheckedFileWriter.h"

#include <QFile>
#include <QByteArrayView>

#include <algorithm>

namespace {
const QByteArray kBom("\xEF\xBB\xBF", 3);
}

namespace DocumentText {

LineBreak detectLineBreak(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return LineBreak::LF;
        // A CR as the very last byte has no partner and counts as CR; the bound is tested before
        // the next byte is read.
        if (bytes[i] == '\r')
            return (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? LineBreak::CRLF : LineBreak::CR;
    }
    return LineBreak::LF;
}

bool isValidUtf8(const QByteArray& bytes)
{
    // A check without decoding: no copy of a large file as UTF-16.
    return QByteArrayView(bytes).isValidUtf8();
}

// Empty input gives an empty list. With slices of 8 and a two-byte character in bytes 7 and 8, the
// cut at 8 would split it, so the first slice ends at 7.
QList<qsizetype> sliceEnds(const QByteArray& bytes, qsizetype sliceSize)
{
    QList<qsizetype> ends;
    const qsizetype size = bytes.size();
    // The minimum of 8 leaves room to back off up to 4 bytes and still end after start, so each
    // round moves forward.
    sliceSize = std::max<qsizetype>(sliceSize, 8);
    const auto continuation = [&bytes](qsizetype i) { return (uchar(bytes[i]) & 0xC0) == 0x80; };
    for (qsizetype start = 0; start < size;) {
        qsizetype cut = start + sliceSize;
        if (cut >= size) {
            ends << size;
            break;
        }
        // A UTF-8 sequence is at most 4 bytes, so backing off a few bytes always
        // finds a good cut unless the bytes are not UTF-8 at all; then any cut
        // but one inside CR LF will do.
        qsizetype c = cut;
        while (c > start + 1 && (continuation(c) || (bytes[c - 1] == '\r' && bytes[c] == '\n')) && cut - c < 4)
            --c;
        if (continuation(c) || (bytes[c - 1] == '\r' && bytes[c] == '\n'))
            c = bytes[cut - 1] == '\r' && bytes[cut] == '\n' ? cut + 1 : cut;
        ends << c;
        start = c;
    }
    return ends;
}

LoadedDocument fromBytes(const QByteArray& fileBytes)
{
    LoadedDocument doc;
    doc.ok = true;
    doc.encoding.HasBom = fileBytes.startsWith(kBom);
    doc.text = doc.encoding.HasBom ? fileBytes.mid(kBom.size()) : fileBytes;
    // A mark in front of bytes that are not UTF-8 is not a mark: keep it as text.
    doc.encoding.Utf8 = isValidUtf8(doc.text);
    // The verdict came from the bytes after the mark. EF BB BF 41 gives the text "A" with HasBom;
    // EF BB BF FF gives all four bytes as 8-bit text.
    if (doc.encoding.HasBom && !doc.encoding.Utf8) {
        doc.encoding.HasBom = false;
        doc.text = fileBytes;
    }
    doc.encoding.Eol = detectLineBreak(doc.text);
    return doc;
}

LoadedDocument load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LoadedDocument failed;
        failed.error = file.errorString();
        return failed;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so without this test a partly read file
    // would pass for the whole document.
    if (file.error() != QFileDevice::NoError) {
        LoadedDocument failed;
        failed.error = file.errorString();
        return failed;
    }
    return fromBytes(bytes);
}

QByteArray toFileBytes(const QByteArray& text, const DocumentEncoding& encoding)
{
    // Both flags are needed: 8-bit text gets no mark even if HasBom is set.
    return (encoding.Utf8 && encoding.HasBom) ? kBom + text : text;
}

bool save(const QString& path, const QByteArray& text, const DocumentEncoding& encoding, QString* error)
{
    return CheckedFileWriter::writeFile(path, toFileBytes(text, encoding), CheckedFileWriter::SyncToDisk, error);
}

bool holds(const QString& path, const QByteArray& text, const DocumentEncoding& encoding, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\" back: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray expected = toFileBytes(text, encoding);
    const QByteArray onDisk = file.readAll();
    if (onDisk == expected)
        return true;
    if (error)
        *error = QStringLiteral("The file \"%1\" holds %2 bytes that differ from the document's %3 bytes.")
                     .arg(path)
                     .arg(onDisk.size())
                     .arg(expected.size());
    return false;
}

} // namespace DocumentText
