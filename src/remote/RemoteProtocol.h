#pragma once
// The protocols a server is reached with. Records that outlive a run (sites,
// unsaved texts, documents) store it as its address scheme ("ftp", "sftp");
// a record without one, or with a scheme this version does not know, is
// FTP, which every record was before SFTP came.

#include <QString>

enum class RemoteProtocol { Ftp, Sftp };

// The address scheme: "ftp" or "sftp".
inline QString protocolScheme(RemoteProtocol protocol)
{
    return protocol == RemoteProtocol::Sftp ? QStringLiteral("sftp") : QStringLiteral("ftp");
}

// The scheme as protocolScheme() writes it (any case); FTP otherwise.
inline RemoteProtocol protocolFromScheme(const QString& scheme)
{
    return scheme.compare(QLatin1String("sftp"), Qt::CaseInsensitive) == 0 ? RemoteProtocol::Sftp
                                                                           : RemoteProtocol::Ftp;
}

// How the site manager and messages name it: "FTP", "SFTP".
inline QString protocolCaption(RemoteProtocol protocol)
{
    return protocolScheme(protocol).toUpper();
}

// SSH's own port; FTP's default is the FTPPort setting, not a constant.
constexpr quint16 kSftpDefaultPort = 22;
