/*
 * Before a save, the text is checked against the tab's encoding, and when some character does not
 * fit the user decides what happens. settle makes that decision, and the two helpers above it act
 * on the editor: one writes character references into the text, the other selects the first
 * character that does not fit. Choosing UTF-8 changes only the tab's encoding flags and leaves the
 * text alone. Positions are byte offsets into the editor's text throughout.
 */
#include "documents/ui/EightBitSaveCheck.h"

#include "common/UserDialogs.h"
#include "documents/DocumentText.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"

#include <QPointer>

#include <algorithm>

namespace {

// Replaces each character beyond the 8-bit range with its reference, last
// first so the positions still to come stay valid; one step of the undo
// history.
void writeReferences(DocumentEditor* editor)
{
    const QByteArray text = editor->textBytes();
    struct Piece
    {
        qsizetype start, end;
    };
    QList<Piece> pieces;
    for (qsizetype i = 0; i < text.size();) {
        const uchar lead = uchar(text.at(i));
        // The lead byte gives the length of the UTF-8 sequence: "€" is E2 82 AC, and 0xE2 lies
        // below 0xF0, so i moves on by 3.
        const qsizetype length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Lead bytes 0xC2 and 0xC3 cover U+0080 to U+00FF, and 0xC4 begins U+0100. So "é" (C3 A9)
        // stays and "€" is collected.
        if (lead >= 0xC4)
            pieces.append({i, std::min(i + length, text.size())});
        i += length;
    }
    editor->beginUndoAction();
    for (qsizetype k = pieces.size() - 1; k >= 0; --k) {
        const Piece& p = pieces.at(k);
        const QByteArray reference =
            DocumentText::withCharacterReferences(text.mid(p.start, p.end - p.start));
        editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(p.start),
                              static_cast<long>(p.end));
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                              static_cast<unsigned long>(reference.size()), reference.constData());
    }
    editor->endUndoAction();
}

void selectFirst(DocumentEditor* editor, qsizetype at)
{
    // Asking for the next position makes the selection cover every byte of a multi-byte character.
    const long end =
        editor->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(at));
    editor->setSelectionBytes(at, end);
    editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
}

} // namespace

bool EightBitSaveCheck::settle(DocumentTab* tab)
{
    if (!tab || !tab->Editor)
        return true;
    const QByteArray text = tab->Editor->textBytes();
    const qsizetype first = DocumentText::firstUnwritable(text, tab->Encoding);
    if (first < 0)
        return true;
    const QList<char32_t> characters = DocumentText::unwritableCharacters(text, tab->Encoding);
    const bool references = DocumentText::takesCharacterReferences(tab->FileName);
    const QString example = QString::fromUtf8(
        DocumentText::withCharacterReferences(QString::fromUcs4(&characters.first(), 1).toUtf8()));
    const QString utf8Choice = QStringLiteral(
        "save the file as UTF-8. The charset the file declares (for instance a page's <meta charset>) "
        "must then say UTF-8 too, or browsers and other programs show garbled text.");
    QString question = QStringLiteral("%1 is 8-bit text, which cannot hold %2.\n\n")
                           .arg(tab->FileName, DocumentText::describeCharacters(characters));
    int buttons = UserDialogs::Yes | UserDialogs::Cancel;
    if (references) {
        question += QStringLiteral("Yes: write them as numeric character references (%1).\nNo: %2\n")
                        .arg(example, utf8Choice);
        buttons |= UserDialogs::No;
    } else {
        question += QStringLiteral("Yes: %1\n").arg(utf8Choice);
    }
    question += QStringLiteral("Cancel: go back and change them; nothing is saved.");

    // The tab may be closed while the question is open; the guard then turns null and the save is
    // given up.
    QPointer<DocumentTab> guard(tab);
    const UserDialogs::Button answer = UserDialogs::instance()->ask(question, buttons, UserDialogs::Warning);
    if (!guard || !guard->Editor)
        return false;
    if (references && answer == UserDialogs::Yes) {
        writeReferences(tab->Editor);
        return true;
    }
    // UTF-8 is the No answer when references are offered, and the Yes answer otherwise.
    if (answer == (references ? UserDialogs::No : UserDialogs::Yes)) {
        tab->Encoding.EightBitFile = false;
        tab->Encoding.HasBom = false;
        return true;
    }
    // Cancel ends here.
    selectFirst(tab->Editor, first);
    return false;
}
