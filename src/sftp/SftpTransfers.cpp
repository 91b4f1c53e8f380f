// Downloads and uploads, pipelined: many READ or WRITE requests are in
// flight at once, each at most the server's limit, so the transfer moves
// at the speed of the connection rather than one round trip per chunk.
// Bytes move as they are (SFTP has no text mode). A download goes to a new
// file that takes the local file's place only when it is complete and has
// the server's size; a resumable one keeps its bytes in the partial file.

#include "sftp/SftpConnection.h"

#include "common/CheckedFileWriter.h"
#include "common/LocalWriteMessage.h"
#include "common/RemoteText.h"
#include "sftp/SftpEntries.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

namespace {

// Chunks without a stated limit: what every server accepts.
constexpr quint32 kPlainChunk = 32 * 1024;
// Our own bound (see Sftp::kMaxPacket), with room for the packet's header.
constexpr quint32 kLargestChunk = 256 * 1024;
// Bytes in flight: enough to keep a fast connection full, small enough to
// keep the memory flat.
constexpr qint64 kBytesInFlight = 4 * 1024 * 1024;
constexpr int kProgressEveryMs = 100;

int requestsInFlight(quint32 chunk)
{
    // A 32 KiB chunk gives 4 MiB / 32 KiB = 128 requests, a 256 KiB chunk 16. Smaller chunks stay
    // at the cap of 128, so they put fewer bytes in flight. The divisor is never 0, because
    // readChunk() and writeChunk() replace a limit of 0.
    return int(qBound(qint64(4), kBytesInFlight / qint64(chunk), qint64(128)));
}

QString rate(qint64 bytes, qint64 ms)
{
    // At least one millisecond is assumed, so a transfer that ends within the clock's resolution
    // does not divide by zero. 3,000,000 bytes in 1500 ms come out as 1.50 s and 2.0 MB/s, a MB
    // being a million bytes here.
    const double seconds = qMax<qint64>(ms, 1) / 1000.0;
    return QStringLiteral("%1 bytes in %2 s (%3 MB/s)")
        .arg(SftpEntries::number(bytes))
        .arg(seconds, 0, 'f', 2)
        .arg(bytes / seconds / 1e6, 0, 'f', 1);
}

RemoteResult aborted()
{
    return RemoteResult::failure(RemoteFault::Aborted, RemoteResult::faultText(RemoteFault::Aborted));
}

// Tells the GUI thread how far a transfer is, at most every 100 ms.
class ProgressTicker
{
public:
    explicit ProgressTicker(const std::function<void(qint64)>& report) : m_report(report) { m_clock.start(); }
    void at(qint64 bytes, bool last = false)
    {
        // m_next starts at 0, so the first call reports at once. The final call passes last = true
        // and skips the wait, or the display could stop short of the true end.
        if (!m_report || (!last && m_clock.elapsed() < m_next))
            return;
        m_next = m_clock.elapsed() + kProgressEveryMs;
        m_report(bytes);
    }

private:
    // Held by reference: the function must outlive the ticker, so pass a member such as
    // m_hooks.progress and not a temporary.
    const std::function<void(qint64)>& m_report;
    QElapsedTimer m_clock;
    qint64 m_next = 0;
};

} // namespace

quint32 SftpConnection::readChunk() const
{
    // A limit of 0 means that none is known. A stated one is followed up to our own bound: 261120
    // is used as it is, 1000000 becomes 262144.
    if (m_limits.maxRead == 0)
        return kPlainChunk;
    return quint32(qMin<quint64>(m_limits.maxRead, kLargestChunk));
}

quint32 SftpConnection::writeChunk() const
{
    // With maxWrite and maxPacket both at 262144 the chunk is 261120, which leaves 1024 bytes for
    // the header and the handle. A maxPacket of 1024 or less, 0 included, is not applied, so the
    // unsigned subtraction cannot wrap.
    if (m_limits.maxWrite == 0)
        return kPlainChunk;
    quint64 chunk = qMin<quint64>(m_limits.maxWrite, kLargestChunk);
    // The whole WRITE packet must fit the server's packet limit.
    if (m_limits.maxPacket > 1024)
        chunk = qMin<quint64>(chunk, m_limits.maxPacket - 1024);
    return quint32(qMax<quint64>(chunk, 1024));
}

void SftpConnection::sayNoTextMode(const TransferOptions& options)
{
    if (options.text && !m_saidNoTextMode) {
        log("! SFTP has no text mode: files are transferred byte for byte");
        m_saidNoTextMode = true;
    }
}

// Sends OPEN and waits for its reply. handle is set only on success, and from then on the caller
// has to give it back, with forgetHandle() or, where the result of the close matters,
// closeHandle().
RemoteResult SftpConnection::openHandle(const QByteArray& path, quint32 flags, QByteArray& handle)
{
    log("> OPEN " + path + ((flags & Sftp::OpenWrite) ? " (write)" : " (read)"));
    const quint32 id = nextId();
    QByteArray packet;
    Sftp::Reply reply;
    if (RemoteResult r = call(Sftp::openPacket(id, path, flags), id, packet, reply); !r)
        return r;
    if (reply.type != Sftp::Handle)
        return answered(faultOfStatus(reply));
    handle = reply.handle;
    return RemoteResult::success();
}

RemoteResult SftpConnection::download(const QByteArray& path, const QString& localFile,
                                      const TransferOptions& options)
{
    sayNoTextMode(options);
    const qint64 start = qMax<qint64>(options.restartAt, 0);
    // Continuing implies the partial file even when the option is off, because the bytes before
    // start are in it.
    const bool keepPartial = options.keepPartial || start > 0;
    QByteArray handle;
    if (RemoteResult r = openHandle(path, Sftp::OpenRead, handle); !r)
        return r;
    QByteArray packet;
    Sftp::Reply reply;
    qint64 serverSize = -1;
    quint32 id = nextId();
    if (RemoteResult r = call(Sftp::handlePacket(Sftp::Fstat, id, handle), id, packet, reply); !r)
        return r;
    // Stays -1 when the server answers without a size; the length checks at the end are then
    // skipped unless the caller expects a size.
    if (reply.type == Sftp::Attrs && reply.attributes.has(Sftp::Attributes::HasSize))
        serverSize = qint64(reply.attributes.size);

    CheckedFileWriter sink(localFile, options.syncToDisk ? CheckedFileWriter::SyncWhenReplacing
                                                         : CheckedFileWriter::NoSync);
    if (start > 0)
        log(QStringLiteral("! Continuing the download at byte %1 in \"%2\"")
                .arg(start)
                .arg(CheckedFileWriter::partialPath(localFile)));
    // Opened before the first READ, so that a local file that cannot be written costs no traffic.
    // Only the server's handle has to be given back at this point.
    if (!(keepPartial ? sink.openPartial(start) : sink.open())) {
        forgetHandle(handle);
        RemoteResult r = RemoteResult::failure(RemoteFault::LocalFileError,
                                               LocalWriteMessage::text(sink.path(), sink.reason()));
        r.localError = sink.reason();
        return answered(r);
    }

    const quint32 chunk = readChunk();
    const int inFlight = requestsInFlight(chunk);
    // Each byte range asked for is in pending until its reply comes, then either written or kept
    // in early. nextOffset is the end of what was asked for, written the end of what is in the
    // file without a gap. With 32768-byte chunks, a reply for 32768 that overtakes the one for 0
    // waits in early until written reaches 32768.
    QHash<quint32, QPair<qint64, quint32>> pending; // id -> offset, length
    QMap<qint64, QByteArray> early;                 // data that came before the bytes ahead of it
    qint64 nextOffset = start;
    qint64 written = start;
    qint64 endAt = -1; // where the server said end of file
    QElapsedTimer clock;
    clock.start();
    ProgressTicker ticker(m_hooks.progress);
    const auto fail = [&](const RemoteResult& r) {
        if (m_channel)
            forgetHandle(handle);
        if (r.fault == RemoteFault::Aborted)
            log(QStringLiteral("! The download was aborted after %1")
                    .arg(rate(written - start, clock.elapsed())));
        return answered(r);
    };
    for (;;) {
        // Keeps the window full. The file's length is not consulted, so requests may run past its
        // end; the first end-of-file reply sets endAt and stops further ones.
        while (endAt < 0 && pending.size() < inFlight && !m_control.cancel.load()) {
            id = nextId();
            if (!send(Sftp::readPacket(id, handle, quint64(nextOffset), chunk)))
                return fail(sendFailed());
            pending.insert(id, {nextOffset, chunk});
            nextOffset += chunk;
        }
        if (m_control.cancel.load())
            return fail(aborted());
        // The loop above leaves pending empty only once endAt is set, so the end of the file is
        // known and every reply is in.
        if (pending.isEmpty())
            break;
        if (RemoteResult r = nextPacket(packet, deadlineFromNow(), true); !r)
            return fail(r);
        if (!Sftp::decodeReply(packet, reply))
            return fail(lost(QStringLiteral("The server sent a reply that cannot be read")));
        const auto it = pending.constFind(reply.id);
        if (it == pending.constEnd())
            continue; // an answer to an earlier request that was given up
        const qint64 offset = it->first;
        const quint32 asked = it->second;
        pending.erase(it);
        if (reply.type == Sftp::Status && reply.status == Sftp::StatusEof) {
            // Replies may come in any order, so the lowest offset counts: end of file at 98304 and
            // then at 65536 gives 65536.
            endAt = endAt < 0 ? offset : qMin(endAt, offset);
            continue;
        }
        if (reply.type != Sftp::Data)
            return fail(faultOfStatus(reply));
        const qint64 n = reply.data.size();
        // More bytes than asked would overlap the next chunk, and data at or after a reported end
        // contradicts that end. Neither can be put in the file, so the transfer stops.
        if (n > qint64(asked) || (endAt >= 0 && offset >= endAt))
            return fail(lost(QStringLiteral("The server sent bytes that were not asked for")));
        // If 32768 bytes were asked at 65536 and 20000 came, the other 12768 are asked at 85536.
        // Should the file end just there, that request brings the end-of-file reply. It takes the
        // place of the entry erased above, so the window does not grow.
        if (n < qint64(asked) && n > 0) {
            // A short answer before the end: the rest is asked again.
            id = nextId();
            if (!send(Sftp::readPacket(id, handle, quint64(offset + n), quint32(asked - n))))
                return fail(sendFailed());
            pending.insert(id, {offset + n, quint32(asked - n)});
        }
        if (offset != written) {
            early.insert(offset, reply.data.toByteArray());
            continue;
        }
        if (!sink.write(reply.data))
            break;
        written += n;
        // The map is sorted by offset, so its first key is the only one that can join on. One late
        // reply may release many stored chunks.
        while (!early.isEmpty() && early.firstKey() == written) {
            const QByteArray next = early.take(written);
            if (!sink.write(next))
                break;
            written += next.size();
        }
        // The break in the inner loop leaves only that loop; this check ends the transfer.
        if (sink.hasFailed())
            break;
        ticker.at(written);
    }
    if (sink.hasFailed()) {
        forgetHandle(handle);
        RemoteResult r = RemoteResult::failure(RemoteFault::LocalFileError,
                                               LocalWriteMessage::text(sink.path(), sink.reason()));
        r.localError = sink.reason();
        return answered(r);
    }
    ticker.at(written, true);
    forgetHandle(handle);
    // Something is left over when an earlier range brought no data: if 65536 arrived but 32768 was
    // answered with end of file, written stops at 32768 and the later chunk can never be joined.
    if (!early.isEmpty())
        return logged(RemoteResult::failure(
            RemoteFault::ConnectionLost,
            QStringLiteral("The server left a gap in the file at byte %1").arg(written)));

    // The caller's figure rules; the server's own where the caller has none.
    const qint64 size = options.expectedSize >= 0 ? options.expectedSize : serverSize;
    if (size >= 0 && written > size) {
        // Bytes of some other version: nothing of them may be continued.
        sink.dropPartial();
        return answered(RemoteResult::failure(
            RemoteFault::Refused,
            QStringLiteral("The downloaded file has %1 bytes, but the server reported %2.")
                .arg(written)
                .arg(size)));
    }
    // Unlike the case of too many bytes, the partial data is not dropped: what arrived is an
    // unbroken beginning, and a later call can go on from it with restartAt. With 100000 bytes
    // expected and 65536 written, this is reported as incomplete.
    if (size >= 0 && written < size)
        return logged(
            RemoteResult::failure(RemoteFault::ConnectionLost,
                                  QStringLiteral("The download of %1 is incomplete: %2 of %3 bytes arrived.")
                                      .arg(RemoteText::decode(path))
                                      .arg(written)
                                      .arg(size)));
    // Must come after the length checks, since the finished file takes the local file's place
    // here. size may still be -1 when neither side named one.
    if (!sink.commit(size)) {
        RemoteResult r = RemoteResult::failure(RemoteFault::LocalFileError,
                                               LocalWriteMessage::text(sink.path(), sink.reason()));
        r.localError = sink.reason();
        return answered(r);
    }
    log(QStringLiteral("! Received ") + rate(written - start, clock.elapsed()));
    return RemoteResult::success();
}

RemoteResult SftpConnection::upload(const QString& localFile, const QByteArray& path,
                                    const TransferOptions& options)
{
    sayNoTextMode(options);
    const qint64 start = qMax<qint64>(options.restartAt, 0);
    QFile source(localFile);
    if (localFile.isEmpty() || !source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        RemoteResult r = RemoteResult::failure(
            RemoteFault::LocalFileError,
            QStringLiteral("Cannot read local file \"%1\": %2").arg(localFile, source.errorString()));
        r.localError = source.errorString();
        return answered(r);
    }
    // A start equal to the local size is allowed: the first read then returns 0, nothing is sent
    // and the handle is just closed.
    if (start > 0 && (source.size() < start || !source.seek(start)))
        return answered(RemoteResult::failure(
            RemoteFault::LocalFileError,
            QStringLiteral(
                "Cannot continue the upload of \"%1\" at byte %2: the local file has only %3 bytes.")
                .arg(localFile)
                .arg(start)
                .arg(source.size())));
    // Truncating is for a fresh upload only; on a continued one it would delete the bytes already
    // on the server. Append is not needed, as each WRITE names its own offset.
    const quint32 flags =
        Sftp::OpenWrite | Sftp::OpenCreate | (start == 0 ? quint32(Sftp::OpenTruncate) : 0u);
    QByteArray handle;
    if (RemoteResult r = openHandle(path, flags, handle); !r)
        return r;

    const quint32 chunk = writeChunk();
    const int inFlight = requestsInFlight(chunk);
    // WRITE: length, type, id, handle, offset, data length, data.
    const qsizetype header = 4 + 1 + 4 + 4 + handle.size() + 8 + 4;
    // The ids are enough here, for a reply to WRITE only says whether it worked. offset therefore
    // counts bytes sent, not bytes confirmed, and so do the progress and the abort message.
    QSet<quint32> pending;
    qint64 offset = start;
    bool sourceDone = false;
    QElapsedTimer clock;
    clock.start();
    ProgressTicker ticker(m_hooks.progress);
    QByteArray packet;
    Sftp::Reply reply;
    const auto fail = [&](const RemoteResult& r) {
        if (m_channel)
            forgetHandle(handle);
        if (r.fault == RemoteFault::Aborted)
            log(QStringLiteral("! The upload was aborted after %1")
                    .arg(rate(offset - start, clock.elapsed())));
        return answered(r);
    };
    for (;;) {
        while (!sourceDone && pending.size() < inFlight && !m_control.cancel.load()) {
            // The packet is built around the file's bytes, read straight into it.
            QByteArray out = Sftp::writePacket(0, handle, 0, {});
            // With a 4-byte handle the header is 29 bytes and the file's data starts at out.data()
            // + 29. The sum above must match the layout of writePacket(), or the data would land
            // in the wrong place.
            out.resize(header + chunk);
            const qint64 n = source.read(out.data() + header, chunk);
            if (n < 0) {
                RemoteResult r = RemoteResult::failure(
                    RemoteFault::LocalFileError,
                    QStringLiteral("Cannot read local file \"%1\": %2").arg(localFile, source.errorString()));
                r.localError = source.errorString();
                return fail(r);
            }
            if (n == 0) {
                sourceDone = true;
                break;
            }
            // The last read is usually short, so the packet is cut to the bytes really read. Id,
            // offset and data length were built as zeros and are filled in now that they are
            // known.
            out.resize(header + n);
            const quint32 id = nextId();
            Sftp::patchWritePacket(out, id, quint64(offset), quint32(n));
            if (!send(out))
                return fail(sendFailed());
            pending.insert(id);
            offset += n;
            ticker.at(offset);
        }
        if (m_control.cancel.load())
            return fail(aborted());
        // Reached with nothing pending only after the source is read to its end, so every WRITE
        // has been confirmed by then.
        if (pending.isEmpty())
            break;
        if (RemoteResult r = nextPacket(packet, deadlineFromNow(), true); !r)
            return fail(r);
        if (!Sftp::decodeReply(packet, reply))
            return fail(lost(QStringLiteral("The server sent a reply that cannot be read")));
        if (!pending.remove(reply.id))
            continue;
        // The first refused WRITE ends the upload, even if later chunks are already on their way.
        if (RemoteResult r = faultOfStatus(reply); !r)
            return fail(r);
    }
    ticker.at(offset, true);
    // A server may report a failed write only when the file is closed.
    if (RemoteResult r = closeHandle(handle); !r)
        return answered(r);
    log(QStringLiteral("! Sent ") + rate(offset - start, clock.elapsed()));
    return RemoteResult::success();
}
