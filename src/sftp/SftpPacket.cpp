/*
 * Turns requests into length-prefixed byte arrays and the server's bytes back into checked
 * structures. Outgoing, the packet functions chain the writer's calls, and the writer fills in the
 * length last. Incoming, the stream cuts whole bodies out of its buffer, the version or reply
 * decoder reads them through a bounds-checked reader, and the answers of extensions pass through a
 * second decoder of their own. Field order is the format itself, so the reading and writing sides
 * have to change together. Decoded views point into the packet, which must outlive them.
 */
#include "sftp/SftpPacket.h"

#include <QtEndian>

namespace Sftp {

// Compares the exact name; the data sent with the extension plays no part.
bool ServerVersion::offers(const QByteArray& name) const
{
    for (const auto& e : extensions)
        if (e.first == name)
            return true;
    return false;
}

PacketWriter::PacketWriter(Type type, qsizetype reserve)
{
    // The 9 bytes cover length (4), type (1) and id (4). The reserve only avoids reallocation, so
    // a low estimate does no harm.
    m_bytes.reserve(reserve + 9);
    m_bytes.append(4, '\0'); // the length, set by take()
    u8(type);
}

// The type of the second argument picks the constructor: a quint32 is an id, a qsizetype a
// reserve. A plain int literal would be ambiguous.
PacketWriter::PacketWriter(Type type, quint32 id, qsizetype reserve) : PacketWriter(type, reserve)
{
    u32(id);
}

PacketWriter& PacketWriter::u8(quint8 v)
{
    m_bytes.append(char(v));
    return *this;
}

PacketWriter& PacketWriter::u32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    m_bytes.append(b, 4);
    return *this;
}

PacketWriter& PacketWriter::u64(quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    m_bytes.append(b, 8);
    return *this;
}

PacketWriter& PacketWriter::string(QByteArrayView s)
{
    // A string is its length in four bytes, then the bytes without a terminator: "abc" becomes 00
    // 00 00 03 61 62 63.
    u32(quint32(s.size()));
    m_bytes.append(s.data(), s.size());
    return *this;
}

PacketWriter& PacketWriter::attributes(const Attributes& a)
{
    // Extended attributes are never sent: nothing here sets any.
    const quint32 flags = a.flags & ~quint32(Attributes::HasExtended);
    // The flags tell the receiver which fields follow, so the masked value is written and tested
    // below. With HasSize and HasPermissions the block takes 4 + 8 + 4 = 16 bytes.
    u32(flags);
    if (flags & Attributes::HasSize)
        u64(a.size);
    if (flags & Attributes::HasOwner)
        u32(a.uid).u32(a.gid);
    if (flags & Attributes::HasPermissions)
        u32(a.permissions);
    if (flags & Attributes::HasTimes)
        u32(a.atime).u32(a.mtime);
    return *this;
}

QByteArray PacketWriter::take()
{
    // The length does not count its own four bytes. The buffer is moved out, so a writer is
    // finished after this call.
    qToBigEndian(quint32(m_bytes.size() - 4), m_bytes.data());
    return std::move(m_bytes);
}

bool PacketReader::need(qsizetype n)
{
    // Subtracting from the size avoids the overflow that m_at + n could have. m_ok is never set
    // back to true, which lets callers read several fields and test once at the end.
    if (!m_ok || n < 0 || m_bytes.size() - m_at < n)
        m_ok = false;
    return m_ok;
}

quint8 PacketReader::u8()
{
    if (!need(1))
        return 0;
    return quint8(m_bytes.at(m_at++));
}

quint32 PacketReader::u32()
{
    if (!need(4))
        return 0;
    const quint32 v = qFromBigEndian<quint32>(m_bytes.data() + m_at);
    m_at += 4;
    return v;
}

quint64 PacketReader::u64()
{
    if (!need(8))
        return 0;
    const quint64 v = qFromBigEndian<quint64>(m_bytes.data() + m_at);
    m_at += 8;
    return v;
}

// Returns a view, not a copy, so callers that keep the bytes use toByteArray(). An empty result
// may be a valid empty string or a failure; only ok() tells them apart.
QByteArrayView PacketReader::string()
{
    const quint32 n = u32();
    // Compared as unsigned so that a length near 4 GiB cannot turn negative.
    if (!m_ok || quint64(n) > quint64(m_bytes.size() - m_at)) {
        m_ok = false;
        return {};
    }
    const QByteArrayView s = m_bytes.sliced(m_at, qsizetype(n));
    m_at += qsizetype(n);
    return s;
}

// Starts from a cleared structure, so fields whose flag is missing read as 0 and has() must be
// asked before using them.
bool PacketReader::attributes(Attributes& a)
{
    a = Attributes();
    a.flags = u32();
    if (a.has(Attributes::HasSize))
        a.size = u64();
    if (a.has(Attributes::HasOwner)) {
        a.uid = u32();
        a.gid = u32();
    }
    if (a.has(Attributes::HasPermissions))
        a.permissions = u32();
    if (a.has(Attributes::HasTimes)) {
        a.atime = u32();
        a.mtime = u32();
    }
    if (a.has(Attributes::HasExtended)) {
        // The pairs are read only to step over them: in a NAME reply the next item starts right
        // behind. The count is checked first, so 20 remaining bytes allow at most two pairs.
        const quint32 count = u32();
        // Each pair takes at least its two lengths.
        if (!m_ok || quint64(count) * 8 > quint64(left()))
            m_ok = false;
        for (quint32 i = 0; m_ok && i < count; ++i) {
            string();
            string();
        }
    }
    return m_ok;
}

// Call until it returns something other than Packet, as one append() can bring several packets.
// Taken bytes are only skipped by moving m_at; they are removed when more data is needed, which
// saves shifting the buffer for each small packet.
PacketStream::Next PacketStream::take(QByteArray& packet)
{
    if (buffered() < 4) {
        if (m_at > 0) {
            m_buffer.remove(0, m_at);
            m_at = 0;
        }
        return Next::NeedMore;
    }
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_at);
    // Checked before waiting for the body, so an excessive length never makes the buffer collect
    // that much. Nothing is consumed here, so every later call gives TooLarge again.
    if (length == 0 || quint64(length) > quint64(kMaxPacket))
        return Next::TooLarge;
    if (buffered() - 4 < qsizetype(length)) {
        // Keep the buffer from growing by what was already taken.
        if (m_at > 0) {
            m_buffer.remove(0, m_at);
            m_at = 0;
        }
        return Next::NeedMore;
    }
    packet = m_buffer.mid(m_at + 4, qsizetype(length));
    // With m_at at 0 and a length of 5, the body is bytes 4 to 8 and the next packet starts at 9.
    m_at += 4 + qsizetype(length);
    if (m_at == m_buffer.size()) {
        m_buffer.clear();
        m_at = 0;
    }
    return Next::Packet;
}

// VERSION has no id: the version number follows the type directly, which is why decodeReply()
// cannot read it.
bool decodeVersion(QByteArrayView packet, ServerVersion& out)
{
    out = ServerVersion();
    PacketReader r(packet);
    if (r.u8() != Version)
        return false;
    out.version = r.u32();
    // Each pass either consumes at least eight bytes or makes the reader fail, so the loop ends on
    // any input.
    while (r.ok() && !r.atEnd()) {
        const QByteArrayView name = r.string();
        const QByteArrayView data = r.string();
        if (r.ok())
            out.extensions.append({name.toByteArray(), data.toByteArray()});
    }
    return r.ok();
}

// On false, out may be partly filled and must not be used. On true, data and extended are views
// into packet, while the other fields are copies.
bool decodeReply(QByteArrayView packet, Reply& out)
{
    out = Reply();
    PacketReader r(packet);
    out.type = r.u8();
    out.id = r.u32();
    if (!r.ok())
        return false;
    switch (out.type) {
    case Status:
        out.status = r.u32();
        // Version 3 servers add a message and a language tag; some old ones
        // send neither, which is no fault.
        if (r.ok() && !r.atEnd()) {
            out.message = r.string().toByteArray();
            if (r.ok() && !r.atEnd())
                r.string();
        }
        return r.ok();
    case Handle:
        out.handle = r.string().toByteArray();
        // A handle is the server's own; OpenSSH's are 4 bytes. 256 is the
        // protocol's limit.
        return r.ok() && out.handle.size() <= 256;
    case Data:
        out.data = r.string();
        return r.ok();
    case Name: {
        const quint32 count = r.u32();
        // Each name takes at least its two lengths and its flags.
        if (!r.ok() || count > kMaxNames || quint64(count) * 12 > quint64(r.left()))
            return false;
        // Reserving is bounded by the check above: with 120 bytes left a count of 10 passes and 11
        // is refused, so a small packet cannot claim memory for a huge list.
        out.names.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            NameItem item;
            item.name = r.string().toByteArray();
            item.longName = r.string().toByteArray();
            if (!r.attributes(item.attributes))
                return false;
            out.names.append(std::move(item));
        }
        return r.ok();
    }
    case Attrs:
        return r.attributes(out.attributes);
    case ExtendedReply:
        // Skips type (1) and id (4); both were read above, so at least five bytes exist. The
        // content depends on the request, so the caller picks decodeLimits(), decodeSpace() or
        // decodeCheckFile().
        out.extended = packet.sliced(5);
        return true;
    default:
        return false;
    }
}

bool decodeLimits(QByteArrayView extended, ServerLimits& out)
{
    PacketReader r(extended);
    out.maxPacket = r.u64();
    out.maxRead = r.u64();
    out.maxWrite = r.u64();
    out.maxOpenHandles = r.u64();
    return r.ok();
}

// Needs 40 bytes, five numbers of eight. The statvfs answer goes on with further fields, which are
// left unread and are no error.
bool decodeSpace(QByteArrayView extended, ServerSpace& out)
{
    PacketReader r(extended);
    out.blockSize = r.u64();
    out.fragmentSize = r.u64();
    out.blocks = r.u64();
    out.freeBlocks = r.u64();
    out.availableBlocks = r.u64();
    return r.ok();
}

QByteArray initPacket()
{
    // INIT carries the protocol version where other requests have their id. The whole packet is 9
    // bytes: 00 00 00 05, 01, 00 00 00 03.
    return PacketWriter(Init).u32(3).take();
}

QByteArray pathPacket(Type type, quint32 id, QByteArrayView path)
{
    return PacketWriter(type, id, path.size() + 4).string(path).take();
}

QByteArray handlePacket(Type type, quint32 id, QByteArrayView handle)
{
    return PacketWriter(type, id, handle.size() + 4).string(handle).take();
}

QByteArray openPacket(quint32 id, QByteArrayView path, quint32 flags, const Attributes& attrs)
{
    return PacketWriter(Open, id, path.size() + 32).string(path).u32(flags).attributes(attrs).take();
}

QByteArray readPacket(quint32 id, QByteArrayView handle, quint64 offset, quint32 length)
{
    return PacketWriter(Read, id, handle.size() + 16).string(handle).u64(offset).u32(length).take();
}

QByteArray writePacket(quint32 id, QByteArrayView handle, quint64 offset, QByteArrayView data)
{
    return PacketWriter(Write, id, handle.size() + data.size() + 16)
        .string(handle)
        .u64(offset)
        .string(data)
        .take();
}

// packet must already contain the data, and dataLength must be exactly the number of bytes
// appended; the positions are counted back from it.
void patchWritePacket(QByteArray& packet, quint32 id, quint64 offset, quint32 dataLength)
{
    // Where the data starts. The eight-byte offset and four-byte data length sit just before it,
    // whatever the handle's size: with a 4-byte handle header is 29, the offset is at 17 and the
    // data length at 25. The id is always at 5, behind length and type.
    const qsizetype header = packet.size() - qsizetype(dataLength);
    char* p = packet.data();
    qToBigEndian(quint32(packet.size() - 4), p);
    qToBigEndian(id, p + 5);
    qToBigEndian(offset, p + header - 12);
    qToBigEndian(dataLength, p + header - 4);
}

QByteArray mkdirPacket(quint32 id, QByteArrayView path, const Attributes& attrs)
{
    return PacketWriter(Mkdir, id, path.size() + 8).string(path).attributes(attrs).take();
}

QByteArray setstatPacket(quint32 id, QByteArrayView path, const Attributes& attrs)
{
    return PacketWriter(Setstat, id, path.size() + 32).string(path).attributes(attrs).take();
}

QByteArray renamePacket(quint32 id, QByteArrayView from, QByteArrayView to)
{
    return PacketWriter(Rename, id, from.size() + to.size() + 8).string(from).string(to).take();
}

QByteArray posixRenamePacket(quint32 id, QByteArrayView from, QByteArrayView to)
{
    return PacketWriter(Extended, id, from.size() + to.size() + 40)
        .string("posix-rename@openssh.com")
        .string(from)
        .string(to)
        .take();
}

QByteArray limitsPacket(quint32 id)
{
    return PacketWriter(Extended, id).string("limits@openssh.com").take();
}

QByteArray fsyncPacket(quint32 id, QByteArrayView handle)
{
    return PacketWriter(Extended, id).string("fsync@openssh.com").string(handle).take();
}

QByteArray statvfsPacket(quint32 id, QByteArrayView path)
{
    return PacketWriter(Extended, id, path.size() + 32).string("statvfs@openssh.com").string(path).take();
}

QByteArray checkFileNamePacket(quint32 id, QByteArrayView path, QByteArrayView algorithms)
{
    return PacketWriter(Extended, id, path.size() + algorithms.size() + 48)
        .string("check-file-name")
        .string(path)
        .string(algorithms)
        .u64(0)
        .u64(0)
        .u32(0)
        .take();
}

// The order is the preference: checkFileAlgorithms() returns its matches in it. A name added here
// needs its length in digestLength() too, or decodeCheckFile() refuses every answer that uses it.
const QList<QByteArray>& checkFileAlgorithmsKnown()
{
    static const QList<QByteArray> known{"sha256", "sha512", "sha1", "md5"};
    return known;
}

int digestLength(QByteArrayView algorithm)
{
    if (algorithm == "md5")
        return 16;
    if (algorithm == "sha1")
        return 20;
    if (algorithm == "sha256")
        return 32;
    if (algorithm == "sha512")
        return 64;
    return 0;
}

QList<QByteArray> checkFileAlgorithms(const ServerVersion& version)
{
    for (const auto& [name, data] : version.extensions) {
        if (name != "check-file-name" && name != "check-file")
            continue;
        const QList<QByteArray> named = data.split(',');
        QList<QByteArray> offered;
        // Walking our own list gives our order: "md5,sha1,sha256" from the server yields sha256,
        // sha1, md5. The first matching extension decides, and names not known here fall away.
        for (const QByteArray& a : checkFileAlgorithmsKnown())
            if (data.isEmpty() || named.contains(a))
                offered.append(a);
        return offered;
    }
    return {};
}

bool decodeCheckFile(QByteArrayView extended, const QList<QByteArray>& requested, QByteArray& algorithm,
                     QByteArray& digest)
{
    PacketReader r(extended);
    QByteArrayView first = r.string();
    if (first == "check-file")
        first = r.string();
    if (!r.ok())
        return false;
    const QByteArray used = first.toByteArray();
    const int length = digestLength(used);
    // The digest has no length field, so it must fill the rest exactly: 32 bytes for sha256. Both
    // outputs are set only after this check and keep their old values on failure.
    if (!requested.contains(used) || length == 0 || r.left() != length)
        return false;
    algorithm = used;
    digest = extended.last(length).toByteArray();
    return true;
}

const char* typeName(quint8 type)
{
    switch (type) {
    case Init:
        return "INIT";
    case Version:
        return "VERSION";
    case Open:
        return "OPEN";
    case Close:
        return "CLOSE";
    case Read:
        return "READ";
    case Write:
        return "WRITE";
    case Lstat:
        return "LSTAT";
    case Fstat:
        return "FSTAT";
    case Setstat:
        return "SETSTAT";
    case Fsetstat:
        return "FSETSTAT";
    case Opendir:
        return "OPENDIR";
    case Readdir:
        return "READDIR";
    case Remove:
        return "REMOVE";
    case Mkdir:
        return "MKDIR";
    case Rmdir:
        return "RMDIR";
    case Realpath:
        return "REALPATH";
    case Stat:
        return "STAT";
    case Rename:
        return "RENAME";
    case Readlink:
        return "READLINK";
    case Status:
        return "STATUS";
    case Handle:
        return "HANDLE";
    case Data:
        return "DATA";
    case Name:
        return "NAME";
    case Attrs:
        return "ATTRS";
    case Extended:
        return "EXTENDED";
    case ExtendedReply:
        return "EXTENDED_REPLY";
    default:
        return "?";
    }
}

// A code outside the table keeps its number, so 9 reads "Status 9".
QByteArray statusText(quint32 status)
{
    switch (status) {
    case StatusOk:
        return "Done";
    case StatusEof:
        return "End of file";
    case StatusNoSuchFile:
        return "No such file";
    case StatusPermissionDenied:
        return "Permission denied";
    case StatusFailure:
        return "Failure";
    case StatusBadMessage:
        return "Bad message";
    case StatusNoConnection:
        return "No connection";
    case StatusConnectionLost:
        return "Connection lost";
    case StatusOpUnsupported:
        return "Operation unsupported";
    default:
        return "Status " + QByteArray::number(status);
    }
}

} // namespace Sftp
