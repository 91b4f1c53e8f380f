/*
 * Works out a site's pair of folders once, in the constructor, and maps local paths back to server
 * paths from the stored strings.
 */
#include "sync/SiteFolders.h"

#include "common/RemoteText.h"
#include "documents/WorkingFolder.h"

#include <QDir>

SiteFolders::SiteFolders(const QString& localDir, const QString& remoteDir) : m_remoteDir(remoteDir)
{
    if (!localDir.trimmed().isEmpty()) {
        m_localDir = QDir::cleanPath(QDir::fromNativeSeparators(localDir));
        if (!m_localDir.endsWith(u'/'))
            m_localDir += u'/';
    }
    QString server = QString(remoteDir).remove(u'$').trimmed();
    if (server.isEmpty())
        server = QStringLiteral("/");
    // "/www/" becomes "/www"; the size test keeps the root "/" from becoming empty.
    while (server.size() > 1 && server.endsWith(u'/'))
        server.chop(1);
    m_serverFolder = RemoteText::encode(server);

    WorkingFolder::Inputs in;
    in.LocalBackup = true;
    in.LocalDir = m_localDir;
    in.RemoteDir = remoteDir;
    in.CurrentRemoteDir = m_serverFolder;
    const WorkingFolder::Result mirror = WorkingFolder::compute(in);
    // Either the folder or the refusal is filled in, so callers can test localFolder() for
    // emptiness and then show refusal().
    if (mirror.mirrored)
        m_localFolder = mirror.folder;
    else
        m_refusal = mirror.refusal;
}

std::optional<QByteArray> SiteFolders::serverPathOf(const QString& localPath) const
{
    if (m_localDir.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(localPath));
    // m_localDir ends in "/", so "C:/site2/a.txt" is not taken as inside "C:/site/".
    if (!path.startsWith(m_localDir))
        return std::nullopt;
    const QString relative = path.mid(m_localDir.size());
    // The inverse of WorkingFolder::mirroredPart: the part before the "$"
    // was cut from the server path, so it is put back in front.
    const qsizetype dollar = m_remoteDir.indexOf(u'$');
    // With "/home/$www" and "C:/site/", the file "C:/site/www/a.txt" has the prefix "/home/" and
    // becomes "/home/www/a.txt".
    QString prefix = dollar > 0 ? m_remoteDir.left(dollar) : QStringLiteral("/");
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    return RemoteText::encode(prefix + relative);
}
