#pragma once
// Asks the user whether an identity that could not be verified speaks for
// the server (ServerIdentity.h): trust it once, for this session, trust it
// always (stored with the site), or not at all. The same question serves a
// TLS certificate and an SSH host key; the wording names which it is, and
// warns loudly when the identity differs from the one stored for the site.

#include "remote/ServerIdentity.h"

#include <functional>

class ServerIdentityQuestion
{
public:
    enum class Answer { TrustOnce, TrustAlways, Refused };

    // stored: the fingerprint kept with the current site (empty when none,
    // or when no saved site is current); canStore: a saved site is current,
    // so "always" can be offered.
    static Answer ask(const ServerIdentity& offered, const QByteArray& stored, bool canStore,
                      const std::function<void(const QString&)>& writeLog);
    // The question's text, split out for the tests of its wording.
    static QString text(const ServerIdentity& offered, const QByteArray& stored);
};
