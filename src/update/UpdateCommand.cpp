#include "update/UpdateCommand.h"

#include "common/UserDialogs.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>

UpdateCommand::UpdateCommand(QAction* action, QObject* parent) : QObject(parent), m_action(action)
{
    connect(&m_check, &UpdateCheck::finished, this, &UpdateCommand::report);
}

UpdateCommand::~UpdateCommand()
{
    // Override cursors form a stack, so a check cut short must still take back the one it set.
    if (m_check.isRunning())
        QGuiApplication::restoreOverrideCursor();
}

void UpdateCommand::setAddresses(const QUrl& versionDocument, const QUrl& homePage)
{
    m_document = versionDocument;
    m_homePage = homePage;
}

void UpdateCommand::checkForUpdates()
{
    if (m_check.isRunning())
        return;
    if (m_action)
        m_action->setEnabled(false);
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    m_check.start(m_document, m_version);
}

QString UpdateCommand::newerQuestion() const
{
    const QString running = m_version.isEmpty() ? tr("an unnumbered version") : m_version;
    // Nothing is downloaded here: the question says where Yes leads.
    return tr("Quillmark %1 is available (this is %2).\nYes opens the web page %3 in your browser, where "
              "you can download it.\nOpen the web page now?")
        .arg(m_check.foundVersion(), running, m_homePage.toDisplayString());
}

void UpdateCommand::report(UpdateCheck::Result result)
{
    QGuiApplication::restoreOverrideCursor();
    if (m_action)
        m_action->setEnabled(true);
    UserDialogs* dialogs = UserDialogs::instance();
    switch (result) {
    case UpdateCheck::Result::Newer:
        if (dialogs->ask(newerQuestion(), UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel,
                         UserDialogs::Warning, QStringLiteral("Quillmark")) == UserDialogs::Yes)
            QDesktopServices::openUrl(m_homePage);
        break;
    case UpdateCheck::Result::Current:
        dialogs->inform(tr("You are running the most recent version of Quillmark."),
                        UserDialogs::Information);
        break;
    case UpdateCheck::Result::Unavailable:
        dialogs->inform(tr("Update server not available !"), UserDialogs::NoIcon);
        break;
    }
    emit done();
}
