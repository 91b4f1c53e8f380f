// Feeds arbitrary control-connection bytes to the reply parser, split into
// chunks at places chosen by the input, and checks what it promises: lines
// stay bounded, codes are real reply codes taken from the line itself, and
// the result does not depend on how the bytes were split.

#include "ftp/FtpReplyParser.h"

#include <cstddef>
#include <cstdint>

namespace {
void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the chunk size, the rest is the stream.
    const qsizetype chunk = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = qsizetype(size - 1);

    FtpReplyParser split;
    QList<FtpReplyParser::Item> splitItems;
    for (qsizetype at = 0; at < n; at += chunk)
        split.feed(bytes + at, qMin(chunk, n - at), splitItems);

    FtpReplyParser whole;
    QList<FtpReplyParser::Item> wholeItems;
    whole.feed(bytes, n, wholeItems);

    check(splitItems.size() == wholeItems.size());
    for (qsizetype i = 0; i < wholeItems.size(); ++i) {
        const FtpReplyParser::Item& a = wholeItems.at(i);
        const FtpReplyParser::Item& b = splitItems.at(i);
        check(a.line == b.line && a.code == b.code && a.malformed == b.malformed &&
              a.truncated == b.truncated);
        check(a.line.size() <= FtpReplyParser::kMaxLine);
        check(!a.line.contains('\n'));
        if (a.code != 0) {
            check(a.code >= 100 && a.code <= 599);
            check(FtpReplyParser::replyCode(a.line) == a.code);
            check(!a.malformed);
        }
        QHostAddress host;
        quint16 port = 0;
        if (FtpReplyParser::parsePassive(a.line, host, port))
            check(port != 0 && host.protocol() == QAbstractSocket::IPv4Protocol);
    }
    return 0;
}
