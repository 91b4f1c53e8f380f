#pragma once
// Where a window's sessions come from: for each protocol the session that
// speaks it and the rules its connects follow (RemoteConnectRules.h). The
// connection controller asks for the parts of the protocol a connect needs
// and stays protocol-neutral; the program's factory is the one place that
// names the protocols' own classes.

#include "remote/RemoteProtocol.h"

#include <QObject>
#include <memory>

class RemoteConnectRules;
class RemoteSession;

struct RemoteProtocolParts
{
    RemoteSession* session = nullptr;
    RemoteConnectRules* rules = nullptr;
};

// A session of its own, for work beside the window's; deleting holder
// (which owns the session and whatever it runs on) ends it.
struct OwnedRemoteSession
{
    RemoteSession* session = nullptr;
    std::unique_ptr<QObject> holder;
};

class RemoteSessionFactory
{
public:
    virtual ~RemoteSessionFactory() = default;
    // The parts for protocol, made on the first ask and kept by the factory
    // for the window's life, so the same protocol always gets the same
    // session; both null for a protocol this build does not have.
    virtual RemoteProtocolParts partsFor(RemoteProtocol protocol) = 0;
    // A further session of protocol, set up as the window's session of that
    // protocol is at its last connect (its own connect settings), and not
    // connected: the caller connects it with the login the window's session
    // used. Nothing for a protocol this build (or factory) does not have.
    virtual OwnedRemoteSession newSession(RemoteProtocol protocol)
    {
        Q_UNUSED(protocol);
        return {};
    }
};
