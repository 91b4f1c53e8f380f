#include "documents/ui/DocumentEditor.h"

#include "documents/BracketMatcher.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <algorithm>

namespace {

// QScintilla's accessible interface counts the characters from the start of
// the text up to the caret at every caret update, which at the end of a long
// text costs more than the keystroke itself, and it does so whether or not an
// assistive tool listens. Without one the editor gets a plain interface; when
// one becomes active the editors drop it, take QScintilla's again and report
// every change to it.
QSet<DocumentEditor*>& liveEditors()
{
    static QSet<DocumentEditor*> editors;
    return editors;
}

// Set by the activation observer (a platform without accessibility support
// still tells its observers).
bool toolActive = false;

bool assistiveToolActive()
{
    return toolActive || QAccessible::isActive();
}

QAccessibleInterface* plainWhileInactive(const QString&, QObject* object)
{
    if (assistiveToolActive())
        return nullptr;
    if (auto* editor = qobject_cast<DocumentEditor*>(object))
        return new QAccessibleWidget(editor, QAccessible::EditableText);
    return nullptr;
}

class AccessibilityWatch : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        toolActive = active;
        if (!active)
            return;
        for (DocumentEditor* editor : std::as_const(liveEditors())) {
            if (QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(editor);
                plain && !plain->textInterface())
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(plain));
            editor->setReportsEachChange(true);
        }
    }
};

void watchAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(plainWhileInactive);
    static AccessibilityWatch watch;
    QAccessible::installActivationObserver(&watch);
}

} // namespace

DocumentEditor::~DocumentEditor()
{
    liveEditors().remove(this);
}

DocumentEditor::DocumentEditor(QWidget* parent) : QsciScintilla(parent)
{
    watchAccessibility();
    liveEditors().insert(this);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMarginWidth(1, 0);
    setUtf8(true);
    connect(this, &QsciScintilla::linesChanged, this, &DocumentEditor::fitLineNumberMargin);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                modified(position, type, length);
            });
    applyProperties(EditorProperties::defaults());
    setReportsEachChange(assistiveToolActive());
    leaveWindowKeysToWindow();
}

void DocumentEditor::leaveWindowKeysToWindow()
{
    // Ctrl+D and Ctrl+U are the window's Download and Upload; the editor's
    // own bindings (duplicate line, lower case) would take them first and
    // change the text instead.
    const int windowKeys[] = {(Qt::CTRL | Qt::Key_D).toCombined(), (Qt::CTRL | Qt::Key_U).toCombined()};
    for (QsciCommand* command : standardCommands()->commands()) {
        for (int key : windowKeys) {
            if (command->key() == key)
                command->setKey(0);
            if (command->alternateKey() == key)
                command->setAlternateKey(0);
        }
    }
}

void DocumentEditor::setReportsEachChange(bool on)
{
    m_reportEachChange = on;
    // QScintilla tells the accessibility layer of every insert and delete
    // with the character offset of its position, counted from the start of
    // the text: at the end of a long text that is most of a keystroke's
    // time. Without an assistive tool the two kinds stay out of the
    // notifications and the editor announces changes itself.
    // A notification passes when any of its bits is in the mask, and the
    // inserts and deletes carry the bits of how they came about as well.
    constexpr long changeBits = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_PERFORMED_USER |
                                SC_PERFORMED_UNDO | SC_PERFORMED_REDO | SC_MULTISTEPUNDOREDO |
                                SC_LASTSTEPINUNDOREDO | SC_MULTILINEUNDOREDO | SC_STARTACTION;
    const long mask = on ? long(SC_MODEVENTMASKALL) : long(SC_MODEVENTMASKALL) & ~changeBits;
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
}

void DocumentEditor::modified(int position, int type, int length)
{
    if ((type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) && mayEditLineBreaks(position, type, length))
        emit lineBreaksEditing();
    if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) {
        emit textEditing();
        return;
    }
    if (m_reportEachChange || !(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
        return;
    emit textEditing();
    // A load is announced once, when it is complete: announcing each of its
    // slices would refresh the window's states in every turn of the loop.
    if (m_loading)
        return;
    queueAnnouncement();
}

bool DocumentEditor::mayEditLineBreaks(int position, int type, int length)
{
    // Counting the line breaks reads the whole text, which in a long one
    // takes longer than many keys; the common edits cannot change them.
    const auto at = [this](long p) {
        return char(SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(p)));
    };
    const bool deleting = type & SC_MOD_BEFOREDELETE;
    // Between a CR and an LF: an insert splits the pair, a delete joins one.
    if (at(long(position) - 1) == '\r' && at(long(position) + (deleting ? length : 0)) == '\n')
        return true;
    if (deleting) {
        constexpr int LongestLooked = 256;
        if (length > LongestLooked)
            return true;
        for (long p = position; p < long(position) + length; ++p) {
            const char c = at(p);
            if (c == '\r' || c == '\n')
                return true;
        }
        return false;
    }
    // Of an insert nothing is known but what a key brings.
    if (m_plainKeyBytes > 0 && length == m_plainKeyBytes) {
        m_plainKeyBytes = -1;
        return false;
    }
    return true;
}

void DocumentEditor::queueAnnouncement()
{
    if (m_changeAnnounced)
        return;
    m_changeAnnounced = true;
    // After the change itself, once for a burst of changes.
    QMetaObject::invokeMethod(this, &DocumentEditor::announceChange, Qt::QueuedConnection);
}

void DocumentEditor::announceChange()
{
    m_changeAnnounced = false;
    fitLineNumberMargin();
    emit textChanged();
}

void DocumentEditor::applyProperties(const EditorProperties& p)
{
    m_properties = p;
    QFont font(p.FontFamily, p.FontSize);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    setFont(font);
    setMarginsFont(font);
    setTabWidth(p.TabWidth);
    setIndentationsUseTabs(p.UseTabs);
    setWrapMode(p.WordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    setWhitespaceVisibility(p.ShowWhitespace ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    setEolVisibility(p.ShowLineEnds);
    // A translucent marker is painted over the text; an opaque one lies
    // under it. So the tint is mixed with the background beforehand.
    markerDefine(p.CaretLine ? QsciScintilla::Background : QsciScintilla::Invisible, CaretLineMarker);
    tintCaretLine();
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, p.LineNumbers);
    // Without the numbers the text would touch the window's edge.
    SendScintilla(SCI_SETMARGINLEFT, 0UL, p.LineNumbers ? 1L : 6L);
    m_marginDigits = -1;
    fitLineNumberMargin();
}

void DocumentEditor::tintCaretLine()
{
    const QColor paper = lexer() ? lexer()->defaultPaper() : QsciScintilla::paper();
    const QColor tint = m_properties.CaretLineColour;
    const int a = EditorProperties::CaretLineAlpha;
    const auto mix = [a](int over, int under) { return (over * a + under * (255 - a)) / 255; };
    setMarkerBackgroundColor(QColor(mix(tint.red(), paper.red()), mix(tint.green(), paper.green()),
                                    mix(tint.blue(), paper.blue())),
                             CaretLineMarker);
}

void DocumentEditor::setLexer(QsciLexer* lexer)
{
    QsciScintilla::setLexer(lexer);
    tintCaretLine();
}

void DocumentEditor::fitLineNumberMargin()
{
    if (!m_properties.LineNumbers) {
        if (m_marginDigits != 0)
            setMarginWidth(0, 0);
        m_marginDigits = 0;
        return;
    }
    // Room for one digit more than the count needs, and never fewer than
    // four, so the margin does not jump at every tenfold line count.
    const int digits = std::max(4, int(QString::number(lines()).size()) + 1);
    if (digits == m_marginDigits)
        return;
    m_marginDigits = digits;
    setMarginWidth(0, QString(digits, u'9'));
}

bool DocumentEditor::loadBytes(const QByteArray& bytes, const DocumentEncoding& encoding)
{
    const QPointer<DocumentEditor> alive(this);
    m_loading = true;
    setUpdatesEnabled(false);
    // The codepage only says how bytes are shown; the buffer keeps them as
    // they are. Slices go in with a length, so NUL bytes load too.
    SendScintilla(SCI_SETCODEPAGE, encoding.Utf8 ? SC_CP_UTF8 : 0);
    const int eol = encoding.Eol == LineBreak::CRLF ? SC_EOL_CRLF
                    : encoding.Eol == LineBreak::CR ? SC_EOL_CR
                                                    : SC_EOL_LF;
    SendScintilla(SCI_SETEOLMODE, eol);
    SendScintilla(SCI_SETREADONLY, 0L);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    // Room for the whole text at once: growing the buffer slice by slice
    // would copy it again and again.
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes.size() + 1));
    // The slices go in from the last to the first, each at the start: here an
    // insert at the end of a long text costs time in proportion to the whole
    // text, one at the start only in proportion to the slice.
    const QList<qsizetype> ends = DocumentText::sliceEnds(bytes, LoadSlice);
    const auto turn = [this, &alive] {
        // Nothing typed, pasted or replaced may land in a half-loaded text.
        SendScintilla(SCI_SETREADONLY, 1L);
        QCoreApplication::processEvents();
        if (!alive)
            return false;
        SendScintilla(SCI_SETREADONLY, 0L);
        return true;
    };
    if (ends.size() > 1 && !turn())
        return false;
    for (qsizetype i = ends.size() - 1; i >= 0; --i) {
        const qsizetype from = i > 0 ? ends.at(i - 1) : 0;
        SendScintilla(SCI_SETTARGETRANGE, 0UL, 0L);
        SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(ends.at(i) - from),
                      bytes.constData() + from);
        if (i > 0 && !turn())
            return false;
    }
    // The line index shifts the starts of the lines after an insert lazily,
    // from the last one on; the first edit before that point would shift them
    // through the whole text, at a key. An insert and delete at the start,
    // where the caret goes, settles that here.
    SendScintilla(SCI_INSERTTEXT, 0UL, " ");
    SendScintilla(SCI_DELETERANGE, 0UL, 1L);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    m_changedBeforeHistory = false;
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0L);
    setUpdatesEnabled(true);
    m_loading = false;
    m_markedLine = 0;
    if (!m_reportEachChange)
        queueAnnouncement();
    return true;
}

void DocumentEditor::makeRoomFor(const QString& text)
{
    if (isUtf8() || !DocumentText::needsMoreThanEightBits(text))
        return;
    const QByteArray eightBit = textBytes();
    // Every byte from 0x80 up takes two bytes in UTF-8.
    const auto widened = [&eightBit](long position) {
        const auto end = eightBit.cbegin() + std::min<qsizetype>(position, eightBit.size());
        return position +
               long(std::count_if(eightBit.cbegin(), end, [](char b) { return uchar(b) >= 0x80; }));
    };
    const long anchor = widened(SendScintilla(SCI_GETANCHOR));
    const long caret = widened(SendScintilla(SCI_GETCURRENTPOS));
    const long firstLine = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const int marked = m_markedLine;
    // The history holds byte positions of the 8-bit text, which mean nothing
    // in the UTF-8 one: it starts again here, and the edits so far keep the
    // document modified until it is saved.
    m_changedBeforeHistory = m_changedBeforeHistory || isModifiedSinceSave();
    const QByteArray utf8 = DocumentText::eightBitAsUtf8(eightBit);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    SendScintilla(SCI_SETTARGETRANGE, 0UL, SendScintilla(SCI_GETLENGTH));
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), utf8.constData());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
    m_markedLine = 0;
    markLine(marked);
    emit heldAsUtf8();
}

void DocumentEditor::insert(const QString& text)
{
    makeRoomFor(text);
    QsciScintilla::insert(text);
}

void DocumentEditor::insertAt(const QString& text, int line, int index)
{
    makeRoomFor(text);
    QsciScintilla::insertAt(text, line, index);
}

void DocumentEditor::append(const QString& text)
{
    makeRoomFor(text);
    QsciScintilla::append(text);
}

void DocumentEditor::replaceSelectedText(const QString& text)
{
    makeRoomFor(text);
    QsciScintilla::replaceSelectedText(text);
}

void DocumentEditor::inputMethodEvent(QInputMethodEvent* event)
{
    makeRoomFor(event->preeditString() + event->commitString());
    QsciScintilla::inputMethodEvent(event);
}

QByteArray DocumentEditor::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    // Scintilla asks for a paste's bytes just before it inserts them: the
    // text must be able to hold them by then.
    if (source && source->hasText())
        const_cast<DocumentEditor*>(this)->makeRoomFor(source->text());
    return QsciScintilla::fromMimeData(source, rectangular);
}

void DocumentEditor::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && data->hasText() && !isUtf8() && DocumentText::needsMoreThanEightBits(data->text())) {
        makeRoomFor(data->text());
        // The drop position was taken in the 8-bit text; take it again.
        QDragMoveEvent move(event->position().toPoint(), event->possibleActions(), data, event->buttons(),
                            event->modifiers());
        QsciScintilla::dragMoveEvent(&move);
    }
    QsciScintilla::dropEvent(event);
}

QByteArray DocumentEditor::textBytes() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    const char* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return data ? QByteArray(data, length) : QByteArray();
}

void DocumentEditor::setSavePoint()
{
    m_changedBeforeHistory = false;
    SendScintilla(SCI_SETSAVEPOINT);
}

bool DocumentEditor::isModifiedSinceSave() const
{
    return m_changedBeforeHistory || SendScintilla(SCI_GETMODIFY) != 0;
}

qsizetype DocumentEditor::caretPosition() const
{
    return SendScintilla(SCI_GETCURRENTPOS);
}

void DocumentEditor::setSelectionBytes(qsizetype anchor, qsizetype caret)
{
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(anchor), static_cast<long>(caret));
}

bool DocumentEditor::matchBracket()
{
    const BracketMatch m = MatchBracket(textBytes(), caretPosition());
    switch (m.action) {
    case BracketMatch::Nothing:
        return false;
    case BracketMatch::MoveCaret:
        SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(m.caret));
        return false;
    case BracketMatch::Select:
        setSelectionBytes(m.anchor, m.caret);
        return true;
    }
    return false;
}

void DocumentEditor::indentSelection(int direction)
{
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    if (lineFrom < 0)
        return;
    // A selection ending at the start of a line does not take that line along.
    if (lineTo > lineFrom && indexTo == 0)
        --lineTo;
    beginUndoAction();
    for (int line = lineFrom; line <= lineTo; ++line) {
        if (direction > 0)
            indent(line);
        else
            unindent(line);
    }
    endUndoAction();
    // Keep whole lines selected so the block can be shifted again.
    const int endIndex = lineTo + 1 < lines() ? 0 : lineLength(lineTo);
    setSelection(lineFrom, 0, lineTo + 1 < lines() ? lineTo + 1 : lineTo, endIndex);
}

void DocumentEditor::markLine(int line)
{
    // Markers travel with the text: one set before a text went in in front
    // of it sits lower down now, so the line itself is asked.
    if (line == m_markedLine && (line == 0 || (markersAtLine(line - 1) & (1 << CaretLineMarker))))
        return;
    // Markers travel with edited lines, so clear them all rather than one line.
    markerDeleteAll(CaretLineMarker);
    m_markedLine = 0;
    if (line > 0 && lines() >= line) {
        markerAdd(line - 1, CaretLineMarker);
        m_markedLine = line;
    }
}

void DocumentEditor::setCodeTemplates(const QList<CodeTemplate>& templates, const QKeySequence& hotKey)
{
    m_templates = templates;
    m_templateKey = hotKey;
}

bool DocumentEditor::expandTemplate()
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    const QString before = text(line).left(index);
    qsizetype start = before.size();
    while (start > 0 && (before.at(start - 1).isLetterOrNumber() || before.at(start - 1) == u'_'))
        --start;
    const QString word = before.mid(start);
    if (word.isEmpty())
        return false;
    for (const CodeTemplate& t : m_templates) {
        if (t.Name.compare(word, Qt::CaseInsensitive) != 0)
            continue;
        // Templates are stored with CR LF; typed text follows the document.
        const char* eol = eolMode() == EolWindows ? "\r\n" : eolMode() == EolMac ? "\r" : "\n";
        QString body = t.Text;
        body.replace(QStringLiteral("\r\n"), QLatin1String(eol));
        beginUndoAction();
        setSelection(line, int(start), line, index);
        replaceSelectedText(body);
        endUndoAction();
        return true;
    }
    return false;
}

void DocumentEditor::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!m_templateKey.isEmpty() &&
        QKeySequence(QKeyCombination(mods, Qt::Key(event->key()))) == m_templateKey) {
        expandTemplate();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_B && mods == Qt::ControlModifier)
        matchBracket(); // not consumed: the key goes on to the editor
    makeRoomFor(event->text());
    if (hasSelectedText()) {
        if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
            indentSelection(+1);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
            indentSelection(-1);
            event->accept();
            return;
        }
        // Any other key producing a tab character must not replace the selection.
        if (event->text() == QLatin1String("\t")) {
            event->accept();
            return;
        }
    }
    // Printable text goes in as it is; a control key's (a paste's Ctrl+V) does not.
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && std::all_of(typed.cbegin(), typed.cend(), [](QChar c) {
        return c.isPrint() || c.isSurrogate();
    });
    m_plainKeyBytes = printable ? qsizetype(textAsBytes(typed).size()) : -1;
    QsciScintilla::keyPressEvent(event);
    m_plainKeyBytes = -1;
}
