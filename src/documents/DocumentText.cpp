/*
 * Turns a file's bytes into editable text and back, and finds the characters the way back cannot
 * carry. load() reads a file and leaves it to fromBytes() to split off the mark and choose between
 * UTF-8 and 8-bit. toFileBytes() is the reverse, and both save() and holds() go through it, so a
 * check after a save compares with the very bytes a save produces. It refuses only text held as
 * UTF-8 for an 8-bit file; firstUnwritable() is the test for that case, and the character helpers
 * report or replace what does not fit.
 */
#include "documents/DocumentText.h"

#include "common/CheckedFileWriter.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {
const QByteArray kBom("\xEF\xBB\xBF", 3);

// In UTF-8 every character beyond U+00FF starts with a byte from 0xC4 up
// (0xC2 and 0xC3 lead the characters 0x80-0xFF).
bool startsWideCharacter(char byte)
{
    // The cast matters where char is signed: 0xC4 would be negative there and the comparison
    // false. U+00FF is C3 BF and stays below the limit, U+0100 is C4 80 and meets it; continuation
    // bytes (0x80 to 0xBF) never do, so testing single bytes is enough.
    return uchar(byte) >= 0xC4;
}

bool heldForEightBitFile(const DocumentEncoding& encoding)
{
    return encoding.Utf8 && encoding.EightBitFile;
}
} // namespace

namespace DocumentText {

LineBreak detectLineBreak(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return LineBreak::LF;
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

QList<qsizetype> sliceEnds(const QByteArray& bytes, qsizetype sliceSize)
{
    QList<qsizetype> ends;
    const qsizetype size = bytes.size();
    // At least 8, so that backing off by up to 4 bytes still leaves something in the slice and the
    // loop moves on.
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
        // With sliceSize 8 and a three-byte character at bytes 7 to 9, the cut at 8 lands on a
        // continuation byte; c moves back to 7 and the character goes whole into the next slice.
        while (c > start + 1 && (continuation(c) || (bytes[c - 1] == '\r' && bytes[c] == '\n')) &&
               cut - c < 4)
            --c;
        // Backing off found no good place. The cut returns to where it was first meant, or one
        // byte further when that would part CR from LF; cut is below size here, so cut + 1 is at
        // most size.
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
    // On a read error readAll() returns what it got so far, so without this check a cut-short file
    // would open as if complete.
    if (file.error() != QFileDevice::NoError) {
        LoadedDocument failed;
        failed.error = file.errorString();
        return failed;
    }
    return fromBytes(bytes);
}

QByteArray toFileBytes(const QByteArray& text, const DocumentEncoding& encoding, bool* ok)
{
    if (ok)
        *ok = true;
    if (heldForEightBitFile(encoding)) {
        // Tested before converting, because toLatin1() would quietly put something else in place
        // of a character beyond U+00FF. An "é" held as C3 A9 goes back as the single byte E9; the
        // mark is not added on this path.
        if (firstUnwritable(text, encoding) >= 0) {
            if (ok)
                *ok = false;
            return QByteArray();
        }
        return QString::fromUtf8(text).toLatin1();
    }
    return (encoding.Utf8 && encoding.HasBom) ? kBom + text : text;
}

QByteArray eightBitAsUtf8(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes).toUtf8();
}

bool needsMoreThanEightBits(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

QList<char32_t> unwritableCharacters(const QByteArray& text, const DocumentEncoding& encoding)
{
    QList<char32_t> found;
    if (firstUnwritable(text, encoding) < 0)
        return found;
    for (char32_t c : QString::fromUtf8(text).toUcs4()) {
        if (c > 0xFF && !found.contains(c))
            found << c;
    }
    return found;
}

qsizetype firstUnwritable(const QByteArray& text, const DocumentEncoding& encoding)
{
    if (!heldForEightBitFile(encoding))
        return -1;
    // A byte position, not a character count: for "é€" it is 2, since é takes two bytes.
    const auto at = std::find_if(text.begin(), text.end(), startsWideCharacter);
    return at == text.end() ? -1 : at - text.begin();
}

QByteArray withCharacterReferences(const QByteArray& text)
{
    if (std::none_of(text.begin(), text.end(), startsWideCharacter))
        return text;
    QString out;
    const QString decoded = QString::fromUtf8(text);
    out.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded.at(i);
        if (c.unicode() <= 0xFF) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        // A character beyond U+FFFF is two UTF-16 units but must become one reference: D83D DE00
        // gives "&#128512;". The ++i takes the low half along, so the loop does not write it a
        // second time.
        if (c.isHighSurrogate() && i + 1 < decoded.size() && decoded.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, decoded.at(++i));
        out += QStringLiteral("&#%1;").arg(quint32(code));
    }
    return out.toUtf8();
}

QString describeCharacters(const QList<char32_t>& characters, int max)
{
    QStringList parts;
    for (qsizetype i = 0; i < characters.size() && i < max; ++i) {
        const char32_t c = characters.at(i);
        parts << QStringLiteral("%1 (U+%2)")
                     .arg(QString::fromUcs4(&c, 1),
                          QString::number(quint32(c), 16).toUpper().rightJustified(4, u'0'));
    }
    if (characters.size() > max)
        parts << QStringLiteral("and %1 more").arg(characters.size() - max);
    return parts.join(QStringLiteral(", "));
}

bool takesCharacterReferences(const QString& fileName)
{
    static const QStringList kinds = {
        QStringLiteral("html"), QStringLiteral("htm"),  QStringLiteral("xhtml"), QStringLiteral("shtml"),
        QStringLiteral("xml"),  QStringLiteral("xsl"),  QStringLiteral("svg"),   QStringLiteral("php"),
        QStringLiteral("php3"), QStringLiteral("php4"), QStringLiteral("phtml"), QStringLiteral("asp"),
        QStringLiteral("jsp")};
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Only what follows the last dot counts, in lower case: "INDEX.HTML" qualifies, a name without
    // a dot does not.
    return dot >= 0 && kinds.contains(fileName.mid(dot + 1).toLower());
}

bool save(const QString& path, const QByteArray& text, const DocumentEncoding& encoding, QString* error)
{
    bool ok = false;
    const QByteArray bytes = toFileBytes(text, encoding, &ok);
    // Refused before anything is written, so the file on disk stays as it was.
    if (!ok) {
        if (error)
            *error = QStringLiteral("\"%1\" is 8-bit text, which cannot hold %2.")
                         .arg(path, describeCharacters(unwritableCharacters(text, encoding)));
        return false;
    }
    return CheckedFileWriter::writeFile(path, bytes, CheckedFileWriter::SyncToDisk, error);
}

bool holds(const QString& path, const QByteArray& text, const DocumentEncoding& encoding, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\" back: %2").arg(path, file.errorString());
        return false;
    }
    bool writable = false;
    const QByteArray expected = toFileBytes(text, encoding, &writable);
    const QByteArray onDisk = file.readAll();
    // writable has to be tested too: for a text the file cannot hold, expected is empty and would
    // match an empty file.
    if (writable && onDisk == expected)
        return true;
    if (error)
        *error = QStringLiteral("The file \"%1\" holds %2 bytes that differ from the document's %3 bytes.")
                     .arg(path)
                     .arg(onDisk.size())
                     .arg(expected.size());
    return false;
}

} // namespace DocumentText
