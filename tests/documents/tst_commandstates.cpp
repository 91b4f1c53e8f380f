// Which commands the window enables for each combination of conditions that
// matters, and the document menu's items.

#include "documents/CommandStates.h"

#include <QAction>
#include <QTest>

// Treats updateCommandStates and PagePopupStates as plain tables from conditions to enabled flags,
// keyed by object name, and then checks that ApplyCommandStates carries such a table over to real
// actions.
class TestCommandStates : public QObject
{
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void neverDisabled();
    void pagePopup_data();
    void pagePopup();
    void applyByObjectName();
};

namespace {
// Each letter switches on one condition and the rest stay off, so "Dpu" is a picture document
// whose editor could undo. Case matters: S is the selection and s the pane's, R a remote row and r
// redo. Order does not matter, and an unknown letter is ignored without notice.
CommandConditions conditions(const QString& flags)
{
    CommandConditions c;
    c.isDocument = flags.contains(u'D');
    c.hasSelection = flags.contains(u'S');
    c.clipboardHasText = flags.contains(u'C');
    c.connected = flags.contains(u'K');
    c.remoteRowSelected = flags.contains(u'R');
    c.findTextPresent = flags.contains(u'F');
    c.canUndo = flags.contains(u'u');
    c.canRedo = flags.contains(u'r');
    c.isPicture = flags.contains(u'p');
    c.explorerCurrent = flags.contains(u'e');
    c.paneFocused = flags.contains(u'f');
    c.paneSelection = flags.contains(u's');
    return c;
}
} // namespace

// Rows name either the m or the dx form of a command; neverDisabled compares the two forms with
// each other.
void TestCommandStates::table_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("enabled");
    // A document and a connection are both present, yet only a selected row counts. The next row
    // has R alone and is enabled.
    QTest::newRow("download needs a selected row") << "DK"
                                                   << "mDownload" << false;
    QTest::newRow("download with row") << "R"
                                       << "dxDownload" << true;
    // Upload is the reverse of download: the connection decides, with no row or document needed.
    QTest::newRow("upload needs connection") << "D"
                                             << "dxUpload" << false;
    QTest::newRow("upload connected") << "K"
                                      << "mUpload" << true;
    QTest::newRow("save without document") << "eK"
                                           << "mSave" << false;
    QTest::newRow("print with document") << "D"
                                         << "dxPrint" << true;
    QTest::newRow("undo when editor can") << "Du"
                                          << "mUndo" << true;
    QTest::newRow("undo when editor cannot") << "Dr"
                                             << "dxUndo" << false;
    // The picture flag overrides canUndo, and in the redo row below canRedo, even though the page
    // is a document.
    QTest::newRow("undo never for a picture") << "Dpu"
                                              << "mUndo" << false;
    QTest::newRow("redo never for a picture") << "Dpr"
                                              << "dxRedo" << false;
    QTest::newRow("redo") << "Dr"
                          << "mRedo" << true;
    // canUndo alone is not enough; the page must also be a document.
    QTest::newRow("undo without document") << "u"
                                           << "mUndo" << false;
    // Searching again takes both a document and a search text, so each is left out once, here and
    // two rows below.
    QTest::newRow("search again needs text") << "D"
                                             << "mSearchAgain" << false;
    QTest::newRow("search again") << "DF"
                                  << "dxSearchAgain" << true;
    QTest::newRow("search again needs document") << "F"
                                                 << "mSearchAgain" << false;
    // The history box needs only the document, since no search text is set in this row.
    QTest::newRow("find history box") << "D"
                                      << "dxFindHistory" << true;
    QTest::newRow("paste in document needs clipboard") << "D"
                                                       << "mPaste" << false;
    QTest::newRow("paste in document") << "DC"
                                       << "dxPaste" << true;
    // No clipboard flag is set here: the explorer page enables paste by itself, while a document
    // needs text on the clipboard.
    QTest::newRow("paste for the explorer always") << "e"
                                                   << "mPaste" << true;
    QTest::newRow("copy with selection") << "S"
                                         << "dxCopy" << true;
    QTest::newRow("copy on explorer page") << "e"
                                           << "mCopy" << true;
    // Text on the clipboard does not help cut; it takes a selection or the explorer page, and this
    // row has neither.
    QTest::newRow("cut without either") << "DC"
                                        << "mCut" << false;
    // Delete is stricter than copy: the explorer page alone enables copy but not delete.
    QTest::newRow("delete needs selection") << "e"
                                            << "mDelete" << false;
    QTest::newRow("delete with selection") << "S"
                                           << "mDelete" << true;
    QTest::newRow("disconnect") << "K"
                                << "dxDisconnect" << true;
    QTest::newRow("disconnect offline") << "D"
                                        << "mDisconnect" << false;
    QTest::newRow("go to line") << "D"
                                << "mGotoLine" << true;
    QTest::newRow("select all on the explorer page") << "e"
                                                     << "mSelectAll" << true;
    // Focus in the pane is enough for select all, but copying from it also takes a selection
    // there, as the rows with fs and f show.
    QTest::newRow("select all in the focused log or list") << "f"
                                                           << "mSelectAll" << true;
    QTest::newRow("select all with nothing") << ""
                                             << "mSelectAll" << false;
    QTest::newRow("copy from the log or list") << "fs"
                                               << "dxCut" << true;
    QTest::newRow("no copy from an empty log selection") << "f"
                                                         << "mCopy" << false;
    // The same flags that enable cut in the pane leave delete disabled.
    QTest::newRow("no delete in the log or list") << "fs"
                                                  << "mDelete" << false;
    QTest::newRow("search backward") << "DF"
                                     << "mSearchAgainBackward" << true;
    // Unlike undo and redo, this command stays enabled when the document is a picture.
    QTest::newRow("editor properties") << "Dp"
                                       << "dxEditorProperties" << true;
    QTest::newRow("replace") << ""
                             << "mReplace" << false;
}

void TestCommandStates::table()
{
    QFETCH(QString, flags);
    QFETCH(QString, command);
    QFETCH(bool, enabled);
    const auto states = updateCommandStates(conditions(flags));
    // Checked first because value() returns false for an absent name, so a misspelled command
    // would otherwise pass in every row that expects false.
    QVERIFY2(states.contains(command), qPrintable(command));
    QCOMPARE(states.value(command), enabled);
}

void TestCommandStates::neverDisabled()
{
    // With every condition off, whatever is still enabled depends on none of them.
    const auto states = updateCommandStates(CommandConditions{});
    for (const char* name : {"dxNew", "dxOpen", "dxSaveAs", "dxClose", "dxCloseAll"})
        QVERIFY2(states.value(QString::fromLatin1(name), false), name);
    // Each toolbar button and its menu item agree.
    const auto all = updateCommandStates(conditions(QStringLiteral("DSCKRFur")));
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // Swaps the prefix to find the partner: dxSave becomes mSave. Toolbar names without such a
        // partner are skipped.
        if (it.key().startsWith(QLatin1String("dx")) && all.contains(u'm' + it.key().mid(2)))
            QCOMPARE(all.value(u'm' + it.key().mid(2)), it.value());
    }
}

void TestCommandStates::pagePopup_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("clipboard");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QString>("enabled"); // the items enabled, in menu order
    // Clipboard and selection are on as well, which shows that for a picture they enable nothing
    // and only closing remains.
    QTest::newRow("picture") << true << true << true << "mPopClose";
    QTest::newRow("text, nothing") << false << false << false << "mPopSave mPopClose mPopEditOptions";
    // Compared with the row above, the selection adds copy and cut and the clipboard adds paste.
    QTest::newRow("text, clipboard and selection")
        << false << true << true << "mPopSave mPopClose mPopCopy mPopCut mPopPaste mPopEditOptions";
}

void TestCommandStates::pagePopup()
{
    QFETCH(bool, picture);
    QFETCH(bool, clipboard);
    QFETCH(bool, selection);
    QFETCH(QString, enabled);
    // The first value stays true because no row varies it; the other three come from the columns.
    const auto states = PagePopupStates({true, picture, clipboard, selection});
    QStringList on;
    // This array fixes the order of the joined text, so the expected strings must list their items
    // in the same order, however the table itself is sorted.
    for (const char* name :
         {"mPopSave", "mPopClose", "mPopCopy", "mPopCut", "mPopPaste", "mPopEditOptions"}) {
        // Every item must be in the table even when disabled; a missing one would look the same as
        // a disabled one in the joined text.
        QVERIFY(states.contains(QString::fromLatin1(name)));
        if (states.value(QString::fromLatin1(name)))
            on << QString::fromLatin1(name);
    }
    QCOMPARE(on.join(u' '), enabled);
}

void TestCommandStates::applyByObjectName()
{
    QObject root;
    // A new action starts enabled, so finding it disabled after the first call proves that the
    // table was applied. Both actions are children of root, the object handed to
    // ApplyCommandStates.
    auto* save = new QAction(&root);
    save->setObjectName(QStringLiteral("mSave"));
    auto* other = new QAction(&root);
    other->setObjectName(QStringLiteral("mSomethingElse"));
    // Disabled beforehand, so that a call which enabled unknown names would show.
    other->setEnabled(false);
    ApplyCommandStates(&root, updateCommandStates(CommandConditions{}));
    QVERIFY(!save->isEnabled());
    QVERIFY(!other->isEnabled()); // names outside the table are left alone
    CommandConditions d;
    d.isDocument = true;
    // The second call on the same actions shows that states are switched back on as well as off.
    ApplyCommandStates(&root, updateCommandStates(d));
    QVERIFY(save->isEnabled());
}

QTEST_MAIN(TestCommandStates)
#include "tst_commandstates.moc"
