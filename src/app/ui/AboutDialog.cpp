/*
 * Builds a dialog with the icon, product name, version line and two clickable labels. The
 * constructor puts everything together once from its arguments. After that the labels handle the
 * mouse themselves, underlining on hover and passing their address to the desktop on a left click,
 * and the OK button closes the dialog through accept.
 */
#include "app/ui/AboutDialog.h"

#include "app/AppIcon.h"
#include "common/ProgramVersion.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

LinkLabel::LinkLabel(const QString& text, const QUrl& target, QWidget* parent)
    : QLabel(text, parent), m_target(target)
{
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: blue;"));
}

// font() gives read-only access, so the change is made on a copy and set back; family and size
// stay as they were.
void LinkLabel::setUnderlined(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the label opens nothing, so a press can still be taken back by dragging
    // away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        QDesktopServices::openUrl(m_target); // nothing to report when it fails
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::enterEvent(QEnterEvent* event)
{
    setUnderlined(true);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event)
{
    setUnderlined(false);
    QLabel::leaveEvent(event);
}

QString AboutDialog::versionLine(const ProgramVersion& version)
{
    return QStringLiteral("Version ") + version.VersionText + QStringLiteral("  Build ") +
           QString::number(version.Build);
}

AboutDialog::AboutDialog(const ProgramVersion& version, const QUrl& homePage, const QString& contactMail,
                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(tr("About Quillmark"));
    setWindowFlag(Qt::Tool);

    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(RenderAppIcon(64)));
    auto* title = new QLabel(QStringLiteral("Quillmark"));
    title->setObjectName(QStringLiteral("ProductName"));
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(40);
    title->setFont(big);
    auto* versionLabel = new QLabel(versionLine(version));
    versionLabel->setObjectName(QStringLiteral("Version"));
    auto* url = new LinkLabel(homePage.toDisplayString(), homePage);
    url->setObjectName(QStringLiteral("URL"));
    // Scheme and path are set separately, so the contact text goes in as plain path and is not
    // parsed as part of a URL.
    QUrl mailto;
    mailto.setScheme(QStringLiteral("mailto"));
    mailto.setPath(contactMail);
    auto* mail = new LinkLabel(contactMail, mailto);
    mail->setObjectName(QStringLiteral("Mail"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Button1"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(picture);
    head->addWidget(title, 1);
    // Giving the layout this dialog makes the dialog the parent of the widgets created above
    // without one, and so their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(versionLabel);
    layout->addWidget(url);
    layout->addWidget(mail);
    layout->addWidget(buttons);
}
