/*
 * Derives names and paths from a record's fields, decoding the server's bytes only for display.
 */
#include "documents/DocumentRecord.h"

#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "ftp/FtpUrl.h"

QString DocumentServer::displayText() const
{
    const QString where = FtpUrl::authorityText(host, port);
    return user.isEmpty() ? where : RemoteText::decode(user) + u'@' + where;
}

QByteArray DocumentRecord::remoteName() const
{
    return ServerName.isEmpty() ? RemoteText::encode(FileName) : ServerName;
}

QByteArray DocumentRecord::serverPath() const
{
    // Folder "/www" and name "a.html" give "/www/a.html"; without a folder the bare name is
    // returned.
    return RemoteFolder.isEmpty() ? remoteName() : AddTrailingSlash(RemoteFolder) + remoteName();
}
