#pragma once
// Every command of the main window as a QAction named after its menu item
// ("mSave") or toolbar button ("dxSave"). A toolbar action triggers its
// menu twin, so handlers connect to the menu action alone; the two keep
// separate enabled states because the File and FTP menus set theirs when
// they open. Commands with no handler yet stay disabled.

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>

class QAction;
class QActionGroup;
class QWidget;

class CommandSet : public QObject
{
    Q_OBJECT
public:
    explicit CommandSet(QWidget* window);

    // nullptr for an unknown name.
    QAction* action(const QString& objectName) const;
    QList<QAction*> all() const { return m_ordered; }
    // The toolbar actions that trigger this menu action.
    QList<QAction*> buttonsOf(QAction* menuAction) const { return m_buttons.values(menuAction); }

    QActionGroup* transferModeGroup() const { return m_transferMode; }
    QActionGroup* systemTypeGroup() const { return m_systemType; }

private:
    QAction* add(const char* name, const QString& text, const QKeySequence& key = {});
    QAction* addButton(const char* name, const char* twin, const QString& text, const QKeySequence& key = {});
    void createMenuCommands();
    void createToolbarCommands();

    QWidget* m_window;
    QHash<QString, QAction*> m_byName;
    QList<QAction*> m_ordered;
    QMultiHash<QAction*, QAction*> m_buttons;
    QActionGroup* m_transferMode = nullptr;
    QActionGroup* m_systemType = nullptr;
};
