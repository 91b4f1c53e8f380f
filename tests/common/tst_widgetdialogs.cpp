// The widget dialogs' message box: the buttons a question offers show with
// their captions, and the one clicked is the answer.

#include "common/ui/WidgetDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestWidgetDialogs : public QObject
{
    Q_OBJECT
private slots:
    void overwriteQuestion_data();
    void overwriteQuestion();
};

void TestWidgetDialogs::overwriteQuestion_data()
{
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
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            const QString text = b->text().remove(u'&');
            shown << text;
            if (text == caption)
                target = b;
        }
        if (target)
            target->click();
        else
            box->reject();
    });
    const auto got = dialogs.ask(QStringLiteral("\"a.txt\" already exists."),
                                 UserDialogs::Overwrite | UserDialogs::Skip | UserDialogs::OverwriteAll |
                                     UserDialogs::SkipAll | UserDialogs::Cancel);
    shown.sort();
    QCOMPARE(shown, (QStringList{"Cancel", "Overwrite", "Overwrite All", "Skip", "Skip All"}));
    QCOMPARE(int(got), answer);
}

QTEST_MAIN(TestWidgetDialogs)
#include "tst_widgetdialogs.moc"
