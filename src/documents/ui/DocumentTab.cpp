#include "documents/ui/DocumentTab.h"

#include "common/RemoteText.h"

QString DocumentServer::displayText() const
{
    const QString name = user.isEmpty() ? host : RemoteText::decode(user) + u'@' + host;
    return port == 0 ? name : name + u':' + QString::number(port);
}

DocumentTab::DocumentTab(QWidget* parent) : QWidget(parent) {}

QString DocumentTab::localPath() const
{
    return LocalFolder + FileName;
}
