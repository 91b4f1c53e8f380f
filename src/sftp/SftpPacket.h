#pragma once
// The SSH file transfer protocol, version 3, as packets: requests written
// into byte arrays, and the server's byte stream cut into packets and
// decoded into replies. Nothing here trusts the server: every length is
// checked against what is left of its packet, a packet larger than
// kMaxPacket ends the stream, and a reply that does not decode whole is
// refused rather than half read. No network and no libssh: the fuzzer
// links this alone.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QVector>

namespace Sftp {

enum Type : quint8 {
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Read = 5,
    Write = 6,
    Lstat = 7,
    Fstat = 8,
    Setstat = 9,
    Fsetstat = 10,
    Opendir = 11,
    Readdir = 12,
    Remove = 13,
    Mkdir = 14,
    Rmdir = 15,
    Realpath = 16,
    Stat = 17,
    Rename = 18,
    Readlink = 19,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attrs = 105,
    Extended = 200,
    ExtendedReply = 201,
};

enum StatusCode : quint32 {
    StatusOk = 0,
    StatusEof = 1,
    StatusNoSuchFile = 2,
    StatusPermissionDenied = 3,
    StatusFailure = 4,
    StatusBadMessage = 5,
    StatusNoConnection = 6,
    StatusConnectionLost = 7,
    StatusOpUnsupported = 8,
};

enum OpenFlag : quint32 {
    OpenRead = 0x01,
    OpenWrite = 0x02,
    OpenAppend = 0x04,
    OpenCreate = 0x08,
    OpenTruncate = 0x10,
    OpenExclusive = 0x20,
};

// The largest packet accepted from a server. OpenSSH sends at most 256 KiB
// of data in one; anything beyond a generous margin over that is a server
// that is broken or hostile, and the stream is given up.
constexpr qsizetype kMaxPacket = 1024 * 1024;
// Names in one NAME reply; OpenSSH sends 100 at most.
constexpr quint32 kMaxNames = 100000;

struct Attributes
{
    enum Flag : quint32 {
        HasSize = 0x1,
        HasOwner = 0x2,
        HasPermissions = 0x4,
        HasTimes = 0x8,
        HasExtended = 0x80000000,
    };
    quint32 flags = 0;
    quint64 size = 0;
    quint32 uid = 0;
    quint32 gid = 0;
    quint32 permissions = 0; // type bits (S_IFMT) included, as servers send them
    quint32 atime = 0;
    quint32 mtime = 0;

    bool has(Flag f) const { return (flags & f) != 0; }
    bool isFolder() const { return has(HasPermissions) && (permissions & 0170000) == 0040000; }
    bool isLink() const { return has(HasPermissions) && (permissions & 0170000) == 0120000; }
};

struct NameItem
{
    QByteArray name;
    QByteArray longName;
    Attributes attributes;
};

// One decoded server packet. Which members hold something follows from type.
struct Reply
{
    quint8 type = 0;
    quint32 id = 0;
    // Status
    quint32 status = 0;
    QByteArray message;
    // Handle
    QByteArray handle;
    // Data; a view into the packet it was decoded from
    QByteArrayView data;
    // Name
    QVector<NameItem> names;
    // Attrs
    Attributes attributes;
    // ExtendedReply: the bytes after the id, read by the extension's own decoder
    QByteArrayView extended;
};

// The server's VERSION packet: its version and the extensions it offers.
struct ServerVersion
{
    quint32 version = 0;
    QList<QPair<QByteArray, QByteArray>> extensions;
    bool offers(const QByteArray& name) const;
};

// limits@openssh.com's answer; a zero means no limit stated.
struct ServerLimits
{
    quint64 maxPacket = 0;
    quint64 maxRead = 0;
    quint64 maxWrite = 0;
    quint64 maxOpenHandles = 0;
};

// statvfs@openssh.com's answer (the fields a caller shows).
struct ServerSpace
{
    quint64 blockSize = 0;
    quint64 fragmentSize = 0;
    quint64 blocks = 0;
    quint64 freeBlocks = 0;
    quint64 availableBlocks = 0;
};

// Builds one request packet: begin() with its type (and id for all but
// INIT), the fields, then take() for the whole packet with its length.
class PacketWriter
{
public:
    explicit PacketWriter(Type type, qsizetype reserve = 64);
    PacketWriter(Type type, quint32 id, qsizetype reserve = 64);
    PacketWriter& u8(quint8 v);
    PacketWriter& u32(quint32 v);
    PacketWriter& u64(quint64 v);
    PacketWriter& string(QByteArrayView s);
    PacketWriter& attributes(const Attributes& a);
    QByteArray take();

private:
    QByteArray m_bytes;
};

// Bounds-checked reading of one packet's fields; once a read fails every
// later read fails too, and ok() is false.
class PacketReader
{
public:
    explicit PacketReader(QByteArrayView bytes) : m_bytes(bytes) {}
    quint8 u8();
    quint32 u32();
    quint64 u64();
    QByteArrayView string();
    bool attributes(Attributes& a);
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    qsizetype left() const { return m_bytes.size() - m_at; }

private:
    bool need(qsizetype n);
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// Cuts the channel's byte stream into packets (the length prefix removed).
class PacketStream
{
public:
    enum class Next { Packet, NeedMore, TooLarge };
    void append(QByteArrayView bytes) { m_buffer.append(bytes.data(), bytes.size()); }
    // The next whole packet's body (type byte first) into packet.
    Next take(QByteArray& packet);
    qsizetype buffered() const { return m_buffer.size() - m_at; }

private:
    QByteArray m_buffer;
    qsizetype m_at = 0;
};

// The check-file extension (the filexfer extensions draft): the server's
// digest of a file's bytes. The algorithms known here, strongest first, and
// each one's digest length in bytes (0 for a name not known here).
const QList<QByteArray>& checkFileAlgorithmsKnown();
int digestLength(QByteArrayView algorithm);
// What the server's VERSION offers of it: the algorithms known here that
// the extension's data names ("md5,sha1,sha256"), in our order; all of them
// where it names none; empty where the server announces no check-file-name
// (announced as "check-file-name" or "check-file").
QList<QByteArray> checkFileAlgorithms(const ServerVersion& version);

// Decoders; false when the packet is not what it claims to be.
bool decodeVersion(QByteArrayView packet, ServerVersion& out);
bool decodeReply(QByteArrayView packet, Reply& out);
bool decodeLimits(QByteArrayView extended, ServerLimits& out);
bool decodeSpace(QByteArrayView extended, ServerSpace& out);
// check-file's answer: "check-file", the algorithm used, then the digest
// as the rest of the packet (some servers leave out the leading name).
// False unless the algorithm is one of requested and the digest has its
// length.
bool decodeCheckFile(QByteArrayView extended, const QList<QByteArray>& requested, QByteArray& algorithm,
                     QByteArray& digest);

// Requests. Each returns the whole packet, ready for the channel.
QByteArray initPacket();
QByteArray pathPacket(Type type, quint32 id, QByteArrayView path);     // LSTAT, STAT, OPENDIR, REMOVE, ...
QByteArray handlePacket(Type type, quint32 id, QByteArrayView handle); // CLOSE, READDIR, FSTAT
QByteArray openPacket(quint32 id, QByteArrayView path, quint32 flags, const Attributes& attrs = {});
QByteArray readPacket(quint32 id, QByteArrayView handle, quint64 offset, quint32 length);
QByteArray writePacket(quint32 id, QByteArrayView handle, quint64 offset, QByteArrayView data);
// Fills in a WRITE packet that writePacket(0, handle, 0, {}) began and the
// caller grew by the data (read straight into it, saving a copy): its
// length, id, offset and data length.
void patchWritePacket(QByteArray& packet, quint32 id, quint64 offset, quint32 dataLength);
QByteArray mkdirPacket(quint32 id, QByteArrayView path, const Attributes& attrs = {});
QByteArray setstatPacket(quint32 id, QByteArrayView path, const Attributes& attrs);
QByteArray renamePacket(quint32 id, QByteArrayView from, QByteArrayView to);
QByteArray posixRenamePacket(quint32 id, QByteArrayView from, QByteArrayView to);
QByteArray limitsPacket(quint32 id);
QByteArray fsyncPacket(quint32 id, QByteArrayView handle);
QByteArray statvfsPacket(quint32 id, QByteArrayView path);
// check-file-name of the whole file (offset 0, length 0: to its end) as one
// digest (block size 0); algorithms: the names the server may choose from,
// comma-separated, preferred first.
QByteArray checkFileNamePacket(quint32 id, QByteArrayView path, QByteArrayView algorithms);

// The packet's type name for the log ("LSTAT"); "?" for an unknown one.
const char* typeName(quint8 type);
// A status code in words ("No such file").
QByteArray statusText(quint32 status);

} // namespace Sftp
