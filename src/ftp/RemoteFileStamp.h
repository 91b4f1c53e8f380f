#pragma once
// What the server says about one file at one moment: whether it is there,
// its size and modification time, and (when the bytes themselves were read)
// their hash. Two stamps of the same file tell whether it changed in
// between, judged only by what both of them carry.

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct RemoteFileStamp
{
    // Where the stamp came from; NoSource: the server could not tell.
    enum Source { NoSource, Mlst, MdtmSize, Listing, Bytes };

    Source source = NoSource;
    bool exists = false;
    qint64 size = -1;   // bytes; -1 unknown
    QDateTime modified; // UTC; invalid when unknown
    QString listedTime; // the listing row's date, as the row shows it
    QByteArray hash;    // SHA-256 of the file's bytes; empty when not read
    int mode = -1;      // permission bits where the source gave them; -1 unknown
    // Known to be a file of its own, not a link (a save renamed one over it).
    bool plainFile = false;

    bool known() const { return source != NoSource; }
    // At least one property both stamps carry (a missing file compares
    // with anything).
    bool comparableWith(const RemoteFileStamp& later) const;
    // later shows a change: gone, or a property both carry differs.
    bool differsFrom(const RemoteFileStamp& later) const;
    // The modification time for people ("2026-12-21 04:12:07 UTC"), or
    // the listed date, or "unknown".
    QString timeText() const;
    QString sourceName() const;

    // The values of "213 ..." replies: MDTM's "YYYYMMDDHHMMSS[.sss]" (UTC,
    // RFC 3659) and SIZE's byte count. Invalid / -1 when unreadable.
    static QDateTime parseMdtmReply(const QByteArray& line);
    static qint64 parseSizeReply(const QByteArray& line);
};
