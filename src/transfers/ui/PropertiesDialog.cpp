/*
 * Shows what a listing knows about remote rows and lets the user change their mode through check
 * boxes. The constructor builds both tabs; showRows() then fills the first and hands the mode
 * string of the last row to loadPermissionString() for the second. The list m_bits ties the twelve
 * mode boxes to their bits, so loading the boxes and reading them back are loops over it. Nothing
 * is sent to the server here: the caller reads the result after the dialog closes.
 */
#include "transfers/ui/PropertiesDialog.h"

#include "common/TextPathSizeHelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

PropertiesDialog::PropertiesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PropDlg"));
    setWindowTitle(tr("Properties"));
    auto* column = new QVBoxLayout(this);
    // The build methods add their pages to m_tabs, so it has to exist before they run.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    column->addWidget(m_tabs);
    buildGeneral();
    buildPrivileges();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

QLabel* PropertiesDialog::addValue(QFormLayout* form, const QString& caption, const char* name)
{
    auto* value = new QLabel(form->parentWidget());
    value->setObjectName(QLatin1String(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* label = new QLabel(caption, form->parentWidget());
    form->addRow(label, value);
    // The caption is kept because loadPermissionString() hides it along with its value. If
    // buildGeneral() used another name for this row, the pointer would stay null and that method
    // would still use it.
    if (qstrcmp(name, "Typ") == 0)
        m_typeCaption = label;
    return value;
}

void PropertiesDialog::buildGeneral()
{
    m_general = new QWidget;
    m_general->setObjectName(QStringLiteral("tabGeneral"));
    auto* column = new QVBoxLayout(m_general);
    auto* info = new QGroupBox(tr("File Information:"), m_general);
    auto* form = new QFormLayout(info);
    m_name = addValue(form, tr("Name: "), "Name");
    m_size = addValue(form, tr("Size: "), "Size");
    m_date = addValue(form, tr("Date: "), "Date");
    m_type = addValue(form, tr("Type:"), "Typ");
    m_owner = addValue(form, tr("Owner:"), "OwnerName");
    m_group = addValue(form, tr("Group:"), "Group");
    column->addWidget(info);
    column->addStretch();
    m_tabs->addTab(m_general, tr("General"));
}

QGroupBox* PropertiesDialog::addClassBox(const char* name, const QString& title, int digit)
{
    auto* box = new QGroupBox(title, m_privileges);
    box->setObjectName(QLatin1String(name));
    auto* row = new QVBoxLayout(box);
    // digit 1 owner, 2 group, 3 world: the bits of that class.
    const int shift = (3 - digit) * 3;
    // Owner, digit 1, shifts by 6, so Read is 4 << 6 = 256, octal 400; world, digit 3, shifts by 0
    // and Execute stays 1. The cast below relies on PermissionBits::Bit having the usual octal
    // mode values.
    const std::pair<const char*, int> items[] = {{"Read", 4}, {"Write", 2}, {"Execute", 1}};
    for (const auto& [caption, value] : items) {
        auto* check = new QCheckBox(tr(caption), box);
        check->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(caption)).arg(digit));
        row->addWidget(check);
        m_bits.append({check, PermissionBits::Bit(value << shift)});
        // Connected to clicked() and not to toggled(): setChecked() in loadPermissionString() does
        // not emit clicked(), so filling the boxes does not count as a change by the user.
        connect(check, &QCheckBox::clicked, this, &PropertiesDialog::boxClicked);
    }
    m_boxes.append(box);
    return box;
}

void PropertiesDialog::buildPrivileges()
{
    m_privileges = new QWidget;
    m_privileges->setObjectName(QStringLiteral("tabPrivileges"));
    auto* column = new QVBoxLayout(m_privileges);
    m_attribNr = new QLabel(m_privileges);
    m_attribNr->setObjectName(QStringLiteral("AttribNr"));
    QFont bold = m_attribNr->font();
    bold.setBold(true);
    m_attribNr->setFont(bold);
    column->addWidget(m_attribNr);
    auto* classes = new QHBoxLayout;
    classes->addWidget(addClassBox("OwnerBox", tr("Owner"), 1));
    classes->addWidget(addClassBox("GroupBox", tr("Group"), 2));
    classes->addWidget(addClassBox("WorldBox", tr("World"), 3));
    column->addLayout(classes);

    // The special bits are shown so that a changed mode keeps them.
    auto* special = new QGroupBox(tr("Special"), m_privileges);
    special->setObjectName(QStringLiteral("SpecialBox"));
    auto* row = new QHBoxLayout(special);
    const std::tuple<const char*, const char*, PermissionBits::Bit> items[] = {
        {"SetUserId", "Set user ID", PermissionBits::SetUserId},
        {"SetGroupId", "Set group ID", PermissionBits::SetGroupId},
        {"Sticky", "Sticky", PermissionBits::Sticky}};
    for (const auto& [name, caption, bit] : items) {
        auto* check = new QCheckBox(tr(caption), special);
        check->setObjectName(QLatin1String(name));
        row->addWidget(check);
        m_bits.append({check, bit});
        connect(check, &QCheckBox::clicked, this, &PropertiesDialog::boxClicked);
    }
    m_boxes.append(special);
    column->addWidget(special);
    column->addStretch();
    for (QGroupBox* box : m_boxes)
        box->hide();
    m_tabs->addTab(m_privileges, tr("Privileges"));
}

void PropertiesDialog::showRows(const QList<RemoteEntry>& rows)
{
    if (rows.isEmpty())
        return;
    if (rows.size() == 1) {
        const RemoteEntry& r = rows.first();
        m_name->setText(r.isLink() ? r.Name + QStringLiteral(" -> ") + r.LinkTarget : r.Name);
        m_size->setText(QStringLiteral("%1 (%2 bytes)").arg(FormatFileSize(r.RawSize, true), r.RawSize));
        m_date->setText(r.Modified);
        m_group->setText(r.Group);
        m_owner->setText(r.Owner);
    } else {
        m_name->setText(tr("Multi-Selection"));
        qint64 total = 0;
        for (const RemoteEntry& r : rows) {
            // A size that is not a plain whole number counts as 0: "100", "33.5k" and "50" add up
            // to 150.
            bool ok = false;
            const qint64 size = r.RawSize.toLongLong(&ok);
            total += ok ? size : 0;
        }
        m_size->setText(FormatFileSize(total, false));
        for (QLabel* label : {m_date, m_group, m_owner})
            label->setText(QStringLiteral("-"));
    }
    loadPermissionString(rows.last().Attributes);
    m_tabs->setCurrentWidget(m_general);
}

// Without a mode string the boxes, the number and the type are hidden and the boxes keep their
// state. The user cannot click what is hidden, so permissionsChanged() stays false and the caller
// sends no mode.
void PropertiesDialog::loadPermissionString(const QString& attributes)
{
    const bool shown = !attributes.isEmpty();
    for (QGroupBox* box : m_boxes)
        box->setVisible(shown);
    for (QWidget* w : {static_cast<QWidget*>(m_attribNr), static_cast<QWidget*>(m_typeCaption),
                       static_cast<QWidget*>(m_type)})
        w->setVisible(shown);
    if (!shown)
        return;
    switch (PermissionBits::typeOf(attributes).unicode()) {
    case u'-':
        m_type->setText(tr("Remote file"));
        break;
    case u'd':
        m_type->setText(tr("Remote directory"));
        break;
    case u'l':
        m_type->setText(tr("Remote symbolic link"));
        break;
    // With another type letter the caption stays visible and its value is empty.
    default:
        m_type->clear();
        break;
    }
    const PermissionBits p = PermissionBits::fromString(attributes);
    // For the permissions "rwxr-xr-x" the owner boxes give 4+2+1 and those of group and world 4+1,
    // so the digits are 7, 5 and 5. The number is updated explicitly afterwards, because
    // setChecked() does not lead to boxClicked().
    for (const auto& [check, bit] : m_bits)
        check->setChecked(p.has(bit));
    updateModeText();
}

// Read from the boxes at the time of the call, the special ones included, so a bit loaded from the
// row survives unless its box is clicked.
PermissionBits PropertiesDialog::bits() const
{
    PermissionBits p;
    for (const auto& [check, bit] : m_bits)
        p.set(bit, check->isChecked());
    return p;
}

void PropertiesDialog::updateModeText()
{
    m_attribNr->setText(modeText());
}

// Clicks count, not differences: ticking a box and clearing it again still leaves m_changed true.
void PropertiesDialog::boxClicked()
{
    updateModeText();
    m_changed = true;
}

void PropertiesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_changed = false;
}
