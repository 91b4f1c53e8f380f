/*
 * Builds the menu bar in one pass at construction, looking each command up by name in the command
 * set and placing its action in the menus. The menus hold the command set's own actions, so a
 * state set on a command shows wherever it appears. Afterwards the object only relays the opening
 * of two menus and hands out menu pointers.
 */
#include "app/ui/MainMenus.h"

#include "app/ui/CommandSet.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

MainMenus::MainMenus(QMainWindow& window, const CommandSet& commands) : QObject(&window)
{
    const QString sep = QStringLiteral("-");
    // The order of these calls is the order of the menus on the bar. Only menus needed later are
    // kept in members.
    m_file = menu(window, "mFile", tr("&File"), commands,
                  {"mNew", "mOpen", "mSave", "mSaveAs", "mClose", "mCloseAll", sep, "mPrint", sep,
                   "mDownload", "mUpload", sep, "mViewOnWeb", sep, "mExit"});
    menu(window, "mEdit", tr("&Edit"), commands,
         {"mUndo", "mRedo", sep, "mCut", "mCopy", "mPaste", "mDelete", sep, "mSelectAll", sep, "mGotoLine",
          sep, "mEditorProperties"});
    menu(window, "mSearch", tr("&Search"), commands,
         {"mFind", "mSearchAgain", "mSearchAgainBackward", "mReplace"});
    // The closing separator divides the commands from the two submenus appended below.
    m_ftp = menu(window, "mFTP", tr("FT&P"), commands,
                 {"mConnect", "mDisconnect", "mAbort", sep, "mFTPRefresh", "mChangeDir", "mMakeDir", sep,
                  "mRename", "mMove", "mFTPDelete", "mProperties", sep, "mSynchronize", "mKeepInStep",
                  "mKeepInStepDeletions", sep});
    QMenu* mode = m_ftp->addMenu(tr("&Transfer Mode"));
    mode->setObjectName(QStringLiteral("mTransferMode"));
    for (const char* n : {"mTransferAuto", "mTransferASCII", "mTransferBinary"})
        mode->addAction(commands.action(QString::fromLatin1(n)));
    QMenu* system = m_ftp->addMenu(tr("S&ystem Type"));
    system->setObjectName(QStringLiteral("mSystemType"));
    for (const char* n : {"mSysAuto", "mSysUNIX", "mSysWindows"})
        system->addAction(commands.action(QString::fromLatin1(n)));

    m_view = menu(window, "mView", tr("&View"), commands,
                  {"mFTPDirectory", "mFTPLog", "mShowExplorer", "mTransferQueue", sep});
    QMenu* bars = m_view->addMenu(tr("Tool&bars"));
    bars->setObjectName(QStringLiteral("mToolbars"));
    for (const char* n : {"mToolbarGeneral", "mToolbarFTP", "mToolbarSearch"})
        bars->addAction(commands.action(QString::fromLatin1(n)));

    menu(window, "mTools", tr("&Tools"), commands, {"mSiteManager", "mOptions"});
    menu(window, "mHelp", tr("&Help"), commands,
         {"mDocumentation", "mSupportForum", "mCheckforupdates", sep, "mAbout"});

    // Signal to signal: aboutToShow comes before the menu is drawn, so a directly connected slot
    // can still change its items.
    connect(m_file, &QMenu::aboutToShow, this, &MainMenus::fileMenuOpening);
    connect(m_ftp, &QMenu::aboutToShow, this, &MainMenus::ftpMenuOpening);

    // This menu is not on the bar, so the window is its parent and deletes it.
    m_tray = new QMenu(&window);
    m_tray->setObjectName(QStringLiteral("TrayMenu"));
    QAction* open = m_tray->addAction(tr("&Open"));
    open->setObjectName(QStringLiteral("mTrayOpen"));
    QAction* about = m_tray->addAction(tr("About..."));
    about->setObjectName(QStringLiteral("mTrayAbout"));
    QAction* aboutCommand = commands.action(QStringLiteral("mAbout"));
    // About has its own action for its different text and forwards to the command. With
    // aboutCommand as context, the connection ends when that action is destroyed, so the captured
    // pointer is not used afterwards.
    connect(about, &QAction::triggered, aboutCommand, [aboutCommand] { aboutCommand->trigger(); });
    m_tray->addSeparator();
    m_tray->addAction(commands.action(QStringLiteral("mExit")));
}

QMenu* MainMenus::menu(QMainWindow& window, const char* name, const QString& title,
                       const CommandSet& commands, const QStringList& items)
{
    QMenu* m = window.menuBar()->addMenu(title);
    m->setObjectName(QString::fromLatin1(name));
    for (const QString& item : items) {
        // "-" becomes a separator; a name for which the command set returns null is skipped,
        // leaving the other items in order.
        if (item == QLatin1String("-"))
            m->addSeparator();
        else if (QAction* a = commands.action(item))
            m->addAction(a);
    }
    return m;
}
