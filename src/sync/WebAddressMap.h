#pragma once
// Where a site's files are on the web: the web address shows the web root
// folder on the server (by default the site's server folder), and a file
// below it has the address of its path below the root. A local document
// inside the site's local folder has the address of the server file it
// mirrors (SiteFolders). Pure: nothing is opened here.

#include "sync/SiteFolders.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class WebAddressMap
{
public:
    WebAddressMap(const QString& webAddress, const QString& webRoot, const SiteFolders& folders);

    struct Result
    {
        QUrl address;    // valid when the path has one
        QString problem; // why not, in words for the user
    };

    // An absolute server path (the server's bytes).
    Result forServerPath(const QByteArray& path) const;
    // A local file's path.
    Result forLocalPath(const QString& path) const;

    bool hasAddress() const { return m_address.isValid(); }

private:
    QUrl m_address;
    QByteArray m_root; // without a trailing "/" (the root itself: "/")
    SiteFolders m_folders;
};
