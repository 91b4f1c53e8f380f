/*
 * Turns typed text into a RemoteAddress and back. parse finds the scheme in a table, refuses
 * blanks, queries and fragments, then cuts the rest into user info, host with port, and path.
 * Escapes are decoded only after the cutting, so an escaped separator stays data. Port 0 stands
 * for "none given" until parse fills in the ftps and sftp defaults. The helpers report through
 * fail, which fills the optional error text. parseHostBox accepts looser input and keeps what it
 * cannot split as a host; the text-building methods leave the password out.
 */
#include "remote/RemoteAddress.h"

#include <QHostAddress>

#include <algorithm>

namespace {
struct SchemeName
{
    RemoteAddress::Scheme scheme;
    const char* prefix;
};
// Each prefix includes "://", so no entry is the beginning of another and the order does not
// matter to the lookup.
constexpr SchemeName kSchemes[] = {
    {RemoteAddress::Scheme::Ftp, "ftp://"},
    {RemoteAddress::Scheme::Ftpes, "ftpes://"},
    {RemoteAddress::Scheme::Ftps, "ftps://"},
    {RemoteAddress::Scheme::Sftp, "sftp://"},
};
constexpr quint16 kImplicitTlsPort = 990;

// The pointer leads into the static table, so it stays valid and is not to be deleted; null means
// no listed scheme.
const SchemeName* schemeOf(const QString& text)
{
    for (const SchemeName& s : kSchemes)
        if (text.startsWith(QLatin1String(s.prefix), Qt::CaseInsensitive))
            return &s;
    return nullptr;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; nothing when an escape is malformed or the result
// holds a byte that would break an FTP command line.
std::optional<QByteArray> percentDecode(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        char c = in.at(i);
        if (c == '%') {
            // Both hex digits must lie inside the input: "%4" has size 2, and 0 + 2 >= 2 refuses
            // it.
            if (i + 2 >= in.size())
                return std::nullopt;
            const int hi = hexValue(in.at(i + 1)), lo = hexValue(in.at(i + 2));
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            c = char(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so a raw line break and an escaped "%0A" are refused alike.
        if (c == '\r' || c == '\n' || c == '\0')
            return std::nullopt;
        out.append(c);
    }
    return out;
}

// Returns false so that a caller can set the message and leave in one statement; error may be
// null.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool isHostNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'.' || c == u'_';
}

bool parsePort(const QString& text, quint16& port, QString* error)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    // toUInt alone would also accept a leading plus sign, so the characters are checked
    // separately. An empty text fails here too, which refuses "host:" with nothing after the
    // colon.
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!ok || !digitsOnly || value < 1 || value > 65535)
        return fail(error, QStringLiteral("The port must be a number from 1 to 65535."));
    port = quint16(value);
    return true;
}

// Writes url.host before it is checked, so url may be half filled after a failure. Without a port
// in the text, url.port keeps the value it came with.
bool parseHostPort(const QString& hostPort, RemoteAddress& url, QString* error)
{
    QString portText;
    bool hasPort = false;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return fail(error, QStringLiteral("The IPv6 address lacks its closing \"]\"."));
        // For "[::1]:2121" close is 4, so the host is the three characters "::1" and rest is
        // ":2121".
        url.host = hostPort.mid(1, close - 1);
        QHostAddress address;
        // setAddress also takes IPv4 text, hence the second test of the protocol.
        if (!address.setAddress(url.host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return fail(error, QStringLiteral("The address in brackets is not an IPv6 address."));
        const QString rest = hostPort.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return fail(error, QStringLiteral("Unexpected text after the IPv6 address."));
            hasPort = true;
            portText = rest.mid(1);
        }
    } else {
        if (hostPort.count(u':') > 1)
            return fail(error, QStringLiteral("An IPv6 address must be written in brackets, as in [::1]."));
        const qsizetype colon = hostPort.indexOf(u':');
        url.host = colon < 0 ? hostPort : hostPort.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = hostPort.mid(colon + 1);
        }
        // An empty host passes this test, since all_of holds for an empty range; the check below
        // catches it for both branches.
        if (!std::all_of(url.host.begin(), url.host.end(), isHostNameChar))
            return fail(error, QStringLiteral(
                                   "The host name may hold only letters, digits, \"-\", \"_\" and \".\"."));
    }
    if (url.host.isEmpty())
        return fail(error, QStringLiteral("The address names no host."));
    return !hasPort || parsePort(portText, url.port, error);
}

bool parseUserInfo(const QString& userInfo, RemoteAddress& url, QString* error)
{
    // The first raw colon divides name from password, so a password may hold more colons, while a
    // colon in the user name must be written as %3A.
    const qsizetype colon = userInfo.indexOf(u':');
    const auto user = percentDecode(userInfo.left(colon < 0 ? userInfo.size() : colon).toUtf8());
    if (!user)
        return fail(error, QStringLiteral("The user name holds a bad %-escape or a line break."));
    if (user->isEmpty())
        return fail(error, QStringLiteral("The user name before \"@\" is empty."));
    url.user = QString::fromUtf8(*user);
    if (colon >= 0) {
        const auto password = percentDecode(userInfo.mid(colon + 1).toUtf8());
        if (!password)
            return fail(error, QStringLiteral("The password holds a bad %-escape or a line break."));
        url.password = QString::fromUtf8(*password);
        // Tells "user:@host", where an empty password was given, from "user@host", where none was.
        url.hasPassword = true;
    }
    return true;
}

// Bytes in keep stay as they are; paths pass "/" so that their separators remain readable.
QString percentEncode(const QByteArray& bytes, const QByteArray& keep)
{
    return QString::fromLatin1(bytes.toPercentEncoding(keep));
}
} // namespace

bool RemoteAddress::looksLikeRemoteAddress(const QString& text)
{
    return schemeOf(text) != nullptr;
}

RemoteProtocol RemoteAddress::protocol() const
{
    return scheme == Scheme::Sftp ? RemoteProtocol::Sftp : RemoteProtocol::Ftp;
}

// RFC 3986 letters; one letter is a drive ("C://x" on Windows), not a scheme.
QString RemoteAddress::addressScheme(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1String("://"));
    // Covers a missing "://" (-1) as well as a one-letter scheme, and guarantees that at(0) below
    // exists.
    if (end < 2)
        return QString();
    const QString scheme = text.left(end);
    const auto schemeChar = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'+' || c == u'-' || c == u'.';
    };
    // isLetter accepts letters beyond ASCII; the schemeChar test then refuses them.
    if (!scheme.at(0).isLetter() || !std::all_of(scheme.begin(), scheme.end(), schemeChar))
        return QString();
    return scheme.toLower();
}

// Also true for schemes that parse refuses, such as http, so that parseHostBox reports them as
// errors instead of taking them for host names.
bool RemoteAddress::looksLikeAddress(const QString& text)
{
    const QString scheme = addressScheme(text);
    return !scheme.isEmpty() && scheme != QLatin1String("file");
}

std::optional<RemoteAddress> RemoteAddress::parse(const QString& text, QString* error)
{
    const SchemeName* scheme = schemeOf(text);
    if (!scheme) {
        // Only the scheme is named: the rest may hold a password.
        const QString other = addressScheme(text);
        fail(error, other.isEmpty()
                        ? QStringLiteral("The address must begin with ftp://, ftpes://, ftps:// or sftp://.")
                        : QStringLiteral("Quillmark cannot open %1:// addresses; it opens ftp://, ftpes://, "
                                         "ftps:// and sftp:// addresses.")
                              .arg(other));
        return std::nullopt;
    }
    const QString rest = text.mid(qsizetype(qstrlen(scheme->prefix)));
    for (QChar c : rest) {
        if (c.unicode() <= 32 || c.unicode() == 127) {
            fail(error,
                 QStringLiteral(
                     "The address holds a blank or a control character; write it as %20 and the like."));
            return std::nullopt;
        }
        if (c == u'?' || c == u'#') {
            fail(error,
                 QStringLiteral("An %1:// address takes no \"?\" query or \"#\" fragment.")
                     .arg(scheme->scheme == Scheme::Sftp ? QLatin1String("sftp") : QLatin1String("ftp")));
            return std::nullopt;
        }
    }

    RemoteAddress url;
    url.scheme = scheme->scheme;
    // The path is cut off first, so an "@" in it is not taken for the end of the user info. Within
    // the authority the last "@" counts: "me@corp:pw@host" gives user "me@corp" and host "host".
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0 && !parseUserInfo(authority.left(at), url, error))
        return std::nullopt;
    // Without an "@", at is -1 and the whole authority is the host part.
    if (!parseHostPort(authority.mid(at + 1), url, error))
        return std::nullopt;

    if (slash >= 0) {
        // FTP: the "/" only separates (RFC 1738). SFTP: the path is the
        // server's absolute path, and "/~/" the home folder, the login folder.
        const bool sftp = url.scheme == Scheme::Sftp;
        const auto path = percentDecode(rest.mid(sftp ? slash : slash + 1).toUtf8());
        if (!path) {
            fail(error, QStringLiteral("The path holds a bad %-escape or a line break."));
            return std::nullopt;
        }
        url.path = *path;
        // "/~/docs" becomes the relative "docs", and "/~" becomes empty. displayText relies on
        // this: it puts "/~/" before an SFTP path without a leading slash.
        if (sftp && (url.path == "/~" || url.path.startsWith("/~/")))
            url.path = url.path.mid(3);
    }
    // Ports that were given are kept. For ftp and ftpes a missing port stays 0, which the text
    // methods print as no port.
    if (url.scheme == Scheme::Ftps && url.port == 0)
        url.port = kImplicitTlsPort;
    if (url.scheme == Scheme::Sftp && url.port == 0)
        url.port = kSftpDefaultPort;
    return url;
}

namespace {
QString schemePrefix(RemoteAddress::Scheme scheme)
{
    for (const SchemeName& n : kSchemes)
        if (n.scheme == scheme)
            return QLatin1String(n.prefix);
    return QString();
}
} // namespace

QString RemoteAddress::hostBoxServer() const
{
    // Behind a scheme the host is part of an address: an IPv6 host needs
    // its brackets even without a port.
    return scheme == Scheme::Ftp ? hostBoxText(host, port) : schemePrefix(scheme) + authorityText(host, port);
}

// Built so that parse reads the same path back: the FTP path "/etc" is shown as "//etc" after the
// host, and the SFTP path "docs" as "/~/docs".
QString RemoteAddress::displayText() const
{
    QString s = schemePrefix(scheme);
    if (!user.isEmpty())
        s += percentEncode(user.toUtf8(), {}) + u'@';
    s += authorityText(host, port);
    if (scheme == Scheme::Sftp)
        return s + (path.startsWith('/') ? QString() : QStringLiteral("/~/")) + percentEncode(path, "/");
    return s + u'/' + percentEncode(path, "/");
}

// Without a port an IPv6 host stays bare, "::1"; with port 21 it becomes "[::1]:21", since its own
// colons would hide where the port begins.
QString RemoteAddress::hostBoxText(const QString& host, quint16 port)
{
    if (port == 0)
        return host;
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

// Unlike hostBoxText, brackets an IPv6 host even without a port, as parseHostPort refuses a bare
// one.
QString RemoteAddress::authorityText(const QString& host, quint16 port)
{
    const QString name = host.contains(u':') ? u'[' + host + u']' : host;
    return port == 0 ? name : name + u':' + QString::number(port);
}

// Only text that looks like an address can fail here. Anything else gives a result, even empty
// text, whose host is then empty, so callers must check the host themselves.
std::optional<RemoteAddress> RemoteAddress::parseHostBox(const QString& text, QString* error)
{
    const QString typed = text.trimmed();
    if (looksLikeAddress(typed))
        return parse(typed, error);
    RemoteAddress url;
    url.host = typed;
    // "name:port" or "[v6]:port"; a bare IPv6 address has more than one colon
    // and stays a host.
    const qsizetype colon = typed.lastIndexOf(u':');
    const bool bracketed = typed.startsWith(u'[');
    if (colon > 0 && (bracketed || typed.count(u':') == 1)) {
        // Parsed into a separate object, so a failed attempt leaves url untouched: "host:abc" has
        // no valid port and stays whole as the host. Its error is dropped for the same reason.
        RemoteAddress split;
        if (parseHostPort(typed, split, nullptr) && split.port != 0)
            return split;
    }
    // "[::1]" without a port becomes "::1", as hosts are stored without brackets.
    if (bracketed && typed.endsWith(u']'))
        url.host = typed.mid(1, typed.size() - 2);
    return url;
}
