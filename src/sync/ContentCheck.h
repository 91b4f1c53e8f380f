#pragma once
// Compares the bytes of files that look different (same size, times apart
// or untrusted) by a digest the server computes, where it offers one of the
// hash commands: HASH (the algorithm it names), XSHA256 or XMD5. Only raw
// commands reach them (RemoteCapabilities::rawCommands); the first command
// a server refuses is not tried again in the run. A file whose digests
// match becomes the same; the others keep their row, with the reason.

#include "sync/SyncComparison.h"

#include <QByteArray>
#include <QString>
#include <functional>

class RemoteSession;

class ContentCheck
{
public:
    using Log = std::function<void(const QString&)>;

    ContentCheck(RemoteSession& session, const QString& localFolder, Log log);

    // Rows a content comparison can decide: a file on both sides with the
    // same known size, not already the same.
    static bool canDecide(const SyncItem& item);
    // Checks the rows canDecide() takes; rows found the same move from
    // plan.items to plan.same. False when the server offers no hash command
    // (nothing changed then).
    bool check(SyncPlan& plan);
    QString commandUsed() const { return QString::fromLatin1(m_command); }
    int checked() const { return m_checked; }

    // The digest in a reply line ("213 <hex>", or HASH's "213 SHA-256 0-49 <hex> name"),
    // lower-case hex; empty when there is none. algorithm gets HASH's name.
    static QByteArray digestOf(const QByteArray& reply, QByteArray* algorithm = nullptr);

private:
    // The server's digest of path and its algorithm; empty when refused.
    QByteArray serverDigest(const QByteArray& path, QByteArray& algorithm);
    QByteArray localDigest(const QString& path, const QByteArray& algorithm) const;

    RemoteSession& m_session;
    QString m_localFolder;
    Log m_log;
    QList<QByteArray> m_commands{"HASH", "XSHA256", "XMD5"};
    QByteArray m_command;
    int m_checked = 0;
};
