/*
 * Settles doubtful items of a sync plan by comparing digests instead of dates. check() asks the
 * server for the digest of each item that canDecide() accepts, then has localDigest() compute the
 * local one with the algorithm the server chose. Equal files move to plan.same; the others stay in
 * plan.items in their old order.
 */
#include "sync/ContentCheck.h"

#include "remote/RemoteSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

ContentCheck::ContentCheck(RemoteSession& session, const QString& localFolder, Log log)
    : m_session(session), m_localFolder(QDir::fromNativeSeparators(localFolder)), m_log(std::move(log))
{
    if (!m_localFolder.endsWith(u'/'))
        m_localFolder += u'/';
}

bool ContentCheck::canDecide(const SyncItem& item)
{
    // Different sizes already prove different contents, so only equal, known sizes are worth a
    // digest: 1200 and 1200 bytes are compared, 1200 and 1201 are not.
    return item.here && item.onServer && !item.folder && !item.local.folder && !item.server.folder &&
           item.local.size >= 0 && item.local.size == item.server.size &&
           item.state != SyncItem::State::Same && item.state != SyncItem::State::Excluded;
}

// Returns lower-case hex, which check() compares exactly with the server's. An empty result means
// an algorithm not listed here or a file that cannot be read.
QByteArray ContentCheck::localDigest(const QString& path, const QByteArray& algorithm)
{
    QCryptographicHash::Algorithm a = QCryptographicHash::Sha256;
    if (algorithm == "MD5")
        a = QCryptographicHash::Md5;
    else if (algorithm == "SHA-1")
        a = QCryptographicHash::Sha1;
    else if (algorithm == "SHA-512")
        a = QCryptographicHash::Sha512;
    else if (algorithm != "SHA-256")
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(a);
    if (!h.addData(&f))
        return {};
    return h.result().toHex();
}

bool ContentCheck::check(SyncPlan& plan)
{
    if (m_session.capabilities().fileDigests == 0)
        return false;
    bool offered = true;
    QList<SyncItem> kept;
    for (SyncItem& item : plan.items) {
        if (!offered || !canDecide(item)) {
            kept.append(item);
            continue;
        }
        RemoteSession::Digest server;
        const RemoteResult r = m_session.fileDigest(item.server.serverPath, server);
        // Only this fault stops the asking; the remaining items are then kept untouched. After
        // another failure just this item stays undecided and the next one is tried.
        if (!r && r.fault == RemoteFault::Unsupported)
            offered = false; // the server computes none after all
        const QByteArray local = r ? localDigest(m_localFolder + item.path, server.algorithm) : QByteArray();
        if (!r || local.isEmpty()) {
            if (r)
                m_log(QStringLiteral("%1: the server's digest is %2, which cannot be compared here")
                          .arg(item.path, QString::fromLatin1(server.algorithm)));
            kept.append(item);
            continue;
        }
        ++m_checked;
        const QString algorithm = QString::fromLatin1(server.algorithm);
        if (!m_algorithms.contains(algorithm))
            m_algorithms.append(algorithm);
        if (server.hex == local) {
            item.state = SyncItem::State::Same;
            item.action = SyncItem::Action::None;
            item.reason = QStringLiteral("same content (%1)").arg(algorithm);
            plan.same.append(item);
        } else {
            item.reason += QStringLiteral("; the contents differ (%1)").arg(algorithm);
            kept.append(item);
        }
    }
    plan.items = kept;
    return m_checked > 0;
}
