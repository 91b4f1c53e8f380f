/*
 * A modeless search dialog that turns its boxes into a SearchOptions and runs each search through
 * EditorSearch on the target editor. showFind records the text, options and selection range, then
 * shows the dialog; the OK button, searchAgain and searchFor all end in runSearch. m_firstSearch
 * decides there whether the start comes from scope and origin or from the editor's current
 * selection. m_searchPos and m_lastMatchEmpty carry the last match over to the next search, so
 * that an empty match does not stop progress.
 */
#include "documents/ui/FindDialog.h"

#include "common/UserDialogs.h"
#include "documents/ui/EditorSearch.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {
// The box has no parent yet; adding it to the dialog's grid gives it one, and the button group is
// a child of the box, so both go with the dialog.
QGroupBox* pairBox(const QString& title, QRadioButton* a, QRadioButton* b)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(a);
    layout->addWidget(b);
    // The two of a group exclude each other, apart from the other groups.
    auto* group = new QButtonGroup(box);
    group->addButton(a);
    group->addButton(b);
    return box;
}
} // namespace

FindDialog::FindDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Find Text"));
    setModal(false);

    m_box = new QComboBox;
    m_box->setObjectName(QStringLiteral("FindHistoryBox"));
    m_box->setEditable(true);
    // Pressing Enter adds nothing to the list; entries come from showEvent and runSearch, which
    // check for duplicates first.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setMinimumWidth(260);
    auto* label = new QLabel(QStringLiteral("&Text to find:"));
    label->setBuddy(m_box);

    const auto check = [](const char* name, const QString& text) {
        auto* b = new QCheckBox(text);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_case = check("UseCaseBox", QStringLiteral("&Case sensitive"));
    m_wholeWord = check("WholeWordBox", QStringLiteral("&Whole words"));
    m_regEx = check("RegExBox", QStringLiteral("&Regular expressions"));
    m_forward = radio("FwdDirection", QStringLiteral("Forwar&d"));
    m_back = radio("BackDirection", QStringLiteral("&Back"));
    m_global = radio("GlobalScope", QStringLiteral("&Global"));
    m_selected = radio("SelectedScope", QStringLiteral("&Selected text"));
    m_fromCursor = radio("CursorOrigin", QStringLiteral("&From cursor"));
    m_entire = radio("EntireOrigin", QStringLiteral("&Entire scope"));

    auto* buttons = new QDialogButtonBox;
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_box, 0, 1, 1, 2);
    auto* checks = new QGroupBox(QStringLiteral("Options"));
    auto* checkLayout = new QVBoxLayout(checks);
    for (QCheckBox* b : {m_case, m_wholeWord, m_regEx})
        checkLayout->addWidget(b);
    grid->addWidget(checks, 1, 0);
    grid->addWidget(pairBox(QStringLiteral("Direction"), m_forward, m_back), 1, 1);
    grid->addWidget(pairBox(QStringLiteral("Scope"), m_global, m_selected), 2, 0);
    grid->addWidget(pairBox(QStringLiteral("Origin"), m_fromCursor, m_entire), 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 3);
    setOptions({});

    connect(m_ok, &QPushButton::clicked, this, &FindDialog::search);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_box, &QComboBox::editTextChanged, this, [this](const QString& text) {
        m_ok->setEnabled(!text.isEmpty());
        emit searchTextChanged();
    });
    m_ok->setEnabled(false);
}

QRadioButton* FindDialog::radio(const char* name, const QString& text)
{
    auto* b = new QRadioButton(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Only the checked button of each pair is set, since its group unchecks the other. options() reads
// back one button per pair for the same reason.
void FindDialog::setOptions(const SearchOptions& o)
{
    m_case->setChecked(o.CaseSensitive);
    m_wholeWord->setChecked(o.WholeWords);
    m_regEx->setChecked(o.RegularExpression);
    (o.Backward ? m_back : m_forward)->setChecked(true);
    (o.SelectedScope ? m_selected : m_global)->setChecked(true);
    (o.EntireScope ? m_entire : m_fromCursor)->setChecked(true);
}

SearchOptions FindDialog::options() const
{
    SearchOptions o;
    o.CaseSensitive = m_case->isChecked();
    o.WholeWords = m_wholeWord->isChecked();
    o.RegularExpression = m_regEx->isChecked();
    o.Backward = m_back->isChecked();
    o.SelectedScope = m_selected->isChecked();
    o.EntireScope = m_entire->isChecked();
    return o;
}

QStringList FindDialog::history() const
{
    QStringList items;
    for (int i = 0; i < m_box->count(); ++i)
        items << m_box->itemText(i);
    return items;
}

// This is the text in the box as it stands, including text typed but not searched for yet.
QString FindDialog::searchText() const
{
    return m_box->currentText();
}

bool FindDialog::canFindNext() const
{
    return !m_box->currentText().isEmpty();
}

void FindDialog::setTargetEditor(QsciScintilla* editor)
{
    m_target = editor;
}

void FindDialog::showFind(const QString& text, const SearchOptions& options, QsciScintilla* editor)
{
    // Text and options must be stored before show(), because showEvent copies them into the boxes.
    m_initialText = text;
    m_options = options;
    m_target = editor;
    if (editor) {
        EditorSearch s(editor);
        // The range is taken once, here, since every match found later replaces the selection it
        // came from.
        m_rangeStart = s.selectionStart();
        m_rangeEnd = s.selectionEnd();
    }
    m_firstSearch = true;
    show();
    raise();
    activateWindow();
}

void FindDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An empty initial text leaves the previous search text in the box.
    if (!m_initialText.isEmpty()) {
        // MatchFixedString alone ignores case; with the case flag, "Foo" and "foo" are separate
        // entries.
        if (m_box->findText(m_initialText, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            m_box->insertItem(0, m_initialText);
        m_box->setEditText(m_initialText);
    }
    setOptions(m_options);
    m_ok->setEnabled(!m_box->currentText().isEmpty());
    m_box->setFocus();
    m_box->lineEdit()->selectAll();
}

bool FindDialog::search()
{
    return runSearch(false, false);
}

bool FindDialog::searchAgain(bool backward)
{
    return runSearch(backward, true);
}

bool FindDialog::searchFor(const QString& text)
{
    m_box->setEditText(text);
    // The new text starts as a first search, with the boxes set back to the stored options.
    m_firstSearch = true;
    setOptions(m_options);
    return runSearch(false, false);
}

bool FindDialog::runSearch(bool invertDirection, bool wrap)
{
    const QString t = m_box->currentText();
    if (!m_target || t.isEmpty())
        return false;
    // The options are stored before the direction is inverted, so a backward repeat does not
    // change the direction of later searches.
    m_options = options();
    SearchOptions o = m_options;
    if (invertDirection)
        o.Backward = !o.Backward;
    EditorSearch s(m_target);
    const qsizetype length = s.length();
    // The text may have become shorter since the range was taken, so both ends are cut to the
    // present length.
    const qsizetype rangeStart = std::min(m_rangeStart, length);
    const qsizetype rangeEnd = std::min(m_rangeEnd, length);
    qsizetype from = 0;
    if (m_firstSearch) {
        from = TextSearch::firstSearchStart(o, rangeStart, rangeEnd, length);
        s.setCaret(from);
    } else if (!o.Backward) {
        // Past the match just found: one character for a plain text, so a
        // match overlapping it is found; the whole match for an expression.
        from = s.selectionStart();
        // An expression that matched nothing at 5 leaves the selection 5 to 5 and m_searchPos at
        // 5; the next search then starts one character further on. If the caret has been moved
        // elsewhere, the search starts right at it.
        if (o.RegularExpression) {
            from = s.selectionEnd();
            // An empty match found here last time would be found for ever.
            if (s.selectionStart() == from && m_searchPos == from && m_lastMatchEmpty)
                from = s.step(from, +1);
        } else if (s.selectionEquals(t, o.CaseSensitive)) {
            // Looking for "aa" in "aaa", the match 0 to 2 is followed by a search from 1, which
            // finds 1 to 3. When the selection is not the search text, the search starts at the
            // selection's start, so a match there is not skipped.
            from = s.step(from, +1);
        }
    } else {
        // A backward match ends at or before the start position.
        from = s.selectionStart();
        // The mirror of the forward case: in "aaa" the match 1 to 3 gives a start of 2, and "aa"
        // is found at 0 to 2. An expression continues from the start of its match, or one
        // character before it when the match was empty.
        if (!o.RegularExpression && s.selectionEquals(t, o.CaseSensitive))
            from = s.step(s.selectionEnd(), -1);
        else if (o.RegularExpression && s.selectionEnd() == from && m_searchPos == from && m_lastMatchEmpty)
            from = s.step(from, -1);
    }
    m_firstSearch = false;
    if (m_box->findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        m_box->insertItem(0, t);
        m_box->setEditText(t);
    }

    // Selected scope confines the search to the stored range, not to the editor's present
    // selection.
    const qsizetype lower = o.SelectedScope ? rangeStart : 0;
    const qsizetype upper = o.SelectedScope ? rangeEnd : length;
    // The selection may lie outside the scope by now. The clamp needs lower <= upper, which holds
    // because cutting both range ends to the same length keeps their order.
    from = std::clamp(from, lower, upper);
    TextMatch m = s.find(t, o, from, o.Backward ? lower : upper);
    // Round through the whole text, so that the only match, the one just
    // found, is found again rather than reported missing.
    if (!m.found() && wrap && !o.SelectedScope)
        m = s.find(t, o, o.Backward ? upper : lower, o.Backward ? lower : upper);
    // A failed search clears the flag, so an old m_searchPos cannot make the next search skip a
    // character.
    m_lastMatchEmpty = m.found() && m.start == m.end;
    if (m.found()) {
        s.select(m);
        m_searchPos = m.start;
    } else {
        UserDialogs::instance()->inform(TextSearch::notFoundMessage(t));
    }
    hide();
    return m.found();
}
