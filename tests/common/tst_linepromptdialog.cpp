// The one-line prompt, alone and as the program's dialogs show it: size,
// parts, password mode, Enter for OK, Esc and the close button for Cancel.

#include "common/ui/LinePromptDialog.h"
#include "common/ui/WidgetDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>

// The tests that build the dialog themselves call show(), which returns at once, and then measure
// it. promptLine() instead goes through WidgetDialogs, whose call blocks until the dialog closes,
// so the answer has to be queued beforehand with whenShown().
class TestLinePromptDialog : public QObject
{
    Q_OBJECT

private slots:
    void partsAndSize();
    void setPromptClearsTheAnswer();
    void largerFontIsNotClipped();
    void longQuestionGrowsTheBox();
    void promptLine_data();
    void promptLine();
};

namespace {
// Acts on the prompt once its nested event loop is running.
void whenShown(const std::function<void(LinePromptDialog*)>& act)
{
    // A zero timer fires once an event loop runs, so this must be called before the blocking call
    // it is meant to answer. The function is copied into the lambda because the caller's temporary
    // is gone by then; whatever it captured by reference must still be alive.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<LinePromptDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Not up yet: try again on the next turn of the loop.
            whenShown(act);
            return;
        }
        act(dialog);
    });
}
} // namespace

void TestLinePromptDialog::partsAndSize()
{
    LinePromptDialog d;
    d.setPrompt(QStringLiteral("Make Directory"), QStringLiteral("New directory"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.size(), QSize(320, 100));
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.windowTitle(), QStringLiteral("Make Directory"));
    QCOMPARE(d.findChild<QLabel*>(QStringLiteral("Header"))->text(), QStringLiteral("New directory"));
    auto* ok = d.findChild<QPushButton*>(QStringLiteral("OKBtn"));
    auto* cancel = d.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QVERIFY(ok->isDefault());
    // Focus follows window activation, which may arrive after the window is exposed, so the check
    // is retried instead of made once.
    QTRY_COMPARE(QApplication::focusWidget(), d.findChild<QLineEdit*>(QStringLiteral("Edit")));
    const QRect screen = d.screen()->availableGeometry();
    // The frame is measured, title bar included. Centres are whole pixels, so an odd and an even
    // width can differ by one after rounding.
    QVERIFY(qAbs(d.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(d.frameGeometry().center().y() - screen.center().y()) <= 1);
}

void TestLinePromptDialog::setPromptClearsTheAnswer()
{
    LinePromptDialog d;
    // The text has to be set before setPrompt(), or there would be nothing for it to clear.
    d.setText(QStringLiteral("left over"));
    d.setPrompt(QStringLiteral("Move"), QStringLiteral("New location"));
    QCOMPARE(d.text(), QString());
    d.setPasswordMode(true);
    QCOMPARE(d.edit()->echoMode(), QLineEdit::Password);
    // Every character as "*", whatever mask the style would choose.
    QCOMPARE(QChar(d.edit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d.edit())),
             u'*');
    d.setPasswordMode(false);
    QCOMPARE(d.edit()->echoMode(), QLineEdit::Normal);
}

void TestLinePromptDialog::largerFontIsNotClipped()
{
    LinePromptDialog d;
    QFont big = d.font();
    // A 10 point font becomes 14 points here.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    d.setFont(big);
    d.setPrompt(QStringLiteral("Go to Line Number"), QStringLiteral("Line number"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The box keeps its size with the larger font, so the parts have to share the same 100 pixels;
    // the checks below show that none is cut or overlaps.
    QCOMPARE(d.size(), QSize(320, 100));
    QVERIFY(d.header()->height() >= d.header()->sizeHint().height());
    QVERIFY(d.edit()->height() >= d.edit()->sizeHint().height());
    // QRect::bottom() is the last row inside the rectangle: a label at top 10 with height 20 ends
    // at 29, so an edit box starting at 30 passes and one starting at 29 fails.
    QVERIFY(d.header()->geometry().bottom() < d.edit()->geometry().top());
    QVERIFY(d.edit()->geometry().bottom() < d.okBtn()->geometry().top());
    QVERIFY(d.rect().contains(d.okBtn()->geometry()));
}

void TestLinePromptDialog::longQuestionGrowsTheBox()
{
    // A server's refusal above "Password:" must not push the edit box under
    // the buttons.
    LinePromptDialog d;
    d.setPrompt(QStringLiteral("Connect to server"),
                QStringLiteral("The server refused the login:\n530 Authentication failed.\n\nPassword:"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Only the height may grow with the question; the width stays as for a short one.
    QCOMPARE(d.width(), 320);
    QVERIFY(d.height() > 100);
    // The label needs more height the narrower it is, so the height is compared with what the text
    // takes at the width it really got.
    QVERIFY(d.header()->height() >= d.header()->heightForWidth(d.header()->width()));
    QVERIFY(d.header()->geometry().bottom() < d.edit()->geometry().top());
    QVERIFY(d.edit()->geometry().bottom() < d.okBtn()->geometry().top());
    QVERIFY(d.rect().contains(d.okBtn()->geometry()));
}

void TestLinePromptDialog::promptLine_data()
{
    // "how" picks the way the dialog is ended, and "answer" is what the caller's string must hold
    // afterwards: the typed text when accepted, the untouched starting text when cancelled.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Enter takes the typed line") << "enter" << false << true << "/www/new";
    QTest::newRow("OK button") << "ok" << false << true << "/www/new";
    QTest::newRow("password typed hidden") << "enter" << true << true << "/www/new";
    QTest::newRow("Esc cancels, answer kept") << "escape" << false << false << "/start";
    QTest::newRow("close button cancels") << "close" << false << false << "/start";
}

void TestLinePromptDialog::promptLine()
{
    QFETCH(QString, how);
    QFETCH(bool, password);
    QFETCH(bool, accepted);
    QFETCH(QString, answer);

    QWidget parent;
    WidgetDialogs dialogs(&parent);
    bool seenStart = false, seenHidden = false;
    // Capturing locals by reference works because promptLine() does not return before the dialog
    // has been ended. The findings are only noted here and checked afterwards: a failing check
    // would leave just this lambda, with the dialog still open.
    whenShown([&](LinePromptDialog* d) {
        seenStart = d->text() == QLatin1String("/start");
        seenHidden = d->edit()->echoMode() == QLineEdit::Password;
        // Typed keys are inserted at the cursor, so without clearing first the answer would be
        // mixed with "/start".
        d->edit()->clear();
        QTest::keyClicks(d->edit(), QStringLiteral("/www/new"));
        if (how == QLatin1String("enter"))
            QTest::keyClick(d->edit(), Qt::Key_Return);
        else if (how == QLatin1String("ok"))
            d->okBtn()->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(d->edit(), Qt::Key_Escape);
        else
            d->close();
    });
    QString line = QStringLiteral("/start");
    // The call blocks in its own event loop, where the queued lambda runs. The string goes in as
    // the starting text and comes out as the answer.
    QCOMPARE(dialogs.promptLine(QStringLiteral("Change Directory"), QStringLiteral("New directory"), line,
                                password),
             accepted);
    QCOMPARE(line, answer);
    QVERIFY2(seenStart, "the caller's starting text is in the box");
    QCOMPARE(seenHidden, password);
    // The dialog must be gone from its parent when the call returns, or each prompt would leave
    // another one behind.
    QVERIFY(!parent.findChild<LinePromptDialog*>());
}

// QTEST_MAIN supplies the QApplication that widgets need. The moc include below it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestLinePromptDialog)
#include "tst_linepromptdialog.moc"
