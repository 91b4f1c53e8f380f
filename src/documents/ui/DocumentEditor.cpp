#include "documents/ui/DocumentEditor.h"

#include "documents/BracketMatcher.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>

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
    markerDefine(QsciScintilla::Background, CaretLineMarker);
    setMarginWidth(1, 0);
    setUtf8(true);
    connect(this, &QsciScintilla::linesChanged, this, &DocumentEditor::fitLineNumberMargin);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char*, int, int, int, int, int, int, int) { modified(type); });
    applyProperties(EditorProperties::defaults());
    setReportsEachChange(assistiveToolActive());
    leaveWindowKeysToWindow();
}

void DocumentEditor::leaveWindowKeysToWindow()
{
    // Ctrl+D and Ctrl+U are the window's Download and Upload; the editor's
    // own bindings (duplicate line, lower case) would take them first and
    // change the text instead.
    const int windowKeys[] = {int(Qt::CTRL | Qt::Key_D), int(Qt::CTRL | Qt::Key_U)};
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
    const long mask = on ? SC_MODEVENTMASKALL : SC_MODEVENTMASKALL & ~changeBits;
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
}

void DocumentEditor::modified(int type)
{
    if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) {
        emit textEditing();
        return;
    }
    if (m_reportEachChange || !(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
        return;
    emit textEditing();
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
    setMarkerBackgroundColor(p.CaretLineColour, CaretLineMarker);
    SendScintilla(SCI_MARKERSETALPHA, static_cast<unsigned long>(CaretLineMarker),
                  static_cast<long>(EditorProperties::CaretLineAlpha));
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, p.LineNumbers);
    m_marginDigits = -1;
    fitLineNumberMargin();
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
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0L);
    setUpdatesEnabled(true);
    m_loading = false;
    m_markedLine = 0;
    return true;
}

QByteArray DocumentEditor::textBytes() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    const char* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return data ? QByteArray(data, length) : QByteArray();
}

void DocumentEditor::setSavePoint()
{
    SendScintilla(SCI_SETSAVEPOINT);
}

bool DocumentEditor::isModifiedSinceSave() const
{
    return SendScintilla(SCI_GETMODIFY) != 0;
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
    if (line == m_markedLine)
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
    QsciScintilla::keyPressEvent(event);
}
