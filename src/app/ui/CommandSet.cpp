/*
 * Builds the window's actions once, in the constructor, and afterwards only hands them out by
 * name. Both creation passes go through add(), which names an action, attaches it to the window
 * and records it twice: in a hash for lookup and in a list that keeps creation order. The menu
 * pass has to run first, because the toolbar pass finds each button's menu action by name and
 * links the two. The menu pass also fills the two groups, transfer mode and system type, and
 * checks the automatic entry of each.
 */
#include "app/ui/CommandSet.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QWidget>

// The window becomes the QObject parent of the set and of each action, so it must not be null and
// it deletes them all when it goes.
CommandSet::CommandSet(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("commands"));
    createMenuCommands();
    createToolbarCommands();
}

// The lookup is exact and case-sensitive: the menu item is mGotoLine while its button is
// dxGoToLine, so one name cannot be formed from the other by swapping the prefix.
QAction* CommandSet::action(const QString& objectName) const
{
    return m_byName.value(objectName);
}

// The name serves as object name and as hash key, so it has to be unique. A second add() under the
// same name would take over the lookup, while the first action would stay on the window and in the
// ordered list.
QAction* CommandSet::add(const char* name, const QString& text, const QKeySequence& key)
{
    auto* a = new QAction(text, m_window);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    // Window-wide: the shortcut works while the focus is anywhere in the
    // main window, and only while it is the active window.
    a->setShortcutContext(Qt::WindowShortcut);
    // Being a child of the window is not enough for a shortcut to work: Qt only considers actions
    // that have been added to a widget.
    m_window->addAction(a);
    m_byName.insert(a->objectName(), a);
    // The hash has no order, so all() depends on this list: menu actions first, then buttons.
    m_ordered.append(a);
    return a;
}

// Links by the twin's name, which must already be in the hash; with an unknown name the result is
// a plain action that reaches no handler. Emitting the twin's signal, unlike trigger(), leaves the
// twin's check state alone and passes on the state it has.
QAction* CommandSet::addButton(const char* name, const char* twin, const QString& text,
                               const QKeySequence& key)
{
    QAction* a = add(name, text, key);
    if (QAction* menuAction = action(QString::fromLatin1(twin))) {
        a->setIcon(menuAction->icon());
        // A multi-hash, so one menu action can have several buttons and buttonsOf() returns them
        // together.
        m_buttons.insert(menuAction, a);
        // The twin's signal directly: QAction refuses to trigger while it is
        // disabled, and the menu twin may be disabled (by the last opening
        // of its menu, or for good like FTP > Abort) while the button is not.
        connect(a, &QAction::triggered, menuAction,
                [menuAction] { emit menuAction->triggered(menuAction->isChecked()); });
    }
    return a;
}

void CommandSet::createMenuCommands()
{
    // File
    add("mNew", tr("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    add("mOpen", tr("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    add("mSave", tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    add("mSaveAs", tr("Save &As..."), QKeySequence(Qt::Key_F12));
    add("mClose", tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W));
    add("mCloseAll", tr("Close A&ll"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    add("mPrint", tr("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    add("mDownload", tr("&Download"), QKeySequence(Qt::CTRL | Qt::Key_D));
    add("mUpload", tr("&Upload Local File"), QKeySequence(Qt::CTRL | Qt::Key_U));
    add("mExit", tr("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Edit
    add("mUndo", tr("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    add("mRedo", tr("Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y));
    add("mCut", tr("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    add("mCopy", tr("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    add("mPaste", tr("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    add("mDelete", tr("&Delete"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    add("mSelectAll", tr("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    add("mGotoLine", tr("Go to Line number"), QKeySequence(Qt::CTRL | Qt::Key_G));
    add("mEditorProperties", tr("Editor &Properties..."));
    // Search
    add("mFind", tr("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    add("mSearchAgain", tr("Search &Again"), QKeySequence(Qt::Key_F3));
    add("mSearchAgainBackward", tr("Search Again &Backward"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    add("mReplace", tr("&Replace..."), QKeySequence(Qt::CTRL | Qt::Key_R));
    // FTP
    add("mConnect", tr("&Connect"));
    add("mDisconnect", tr("&Disconnect"));
    add("mAbort", tr("&Abort"));
    add("mFTPRefresh", tr("Refre&sh"));
    add("mChangeDir", tr("Chan&ge Directory"));
    add("mMakeDir", tr("&Make Directory"));
    add("mRename", tr("&Rename"));
    add("mMove", tr("M&ove"));
    add("mFTPDelete", tr("De&lete"));
    add("mProperties", tr("&Properties..."));
    add("mSynchronize", tr("S&ynchronize..."));
    add("mViewOnWeb", tr("View on the &Web"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    // A click toggles a checkable action before triggered is emitted, so a handler that reads
    // isChecked() sees the new state.
    add("mKeepInStep", tr("&Keep the Server in Step"))->setCheckable(true);
    add("mKeepInStepDeletions", tr("Mirror Deletions While in Step"))->setCheckable(true);

    // The group belongs to this object, but the actions put into it stay children of the window.
    m_transferMode = new QActionGroup(this);
    // Clicking the checked item leaves none checked.
    m_transferMode->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const struct
    {
        const char* name;
        const char* text;
        const char* hint;
    } modes[] = {
        {"mTransferAuto", "&Auto",
         "The transfer mode for manual up-/download will be choosen automatically."},
        {"mTransferASCII", "A&SCII", "All manual file up-/downloads will be ASCII transfers"},
        {"mTransferBinary", "&Binary", "All manual file up-/downloads will be binary transfers"},
    };
    for (const auto& m : modes) {
        QAction* a = add(m.name, tr(m.text));
        a->setCheckable(true);
        a->setStatusTip(tr(m.hint));
        a->setToolTip(tr(m.hint));
        m_transferMode->addAction(a);
    }
    // The loop above has just created this name, so the lookup cannot give null. setChecked()
    // emits toggled but not triggered, so a handler on triggered does not run for this default.
    action(QStringLiteral("mTransferAuto"))->setChecked(true);

    // This group keeps Qt's default exclusive policy: a click on the checked mSysUNIX leaves it
    // checked, whereas a click on the checked mTransferASCII clears it and leaves that group
    // empty.
    m_systemType = new QActionGroup(this);
    for (const auto& [name, text] : {std::pair{"mSysAuto", "&Auto"}, std::pair{"mSysUNIX", "&UNIX"},
                                     std::pair{"mSysWindows", "&Windows"}}) {
        QAction* a = add(name, tr(text));
        a->setCheckable(true);
        m_systemType->addAction(a);
    }
    action(QStringLiteral("mSysAuto"))->setChecked(true);

    // View
    for (const auto& [name, text, key] :
         {std::tuple{"mFTPDirectory", "FTP &Directory", Qt::Key_F7},
          std::tuple{"mFTPLog", "FTP &Log", Qt::Key_F8}, std::tuple{"mShowExplorer", "&Explorer", Qt::Key_F9},
          std::tuple{"mTransferQueue", "&Transfer Queue", Qt::Key_F10}})
        add(name, tr(text), QKeySequence(key))->setCheckable(true);
    add("mToolbarGeneral", tr("&General"))->setCheckable(true);
    add("mToolbarFTP", tr("&FTP"))->setCheckable(true);
    // The doubled ampersand is shown as a single one; the first marks S as the access key.
    add("mToolbarSearch", tr("&Search && Replace"))->setCheckable(true);
    // Tools
    add("mSiteManager", tr("Site&Manager..."));
    add("mOptions", tr("&Options..."), QKeySequence(Qt::Key_F11));
    // Help
    add("mDocumentation", tr("&Documentation"), QKeySequence(Qt::Key_F1));
    add("mSupportForum", tr("Support &Forum"));
    add("mCheckforupdates", tr("Check for &updates"));
    add("mAbout", tr("&About..."));
}

// Qt treats a key shared by two enabled actions of one window as ambiguous and triggers neither,
// so the buttons repeat no key of their menu twins.
void CommandSet::createToolbarCommands()
{
    addButton("dxNew", "mNew", tr("New"));
    addButton("dxOpen", "mOpen", tr("Open"));
    addButton("dxSave", "mSave", tr("Save"));
    // A second key for the same command: F12 reaches it through the menu action, Ctrl+Shift+S
    // through this button.
    addButton("dxSaveAs", "mSaveAs", tr("Save As"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Ctrl+F4 is a window key handled before the controls see it.
    addButton("dxClose", "mClose", tr("Close"));
    addButton("dxCloseAll", "mCloseAll", tr("Close All"));
    addButton("dxPrint", "mPrint", tr("Print"));
    addButton("dxUndo", "mUndo", tr("Undo"));
    addButton("dxRedo", "mRedo", tr("Redo"));
    addButton("dxCut", "mCut", tr("Cut"));
    addButton("dxCopy", "mCopy", tr("Copy"));
    addButton("dxPaste", "mPaste", tr("Paste"));
    addButton("dxEditorProperties", "mEditorProperties", tr("Editor Properties"));
    addButton("dxShowExplorer", "mShowExplorer", tr("Explorer"))->setCheckable(true);
    addButton("dxConnect", "mConnect", tr("Connect"));
    addButton("dxDisconnect", "mDisconnect", tr("Disconnect"));
    addButton("dxAbort", "mAbort", tr("Abort"));
    addButton("dxDownload", "mDownload", tr("Download"));
    addButton("dxUpload", "mUpload", tr("Upload"));
    addButton("dxSites", "mSiteManager", tr("SiteManager"));
    addButton("dxOptions", "mOptions", tr("Options"));
    // Without a tooltip of its own an action shows its text, here just "Documentation".
    addButton("dxDocumentation", "mDocumentation", tr("Documentation"))
        ->setToolTip(tr("Quillmark Online Help"));
    addButton("dxFind", "mFind", tr("Find"));
    addButton("dxSearchAgain", "mSearchAgain", tr("Search Again"));
    addButton("dxReplace", "mReplace", tr("Replace"));
    addButton("dxGoToLine", "mGotoLine", tr("Goto Line Number"));
}
