#include "app/ui/MainToolbars.h"

#include "app/ui/CommandSet.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

MainToolbars::MainToolbars(QMainWindow& window, const CommandSet& commands) : QObject(&window)
{
    const QString sep = QStringLiteral("-");
    m_general = bar(window, "Default", commands,
                    {"dxNew", "dxOpen", "dxSave", sep, "dxPrint", sep, "dxUndo", "dxRedo", sep, "dxCut", "dxCopy",
                     "dxPaste", sep, "dxEditorProperties", "dxShowExplorer"});

    // The connection bar with its boxes gets a row of its own, so no
    // button hides behind an overflow arrow at the window's first size.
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

    m_search = bar(window, "Search", commands, {});
    m_findHistory = new QComboBox(m_search);
    m_findHistory->setObjectName(QStringLiteral("dxFindHistory"));
    m_findHistory->setEditable(true);
    m_findHistory->setInsertPolicy(QComboBox::NoInsert);
    m_findHistory->setFixedWidth(150);
    m_search->addWidget(m_findHistory);
    for (const char* n : {"dxFind", "dxSearchAgain", "dxReplace", "dxGoToLine"})
        m_search->addAction(commands.action(QString::fromLatin1(n)));

    // Buttons carry their action's name too, so a test finds either.
    for (QToolBar* b : all())
        for (QAction* a : b->actions())
            if (auto* button = qobject_cast<QToolButton*>(b->widgetForAction(a)))
                button->setObjectName(a->objectName() + QStringLiteral("Button"));
}

QToolBar* MainToolbars::bar(QMainWindow& window, const char* name, const CommandSet& commands,
                            const QStringList& buttons)
{
    auto* b = new QToolBar(QString::fromLatin1(name), &window);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const QString& n : buttons) {
        if (n == QLatin1String("-"))
            b->addSeparator();
        else if (QAction* a = commands.action(n))
            b->addAction(a);
    }
    window.addToolBar(Qt::TopToolBarArea, b);
    return b;
}
