#pragma once
// A server address as the command line, the host box and a second start's
// hand-over give it:
//   ftp://[user[:password]@]host[:port][/path]
// ftpes:// is the same with explicit TLS required, ftps:// with implicit TLS
// (port 990 unless the address names one), sftp:// over SSH (port 22 unless
// the address names one).
// Every part is percent-decoded; an IPv6 host is written in brackets
// ([::1]). The path is kept relative to the login folder where it does not
// begin with "/":
// - FTP, following RFC 1738: the "/" after the host only separates, so the
//   path is relative to the login folder; "%2F" at its start makes it
//   absolute.
// - SFTP: the path is absolute ("/var/www" stays "/var/www"); "/~/" at its
//   start is the home folder, the login folder ("/~/www" becomes "www").
// Anything else (another scheme, a query or fragment, a bad port, characters
// that would end up inside a command such as CR or LF) is refused with a
// message that says why and never repeats the password.

#include "remote/RemoteProtocol.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct RemoteAddress
{
    enum class Scheme { Ftp, Ftpes, Ftps, Sftp };
    Scheme scheme = Scheme::Ftp;
    QString host;     // without brackets
    quint16 port = 0; // 0 when an ftp:// or ftpes:// address names none (990 for ftps://, 22 for sftp://)
    QString user;     // empty when none given
    QString password; // meaningful only when hasPassword; never shown or logged
    bool hasPassword = false;
    QByteArray path; // decoded bytes, absolute or relative to the login folder (see above)

    RemoteProtocol protocol() const;

    // Recognises the addresses this parser reads (ftp, ftpes, ftps, sftp).
    static bool looksLikeRemoteAddress(const QString& text);
    // Any address ("scheme://..."; http:// as well as ftp://), never a
    // local path; file: addresses name local files and are not.
    static bool looksLikeAddress(const QString& text);
    // The scheme of "scheme://..." in lower case; empty when text has none
    // (one letter before "://" is a drive, not a scheme).
    static QString addressScheme(const QString& text);
    // The parsed address, or nothing with *error set to a message.
    static std::optional<RemoteAddress> parse(const QString& text, QString* error = nullptr);

    // What the user typed into the host box: an address (parsed as above),
    // "host:port", "[v6 address]:port", or a bare host name. Only an address
    // can be refused; text that is no "host:port" is a host.
    static std::optional<RemoteAddress> parseHostBox(const QString& text, QString* error = nullptr);

    // The address without its password, safe to show or log.
    QString displayText() const;
    // How a host and port are written in the host box: "host", "host:port",
    // "[v6]:port"; port 0 means none was named.
    static QString hostBoxText(const QString& host, quint16 port);
    // The server part for the host box: hostBoxText(), with the scheme in
    // front when it is not plain ftp ("ftpes://host:port", "sftp://host:22"),
    // so a Connect from the box later keeps the protocol and its demands.
    QString hostBoxServer() const;
    // How a host and port are written inside an address: an IPv6 host always
    // in brackets ("[::1]", "[::1]:2121"), ":port" only when port is not 0.
    static QString authorityText(const QString& host, quint16 port);
};
