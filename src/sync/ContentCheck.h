#pragma once
// Compares the bytes of files that look different (same size, times apart
// or untrusted) by a digest the server computes (RemoteSession::fileDigest:
// FTP's hash commands, SFTP's check-file extension), where it offers one
// (RemoteCapabilities::fileDigests). A file whose digests match becomes the
// same; the others keep their row, with the reason.

#include "sync/SyncComparison.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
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
    // plan.items to plan.same. False when the server computes no digest
    // (nothing changed then).
    bool check(SyncPlan& plan);
    // The algorithms the digests were of ("SHA-256"; "MD5, SHA-256").
    QString algorithmsUsed() const { return m_algorithms.join(QStringLiteral(", ")); }
    int checked() const { return m_checked; }

private:
    // The local file's digest by algorithm's name ("SHA-256"); empty for an
    // algorithm not known here or a file that cannot be read.
    static QByteArray localDigest(const QString& path, const QByteArray& algorithm);

    RemoteSession& m_session;
    QString m_localFolder;
    Log m_log;
    QStringList m_algorithms;
    int m_checked = 0;
};
