/*
 * Builds the page menu once and lets its actions look up the current document only when they are
 * triggered. The save callback and the tabs do their own part, while Copy, Cut and Paste go
 * straight to the editor. The enabled states are worked out afresh from the current tab and the
 * clipboard each time the menu is about to show.
 */
#include "documents/ui/DocumentPagePopup.h"

#include "documents/CommandStates.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

DocumentPagePopup::DocumentPagePopup(DocumentTabs& tabs, std::function<void()> save, QWidget* parent)
    : QObject(parent), m_tabs(tabs), m_menu(new QMenu(parent))
{
    m_menu->setObjectName(QStringLiteral("PagePopup"));
    const auto add = [this](const char* name, const QString& text, auto slot) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Null on the explorer page and on a page without an editor, such as a picture, so the three
    // edit actions test the result first.
    const auto editor = [this]() -> DocumentEditor* {
        DocumentTab* tab = m_tabs.current();
        return tab ? tab->Editor : nullptr;
    };
    add("mPopSave", QStringLiteral("&Save"), [save] { save(); });
    add("mPopClose", QStringLiteral("Close &File"), [this] { m_tabs.closeDocument(); });
    m_menu->addSeparator();
    add("mPopCopy", QStringLiteral("&Copy"), [editor] {
        if (DocumentEditor* e = editor())
            e->copy();
    });
    add("mPopCut", QStringLiteral("C&ut"), [editor] {
        if (DocumentEditor* e = editor())
            e->cut();
    });
    add("mPopPaste", QStringLiteral("&Paste"), [editor] {
        if (DocumentEditor* e = editor())
            e->paste();
    });
    m_menu->addSeparator();
    add("mPopEditOptions", QStringLiteral("&Editor Properties"),
        [this] { emit m_tabs.editorPropertiesRequested(); });
    connect(m_menu, &QMenu::aboutToShow, this, &DocumentPagePopup::updateStates);
}

void DocumentPagePopup::updateStates()
{
    DocumentTab* tab = m_tabs.current();
    PagePopupConditions c;
    c.isDocument = tab != nullptr;
    c.isPicture = tab && tab->IsPicture;
    // The clipboard may hand out no data object at all; that counts as having no text to paste.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    c.clipboardHasText = mime && mime->hasText();
    c.hasSelection = tab && tab->Editor && tab->Editor->hasSelectedText();
    ApplyCommandStates(m_menu, PagePopupStates(c));
}
