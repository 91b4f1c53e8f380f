#include "ftp/ServerFileCheck.h"

#include "remote/RemoteEntry.h"
#include "remote/RemoteSession.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryFile>
#include <utility>

namespace {
QByteArray baseName(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// A local file for a probe's download; its name is the program's own.
std::unique_ptr<QTemporaryFile> probeFile(const QString& folder)
{
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.quillmark-check-XXXXXX"));
    if (!file->open())
        return nullptr;
    // Closing keeps the file on disk, so the client can write to it by name. It is removed when
    // the returned pointer goes, which must therefore outlive the reading.
    file->close();
    return file;
}
} // namespace

ServerFileCheck::ServerFileCheck(RemoteSession& session, const QString& tempFolder)
    : m_bytes(std::make_unique<ByteCompareProbe>(session, tempFolder, kByteCompareLimit))
{
    m_probes.push_back(std::make_unique<MdtmSizeProbe>(session));
    m_probes.push_back(std::make_unique<ListingProbe>(session));
}

ServerFileCheck::~ServerFileCheck() = default;

void ServerFileCheck::addProbeFront(std::unique_ptr<RemoteStampProbe> probe)
{
    m_probes.insert(m_probes.begin(), std::move(probe));
}

bool ServerFileCheck::hashFile(const QString& path, QByteArray* hash, qint64* size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Reads to the end in pieces. The outputs are written only after success, so a failed call
    // leaves the caller's values alone.
    if (!h.addData(&file))
        return false;
    *hash = h.result();
    *size = file.size();
    return true;
}

RemoteFileStamp ServerFileCheck::stampAtOpen(const QByteArray& path, const QString& received)
{
    QByteArray hash;
    qint64 size = -1;
    if (!hashFile(received, &hash, &size))
        hash.clear();
    return stampAtOpen(path, hash, size);
}

RemoteFileStamp ServerFileCheck::stampAtOpen(const QByteArray& path, const QByteArray& hash, qint64 size)
{
    const bool hashed = !hash.isEmpty() && size >= 0;
    RemoteFileStamp stamp;
    for (const auto& probe : m_probes) {
        stamp = probe->probe(path);
        if (stamp.known() && stamp.exists)
            break;
        stamp = {};
    }
    if (!hashed)
        return stamp;
    if (!stamp.known()) {
        // Only the bytes can tell later, and only while they are few.
        if (size > kByteCompareLimit)
            return {};
        stamp.source = RemoteFileStamp::Bytes;
        stamp.exists = true;
        stamp.size = size;
    }
    stamp.hash = hash;
    return stamp;
}

RemoteFileStamp ServerFileCheck::stampAfterUpload(const QByteArray& path, const QString& sent,
                                                  const RemoteFileStamp& learnt)
{
    if (!learnt.known() || !learnt.exists)
        return stampAtOpen(path, sent);
    RemoteFileStamp stamp = learnt;
    QByteArray hash;
    qint64 size = -1;
    if (hashFile(sent, &hash, &size) && (stamp.size < 0 || stamp.size == size))
        stamp.hash = hash;
    return stamp;
}

ServerFileCheck::Result ServerFileCheck::check(const QByteArray& path, const RemoteFileStamp& recorded)
{
    if (!recorded.known())
        return {};
    const bool bytesPossible =
        !recorded.hash.isEmpty() && recorded.size >= 0 && recorded.size <= kByteCompareLimit;
    for (const auto& probe : m_probes) {
        const RemoteFileStamp now = probe->probe(path);
        if (!now.known())
            continue;
        if (!now.exists)
            return {Deleted, now};
        if (!recorded.comparableWith(now))
            continue;
        if (recorded.differsFrom(now))
            return {Changed, now};
        // The same size alone proves nothing: a later probe (or the bytes)
        // may compare a time the two stamps share.
        const bool timesCompared = (recorded.modified.isValid() && now.modified.isValid()) ||
                                   (!recorded.listedTime.isEmpty() && !now.listedTime.isEmpty());
        if (!timesCompared)
            continue;
        // A listed date counts minutes at best: a change within the same
        // minute and size shows only in the bytes.
        if (now.source == RemoteFileStamp::Listing && bytesPossible)
            break;
        return {Unchanged, now};
    }
    if (!bytesPossible)
        return {};
    const RemoteFileStamp now = m_bytes->probe(path);
    if (!now.known())
        return {};
    if (!now.exists)
        return {Deleted, now};
    return {recorded.differsFrom(now) ? Changed : Unchanged, now};
}

bool ServerFileCheck::exists(const QByteArray& path)
{
    for (const auto& probe : m_probes) {
        const RemoteFileStamp stamp = probe->probe(path);
        if (stamp.known())
            return stamp.exists;
    }
    return false;
}

RemoteFileStamp MlstProbe::probe(const QByteArray& path)
{
    RemoteFileStamp stamp;
    if (!m_session.capabilities().statInOneRequest)
        return stamp;
    RemoteFileInfo info;
    const RemoteResult r =
        m_session.stat(path, RemoteFileInfo::Size | RemoteFileInfo::Time | RemoteFileInfo::Mode, info);
    // Refused as unknown, the session asked the single requests instead:
    // the next probe asks those itself.
    if (!m_session.capabilities().statInOneRequest)
        return {};
    if (!r) {
        if (r.fault == RemoteFault::NotFound) {
            stamp.source = RemoteFileStamp::Mlst;
            stamp.exists = false;
        }
        return stamp;
    }
    if (!(info.known & (RemoteFileInfo::Size | RemoteFileInfo::Time)) ||
        info.kind == RemoteFileInfo::Kind::Folder)
        return stamp;
    stamp.source = RemoteFileStamp::Mlst;
    stamp.exists = true;
    stamp.size = info.known & RemoteFileInfo::Size ? info.size : -1;
    if (info.known & RemoteFileInfo::Time)
        stamp.modified = info.modified;
    if (info.known & RemoteFileInfo::Mode)
        stamp.mode = info.mode;
    return stamp;
}

RemoteFileStamp MdtmSizeProbe::probe(const QByteArray& path)
{
    // Each fact by its own request: a server may answer one and refuse the other.
    RemoteFileStamp stamp;
    RemoteFileInfo sizeInfo;
    const RemoteResult sized = m_session.statEachField(path, RemoteFileInfo::Size, sizeInfo);
    if (sized.fault == RemoteFault::Busy)
        return stamp;
    if (sized && (sizeInfo.known & RemoteFileInfo::Size))
        stamp.size = sizeInfo.size;
    RemoteFileInfo timeInfo;
    const RemoteResult timed = m_session.statEachField(path, RemoteFileInfo::Time, timeInfo);
    if (timed && (timeInfo.known & RemoteFileInfo::Time))
        stamp.modified = timeInfo.modified;
    if (stamp.size >= 0 || stamp.modified.isValid()) {
        stamp.source = RemoteFileStamp::MdtmSize;
        stamp.exists = true;
    } else if (sized.fault == RemoteFault::NotFound && timed.fault == RemoteFault::NotFound) {
        // Both requests are there and both say the file is not.
        stamp.source = RemoteFileStamp::MdtmSize;
        stamp.exists = false;
    }
    return stamp;
}

RemoteFileStamp ListingProbe::probe(const QByteArray& path)
{
    RemoteFileStamp stamp;
    QVector<RemoteEntry> rows;
    const RemoteResult listed = m_session.list(path, ListingUse::Plain, rows);
    if (!listed) {
        if (listed.fault == RemoteFault::NotFound) {
            stamp.source = RemoteFileStamp::Listing; // "No such file"
            stamp.exists = false;
        }
        return stamp;
    }
    const QByteArray name = baseName(path);
    stamp.source = RemoteFileStamp::Listing;
    for (const RemoteEntry& row : std::as_const(rows)) {
        if (row.isParent() || row.isFolder() || (row.RawName != name && row.RawName != path))
            continue;
        stamp.exists = true;
        bool numeric = false;
        const qint64 size = row.RawSize.toLongLong(&numeric);
        stamp.size = numeric ? size : -1;
        stamp.listedTime = row.Modified;
        return stamp;
    }
    // Listed, but not this file: a server that lists the folder for a path
    // it does not take, or a file that is gone. Only an empty listing says gone.
    if (rows.isEmpty() || (rows.size() == 1 && rows.first().isParent()))
        return stamp;
    return {};
}

RemoteFileStamp ByteCompareProbe::probe(const QByteArray& path)
{
    RemoteFileStamp stamp;
    const auto file = probeFile(m_tempFolder);
    if (!file)
        return stamp;
    bool tooLarge = false;
    const auto connection =
        QObject::connect(&m_session, &RemoteSession::progress, &m_session, [&](qint64 bytes, bool* abort) {
            if (bytes > m_limit) {
                tooLarge = true;
                *abort = true;
            }
        });
    TransferOptions options;
    // A copy to compare, thrown away afterwards: no need to wait for the disk.
    options.syncToDisk = false;
    const RemoteResult got = m_session.get(path, file->fileName(), options);
    QObject::disconnect(connection);
    stamp.source = RemoteFileStamp::Bytes;
    if (tooLarge) {
        stamp.exists = true;
        stamp.size = m_limit + 1; // at least
        return stamp;
    }
    if (!got) {
        if (got.fault == RemoteFault::NotFound)
            return stamp; // the server has no such file
        return {};
    }
    stamp.exists = true;
    if (!ServerFileCheck::hashFile(file->fileName(), &stamp.hash, &stamp.size))
        return {};
    return stamp;
}
