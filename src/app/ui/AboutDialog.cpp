/*
 * Builds a dialog with the program's picture, name, version, links and licence notice. The
 * constructor makes the widgets first and then places them in layouts; after that only the
 * underline of a link changes. Links handle the mouse themselves, so the dialog connects nothing
 * but its OK button.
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

// font() gives a copy, so the changed font has to be set back to show.
void LinkLabel::setUnderlined(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the label and released outside opens nothing; position() and
    // rect() both use the label's own coordinates.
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

// VersionText only decides whether a version is known; the line itself is put together from the
// number fields.
QString AboutDialog::versionLine(const ProgramVersion& version)
{
    if (version.VersionText.isEmpty())
        return tr("Version unknown");
    // The three numbers the packages carry; a build number only where one
    // was given, as release builds have none.
    QString line = tr("Version %1.%2.%3").arg(version.Major).arg(version.Minor).arg(version.Release);
    if (version.Build > 0)
        line += tr(" (build %1)").arg(version.Build);
    return line;
}

AboutDialog::AboutDialog(const ProgramVersion& version, const QUrl& homePage, const QString& contactMail,
                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(tr("About Quillmark"));
    setWindowFlag(Qt::Tool);
    // Wide enough that the licence text wraps into a few readable lines.
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 52);

    // The widgets start without a parent; the dialog comes to own them once they are in its
    // layout.
    auto* picture = new QLabel;
    // At 64 pixels the drawing's 64-unit grid maps one to one (64 / 64.0 = 1).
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
    // The label shows the bare address, while its target carries the mailto scheme that makes the
    // desktop open a mail program.
    QUrl mailto;
    mailto.setScheme(QStringLiteral("mailto"));
    mailto.setPath(contactMail);
    auto* mail = new LinkLabel(contactMail, mailto);
    mail->setObjectName(QStringLiteral("Mail"));

    auto* licence =
        new QLabel(tr("Quillmark is free software: you can redistribute it and/or modify it under "
                      "the terms of the GNU General Public License, version 3 or (at your option) "
                      "any later version. It comes with ABSOLUTELY NO WARRANTY."));
    licence->setObjectName(QStringLiteral("Licence"));
    licence->setWordWrap(true);
    const QUrl gplPage(QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"));
    auto* licenceLink = new LinkLabel(gplPage.toDisplayString(), gplPage);
    licenceLink->setObjectName(QStringLiteral("LicenceLink"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Button1"));
    // Enter closes the dialog through this button.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(picture);
    // Stretch 1 gives the title the spare width, so the picture keeps to the left.
    head->addWidget(title, 1);
    // Constructed on the dialog, this layout also takes in the head row added next.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(versionLabel);
    layout->addWidget(url);
    layout->addWidget(mail);
    layout->addSpacing(8);
    layout->addWidget(licence);
    layout->addWidget(licenceLink);
    layout->addWidget(buttons);
}
