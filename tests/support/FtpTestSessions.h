#pragma once
// The window's session factory, for tests that drive the FTP engine beside
// the controllers: the FTP parts around the test's own engine.

#include "ftp/FtpSessionParts.h"
#include "remote/RemoteSessionFactory.h"

struct FtpTestSessions : RemoteSessionFactory
{
    FtpTestSessions(const AppSettings& settings, CurrentSite& site, FtpClient& engine)
        : parts(settings, site, &engine)
    {
    }
    RemoteProtocolParts partsFor(RemoteProtocol protocol) override
    {
        if (protocol != RemoteProtocol::Ftp)
            return {};
        return {&parts.session(), &parts.rules()};
    }
    FtpSessionParts parts;
};
