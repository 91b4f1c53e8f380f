#pragma once
// The text editor of a document tab. Works on the document's bytes as they
// are (UTF-8 or 8-bit) and keeps its line-break style; the save point is the
// clean point. Keys: Ctrl+B matches brackets; Tab and Shift+Tab on a
// selection indent and unindent its lines, and Tab never replaces a selection.
// The caret's line carries a background marker under the text, tinted in the
// colour of the editor properties (or none when they switch it off); the
// line-number margin grows with the line count.
// An 8-bit text that is to take a character beyond the 8-bit range (typed,
// pasted, dropped or inserted) is held as UTF-8 from then on, so nothing
// typed becomes "?"; the undo history starts again at that point.

#include "config/CodeTemplateStore.h"
#include "documents/DocumentText.h"
#include "documents/EditorProperties.h"

#include <QKeySequence>
#include <QList>
#include <Qsci/qsciscintilla.h>

class DocumentEditor : public QsciScintilla
{
    Q_OBJECT
public:
    explicit DocumentEditor(QWidget* parent = nullptr);
    ~DocumentEditor() override;

    // Replaces the whole text with bytes, in the given encoding and line-break
    // style, clears the undo history and sets the clean point. A long text
    // goes in slice by slice with the event loop turning in between, so the
    // window keeps responding; meanwhile the editor is read-only and
    // isLoading() is true. False when the editor was destroyed before the
    // end (then this object must not be touched any more).
    bool loadBytes(const QByteArray& bytes, const DocumentEncoding& encoding);
    bool isLoading() const { return m_loading; }
    // Bytes fed between two turns of the event loop.
    static constexpr qsizetype LoadSlice = qsizetype(256) << 10;
    // The editor's text as bytes, exactly as held.
    QByteArray textBytes() const;
    void setSavePoint();
    bool isModifiedSinceSave() const;
    // Holds the text as UTF-8 when it is 8-bit and text has a character
    // beyond the 8-bit range (heldAsUtf8 tells); otherwise does nothing.
    void makeRoomFor(const QString& text);

    void insert(const QString& text) override;
    void insertAt(const QString& text, int line, int index) override;
    void append(const QString& text) override;
    void replaceSelectedText(const QString& text) override;

    // Byte positions.
    qsizetype caretPosition() const;
    void setSelectionBytes(qsizetype anchor, qsizetype caret);

    // Ctrl+B; returns true when something was selected.
    bool matchBracket();
    // Indents (+1) or unindents (-1) every line the selection touches.
    void indentSelection(int direction);

    // The code templates and the key that expands the one named by the word
    // before the caret. The editor keeps its own copy.
    void setCodeTemplates(const QList<CodeTemplate>& templates, const QKeySequence& hotKey);
    // Replaces the word before the caret with its template's text, line
    // breaks in the document's own style; false when no template is named.
    bool expandTemplate();

    // Font, tabs, margins, wrapping, visible white space and the caret line.
    // The font of a lexer is the lexer's own (LexerSet sets it from the same
    // properties).
    void applyProperties(const EditorProperties& properties);
    const EditorProperties& properties() const { return m_properties; }

    // The tint follows the lexer's background.
    void setLexer(QsciLexer* lexer = nullptr) override;

    // Moves the caret-line background to line (from 1); 0 clears it.
    void markLine(int line);
    int markedLine() const { return m_markedLine; }
    static constexpr int CaretLineMarker = 20;

    // Whether inserts and deletes are reported to the accessibility layer
    // (on while an assistive tool is active). Off, a change is announced
    // by textEditing() before it happens and by textChanged() once the
    // event loop turns, instead of after each single change.
    bool reportsEachChange() const { return m_reportEachChange; }
    void setReportsEachChange(bool on);

signals:
    // An insert or delete is about to change the text.
    void textEditing();
    // The same, for one that may add, remove or change a line break. A key
    // typed without one inserts none; it still may split a CR LF pair.
    void lineBreaksEditing();
    // The 8-bit text is held as UTF-8 from now on.
    void heldAsUtf8();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

private:
    void leaveWindowKeysToWindow();
    void fitLineNumberMargin();
    void tintCaretLine();
    void modified(int position, int type, int length);
    bool mayEditLineBreaks(int position, int type, int length);
    void queueAnnouncement();
    void announceChange();

    bool m_reportEachChange = true;
    bool m_changeAnnounced = false;

    EditorProperties m_properties;
    int m_marginDigits = 0;
    int m_markedLine = 0;
    bool m_loading = false;
    // The text was changed before the undo history started again: it
    // differs from the saved file whatever the history says.
    bool m_changedBeforeHistory = false;
    QList<CodeTemplate> m_templates;
    QKeySequence m_templateKey;
    // Bytes of the key being handled when its text holds no line break; -1
    // otherwise. Its insert is known to bring none.
    qsizetype m_plainKeyBytes = -1;
};
