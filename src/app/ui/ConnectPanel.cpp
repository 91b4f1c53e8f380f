#include "app/ui/ConnectPanel.h"

#include "app/ui/AbortImage.h"
#include "app/ui/Spinner.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

ConnectPanel::ConnectPanel(QWidget* parent)
    : QFrame(parent), m_label(new QLabel(tr("Connecting..."), this)), m_spinner(new Spinner(this)),
      m_abort(new AbortImage(this))
{
    setObjectName(QStringLiteral("ConnectPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    m_label->setObjectName(QStringLiteral("labelConnecting"));
    QFont font = m_label->font();
    if (QFontDatabase::families().contains(QStringLiteral("Arial")))
        font.setFamily(QStringLiteral("Arial"));
    font.setBold(true);
    m_label->setFont(font);
    m_label->setFixedHeight(21);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->addWidget(m_spinner);
    row->addWidget(m_label);
    row->addWidget(m_abort);
    connect(static_cast<AbortImage*>(m_abort), &AbortImage::clicked, this, &ConnectPanel::abortClicked);
    // Sized when first shown: measuring the bold label loads a font of its
    // own, which a start that never connects does not need.
    hide();
}

bool ConnectPanel::isAnimating() const
{
    return m_spinner->isRunning();
}

void ConnectPanel::showEvent(QShowEvent* event)
{
    if (!m_sized) {
        m_sized = true;
        // The window keeps the panel centred; it stays centred on the same point.
        const QPoint centre = geometry().center();
        adjustSize();
        move(centre - rect().center());
    }
    QFrame::showEvent(event);
    m_spinner->start();
}

void ConnectPanel::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    m_spinner->stop();
}
