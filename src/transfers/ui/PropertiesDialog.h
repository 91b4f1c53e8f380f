#pragma once
// What the listing knows about the selected remote rows (name, size, date,
// type, owner, group) and their permissions as check boxes with the octal
// number the server will get. Made for one command and destroyed after it;
// the command reads permissionsChanged() and modeText() after OK.

#include "remote/RemoteEntry.h"
#include "transfers/PermissionBits.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QTabWidget;

class PropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PropertiesDialog(QWidget* parent = nullptr);

    // One row, or several (the permissions of the last one are shown).
    void showRows(const QList<RemoteEntry>& rows);

    // The boxes as a mode: the nine permission bits and the special bits.
    PermissionBits bits() const;
    QString modeText() const { return bits().octalText(); }
    // A box was clicked since the dialog was shown.
    bool permissionsChanged() const { return m_changed; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildGeneral();
    void buildPrivileges();
    QGroupBox* addClassBox(const char* name, const QString& title, int digit);
    void loadPermissionString(const QString& attributes);
    void updateModeText();
    void boxClicked();
    QLabel* addValue(class QFormLayout* form, const QString& caption, const char* name);

    QTabWidget* m_tabs = nullptr;
    QWidget* m_general = nullptr;
    QWidget* m_privileges = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_typeCaption = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_owner = nullptr;
    QLabel* m_group = nullptr;
    QLabel* m_attribNr = nullptr;
    QList<QGroupBox*> m_boxes;
    // Every check box with the bit it stands for.
    QList<std::pair<QCheckBox*, PermissionBits::Bit>> m_bits;
    bool m_changed = false;
};
