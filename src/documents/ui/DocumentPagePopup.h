#pragma once
// The context menu of a document page (its tab, its editor, its picture):
// Save, Close File, Copy, Cut, Paste and Editor Properties, each enabled as
// the current document allows when the menu opens.

#include <QObject>
#include <functional>

class DocumentTabs;
class QMenu;
class QWidget;

class DocumentPagePopup : public QObject
{
    Q_OBJECT
public:
    // save stores the current document (the tabs' save handler).
    DocumentPagePopup(DocumentTabs& tabs, std::function<void()> save, QWidget* parent);

    QMenu* menu() const { return m_menu; }

private:
    void updateStates();

    DocumentTabs& m_tabs;
    QMenu* m_menu;
};
