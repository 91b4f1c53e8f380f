// The widget dialogs' message box: the buttons a question offers show with
// their captions, and the one clicked is the answer; the compare view shows
// both texts row by row with the differences counted.

#include "common/ui/TextCompareDialog.h"
#include "common/ui/WidgetDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

// The dialog calls block, so each test first queues a zero timer and then makes the call. The
// timer fires inside the dialog's own event loop, reads the modal box and ends it; the results go
// into locals of the test, which are compared once the call has returned.
class TestWidgetDialogs : public QObject
{
    Q_OBJECT
private slots:
    void overwriteQuestion_data();
    void overwriteQuestion();
    void overwriteButtonsInOneOrder();
    void conflictQuestion_data();
    void conflictQuestion();
    void compareView_data();
    void compareView();
    void questionOpensInFrontOfActiveWindow();
    void keysGiveTheSafeAnswer_data();
    void keysGiveTheSafeAnswer();
    void certificateQuestion_data();
    void certificateQuestion();
    void reviewOfRows();
};

namespace {
// Clicks the button captioned caption of the next message box (or closes it).
void clickLater(QObject* context, const QString& caption, QStringList* shown)
{
    // The pointer to the list is copied, not the list, so the caller's list must live until the
    // dialog call has returned. The context object drops the timer if it is destroyed first.
    QTimer::singleShot(0, context, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failure here is recorded but leaves only the lambda; the test function itself goes on.
        QVERIFY(box);
        QAbstractButton* target = nullptr;
        // In the order the user sees them.
        QList<QAbstractButton*> buttons = box->buttons();
        // The order of buttons() need not be the order on screen, so positions are compared in the
        // box's coordinates, row first and then left to right: a button at (200, 80) comes after
        // one at (100, 80) and before one at (10, 110).
        std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
            const QPoint pa = a->mapTo(box, QPoint()), pb = b->mapTo(box, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        for (QAbstractButton* b : std::as_const(buttons)) {
            // The ampersand only marks the shortcut letter, so "&Skip" and "Skip" count as the
            // same caption.
            const QString text = b->text().remove(u'&');
            *shown << text;
            if (text == caption)
                target = b;
        }
        // The click waits until the loop is done, so that the captions are complete before the box
        // closes. A caption that matches no button, such as an empty one, rejects the box as
        // closing it would.
        if (target)
            target->click();
        else
            box->reject();
    });
}
} // namespace

void TestWidgetDialogs::overwriteQuestion_data()
{
    // The caption is what clickLater() looks for. The answer is kept as an int, which a test data
    // column takes without registering the enum as a meta type.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("answer");
    QTest::newRow("overwrite") << "Overwrite" << int(UserDialogs::Overwrite);
    QTest::newRow("skip") << "Skip" << int(UserDialogs::Skip);
    QTest::newRow("overwrite all") << "Overwrite All" << int(UserDialogs::OverwriteAll);
    QTest::newRow("skip all") << "Skip All" << int(UserDialogs::SkipAll);
    QTest::newRow("cancel") << "Cancel" << int(UserDialogs::Cancel);
}

void TestWidgetDialogs::overwriteQuestion()
{
    QFETCH(QString, caption);
    QFETCH(int, answer);
    WidgetDialogs dialogs;
    QStringList shown;
    clickLater(this, caption, &shown);
    const auto got = dialogs.ask(QStringLiteral("\"a.txt\" already exists."),
                                 UserDialogs::Overwrite | UserDialogs::Skip | UserDialogs::OverwriteAll |
                                     UserDialogs::SkipAll | UserDialogs::Cancel);
    // Sorting makes this a check of which buttons are offered, not of their order;
    // overwriteButtonsInOneOrder() checks that.
    shown.sort();
    QCOMPARE(shown, (QStringList{"Cancel", "Overwrite", "Overwrite All", "Skip", "Skip All"}));
    QCOMPARE(int(got), answer);
}

void TestWidgetDialogs::overwriteButtonsInOneOrder()
{
    // Whatever order a caller names them in, and whatever the roles would
    // make of them, the replace question reads the same way, Cancel last.
    WidgetDialogs dialogs;
    QStringList shown;
    clickLater(this, QStringLiteral("Cancel"), &shown);
    // The flags are joined with a bitwise or, which gives the same value in whatever order they
    // are named. The order on screen therefore has to come from the dialog itself.
    dialogs.ask(QStringLiteral("\"a.txt\" already exists."),
                UserDialogs::Cancel | UserDialogs::SkipAll | UserDialogs::Skip | UserDialogs::OverwriteAll |
                    UserDialogs::Overwrite);
    // The list is not sorted here: clickLater() filled it by position, so this compares the order
    // from left to right and top to bottom.
    QCOMPARE(shown, (QStringList{"Overwrite", "Overwrite All", "Skip", "Skip All", "Cancel"}));
}

void TestWidgetDialogs::conflictQuestion_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("answer");
    QTest::newRow("compare") << "Compare" << int(UserDialogs::Compare);
    QTest::newRow("overwrite") << "Overwrite" << int(UserDialogs::Overwrite);
    QTest::newRow("copy") << "Save a copy next to it" << int(UserDialogs::SaveCopy);
    QTest::newRow("cancel") << "Cancel" << int(UserDialogs::Cancel);
    // No button has an empty caption, so clickLater() rejects the box, which has to count as
    // Cancel.
    QTest::newRow("closed") << "" << int(UserDialogs::Cancel);
}

void TestWidgetDialogs::conflictQuestion()
{
    QFETCH(QString, caption);
    QFETCH(int, answer);
    WidgetDialogs dialogs;
    QStringList shown;
    clickLater(this, caption, &shown);
    // The question offers Compare but does not open the comparison: the answer only tells the
    // caller what was chosen, and compareTexts() is a call of its own.
    const auto got = dialogs.ask(QStringLiteral("index.html was changed on the server since you opened it."),
                                 UserDialogs::Compare | UserDialogs::Overwrite | UserDialogs::SaveCopy |
                                     UserDialogs::Cancel,
                                 UserDialogs::Warning);
    shown.sort();
    QCOMPARE(shown, (QStringList{"Cancel", "Compare", "Overwrite", "Save a copy next to it"}));
    QCOMPARE(int(got), answer);
}

void TestWidgetDialogs::compareView_data()
{
    // These are object names, not captions, because compareView() finds the button with
    // findChild().
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("overwrite") << "compareOverwrite" << int(UserDialogs::Overwrite);
    QTest::newRow("cancel") << "compareCancel" << int(UserDialogs::Cancel);
}

void TestWidgetDialogs::compareView()
{
    QFETCH(QString, button);
    QFETCH(int, answer);
    WidgetDialogs dialogs;
    QString left, right;
    // No comparison can count -1 differences, so a callback that never got to the view shows up as
    // a mismatch.
    int differences = -1;
    QTimer::singleShot(0, this, [&] {
        auto* view = qobject_cast<TextCompareDialog*>(QApplication::activeModalWidget());
        QVERIFY(view);
        // The texts and the count are copied out before the click, since the click ends the view
        // and the checks run only after the call has returned.
        left = view->findChild<QPlainTextEdit*>(QStringLiteral("compareLeft"))->toPlainText();
        right = view->findChild<QPlainTextEdit*>(QStringLiteral("compareRight"))->toPlainText();
        differences = view->differenceCount();
        view->findChild<QPushButton*>(button)->click();
    });
    const auto got =
        dialogs.compareTexts(QStringLiteral("Compare"), QStringLiteral("On the server"),
                             QStringLiteral("a\nb\nc\n"), QStringLiteral("Your document"),
                             QStringLiteral("a\nc\nd\n"), UserDialogs::Overwrite | UserDialogs::Cancel);
    QCOMPARE(int(got), answer);
    // Aligned: the removed "b" faces an empty row, the added "d" too.
    QCOMPARE(left, QStringLiteral("a\nb\nc\n"));
    // The rows pair up as a/a, b/empty, c/c and empty/d. The left text ends in a line break
    // because its fourth row is the empty one.
    QCOMPARE(right, QStringLiteral("a\n\nc\nd"));
    QCOMPARE(differences, 2);
}

void TestWidgetDialogs::questionOpensInFrontOfActiveWindow()
{
    // A message from the replace dialog (on top of the main window) must be
    // that dialog's, or it opens behind it and the program looks frozen.
    QWidget main;
    main.show();
    QDialog onTop(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    onTop.show();
    onTop.activateWindow();
    // Activation is granted by the window system some time after the request. Asking before it has
    // arrived would test the window that was active earlier.
    QVERIFY(QTest::qWaitForWindowActive(&onTop));
    // The main window is given as the parent on purpose: the first check then shows that the
    // active window wins over it.
    WidgetDialogs dialogs(&main);
    QWidget* owner = nullptr;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // The owner is noted while the box is up, as the box belongs to the call and may not
        // outlive it.
        owner = box->parentWidget();
        box->accept();
    });
    dialogs.inform(QStringLiteral("2 replacements made."));
    QCOMPARE(owner, &onTop);

    // Asked while the main window is in front, it stays the main window's.
    main.activateWindow();
    // The other dialog stays open and merely loses activation, so this shows that the owner is
    // chosen anew at each call and not remembered from the first.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        owner = box->parentWidget();
        box->accept();
    });
    dialogs.inform(QStringLiteral("again"));
    QCOMPARE(owner, &main);
}

void TestWidgetDialogs::certificateQuestion_data()
{
    QTest::addColumn<QString>("caption"); // empty: Enter, the default button
    QTest::addColumn<int>("answer");
    QTest::newRow("trust once") << "Trust once" << int(UserDialogs::TrustOnce);
    QTest::newRow("always trust") << "Always trust for this site" << int(UserDialogs::TrustAlways);
    QTest::newRow("Enter cancels") << "" << int(UserDialogs::Cancel);
}

void TestWidgetDialogs::certificateQuestion()
{
    QFETCH(QString, caption);
    QFETCH(int, answer);
    WidgetDialogs dialogs;
    QStringList shown;
    // This does not use clickLater(), because that rejects the box when no caption matches. Here
    // the empty caption has to press Enter instead, to find out which button is the default.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QAbstractButton* target = nullptr;
        // In the order the user sees them.
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
            const QPoint pa = a->mapTo(box, QPoint()), pb = b->mapTo(box, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        for (QAbstractButton* b : std::as_const(buttons)) {
            const QString text = b->text().remove(u'&');
            shown << text;
            if (text == caption)
                target = b;
        }
        // Enter sent to the box itself goes through the dialog's key handling, which clicks the
        // default button. Rejecting the box would give Cancel whatever the default was, and prove
        // nothing.
        if (target)
            target->click();
        else
            QTest::keyClick(box, Qt::Key_Return);
    });
    const auto got = dialogs.ask(QStringLiteral("The certificate could not be verified."),
                                 UserDialogs::TrustOnce | UserDialogs::TrustAlways | UserDialogs::Cancel,
                                 UserDialogs::Warning);
    shown.sort();
    QCOMPARE(shown, (QStringList{"Always trust for this site", "Cancel", "Trust once"}));
    QCOMPARE(int(got), answer);
}

void TestWidgetDialogs::keysGiveTheSafeAnswer_data()
{
    // The buttons are stored as the or-ed flags, the same int that ask() takes, so a row can
    // describe any set of buttons.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    const int yesNoCancel = UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel;
    const int conflict =
        UserDialogs::Compare | UserDialogs::Overwrite | UserDialogs::SaveCopy | UserDialogs::Cancel;
    // Escape on "save changes?" must keep the text, not throw it away.
    QTest::newRow("Escape, yes/no/cancel") << yesNoCancel << int(Qt::Key_Escape) << int(UserDialogs::Cancel);
    // Without Cancel on offer, Escape has to fall to No, the answer that does not go ahead.
    QTest::newRow("Escape, yes/no") << (UserDialogs::Yes | UserDialogs::No) << int(Qt::Key_Escape)
                                    << int(UserDialogs::No);
    // Enter pressed without reading must not overwrite the server's newer file, so the default is
    // Cancel and not one of the actions.
    QTest::newRow("Enter, changed on the server")
        << conflict << int(Qt::Key_Return) << int(UserDialogs::Cancel);
    QTest::newRow("Enter, file exists")
        << (UserDialogs::Overwrite | UserDialogs::Skip | UserDialogs::OverwriteAll | UserDialogs::SkipAll |
            UserDialogs::Cancel)
        << int(Qt::Key_Return) << int(UserDialogs::Cancel);
}

void TestWidgetDialogs::keysGiveTheSafeAnswer()
{
    QFETCH(int, buttons);
    QFETCH(int, key);
    QFETCH(int, answer);
    WidgetDialogs dialogs;
    QTimer::singleShot(0, this, [key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QTest::keyClick(box, Qt::Key(key));
    });
    // The call returns once the queued key has closed the box; a key that closed nothing would
    // leave it waiting.
    QCOMPARE(int(dialogs.ask(QStringLiteral("Question?"), buttons)), answer);
}

void TestWidgetDialogs::reviewOfRows()
{
    // A row and its alternative: the box shows one or the other; rows for
    // information cannot be ticked; what the user changed comes back.
    WidgetDialogs dialogs;
    // The last number ties a row to the option box: 0 is shown in either state, -1 only while the
    // box is off, 1 only while it is on. The two s.html rows are such a pair, so one of them is
    // visible at a time.
    QList<UserDialogs::ReviewRow> rows{
        {QStringLiteral("Upload a.html"), QStringLiteral("new here"), true, true, 0},
        {QStringLiteral("Download s.html"), QStringLiteral("not here"), true, true, -1},
        {QStringLiteral("Delete on the server s.html"), QStringLiteral("not here"), true, true, 1},
        {QStringLiteral("Left out .git/"), QStringLiteral("left out by \".git/\""), false, false, 0},
    };
    QList<bool> hiddenBefore, hiddenAfter;
    // It starts as true, the value that fails the check below, so the test cannot pass without the
    // callback having read the real flag.
    bool excludedCheckable = true;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ReviewRows"));
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("ReviewOption"));
        QVERIFY(list && box);
        // The box must start as the caller's option, which is false.
        QVERIFY(!box->isChecked());
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            hiddenBefore << list->topLevelItem(i)->isHidden();
        excludedCheckable = list->topLevelItem(3)->flags().testFlag(Qt::ItemIsUserCheckable);
        // The click must swap the rows at once, since the second loop reads them without returning
        // to the event loop.
        box->click();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            hiddenAfter << list->topLevelItem(i)->isHidden();
        // Row 0 is unticked so that there is a change by the user to find in the caller's list
        // afterwards.
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    bool option = false;
    // Both the rows and the option are passed in and changed in place. The return value tells that
    // the dialog was accepted with OK.
    QVERIFY(dialogs.reviewRows(QStringLiteral("Synchronize"), QStringLiteral("2 to upload"), rows,
                               QStringLiteral("Delete what is missing on the other side"), option));
    // Before the click row 2 (value 1) is hidden; after it row 1 (value -1) is hidden instead,
    // while rows 0 and 3 (value 0) stay.
    QCOMPARE(hiddenBefore, (QList<bool>{false, false, true, false}));
    QCOMPARE(hiddenAfter, (QList<bool>{false, true, false, false}));
    QVERIFY(!excludedCheckable);
    QVERIFY(option);
    QCOMPARE(rows.at(0).checked, false);
    // This row was hidden at first and nobody touched it, so it must come back with the tick it
    // went in with.
    QCOMPARE(rows.at(2).checked, true);
    QCOMPARE(rows.at(3).checked, false);
}

QTEST_MAIN(TestWidgetDialogs)
#include "tst_widgetdialogs.moc"
