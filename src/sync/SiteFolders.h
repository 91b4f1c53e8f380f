#pragma once
// A site's server folder and the local folder that mirrors it, by the rule
// the working copies follow (WorkingFolder, with its "$" cut): the server
// path P has the local copy LocalDir + the mirrored part of P. The server
// folder is the site's start folder (RemoteDir without its "$"; "/" when
// the site names none). Pure: nothing is created or asked here.

#include <QByteArray>
#include <QString>
#include <optional>

class SiteFolders
{
public:
    SiteFolders(const QString& localDir, const QString& remoteDir);

    // The site's server folder, without a trailing "/" (except the root).
    QByteArray serverFolder() const { return m_serverFolder; }
    // The local folder that mirrors serverFolder(), ending in "/"; empty
    // when the site has no local folder or the mirror is refused.
    QString localFolder() const { return m_localFolder; }
    QString refusal() const { return m_refusal; }

    // The server path of a local file (absolute, "/" separators) inside
    // LocalDir; nothing for a file outside it.
    std::optional<QByteArray> serverPathOf(const QString& localPath) const;

private:
    QString m_localDir;  // with "/" separators, ending in "/"
    QString m_remoteDir; // as the site has it, "$" included
    QByteArray m_serverFolder;
    QString m_localFolder;
    QString m_refusal;
};
