#pragma once
// Where a window's sessions come from: for each protocol the session that
// speaks it and the rules its connects follow (RemoteConnectRules.h). The
// connection controller asks for the parts of the protocol a connect needs
// and stays protocol-neutral; the program's factory is the one place that
// names the protocols' own classes.

#include "remote/RemoteProtocol.h"

class RemoteConnectRules;
class RemoteSession;

struct RemoteProtocolParts
{
    RemoteSession* session = nullptr;
    RemoteConnectRules* rules = nullptr;
};

class RemoteSessionFactory
{
public:
    virtual ~RemoteSessionFactory() = default;
    // The parts for protocol, made on the first ask and kept by the factory
    // for the window's life, so the same protocol always gets the same
    // session; both null for a protocol this build does not have.
    virtual RemoteProtocolParts partsFor(RemoteProtocol protocol) = 0;
};
