#include "app/ui/MainToolbars.h"

#include "app/ui/CommandSet.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {
// Buttons with a picture show it alone and name themselves in the tool tip,
// so all three bars fit a 1024-pixel window. The desktop's icon theme comes
// first; the style's own pictures stand in where the theme has none. Buttons
// without either keep their text.
struct ButtonIcon
{
    const char* button;
    const char* menuTwin;
    const char* themeName;
    QStyle::StandardPixmap fallback;
};
constexpr QStyle::StandardPixmap NoPixmap = QStyle::SP_CustomBase;
constexpr ButtonIcon buttonIcons[] = {
    {"dxNew", "mNew", "document-new", QStyle::SP_FileIcon},
    {"dxOpen", "mOpen", "document-open", QStyle::SP_DialogOpenButton},
    {"dxSave", "mSave", "document-save", QStyle::SP_DialogSaveButton},
    {"dxSaveAs", "mSaveAs", "document-save-as", QStyle::SP_DialogSaveButton},
    {"dxClose", "mClose", "window-close", QStyle::SP_DialogCloseButton},
    {"dxCloseAll", "mCloseAll", "window-close", QStyle::SP_DialogCloseButton},
    {"dxPrint", "mPrint", "document-print", NoPixmap},
    {"dxEditorProperties", "mEditorProperties", "document-properties", NoPixmap},
    {"dxConnect", "mConnect", "network-wired", NoPixmap},
    {"dxDisconnect", "mDisconnect", "network-offline", NoPixmap},
    {"dxUndo", "mUndo", "edit-undo", QStyle::SP_ArrowBack},
    {"dxRedo", "mRedo", "edit-redo", QStyle::SP_ArrowForward},
    {"dxCut", "mCut", "edit-cut", NoPixmap},
    {"dxCopy", "mCopy", "edit-copy", NoPixmap},
    {"dxPaste", "mPaste", "edit-paste", NoPixmap},
    {"dxShowExplorer", "mShowExplorer", "folder", QStyle::SP_DirIcon},
    {"dxAbort", "mAbort", "process-stop", QStyle::SP_BrowserStop},
    {"dxDownload", "mDownload", "go-down", QStyle::SP_ArrowDown},
    {"dxUpload", "mUpload", "go-up", QStyle::SP_ArrowUp},
    {"dxSites", "mSiteManager", "network-server", QStyle::SP_DriveNetIcon},
    {"dxOptions", "mOptions", "preferences-system", NoPixmap},
    {"dxDocumentation", "mDocumentation", "help-contents", QStyle::SP_DialogHelpButton},
    {"dxFind", "mFind", "edit-find", QStyle::SP_FileDialogContentsView},
    {"dxSearchAgain", "mSearchAgain", "go-next", QStyle::SP_ArrowRight},
    {"dxReplace", "mReplace", "edit-find-replace", NoPixmap},
    {"dxGoToLine", "mGotoLine", "go-jump", NoPixmap},
};

void applyIcons(QWidget& window, const CommandSet& commands)
{
    // Where the desktop's theme (or a desktop without one) lacks a picture,
    // the freedesktop set installed with the program stands in, so the
    // look does not depend on the desktop. Its PNG sizes need no SVG plugin.
    // Without a desktop session Qt looks for themes in its resources alone.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList shared =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory) +
        QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/icons")};
    for (const QString& dir : shared) {
        if (!paths.contains(dir))
            paths << dir;
    }
    QIcon::setThemeSearchPaths(paths);
    // Qt consults the fallback only beside a theme of the desktop's own.
    const QString bundled = QStringLiteral("Adwaita");
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(bundled);
    else if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(bundled);
    for (const ButtonIcon& b : buttonIcons) {
        QIcon icon = QIcon::fromTheme(QLatin1String(b.themeName));
        if (icon.isNull() && b.fallback != NoPixmap)
            icon = window.style()->standardIcon(b.fallback);
        if (icon.isNull())
            continue;
        for (const char* name : {b.button, b.menuTwin}) {
            QAction* a = commands.action(QString::fromLatin1(name));
            // A menu item with a check mark keeps the mark alone: styles
            // draw the picture in its place, which hides the state.
            if (a && (name == b.button || !a->isCheckable()))
                a->setIcon(icon);
        }
    }
}
void addKeyToToolTip(QAction* button, const CommandSet& commands)
{
    QKeySequence key = button->shortcut();
    const QString name = button->objectName();
    if (key.isEmpty() && name.startsWith(QLatin1String("dx"))) {
        for (QAction* menu : commands.all()) {
            if (commands.buttonsOf(menu).contains(button)) {
                key = menu->shortcut();
                break;
            }
        }
    }
    if (key.isEmpty())
        return;
    const QString keyText = key.toString(QKeySequence::NativeText);
    QString tip = button->toolTip();
    if (!tip.contains(keyText))
        button->setToolTip(QStringLiteral("%1 (%2)").arg(tip, keyText));
}

} // namespace

MainToolbars::MainToolbars(QMainWindow& window, const CommandSet& commands) : QObject(&window)
{
    applyIcons(window, commands);
    const QString sep = QStringLiteral("-");
    m_general = bar(window, "Default", commands,
                    {"dxNew", "dxOpen", "dxSave", sep, "dxPrint", sep, "dxUndo", "dxRedo", sep, "dxCut",
                     "dxCopy", "dxPaste", sep, "dxEditorProperties", "dxShowExplorer"});

    m_search = bar(window, "Search", commands, {});
    m_findHistory = new QComboBox(m_search);
    m_findHistory->setObjectName(QStringLiteral("dxFindHistory"));
    m_findHistory->setEditable(true);
    m_findHistory->setInsertPolicy(QComboBox::NoInsert);
    m_findHistory->setFixedWidth(150);
    m_search->addWidget(m_findHistory);
    for (const char* n : {"dxFind", "dxSearchAgain", "dxReplace", "dxGoToLine"})
        m_search->addAction(commands.action(QString::fromLatin1(n)));

    // The connection bar with its boxes gets a row of its own, so no
    // button hides behind an overflow arrow at the window's first size;
    // the search bar shares the first row with the general one.
    window.addToolBarBreak(Qt::TopToolBarArea);
    m_ftp = bar(window, "FTP", commands, {"dxConnect", "dxDisconnect", "dxAbort", sep});
    m_host = new QComboBox(m_ftp);
    m_host->setObjectName(QStringLiteral("dxHost"));
    m_host->setEditable(true);
    m_host->setInsertPolicy(QComboBox::NoInsert);
    m_host->setMaxVisibleItems(12);
    m_host->setFixedWidth(175);
    m_host->setToolTip(tr("Host"));
    m_ftp->addWidget(m_host);
    m_user = new QLineEdit(m_ftp);
    m_user->setObjectName(QStringLiteral("dxUser"));
    m_user->setToolTip(tr("User"));
    m_user->setFixedWidth(100);
    m_ftp->addWidget(m_user);
    m_ftp->addSeparator();
    for (const char* n : {"dxDownload", "dxUpload", "-", "dxSites", "dxOptions", "dxDocumentation"}) {
        if (QLatin1String(n) == sep)
            m_ftp->addSeparator();
        else
            m_ftp->addAction(commands.action(QString::fromLatin1(n)));
    }

    // Buttons carry their action's name too, so a test finds either; their
    // tool tips name the key of the command.
    for (QToolBar* b : all())
        for (QAction* a : b->actions())
            if (auto* button = qobject_cast<QToolButton*>(b->widgetForAction(a))) {
                button->setObjectName(a->objectName() + QStringLiteral("Button"));
                addKeyToToolTip(a, commands);
            }
}

QToolBar* MainToolbars::bar(QMainWindow& window, const char* name, const CommandSet& commands,
                            const QStringList& buttons)
{
    auto* b = new QToolBar(QString::fromLatin1(name), &window);
    b->setObjectName(QString::fromLatin1(name));
    // A button without an icon shows its text instead.
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(16, 16));
    for (const QString& n : buttons) {
        if (n == QLatin1String("-"))
            b->addSeparator();
        else if (QAction* a = commands.action(n))
            b->addAction(a);
    }
    window.addToolBar(Qt::TopToolBarArea, b);
    return b;
}
