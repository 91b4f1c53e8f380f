#pragma once
// An ftp:// address given on the command line:
//   ftp://[user[:password]@]host[:port][/path]
// ftpes:// is the same with explicit TLS required, ftps:// with implicit TLS
// (port 990 unless the address names one).
// Every part is percent-decoded; an IPv6 host is written in brackets
// ([::1]). Following RFC 1738 the "/" after the host only separates, so the
// path is relative to the login folder; "%2F" at its start makes it absolute.
// Anything else (another scheme, a query or fragment, a bad port, characters
// that would end up inside an FTP command such as CR or LF) is refused with
// a message that says why.

#include <QByteArray>
#include <QString>
#include <optional>

struct FtpUrl
{
    enum class Scheme { Ftp, Ftpes, Ftps };
    Scheme scheme = Scheme::Ftp;
    QString host;     // without brackets
    quint16 port = 0; // 0 when the address names none (990 for ftps://)
    QString user;     // empty when none given
    QString password; // meaningful only when hasPassword
    bool hasPassword = false;
    QByteArray path; // decoded bytes, without the separating "/"

    // Recognises the addresses this parser should be asked about at all.
    static bool looksLikeFtpUrl(const QString& text);
    // Any address ("scheme://..."; sftp://, http:// as well as ftp://),
    // never a local path; file: addresses name local files and are not.
    static bool looksLikeAddress(const QString& text);
    // The parsed address, or nothing with *error set to a message.
    static std::optional<FtpUrl> parse(const QString& text, QString* error = nullptr);

    // What the user typed into the host box: an ftp:// address (parsed as
    // above), "host:port", "[v6 address]:port", or a bare host name. Only an
    // ftp:// address can be refused; text that is no "host:port" is a host.
    static std::optional<FtpUrl> parseHostBox(const QString& text, QString* error = nullptr);

    // The address without its password, safe to show or log.
    QString displayText() const;
    // How a host and port are written in the host box: "host", "host:port",
    // "[v6]:port"; port 0 means none was named.
    static QString hostBoxText(const QString& host, quint16 port);
    // The server part for the host box: hostBoxText(), with the scheme in
    // front when it asks for TLS ("ftpes://host:port"), so a Connect from
    // the box later keeps that demand.
    QString hostBoxServer() const;
    // How a host and port are written inside an address: an IPv6 host always
    // in brackets ("[::1]", "[::1]:2121"), ":port" only when port is not 0.
    static QString authorityText(const QString& host, quint16 port);
};
