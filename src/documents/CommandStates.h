#pragma once
// Which commands are enabled, from the state of the window and the current
// document. Pure: the window gathers the conditions, applies the result to its
// actions by object name.

#include <QHash>
#include <QString>

class QObject;

struct CommandConditions
{
    bool isDocument = false;        // the current page is a document (text or picture)
    bool hasSelection = false;      // focused one-line box or editor has a non-empty selection
    bool clipboardHasText = false;  // the clipboard holds text
    bool connected = false;         // to a server
    bool remoteRowSelected = false; // a row of the remote list is selected
    bool findTextPresent = false;   // the find dialog's search text is not empty
    bool canUndo = false;           // the current document's editor can undo
    bool canRedo = false;
    bool isPicture = false;       // the current document is a picture
    bool explorerCurrent = false; // the current page is the explorer page
    bool paneFocused = false;     // the log or the remote list has the focus
    bool paneSelection = false;   // ... and something selected in it
};

// Object name (toolbar "dx..." and menu "m..." items) -> enabled.
QHash<QString, bool> updateCommandStates(const CommandConditions& c);

struct PagePopupConditions
{
    bool isDocument = false;
    bool isPicture = false;
    bool clipboardHasText = false;
    bool hasSelection = false;
};
// The document menu's items (mPopSave, mPopClose, mPopCopy, mPopCut, mPopPaste, mPopEditOptions).
QHash<QString, bool> PagePopupStates(const PagePopupConditions& c);

// Sets enabled on every QAction below root whose object name is in states.
void ApplyCommandStates(QObject* root, const QHash<QString, bool>& states);
