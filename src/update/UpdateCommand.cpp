/*
 * Ties one menu command to an update check and its answer dialogs. checkForUpdates() disables the
 * action, sets the busy cursor and starts the check; report() undoes both, shows the result and
 * emits done(). The addresses and the current version are read when a check starts or reports, so
 * they must be set before that.
 */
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

void UpdateCommand::report(UpdateCheck::Result result)
{
    // Restored before the dialog opens, so the user does not answer under a busy cursor.
    QGuiApplication::restoreOverrideCursor();
    if (m_action)
        m_action->setEnabled(true);
    UserDialogs* dialogs = UserDialogs::instance();
    switch (result) {
    case UpdateCheck::Result::Newer:
        if (dialogs->ask(tr("There is a new version available.\nDo you want to download it now ?"),
                         UserDialogs::Yes | UserDialogs::No | UserDialogs::Cancel, UserDialogs::Warning,
                         QStringLiteral("Quillmark")) == UserDialogs::Yes)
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
