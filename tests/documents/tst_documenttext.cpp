// Documents keep their bytes: load, edit one line in a real editor, save,
// and every other byte is the same, whatever the encoding and line breaks.

#include "documents/DocumentText.h"
#include "documents/ui/DocumentEditor.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Checks that text files survive loading, editing and saving with their bytes intact, both for the
// plain conversions and through a live editor widget. Qt Test runs each slot ending in _data first
// and then calls its partner once per row, so expected values sit in tables and the partner holds
// the checks. Bytes enter through fromBytes or load, which give the text to hold and an encoding
// record; that record has to go along with the text to the editor and back into save. Expected
// results are written out as literal bytes or built from the original bytes, so a conversion is
// not merely compared with itself. File-based tests share one temporary folder and use a different
// file name each.
class TestDocumentText : public QObject
{
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void editOneLineKeepsTheRest_data();
    void editOneLineKeepsTheRest();
    void typedTextFollowsTheFilesEncoding_data();
    void typedTextFollowsTheFilesEncoding();
    void unreadableFile();
    void saveToImpossiblePathFails();
    void slicesKeepCharactersAndLineBreaksWhole_data();
    void slicesKeepCharactersAndLineBreaksWhole();
    void eightBitFileOfWiderText_data();
    void eightBitFileOfWiderText();
    void characterReferences_data();
    void characterReferences();
    void widerCharactersAreHeldNotReplaced();

private:
    // An empty result stands for a failed step, so callers need a non-empty expected value for a
    // failure to show. The encoding is written to seen only once the load has succeeded.
    QByteArray roundTrip(const QByteArray& original, int line, const QByteArray& replacement,
                         DocumentEncoding* seen);
    // Removed with its contents when the test object is destroyed. The name missing.txt must stay
    // unused here, because unreadableFile relies on its absence.
    QTemporaryDir m_dir;
};

namespace {
QByteArray latin1Crlf()
{
    QByteArray bytes("first line\r\n");
    QByteArray high;
    // The counter is an int because a char could not reach the end value 256.
    for (int b = 128; b < 256; ++b)
        high.append(char(b));
    bytes += "high " + high + "\r\nline to change\r\n" + high.left(40) + " tail\r\n";
    // The explicit length 12 counts the NUL and the CR LF; without it the constructor would stop
    // at the NUL and keep only three bytes.
    bytes += QByteArray("nul\0inside\r\n", 12);
    return bytes;
}
} // namespace

void TestDocumentText::classify_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<int>("eol");
    // With no bytes to judge by, the result falls back to UTF-8 without a mark and LF.
    QTest::newRow("empty") << QByteArray() << true << false << int(LineBreak::LF);
    QTest::newRow("ascii without break") << QByteArray("abc") << true << false << int(LineBreak::LF);
    // The first break decides even when others follow, and CR LF counts as one break, not as a CR.
    QTest::newRow("crlf first wins") << QByteArray("a\r\nb\nc\r") << true << false << int(LineBreak::CRLF);
    QTest::newRow("lf first wins") << QByteArray("a\nb\r\n") << true << false << int(LineBreak::LF);
    QTest::newRow("cr alone") << QByteArray("a\rb\rc") << true << false << int(LineBreak::CR);
    // There is no byte after this CR to look at, so the check for a following LF must stop at the
    // end of the data.
    QTest::newRow("cr at the very end") << QByteArray("abc\r") << true << false << int(LineBreak::CR);
    QTest::newRow("utf8 with bom") << QByteArray("\xEF\xBB\xBFk\xC3\xA4se\n") << true << true
                                   << int(LineBreak::LF);
    QTest::newRow("latin1") << QByteArray("k\xE4se\r\n") << false << false << int(LineBreak::CRLF);
    // 0xC3 announces a two-byte sequence whose second byte is absent, so the whole text counts as
    // 8-bit.
    QTest::newRow("truncated utf8 sequence") << QByteArray("ab\xC3") << false << false << int(LineBreak::LF);
    // A mark before bytes that are not UTF-8 is part of the 8-bit text.
    QTest::newRow("bom before latin1")
        << QByteArray("\xEF\xBB\xBF\xE4") << false << false << int(LineBreak::LF);
}

void TestDocumentText::classify()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QFETCH(bool, bom);
    QFETCH(int, eol);
    const LoadedDocument doc = DocumentText::fromBytes(bytes);
    QCOMPARE(doc.encoding.Utf8, utf8);
    QCOMPARE(doc.encoding.HasBom, bom);
    QCOMPARE(int(doc.encoding.Eol), eol);
    // Writing back must undo the reading for each row, including those with mixed breaks or a
    // mark.
    QCOMPARE(DocumentText::toFileBytes(doc.text, doc.encoding), bytes);
}

// Writes the original to disk, loads it, replaces one line inside the editor, saves with the
// encoding found at load and returns the raw bytes of the file. Lines count from 0.
QByteArray TestDocumentText::roundTrip(const QByteArray& original, int line, const QByteArray& replacement,
                                       DocumentEncoding* seen)
{
    const QString path = m_dir.filePath(QStringLiteral("doc.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(original) != original.size())
        return {};
    // Closing flushes the buffered bytes, so the load below sees the complete file.
    f.close();
    const LoadedDocument doc = DocumentText::load(path);
    if (!doc.ok)
        return {};
    *seen = doc.encoding;
    DocumentEditor editor;
    editor.loadBytes(doc.text, doc.encoding);
    // Loading alone must neither change the text nor mark it modified; otherwise a later
    // difference could not be put down to the edit.
    if (editor.isModifiedSinceSave() || editor.textBytes() != doc.text)
        return {};
    // Replace the line's text (not its break) as typing would.
    const long start =
        editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // Scintilla's line end position lies before the break characters, so the line keeps its own CR
    // LF, LF or CR.
    const long end =
        editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    // The length is passed explicitly, so the replacement does not depend on a terminating NUL.
    editor.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(replacement.size()),
                         replacement.constData());
    if (!editor.isModifiedSinceSave())
        return {};
    if (!DocumentText::save(path, editor.textBytes(), doc.encoding))
        return {};
    QFile back(path);
    back.open(QIODevice::ReadOnly);
    return back.readAll();
}

void TestDocumentText::editOneLineKeepsTheRest_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArray>("oldLine");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("latin-1, bytes 128-255, CRLF")
        << latin1Crlf() << 2 << QByteArray("changed") << QByteArray("line to change") << false;
    // The literal is split after the mark because c, a and f are hex digits and would be read as
    // part of the \xBF escape.
    QTest::newRow("utf-8 with bom, LF, no final newline")
        << QByteArray("\xEF\xBB\xBF"
                      "caf\xC3\xA9\nline to change\n\xE2\x82\xAC end")
        << 1 << QByteArray("ge\xC3\xA4ndert") << QByteArray("line to change") << true;
    // By its first break this file counts as CRLF, yet saving must not unify the others: the
    // result is a, CR LF, x, LF, b, CR, c.
    QTest::newRow("mixed breaks stay mixed") << QByteArray("a\r\nline to change\nb\rc") << 1
                                             << QByteArray("x") << QByteArray("line to change") << true;
}

void TestDocumentText::editOneLineKeepsTheRest()
{
    QFETCH(QByteArray, original);
    QFETCH(int, line);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, oldLine);
    QFETCH(bool, utf8);
    DocumentEncoding seen;
    const QByteArray saved = roundTrip(original, line, replacement, &seen);
    QCOMPARE(seen.Utf8, utf8);
    QByteArray expected = original;
    // Only the first occurrence is replaced, so oldLine has to be present in the original and
    // appear first on the edited line.
    expected.replace(expected.indexOf(oldLine), oldLine.size(), replacement);
    QCOMPARE(saved, expected);
}

void TestDocumentText::typedTextFollowsTheFilesEncoding_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("typedBytes");
    QTest::newRow("8-bit file gets one byte") << QByteArray("caf\xE9\n") << QByteArray("\xE9");
    QTest::newRow("utf-8 file gets utf-8") << QByteArray("caf\xC3\xA9\n") << QByteArray("\xC3\xA9");
}

// A freshly loaded editor has its caret at position 0, so the typed character is expected in front
// of the original text.
void TestDocumentText::typedTextFollowsTheFilesEncoding()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, typedBytes);
    const LoadedDocument doc = DocumentText::fromBytes(original);
    DocumentEditor editor;
    editor.loadBytes(doc.text, doc.encoding);
    // Typed as a key event carrying the text (keyClicks takes ASCII only).
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
    // sendEvent delivers the event before it returns, so the text can be read straight away.
    QCoreApplication::sendEvent(&editor, &press);
    QCOMPARE(editor.textBytes(), typedBytes + original);
}

void TestDocumentText::unreadableFile()
{
    const LoadedDocument doc = DocumentText::load(m_dir.filePath(QStringLiteral("missing.txt")));
    QVERIFY(!doc.ok);
    QVERIFY(!doc.error.isEmpty());
}

void TestDocumentText::saveToImpossiblePathFails()
{
    const QString path = m_dir.filePath(QStringLiteral("keep.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    // Flushes "old" to disk and lets the same QFile be opened again for reading at the end.
    f.close();
    QString error;
    // A folder where the file's folder should be: the write cannot happen.
    QVERIFY(!DocumentText::save(path + QStringLiteral("/sub.txt"), "new", DocumentEncoding{}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old"));
}

void TestDocumentText::slicesKeepCharactersAndLineBreaksWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sliceSize");
    // Each entry is the offset just past a slice, so the last one equals the size of the text and
    // empty text has none.
    QTest::addColumn<QList<qsizetype>>("ends");
    QTest::newRow("empty") << QByteArray() << 8 << QList<qsizetype>{};
    QTest::newRow("shorter than a slice") << QByteArray("abc") << 8 << QList<qsizetype>{3};
    QTest::newRow("even cuts") << QByteArray("abcdefghijklmnopqrst") << 8 << QList<qsizetype>{8, 16, 20};
    // A cut at 8 would fall between CR at 7 and LF at 8, so it moves back to 7. The next slice
    // counts from there: 7 + 8 = 15, then the rest up to 17.
    QTest::newRow("CR LF not split") << QByteArray("abcdefg\r\nijklmnop") << 8 << QList<qsizetype>{7, 15, 17};
    QTest::newRow("lone CR may end a slice")
        << QByteArray("abcdefg\rijklmnop") << 8 << QList<qsizetype>{8, 16};
    // "\xE2\x82\xAC" is one character: the cut goes before its first byte.
    QTest::newRow("UTF-8 sequence not split")
        << QByteArray("abcdef\xE2\x82\xACxyz") << 8 << QList<qsizetype>{6, 12};
    // Not UTF-8: every byte is a character, so any cut is whole.
    QTest::newRow("8-bit bytes") << QByteArray(20, '\x80') << 8 << QList<qsizetype>{8, 16, 20};
}

void TestDocumentText::slicesKeepCharactersAndLineBreaksWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, sliceSize);
    QFETCH(QList<qsizetype>, ends);
    QCOMPARE(DocumentText::sliceEnds(bytes, sliceSize), ends);
}

void TestDocumentText::eightBitFileOfWiderText_data()
{
    QTest::addColumn<QByteArray>("text"); // as held
    QTest::addColumn<bool>("eightBitFile");
    QTest::addColumn<QString>("unwritable");
    // A byte offset into the held UTF-8 text, not a character index; -1 means that everything can
    // be written.
    QTest::addColumn<int>("first");
    QTest::addColumn<QByteArray>("file"); // what save writes; empty when it refuses
    // U+00FF is the highest character that still fits in one byte, so this row covers the upper
    // limit.
    QTest::newRow("8-bit file, only 8-bit characters")
        << QByteArray("K\xC3\xA4se\xC2\xA0\xC3\xBF\n") << true << "" << -1 << QByteArray("K\xE4se\xA0\xFF\n");
    // The a-umlaut takes two bytes as held, so the euro sign starts at offset 2.
    QTest::newRow("euro sign after a-umlaut")
        << QByteArray("\xC3\xA4\xE2\x82\xAC") << true << "\u20AC" << 2 << QByteArray();
    QTest::newRow("each character once, in order")
        << QByteArray("\xCE\xA9 \xE2\x82\xAC \xCE\xA9 \xF0\x9F\x98\x80") << true << "\u03A9\u20AC\U0001F600"
        << 0 << QByteArray();
    QTest::newRow("UTF-8 file takes everything")
        << QByteArray("\xC3\xA4\xE2\x82\xAC") << false << "" << -1 << QByteArray("\xC3\xA4\xE2\x82\xAC");
}

void TestDocumentText::eightBitFileOfWiderText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, eightBitFile);
    QFETCH(QString, unwritable);
    QFETCH(int, first);
    QFETCH(QByteArray, file);
    // The text is held as UTF-8 in all rows; the last flag says whether the file itself takes one
    // byte per character.
    const DocumentEncoding encoding{true, false, LineBreak::LF, eightBitFile};
    QList<char32_t> expected;
    // toUcs4 joins surrogate pairs, so U+1F600 counts as one character and not two.
    for (char32_t c : unwritable.toUcs4())
        expected << c;
    QCOMPARE(DocumentText::unwritableCharacters(text, encoding), expected);
    QCOMPARE(DocumentText::firstUnwritable(text, encoding), qsizetype(first));

    const QString path = m_dir.filePath(QStringLiteral("wide.txt"));
    // Puts known content in place for each row, so that a refused save has something to leave
    // untouched.
    QVERIFY(DocumentText::save(path, "old", DocumentEncoding{}));
    QString error;
    QCOMPARE(DocumentText::save(path, text, encoding, &error), !file.isEmpty());
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    // A refused save leaves the file as it was and says which characters.
    QCOMPARE(back.readAll(), file.isEmpty() ? QByteArray("old") : file);
    // A row with an empty file needs at least one unwritable character, since first() must not be
    // called on an empty list. For accepted rows, holds must compare in the file's encoding: the
    // a-umlaut is C3 A4 in the text but E4 on disk.
    if (file.isEmpty())
        QVERIFY2(error.contains(QString::fromUcs4(&expected.first(), 1)), qPrintable(error));
    else
        QVERIFY(DocumentText::holds(path, text, encoding));
}

void TestDocumentText::characterReferences_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    // The ampersand of an existing reference is not escaped a second time.
    QTest::newRow("nothing to replace")
        << QByteArray("<p>K\xC3\xA4se &amp;</p>") << QByteArray("<p>K\xC3\xA4se &amp;</p>");
    QTest::newRow("euro sign, a-umlaut stays")
        << QByteArray("\xC3\xA4\xE2\x82\xAC") << QByteArray("\xC3\xA4&#8364;");
    // U+1F600 is 128512 in decimal, written as one number rather than as two surrogates. The b
    // stands in its own literal because it would otherwise extend the \x80 escape.
    QTest::newRow("beyond the basic plane is one reference") << QByteArray("a\xF0\x9F\x98\x80"
                                                                           "b")
                                                             << QByteArray("a&#128512;b");
    // U+0100 is 256, one past the last character that is left as it is.
    QTest::newRow("first above 8 bits") << QByteArray("\xC4\x80") << QByteArray("&#256;");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestDocumentText::characterReferences()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(DocumentText::withCharacterReferences(text), expected);
}

void TestDocumentText::widerCharactersAreHeldNotReplaced()
{
    const QByteArray original("caf\xE9\n");
    const LoadedDocument doc = DocumentText::fromBytes(original);
    QVERIFY(!doc.encoding.Utf8);
    DocumentEditor editor;
    // The spy has to be connected before the typing, as it records only signals sent after its
    // creation.
    QSignalSpy held(&editor, &DocumentEditor::heldAsUtf8);
    editor.loadBytes(doc.text, doc.encoding);
    // In the 8-bit text each character is one byte, so position 4 lies after the accented e and
    // before the line break.
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 4UL);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_Adiaeresis, Qt::NoModifier, QString(QChar(0xE4)));
    QCoreApplication::sendEvent(&editor, &a);
    QVERIFY(held.isEmpty()); // an 8-bit character goes in as one byte
    QCOMPARE(editor.textBytes(), QByteArray("caf\xE9\xE4\n"));

    // The euro sign does not fit in one byte, so the whole text changes to UTF-8: the E9 from the
    // file and the E4 typed before become two bytes each, and the signal is sent once.
    QKeyEvent euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)));
    QCoreApplication::sendEvent(&editor, &euro);
    QCOMPARE(held.size(), 1);
    QCOMPARE(editor.textBytes(), QByteArray("caf\xC3\xA9\xC3\xA4\xE2\x82\xAC\n"));
    // A paste of wider text, and the history that started again, keep the
    // text modified until it is saved.
    QGuiApplication::clipboard()->setText(QString(QChar(0x03A9)));
    // The omega must land right after the euro sign, which also shows that the caret kept its
    // place when the bytes before it grew.
    editor.paste();
    QCOMPARE(editor.textBytes(), QByteArray("caf\xC3\xA9\xC3\xA4\xE2\x82\xAC\xCE\xA9\n"));
    // The two steps take back the omega and then the euro sign. The a-umlaut typed before the
    // change to UTF-8 stays, and so does the UTF-8 form.
    editor.undo();
    editor.undo();
    QVERIFY(editor.isModifiedSinceSave());
    QCOMPARE(editor.textBytes(), QByteArray("caf\xC3\xA9\xC3\xA4\n"));
}

// Supplies the application object that the editor widget, the sent events and the clipboard need.
// The moc include follows because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDocumentText)
#include "tst_documenttext.moc"
