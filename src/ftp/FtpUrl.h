#pragma once
// An address the FTP connection can use: a RemoteAddress of the schemes
// ftp://, ftpes:// and ftps:// (see RemoteAddress for the form and what is
// refused). sftp:// addresses are refused here, as every other scheme is:
// they belong to the SSH session.

#include "remote/RemoteAddress.h"

#include <optional>

struct FtpUrl : RemoteAddress
{
    // Recognises the addresses this parser should be asked about at all.
    static bool looksLikeFtpUrl(const QString& text);
    // The parsed address, or nothing with *error set to a message.
    static std::optional<FtpUrl> parse(const QString& text, QString* error = nullptr);
    // As RemoteAddress::parseHostBox, for FTP addresses only.
    static std::optional<FtpUrl> parseHostBox(const QString& text, QString* error = nullptr);
};
