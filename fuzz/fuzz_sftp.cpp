// Feeds arbitrary server bytes to the SFTP packet layer, split into chunks
// at places chosen by the input, and checks what it promises: packets stay
// within kMaxPacket, every decoded field lies inside its packet, a decoded
// packet gives the same reply however the stream was split, and what the
// writer builds the reader reads back.

#include "sftp/SftpPacket.h"

#include <cstddef>
#include <cstdint>

namespace {
// Traps instead of using assert, so the checks also hold in builds that define NDEBUG and the
// fuzzer sees a failure as a crash.
void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// An empty part passes wherever it points, since it gives no byte to read. Otherwise both its ends
// must lie within the packet's buffer.
bool inside(QByteArrayView part, const QByteArray& whole)
{
    return part.isEmpty() || (part.data() >= whole.constData() &&
                              part.data() + part.size() <= whole.constData() + whole.size());
}

struct Decoded
{
    bool version = false;
    bool reply = false;
    quint8 type = 0;
    quint32 id = 0;
    qsizetype names = 0;
    // A copy of its own: the reply's view points into the packet buffer, which the next take()
    // reuses.
    QByteArray data;
};

Decoded decode(const QByteArray& packet)
{
    Decoded d;
    check(packet.size() >= 1 && packet.size() <= Sftp::kMaxPacket);
    Sftp::ServerVersion version;
    d.version = Sftp::decodeVersion(packet, version);
    Sftp::Reply reply;
    d.reply = Sftp::decodeReply(packet, reply);
    if (d.reply) {
        d.type = reply.type;
        d.id = reply.id;
        d.names = reply.names.size();
        check(inside(reply.data, packet) && inside(reply.extended, packet));
        d.data = reply.data.toByteArray();
        // Summed over the names, so that an entry counted twice or read past the end shows up as
        // more bytes than the packet has.
        qsizetype bytes = 0;
        for (const Sftp::NameItem& n : std::as_const(reply.names))
            bytes += n.name.size() + n.longName.size();
        check(bytes <= packet.size());
        check(reply.handle.size() <= 256);
        Sftp::ServerLimits limits;
        Sftp::ServerSpace space;
        // The results are ignored: these two calls only run the decoders over arbitrary extended
        // bytes.
        Sftp::decodeLimits(reply.extended, limits);
        Sftp::decodeSpace(reply.extended, space);
        QByteArray algorithm, digest;
        // The digest must be strictly shorter than the extended data it was read from.
        if (Sftp::decodeCheckFile(reply.extended, Sftp::checkFileAlgorithmsKnown(), algorithm, digest))
            check(digest.size() == Sftp::digestLength(algorithm) && digest.size() < reply.extended.size());
    }
    if (d.version)
        for (const QByteArray& a : Sftp::checkFileAlgorithms(version))
            check(Sftp::digestLength(a) > 0);
    return d;
}

QList<Decoded> decodeStream(const char* bytes, qsizetype n, qsizetype chunk)
{
    QList<Decoded> out;
    Sftp::PacketStream stream;
    QByteArray packet;
    for (qsizetype at = 0; at < n; at += chunk) {
        stream.append(QByteArrayView(bytes + at, qMin(chunk, n - at)));
        // One chunk can complete several packets, so they are taken until more bytes are needed.
        for (;;) {
            const Sftp::PacketStream::Next next = stream.take(packet);
            // Ends the whole stream, keeping the packets decoded before it for the comparison.
            if (next == Sftp::PacketStream::Next::TooLarge)
                return out;
            if (next == Sftp::PacketStream::Next::NeedMore)
                break;
            out.append(decode(packet));
        }
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Gives 1 to 64 bytes, never a step of 0: a first byte of 200 gives 1 + 8 = 9.
    const qsizetype chunk = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = qsizetype(size - 1);

    const QList<Decoded> split = decodeStream(bytes, n, chunk);
    const QList<Decoded> whole = decodeStream(bytes, n, n > 0 ? n : 1);
    // Must come before the loop, which indexes both lists by the size of one.
    check(split.size() == whole.size());
    for (qsizetype i = 0; i < split.size(); ++i) {
        check(split[i].version == whole[i].version && split[i].reply == whole[i].reply);
        check(split[i].type == whole[i].type && split[i].id == whole[i].id);
        check(split[i].names == whole[i].names && split[i].data == whole[i].data);
    }

    // The writer's packets read back through the reader, whatever the bytes.
    const QByteArrayView text(bytes, qMin<qsizetype>(n, 4096));
    // Two strings of different length where possible: 5 bytes of text give a second one of 3.
    const QByteArray request = Sftp::renamePacket(7, text, text.sliced(text.size() / 2));
    // Skips the four-byte length prefix, so reading starts at the type.
    Sftp::PacketReader r(QByteArrayView(request).sliced(4));
    check(r.u8() == Sftp::Rename && r.u32() == 7);
    // The reads rely on && going left to right; atEnd() shows that nothing follows the second
    // string.
    check(r.string() == text && r.string() == text.sliced(text.size() / 2) && r.ok() && r.atEnd());
    return 0;
}
