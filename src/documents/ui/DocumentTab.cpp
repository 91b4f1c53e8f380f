/*
 * Puts together a server's display text, leaving out the user part when it is empty, and a
 * document's local path.
 */
#include "documents/ui/DocumentTab.h"

#include "common/RemoteText.h"
#include "ftp/FtpUrl.h"

QString DocumentServer::displayText() const
{
    const QString where = FtpUrl::authorityText(host, port);
    return user.isEmpty() ? where : RemoteText::decode(user) + u'@' + where;
}

DocumentTab::DocumentTab(QWidget* parent) : QWidget(parent) {}

QString DocumentTab::localPath() const
{
    return LocalFolder + FileName;
}
