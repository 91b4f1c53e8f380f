/*
 * Turns flags about the window and its current page into a table from action object name to
 * enabled, and applies such a table to a tree of Qt objects. The two table builders read nothing
 * but their argument, so equal conditions give equal tables. ApplyCommandStates is the step that
 * touches real actions, matching them by object name alone.
 */
#include "documents/CommandStates.h"

#include <QAction>
#include <QObject>

QHash<QString, bool> updateCommandStates(const CommandConditions& c)
{
    const bool doc = c.isDocument;
    // A picture is a document too, so Undo and Redo test this flag while Print, Save and Find test
    // doc.
    const bool text = doc && !c.isPicture;
    QHash<QString, bool> s;
    // A null name means the command has no entry of that kind; it is skipped, not stored.
    const auto both = [&s](const char* dx, const char* m, bool on) {
        if (dx)
            s.insert(QString::fromLatin1(dx), on);
        if (m)
            s.insert(QString::fromLatin1(m), on);
    };
    both("dxDownload", "mDownload", c.remoteRowSelected);
    both("dxUpload", "mUpload", c.connected);
    both("dxPrint", "mPrint", doc);
    both("dxSave", "mSave", doc);
    both("dxUndo", "mUndo", text && c.canUndo);
    both("dxRedo", "mRedo", text && c.canRedo);
    both("dxFind", "mFind", doc);
    both("dxFindHistory", nullptr, doc);
    both("dxSearchAgain", "mSearchAgain", doc && c.findTextPresent);
    both(nullptr, "mSearchAgainBackward", doc && c.findTextPresent);
    both("dxReplace", "mReplace", doc);
    // Without a document Paste serves the local explorer.
    both("dxPaste", "mPaste", doc ? c.clipboardHasText : true);
    both("dxGoToLine", "mGotoLine", doc);
    // Select All also serves the explorer page and the focused log or list.
    both(nullptr, "mSelectAll", doc || c.explorerCurrent || c.paneFocused);
    // Copy and Cut also serve a pane selection and the explorer page, while Delete needs
    // hasSelection. With explorerCurrent alone set, mCopy and mCut are on and mDelete is off.
    const bool copyable = c.hasSelection || c.paneSelection || c.explorerCurrent;
    both("dxCopy", "mCopy", copyable);
    both("dxCut", "mCut", copyable);
    both(nullptr, "mDelete", c.hasSelection);
    both("dxDisconnect", "mDisconnect", c.connected);
    both("dxEditorProperties", "mEditorProperties", doc);
    for (const char* always : {"dxNew", "dxOpen", "dxSaveAs", "dxClose", "dxCloseAll"})
        s.insert(QString::fromLatin1(always), true);
    return s;
}

// For a picture each entry is false except mPopClose, whatever the other flags say.
QHash<QString, bool> PagePopupStates(const PagePopupConditions& c)
{
    QHash<QString, bool> s;
    const bool text = !c.isPicture;
    s.insert(QStringLiteral("mPopPaste"), text && c.clipboardHasText);
    s.insert(QStringLiteral("mPopCut"), text && c.hasSelection);
    s.insert(QStringLiteral("mPopCopy"), text && c.hasSelection);
    s.insert(QStringLiteral("mPopSave"), text && c.isDocument);
    s.insert(QStringLiteral("mPopEditOptions"), text);
    s.insert(QStringLiteral("mPopClose"), true);
    return s;
}

void ApplyCommandStates(QObject* root, const QHash<QString, bool>& states)
{
    if (!root)
        return;
    // The search is recursive, so actions owned by nested widgets are reached as well. An action
    // whose name has no entry keeps its present state.
    for (QAction* action : root->findChildren<QAction*>()) {
        const auto it = states.constFind(action->objectName());
        if (it != states.constEnd())
            action->setEnabled(*it);
    }
}
