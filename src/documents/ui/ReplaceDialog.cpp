/*
 * Builds a modeless replace dialog and applies its buttons to whichever editor the target function
 * returns at that moment. Each action fetches the editor anew, does nothing without one, and wraps
 * it in a short-lived EditorSearch that does the searching and replacing with the texts and
 * options read from the widgets. The editor's selection links the actions: findNext() starts at
 * its end and moves it to the match, replace() works on it, and replaceAll() can take it as its
 * range.
 */
#include "documents/ui/ReplaceDialog.h"

#include "common/UserDialogs.h"
#include "documents/ui/EditorSearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

// The target is held as a function, not as an editor pointer, because the current document can
// change or close while the dialog stays open.
ReplaceDialog::ReplaceDialog(std::function<QsciScintilla*()> target, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_target(std::move(target))
{
    setObjectName(QStringLiteral("ReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace"));
    setModal(false);

    m_find = new QComboBox;
    m_find->setObjectName(QStringLiteral("ReplaceFindBox"));
    m_find->setEditable(true);
    // Enter adds nothing to the list by itself; findNext() inserts the texts after checking for
    // duplicates.
    m_find->setInsertPolicy(QComboBox::NoInsert);
    m_find->setMinimumWidth(260);
    m_with = new QLineEdit;
    m_with->setObjectName(QStringLiteral("ReplaceWithBox"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fi&nd what:"), m_find);
    form->addRow(QStringLiteral("Re&place with:"), m_with);

    const auto check = [](const char* name, const QString& text) {
        auto* b = new QCheckBox(text);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_case = check("ReplaceCaseBox", QStringLiteral("Match &case"));
    m_wholeWord = check("ReplaceWholeWordBox", QStringLiteral("&Whole words"));
    m_regEx = check("ReplaceRegExBox", QStringLiteral("&Regular expressions"));
    m_global = new QRadioButton(QStringLiteral("&Global"));
    m_global->setObjectName(QStringLiteral("ReplaceGlobalScope"));
    m_global->setChecked(true);
    m_selected = new QRadioButton(QStringLiteral("&Selected text"));
    m_selected->setObjectName(QStringLiteral("ReplaceSelectedScope"));
    auto* scope = new QGroupBox(QStringLiteral("Scope"));
    auto* scopeLayout = new QVBoxLayout(scope);
    // Both radio buttons become children of the group box, and sharing a parent is what makes them
    // exclude each other.
    scopeLayout->addWidget(m_global);
    scopeLayout->addWidget(m_selected);

    const auto button = [](const char* name, const QString& text) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a dialog are auto-default, so a focused one would take over Enter. With this
        // off, Enter stays with the default button, Find Next.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* next = button("FindNextButton", QStringLiteral("&Find Next"));
    next->setDefault(true);
    QPushButton* one = button("ReplaceButton", QStringLiteral("&Replace"));
    QPushButton* all = button("ReplaceAllButton", QStringLiteral("Replace &All"));
    QPushButton* cancel = button("CancelButton", QStringLiteral("Cancel"));

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    for (QCheckBox* b : {m_case, m_wholeWord, m_regEx})
        left->addWidget(b);
    left->addWidget(scope);
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {next, one, all, cancel})
        right->addWidget(b);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    // Adding the nested layouts to the dialog's own layout gives the widgets created above their
    // parent, and with it their owner.
    layout->addLayout(left);
    layout->addLayout(right);

    connect(next, &QPushButton::clicked, this, &ReplaceDialog::findNext);
    connect(one, &QPushButton::clicked, this, &ReplaceDialog::replace);
    connect(all, &QPushButton::clicked, this, &ReplaceDialog::replaceAll);
    // reject() hides the dialog without resetting it, so texts and options are still there when it
    // is shown again.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ReplaceDialog::showReplace(const QString& initialText)
{
    // An empty text leaves the previous search text in the box.
    if (!initialText.isEmpty())
        m_find->setEditText(initialText);
    show();
    // show() changes nothing for a dialog that is already visible, so it is also raised and
    // activated.
    raise();
    activateWindow();
    m_find->setFocus();
}

SearchOptions ReplaceDialog::options() const
{
    SearchOptions o;
    o.CaseSensitive = m_case->isChecked();
    o.WholeWords = m_wholeWord->isChecked();
    o.RegularExpression = m_regEx->isChecked();
    o.SelectedScope = m_selected->isChecked();
    return o;
}

bool ReplaceDialog::findNext()
{
    // An unset target function and one that returns null both end up as a null editor here.
    QsciScintilla* editor = m_target ? m_target() : nullptr;
    const QString text = m_find->currentText();
    if (!editor || text.isEmpty())
        return false;
    // MatchFixedString alone ignores case; with the second flag "Foo" and "foo" get separate
    // entries. The text is remembered before the search, so one without a match is listed too.
    if (m_find->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        m_find->insertItem(0, text);
    EditorSearch s(editor);
    // The range runs from the end of the selection to the end of the text. With a match at 10 to
    // 13 selected, the next search starts at 13 and does not find the same one again.
    const TextMatch m = s.find(text, options(), s.selectionEnd(), s.length());
    // Without a match the selection and the focus stay as they are.
    if (!m.found())
        return false;
    s.select(m);
    editor->setFocus();
    return true;
}

void ReplaceDialog::replace()
{
    if (QsciScintilla* editor = m_target ? m_target() : nullptr) {
        EditorSearch s(editor);
        s.makeRoomFor(m_with->text());
        s.replaceSelection(m_find->currentText(), m_with->text(), options());
    }
}

int ReplaceDialog::replaceAll()
{
    QsciScintilla* editor = m_target ? m_target() : nullptr;
    const QString text = m_find->currentText();
    if (!editor || text.isEmpty())
        return 0;
    editor->setFocus();
    EditorSearch s(editor);
    s.makeRoomFor(m_with->text());
    const SearchOptions o = options();
    // In a text of length 500 with 100 to 140 selected, the range is 100 to 140 in selected scope
    // and 0 to 500 otherwise.
    const qsizetype from = o.SelectedScope ? s.selectionStart() : 0;
    const qsizetype to = o.SelectedScope ? s.selectionEnd() : s.length();
    const int count = s.replaceAll(text, m_with->text(), o, from, to);
    // A count of 0 is reported as well; a missing editor or an empty search text has already
    // returned without a message.
    UserDialogs::instance()->inform(TextSearch::replacedMessage(count, text));
    return count;
}
