/*
 * Puts the program's questions on screen as modal dialogs and turns what the user did into the
 * caller's terms: a Button value, an edited string, file paths or checked rows. Each call blocks
 * in a nested event loop until the dialog closes. All dialogs take their parent from owner(),
 * while message boxes, the text comparison and the row review also pass their title through
 * boxTitle(). Arguments that serve as both input and output are written back only after the user
 * accepts, so a cancelled dialog leaves the caller's values alone.
 */
#include "common/ui/WidgetDialogs.h"

#include "common/ui/LinePromptDialog.h"
#include "common/ui/TextCompareDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QMessageBox::Icon boxIcon(UserDialogs::Icon icon)
{
    switch (icon) {
    case UserDialogs::Information:
        return QMessageBox::Information;
    case UserDialogs::Warning:
        return QMessageBox::Warning;
    case UserDialogs::Error:
        return QMessageBox::Critical;
    case UserDialogs::Question:
        return QMessageBox::Question;
    case UserDialogs::NoIcon:
        break;
    }
    // NoIcon and a number outside the enum both end here.
    return QMessageBox::NoIcon;
}

// Ties one bit of the buttons mask to a Qt standard button. ask reads the table in both
// directions: to add the buttons, then to turn the result of exec() back into a Button.
struct ButtonPair
{
    UserDialogs::Button ours;
    QMessageBox::StandardButton theirs;
};
constexpr ButtonPair buttonPairs[] = {
    {UserDialogs::Yes, QMessageBox::Yes},
    {UserDialogs::No, QMessageBox::No},
    {UserDialogs::Ok, QMessageBox::Ok},
    {UserDialogs::Cancel, QMessageBox::Cancel},
};

// An answer that Qt has no standard button for. The caption is looked up for translation only when
// the button is made, and the role steers where the platform places it.
struct NamedButton
{
    UserDialogs::Button ours;
    const char* caption;
    QMessageBox::ButtonRole role;
};
// The replace answers share one role, so that every platform's button order
// keeps them as listed here, with Cancel after them.
constexpr NamedButton namedButtons[] = {
    {UserDialogs::Overwrite, "&Overwrite", QMessageBox::ActionRole},
    {UserDialogs::OverwriteAll, "Overwrite &All", QMessageBox::ActionRole},
    {UserDialogs::Skip, "&Skip", QMessageBox::ActionRole},
    {UserDialogs::SkipAll, "S&kip All", QMessageBox::ActionRole},
    {UserDialogs::Compare, "&Compare", QMessageBox::ActionRole},
    {UserDialogs::SaveCopy, "Save a copy next to it", QMessageBox::ActionRole},
    {UserDialogs::TrustOnce, "&Trust once", QMessageBox::AcceptRole},
    {UserDialogs::TrustAlways, "&Always trust for this site", QMessageBox::AcceptRole},
    {UserDialogs::ConnectPlain, "Connect without encryption", QMessageBox::AcceptRole},
    {UserDialogs::ConnectPlainAlways, "Connect without encryption, always for this server",
     QMessageBox::AcceptRole},
    {UserDialogs::TrustKeyAlways, "&Always trust", QMessageBox::AcceptRole},
    {UserDialogs::ReplaceKey, "&Replace the recorded key", QMessageBox::DestructiveRole},
};
} // namespace

WidgetDialogs::WidgetDialogs(QWidget* parent) : m_parent(parent) {}

QWidget* WidgetDialogs::owner() const
{
    // A question asked from one of our own windows in front of the main
    // window (the find or replace dialog, which stay on top) belongs to that
    // window; parented to the main window it would open behind it.
    QWidget* active = QApplication::activeModalWidget();
    if (!active)
        active = QApplication::activeWindow();
    // activeWindow() is null while another program has the focus; the box then falls back to
    // m_parent, which may be null too and gives a box without a parent.
    return active ? active : m_parent;
}

QString WidgetDialogs::boxTitle(const QString& title) const
{
    if (!title.isEmpty())
        return title;
    // Not the main window's caption, which may carry a document name.
    return m_applicationTitle.isEmpty() ? QCoreApplication::applicationName() : m_applicationTitle;
}

// buttons is a mask of Button values. With Overwrite | Skip | Cancel, the first loop adds Cancel
// and the second adds Overwrite and Skip; Escape then means Cancel, and so does Enter, because
// Overwrite is among the answers.
UserDialogs::Button WidgetDialogs::ask(const QString& text, int buttons, Icon icon, const QString& title)
{
    QMessageBox box(boxIcon(icon), boxTitle(title), text, QMessageBox::NoButton, owner());
    for (const ButtonPair& p : buttonPairs)
        if (buttons & p.ours)
            box.addButton(p.theirs);
    // Remembers which added button stands for which answer. The box owns the buttons and outlives
    // this list's use, so the pointers stay good for the comparison after exec().
    QList<std::pair<QAbstractButton*, Button>> named;
    for (const NamedButton& n : namedButtons)
        if (buttons & n.ours)
            named.append(std::make_pair(static_cast<QAbstractButton*>(box.addButton(
                                            QCoreApplication::translate("WidgetDialogs", n.caption), n.role)),
                                        n.ours));
    // An empty mask still gives the user a button to close the box with.
    if (buttons == 0)
        box.addButton(QMessageBox::Ok);
    // Cancel goes before No when both are offered. With neither, the choice of an escape button is
    // left to Qt.
    if (buttons & Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons & No)
        box.setEscapeButton(QMessageBox::No);
    // Trusting a certificate or a host key, or replacing someone's file or
    // a recorded key, is never what Enter does.
    if ((buttons & Cancel) && (buttons & (TrustOnce | TrustAlways | Overwrite | OverwriteAll | ConnectPlain |
                                          ConnectPlainAlways | TrustKeyAlways | ReplaceKey)))
        box.setDefaultButton(QMessageBox::Cancel);
    const int result = box.exec();
    // Named buttons are matched by pointer because exec() returns an opaque value for a custom
    // button; only the standard buttons can be told from the result itself.
    for (const auto& [button, ours] : named)
        if (box.clickedButton() == button)
            return ours;
    for (const ButtonPair& p : buttonPairs)
        if (result == p.theirs)
            return p.ours;
    // Closed with the title bar: the escape answer, else the first offered.
    if (buttons & Cancel)
        return Cancel;
    if (buttons & No)
        return No;
    return Ok;
}

// Only Overwrite or Cancel can come back, whatever other bits the mask holds. An accepted dialog
// counts as Overwrite only when that bit was offered.
UserDialogs::Button WidgetDialogs::compareTexts(const QString& title, const QString& leftCaption,
                                                const QString& left, const QString& rightCaption,
                                                const QString& right, int buttons)
{
    QPointer<TextCompareDialog> dialog = new TextCompareDialog(owner());
    dialog->setWindowTitle(boxTitle(title));
    dialog->setTexts(leftCaption, left, rightCaption, right);
    dialog->setOverwriteOffered(buttons & Overwrite);
    const bool overwrite = dialog->exec() == QDialog::Accepted;
    // The guarded pointer is null when the parent was destroyed during exec() and took the dialog
    // with it. Nothing is left to delete then, and the question counts as cancelled.
    if (!dialog)
        return Cancel;
    delete dialog;
    return overwrite && (buttons & Overwrite) ? Overwrite : Cancel;
}

void WidgetDialogs::inform(const QString& text, Icon icon, const QString& title)
{
    QMessageBox box(boxIcon(icon), boxTitle(title), text, QMessageBox::Ok, owner());
    box.exec();
}

// answer works both ways: its old value fills the edit box, and it is replaced only on OK. A false
// result therefore leaves it unchanged.
bool WidgetDialogs::promptLine(const QString& title, const QString& question, QString& answer, bool password)
{
    // The dialog lives only for this question; a guarded pointer because the
    // parent may go while the nested loop runs.
    QPointer<LinePromptDialog> dialog = new LinePromptDialog(owner());
    dialog->setPrompt(title, question);
    dialog->setPasswordMode(password);
    // Has to follow setPrompt, which empties the edit box. The dialog selects the text when shown,
    // so typing replaces it.
    dialog->setText(answer);
    const bool ok = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return false;
    // The text must be fetched before the dialog is deleted below.
    if (ok)
        answer = dialog->text();
    delete dialog;
    return ok;
}

// An empty string means the user cancelled; the same holds for the save and folder choosers.
QString WidgetDialogs::chooseOpenFile(const QString& title, const QString& startFolder, const QString& filter)
{
    return QFileDialog::getOpenFileName(owner(), title, startFolder, filter);
}

// Cancelling gives an empty list.
QStringList WidgetDialogs::chooseOpenFiles(const QString& title, const QString& startFolder,
                                           const QString& filter)
{
    return QFileDialog::getOpenFileNames(owner(), title, startFolder, filter);
}

QString WidgetDialogs::chooseSaveFile(const QString& title, const QString& startPath, const QString& filter)
{
    // Qt's dialog itself asks before an existing file is chosen, so a returned path may name a
    // file the user agreed to replace.
    return QFileDialog::getSaveFileName(owner(), title, startPath, filter);
}

QString WidgetDialogs::chooseFolder(const QString& title, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(owner(), title, startFolder);
}

// Item i of the list stands for rows[i] from start to end: items are added in row order and the
// list is not sorted. Hiding and reading back both rely on that index, so turning sorting on would
// mix up the answers.
bool WidgetDialogs::reviewRows(const QString& title, const QString& text, QList<ReviewRow>& rows,
                               const QString& optionText, bool& option)
{
    QDialog dialog(owner());
    dialog.setObjectName(QStringLiteral("ReviewDialog"));
    dialog.setWindowTitle(boxTitle(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("ReviewRows"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("What"), QStringLiteral("Why")});
    for (const ReviewRow& row : std::as_const(rows)) {
        auto* item = new QTreeWidgetItem(list, {row.text, row.detail});
        // The check box is drawn only for an item that has been given a check state, so the other
        // rows show plain text.
        if (row.checkable)
            item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    list->resizeColumnToContents(0);
    layout->addWidget(list, 1);
    auto* box = new QCheckBox(optionText, &dialog);
    box->setObjectName(QStringLiteral("ReviewOption"));
    box->setChecked(option);
    // Without a text the option is hidden, yet its value still decides which rows show and is
    // handed back as it came.
    box->setVisible(!optionText.isEmpty());
    layout->addWidget(box);
    // A positive withOption shows the row only while the option is ticked, a negative one only
    // while it is not, and 0 keeps it in view. With the option off, a row of 1 is hidden and a row
    // of -1 is shown.
    const auto showRows = [&] {
        for (int i = 0; i < rows.size(); ++i) {
            const int w = rows.at(i).withOption;
            list->topLevelItem(i)->setHidden((w > 0 && !box->isChecked()) || (w < 0 && box->isChecked()));
        }
    };
    // The first pass is made by hand, since setChecked ran before the signal was connected.
    showRows();
    QObject::connect(box, &QCheckBox::toggled, &dialog, showRows);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(720, 480);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    option = box->isChecked();
    // Hidden rows are read back like visible ones, so checked alone does not tell whether a row
    // was on show when the user pressed OK.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).checkable)
            rows[i].checked = list->topLevelItem(i)->checkState(0) == Qt::Checked;
    }
    return true;
}
