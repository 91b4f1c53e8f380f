// The web address of a server path or of a local document inside the
// site's local folder: the web root (by default the site's server folder)
// stands for the address, a path below it for the address of its part below.

#include "sync/SiteFolders.h"
#include "sync/WebAddressMap.h"

#include <QTest>

// Checks two translations by table: from a server or local path to its web address, and from a
// site's remote folder setting to the server and local folders that mirror each other. Each _data
// slot fills the columns that the test slot of the same stem fetches by name, once per row. Both
// tests build SiteFolders from a local root and a remote folder; the mapping test passes it on to
// WebAddressMap with the web address and web root, so its rows exercise both classes together. The
// rows share no state.
class TestWebAddress : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
    void localFolderOfTheSite_data();
    void localFolderOfTheSite();
};

void TestWebAddress::mapping_data()
{
    QTest::addColumn<QString>("webAddress");
    QTest::addColumn<QString>("webRoot");
    QTest::addColumn<QString>("remoteDir");
    QTest::addColumn<QString>("path");    // a server path, or "local:" and a path below /home/u/site/
    QTest::addColumn<QString>("address"); // empty: none
    // A null string equals an empty one in the comparison, so it matches the empty text encoded
    // from an address that was not made.
    const QString none;
    QTest::newRow("page below the root") << "https://example.org/"
                                         << "/www"
                                         << "/www"
                                         << "/www/about/team.html"
                                         << "https://example.org/about/team.html";
    QTest::newRow("root itself") << "https://example.org/"
                                 << "/www"
                                 << "/www"
                                 << "/www"
                                 << "https://example.org/";
    // The address lacks its final slash and the web root has one; the result still needs exactly
    // one slash between "blog" and "2026/post.html".
    QTest::newRow("address without slash") << "https://example.org/blog"
                                           << "/www/blog/"
                                           << "/www"
                                           << "/www/blog/2026/post.html"
                                           << "https://example.org/blog/2026/post.html";
    // The $ is a mark in the setting, not part of the path: the default web root is
    // /home/joe/public_html.
    QTest::newRow("default root: the site's folder") << "https://example.org/"
                                                     << ""
                                                     << "/home/joe/$public_html"
                                                     << "/home/joe/public_html/index.html"
                                                     << "https://example.org/index.html";
    // The accented letter is the two UTF-8 bytes C3 A9, so it becomes two escapes; the blank
    // becomes %20.
    QTest::newRow("blank and UTF-8 are encoded") << "https://example.org/"
                                                 << "/www"
                                                 << "/www"
                                                 << "/www/caf\u00e9 menu.html"
                                                 << "https://example.org/caf%C3%A9%20menu.html";
    QTest::newRow("outside the web root") << "https://example.org/"
                                          << "/www"
                                          << "/"
                                          << "/logs/access.log" << none;
    // A plain prefix test would accept this path, since "/www-old" starts with "/www". The match
    // has to end at a slash.
    QTest::newRow("a sibling with the root's prefix") << "https://example.org/"
                                                      << "/www"
                                                      << "/"
                                                      << "/www-old/index.html" << none;
    // This root is itself a slash, so what remains is "docs/a.pdf" and no doubled slash may appear
    // after the host.
    QTest::newRow("root folder /") << "http://intranet.local/"
                                   << "/"
                                   << "/"
                                   << "/docs/a.pdf"
                                   << "http://intranet.local/docs/a.pdf";
    QTest::newRow("no web address") << ""
                                    << "/www"
                                    << "/www"
                                    << "/www/index.html" << none;
    QTest::newRow("not a web address") << "ftp://example.org/"
                                       << "/www"
                                       << "/www"
                                       << "/www/index.html" << none;
    // Without a $ the local folder stands for the server's "/", so www/css/site.css is
    // /www/css/site.css there, and css/site.css below the web root.
    QTest::newRow("local document, no $") << "https://example.org/"
                                          << "/www"
                                          << "/www"
                                          << "local:www/css/site.css"
                                          << "https://example.org/css/site.css";
    // Only the part after the $ exists locally: public_html/index.html maps to
    // /home/joe/public_html/index.html, which lies in the default web root.
    QTest::newRow("local document, $ cuts the prefix") << "https://example.org/"
                                                       << ""
                                                       << "/home/joe/$public_html"
                                                       << "local:public_html/index.html"
                                                       << "https://example.org/index.html";
    QTest::newRow("local document outside the web root") << "https://example.org/"
                                                         << "/www"
                                                         << "/www"
                                                         << "local:notes/todo.txt" << none;
}

void TestWebAddress::mapping()
{
    QFETCH(QString, webAddress);
    QFETCH(QString, webRoot);
    QFETCH(QString, remoteDir);
    QFETCH(QString, path);
    QFETCH(QString, address);
    const WebAddressMap map(webAddress, webRoot, SiteFolders(QStringLiteral("/home/u/site"), remoteDir));
    // The marker "local:" is 6 characters long, so mid(6) leaves the path below the site folder.
    // Server paths go in as UTF-8 bytes, local ones as text.
    const WebAddressMap::Result r = path.startsWith(QLatin1String("local:"))
                                        ? map.forLocalPath(QStringLiteral("/home/u/site/") + path.mid(6))
                                        : map.forServerPath(path.toUtf8());
    // The encoded form is compared because a display string of the URL could show the escapes
    // decoded and hide a missing one.
    QCOMPARE(QString::fromUtf8(r.address.toEncoded()), address);
    // No address always comes with its reason for the user.
    QCOMPARE(r.problem.isEmpty(), !address.isEmpty());
}

void TestWebAddress::localFolderOfTheSite_data()
{
    QTest::addColumn<QString>("remoteDir");
    QTest::addColumn<QString>("serverFolder");
    QTest::addColumn<QString>("localFolder");
    QTest::newRow("no $: the whole path is mirrored") << "/www"
                                                      << "/www"
                                                      << "/home/u/site/www/";
    QTest::newRow("$ cuts the prefix") << "/home/joe/$public_html"
                                       << "/home/joe/public_html"
                                       << "/home/u/site/public_html/";
    // Nothing follows the $, so no folder name is repeated locally and /site itself corresponds to
    // the local root.
    QTest::newRow("$ at the end: the folder itself") << "/site$"
                                                     << "/site"
                                                     << "/home/u/site/";
    QTest::newRow("none: the root") << ""
                                    << "/"
                                    << "/home/u/site/";
}

void TestWebAddress::localFolderOfTheSite()
{
    QFETCH(QString, remoteDir);
    QFETCH(QString, serverFolder);
    QFETCH(QString, localFolder);
    const SiteFolders folders(QStringLiteral("/home/u/site/"), remoteDir);
    QCOMPARE(QString::fromUtf8(folders.serverFolder()), serverFolder);
    QCOMPARE(folders.localFolder(), localFolder);
    // A file in the local folder maps back to the server folder.
    QCOMPARE(folders.serverPathOf(localFolder + QStringLiteral("a.html")).value_or(QByteArray()),
             (serverFolder == QLatin1String("/") ? QString() : serverFolder).toUtf8() + "/a.html");
}

QTEST_GUILESS_MAIN(TestWebAddress)
#include "tst_webaddress.moc"
