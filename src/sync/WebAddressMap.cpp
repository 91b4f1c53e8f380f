/*
 * Turns a server path into a web address by cutting off the web root and adding the rest to the
 * path of the site's address. A local path is first mapped to its server path and then goes the
 * same way. Failures come back as a problem text beside an invalid address.
 */
#include "sync/WebAddressMap.h"

#include "common/RemoteText.h"

namespace {

QByteArray withoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

WebAddressMap::WebAddressMap(const QString& webAddress, const QString& webRoot, const SiteFolders& folders)
    : m_folders(folders)
{
    const QUrl url = QUrl::fromUserInput(webAddress.trimmed());
    if (!webAddress.trimmed().isEmpty() && url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        m_address = url;
    const QString root = webRoot.trimmed();
    m_root = root.isEmpty() ? folders.serverFolder() : withoutTrailingSlash(RemoteText::encode(root));
}

WebAddressMap::Result WebAddressMap::forServerPath(const QByteArray& path) const
{
    Result result;
    if (!m_address.isValid()) {
        result.problem = QStringLiteral("The site has no web address (Site Manager, \"Web address\").");
        return result;
    }
    const QByteArray clean = withoutTrailingSlash(path);
    // With the root "/www", "/www/css/a.css" leaves "css/a.css" and "/www" leaves nothing, while
    // "/www2/a.css" is outside because the prefix is compared with its "/". The root "/" needs its
    // own case, as adding a slash would give "//".
    QByteArray below;
    if (m_root == "/")
        below = clean.mid(1);
    else if (clean == m_root)
        below.clear();
    else if (clean.startsWith(m_root + '/'))
        below = clean.mid(m_root.size() + 1);
    else {
        result.problem = QStringLiteral("%1 is outside the web root %2: it has no web address.")
                             .arg(RemoteText::decode(path), RemoteText::decode(m_root));
        return result;
    }
    QString basePath = m_address.path(QUrl::FullyDecoded);
    if (!basePath.endsWith(u'/'))
        basePath += u'/';
    QUrl url = m_address;
    url.setQuery(QString());
    url.setFragment(QString());
    // DecodedMode takes the name literally, so a "%", "?" or "#" in it is encoded instead of being
    // read as address syntax.
    url.setPath(basePath + RemoteText::decode(below), QUrl::DecodedMode);
    result.address = url;
    return result;
}

WebAddressMap::Result WebAddressMap::forLocalPath(const QString& path) const
{
    const std::optional<QByteArray> server = m_folders.serverPathOf(path);
    if (!server) {
        Result result;
        result.problem =
            QStringLiteral("%1 is not inside the site's local folder: it has no web address.").arg(path);
        return result;
    }
    return forServerPath(*server);
}
