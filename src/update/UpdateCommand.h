#pragma once
// Help > Check for updates: runs one UpdateCheck at a time while the window
// stays usable (the command is disabled and the cursor shows work in the
// background meanwhile), then tells the user the result through the
// dialogs port. Yes to a newer version opens the home page in the browser;
// nothing is downloaded.

#include "update/UpdateCheck.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QAction;

class UpdateCommand : public QObject
{
    Q_OBJECT
public:
    // action: the menu command, disabled while a check runs (may be null).
    UpdateCommand(QAction* action, QObject* parent = nullptr);
    ~UpdateCommand() override;

    void setAddresses(const QUrl& versionDocument, const QUrl& homePage);
    void setCurrentVersion(const QString& version) { m_version = version; }

    void checkForUpdates();
    bool isRunning() const { return m_check.isRunning(); }

signals:
    // The user has seen the answer.
    void done();

private:
    void report(UpdateCheck::Result result);
    QString newerQuestion() const;

    UpdateCheck m_check;
    QPointer<QAction> m_action;
    QUrl m_document;
    QUrl m_homePage;
    QString m_version;
};
