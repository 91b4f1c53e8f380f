#include "common/ui/LinePromptDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {
constexpr int ClientWidth = 320;
constexpr int ClientHeight = 100;
constexpr int Margin = 8;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
} // namespace

LinePromptDialog::LinePromptDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_header(new QLabel(this)), m_edit(new QLineEdit(this)), m_ok(new QPushButton(tr("OK"), this)),
      m_cancel(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("myDialog"));
    m_header->setObjectName(QStringLiteral("Header"));
    m_edit->setObjectName(QStringLiteral("Edit"));
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));

    // Fixed geometry rather than a layout: the prompt is a small box, as
    // tall as its question needs.
    m_header->setWordWrap(true);
    placeParts();

    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setModal(true);
}

void LinePromptDialog::setPrompt(const QString& title, const QString& question)
{
    setWindowTitle(title);
    m_header->setText(question);
    m_edit->clear();
    placeParts();
}

void LinePromptDialog::setPasswordMode(bool on)
{
    m_edit->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    // Every character as "*", whatever mask the style would pick.
    m_edit->setStyleSheet(on ? QStringLiteral("QLineEdit { lineedit-password-character: 42; }") : QString());
}

void LinePromptDialog::setText(const QString& text)
{
    m_edit->setText(text);
}

QString LinePromptDialog::text() const
{
    return m_edit->text();
}

void LinePromptDialog::placeParts()
{
    // The question and the box take the height their font needs (a larger
    // system font would clip them otherwise); the buttons stay at the foot.
    // A question of several lines (a server's refusal above "Password:")
    // makes the box taller, never the parts overlap.
    const int width = ClientWidth - 2 * Margin;
    const int headerHeight = qMax(18, m_header->heightForWidth(width));
    const int editHeight = qMax(22, m_edit->sizeHint().height());
    const int buttonHeight = qMax(ButtonHeight, m_ok->sizeHint().height());
    const int editTop = Margin + headerHeight + 4;
    const int height = qMax(ClientHeight, editTop + editHeight + 4 + buttonHeight + Margin);
    setFixedSize(ClientWidth, height);
    m_header->setGeometry(Margin, Margin, width, headerHeight);
    m_edit->setGeometry(Margin, editTop, width, editHeight);
    const int buttonTop = height - Margin - buttonHeight;
    m_cancel->setGeometry(ClientWidth - Margin - ButtonWidth, buttonTop, ButtonWidth, buttonHeight);
    m_ok->setGeometry(ClientWidth - 2 * (Margin + ButtonWidth), buttonTop, ButtonWidth, buttonHeight);
}

void LinePromptDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placeParts();
    centreOnScreen();
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->selectAll();
}

void LinePromptDialog::centreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}
