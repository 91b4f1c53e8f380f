/*
 * Narrows the general RemoteAddress parser to FTP: parse() checks the scheme before delegating,
 * parseHostBox() routes full addresses through parse(), and both rewrap the result as an FtpUrl.
 */
#include "ftp/FtpUrl.h"

namespace {
std::optional<FtpUrl> asFtpUrl(const std::optional<RemoteAddress>& address)
{
    if (!address)
        return std::nullopt;
    FtpUrl url;
    // Assigns just the base part; FtpUrl adds no fields of its own, so nothing stays unset.
    static_cast<RemoteAddress&>(url) = *address;
    return url;
}
} // namespace

bool FtpUrl::looksLikeFtpUrl(const QString& text)
{
    return looksLikeRemoteAddress(text) && addressScheme(text) != QLatin1String("sftp");
}

std::optional<FtpUrl> FtpUrl::parse(const QString& text, QString* error)
{
    if (!looksLikeFtpUrl(text)) {
        // Only the scheme is named: the rest may hold a password.
        const QString other = addressScheme(text);
        if (error)
            *error =
                other.isEmpty()
                    ? QStringLiteral("The address must begin with ftp://, ftpes:// or ftps://.")
                    : QStringLiteral("Quillmark cannot open %1:// addresses; it opens ftp://, ftpes:// and "
                                     "ftps:// addresses.")
                          .arg(other);
        return std::nullopt;
    }
    return asFtpUrl(RemoteAddress::parse(text, error));
}

std::optional<FtpUrl> FtpUrl::parseHostBox(const QString& text, QString* error)
{
    const QString typed = text.trimmed();
    if (looksLikeAddress(typed))
        return parse(typed, error);
    return asFtpUrl(RemoteAddress::parseHostBox(typed, error));
}
