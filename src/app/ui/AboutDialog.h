#pragma once
// "About Quillmark": the product name and version, two links (the home
// page, the contact mail) opened by the desktop, and the licence. Created
// for one showing.

#include <QDialog>
#include <QLabel>
#include <QUrl>

class ProgramVersion;

// A label that opens its address when clicked and is underlined while the
// mouse is over it.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    LinkLabel(const QString& text, const QUrl& target, QWidget* parent = nullptr);
    QUrl target() const { return m_target; }
    void setUnderlined(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QUrl m_target;
};

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    AboutDialog(const ProgramVersion& version, const QUrl& homePage, const QString& contactMail,
                QWidget* parent = nullptr);
    // "Version 2.5.1", with " (build 317)" when the build number is not 0;
    // "Version unknown" when the version could not be read.
    static QString versionLine(const ProgramVersion& version);
};
