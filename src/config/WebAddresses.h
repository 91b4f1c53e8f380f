#pragma once
// The web addresses the program opens or asks: the version document of the
// update check, the home page, the documentation, the support forum and the
// contact mail. An installation sets its own in the system-wide settings
// (group Web: VersionDocument, HomePage, Documentation, SupportForum,
// ContactMail); a missing or unusable value gives the built-in one.

#include <QString>
#include <QUrl>

struct WebAddresses
{
    QUrl versionDocument;
    QUrl homePage;
    QUrl documentation;
    QUrl supportForum;
    QString contactMail;

    static WebAddresses builtIn();
    // The installation's addresses over the built-in ones.
    static WebAddresses load();
    // An address the update check may ask: HTTPS, or HTTP to a loopback
    // address (a server on this machine, as the tests run).
    static bool isAllowedVersionAddress(const QUrl& url);
};
