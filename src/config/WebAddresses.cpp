/*
 * Supplies the web addresses in effect by laying the system-wide settings over the built-in ones,
 * value by value. webAddress returns its fallback instead of reporting an error, so one bad entry
 * leaves the others untouched. The version document must also pass isAllowedVersionAddress, which
 * is stricter about plain HTTP.
 */
#include "config/WebAddresses.h"

#include <QHostAddress>
#include <QSettings>

namespace {

QUrl webAddress(const QSettings& s, const QString& key, const QUrl& fallback)
{
    const QVariant v = s.value(key);
    if (v.typeId() != QMetaType::QString)
        return fallback;
    // Strict parsing makes malformed text invalid instead of repairing it. Text without a scheme
    // has no host either and gives the fallback.
    const QUrl url(v.toString().trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return fallback;
    return url;
}

} // namespace

WebAddresses WebAddresses::builtIn()
{
    WebAddresses a;
    a.versionDocument = QUrl(QStringLiteral("https://quillmark.example.org/update/std_version.txt"));
    a.homePage = QUrl(QStringLiteral("https://quillmark.example.org/"));
    a.documentation = QUrl(QStringLiteral("https://quillmark.example.org/help/"));
    a.supportForum = QUrl(QStringLiteral("https://quillmark.example.org/forum/"));
    a.contactMail = QStringLiteral("info@quillmark.example.org");
    return a;
}

WebAddresses WebAddresses::load()
{
    WebAddresses a = builtIn();
    const QSettings s(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Quillmark"),
                      QStringLiteral("Quillmark"));
    a.versionDocument = webAddress(s, QStringLiteral("Web/VersionDocument"), a.versionDocument);
    // webAddress lets HTTP to any host through; for this address that is not enough, and the
    // built-in one returns.
    if (!isAllowedVersionAddress(a.versionDocument))
        a.versionDocument = builtIn().versionDocument;
    a.homePage = webAddress(s, QStringLiteral("Web/HomePage"), a.homePage);
    a.documentation = webAddress(s, QStringLiteral("Web/Documentation"), a.documentation);
    a.supportForum = webAddress(s, QStringLiteral("Web/SupportForum"), a.supportForum);
    const QVariant mail = s.value(QStringLiteral("Web/ContactMail"));
    // In a mailto link "?" and "&" start further fields such as a subject, so a value holding one
    // is refused.
    if (mail.typeId() == QMetaType::QString && mail.toString().contains(u'@') &&
        !mail.toString().contains(u'?') && !mail.toString().contains(u'&'))
        a.contactMail = mail.toString().trimmed();
    return a;
}

bool WebAddresses::isAllowedVersionAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // QHostAddress parses numeric addresses only and looks up no names, so "localhost" gives a
    // null address and is refused.
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}
