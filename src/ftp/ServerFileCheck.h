#pragma once
// Whether a server file changed since a document was opened from it. At
// open the file is stamped (size, time, the hash of the bytes received);
// before a save it is asked again. Each way of asking is a probe, tried in
// order: MDTM and SIZE, then the listing row, then, for files up to
// kByteCompareLimit, the bytes themselves (fetched to a temporary file).
// A probe that is better where the server offers it (MlstProbe) goes first
// with addProbeFront. A probe that agrees on the size alone does not settle
// "unchanged": the next one (or the bytes) must compare a time. All waits
// run on the session's waiting forms.

#include "ftp/RemoteFileStamp.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class RemoteSession;

class RemoteStampProbe
{
public:
    virtual ~RemoteStampProbe() = default;
    // The server's stamp of path (absolute, the server's bytes); source
    // NoSource when this probe cannot tell.
    virtual RemoteFileStamp probe(const QByteArray& path) = 0;
};

class ServerFileCheck
{
public:
    static constexpr qint64 kByteCompareLimit = 4 * 1024 * 1024;

    enum Outcome { Unchanged, Changed, Deleted, NotPossible };
    struct Result
    {
        Outcome outcome = NotPossible;
        RemoteFileStamp now; // what the server said, when it said something
    };

    // tempFolder receives the listings and byte copies the probes fetch.
    ServerFileCheck(RemoteSession& session, const QString& tempFolder);
    ~ServerFileCheck();

    void addProbeFront(std::unique_ptr<RemoteStampProbe> probe);

    // The stamp of a file just fetched into received: the first probe that
    // answers, with the hash of the received bytes; without any, a stamp of
    // the received bytes alone when they are small enough to compare later.
    RemoteFileStamp stampAtOpen(const QByteArray& path, const QString& received);
    // The same with the hash (SHA-256) and size of the received bytes
    // already known, taken while they arrived: the file is not read again.
    RemoteFileStamp stampAtOpen(const QByteArray& path, const QByteArray& hash, qint64 size);
    // The stamp of a file just uploaded from sent: what the upload learnt
    // of it (learnt, when known) with the hash of the bytes sent, so no
    // further question goes to the server; else asked as at open.
    RemoteFileStamp stampAfterUpload(const QByteArray& path, const QString& sent,
                                     const RemoteFileStamp& learnt = {});
    Result check(const QByteArray& path, const RemoteFileStamp& recorded);
    // Whether the server has a file at path, as the first probe that can
    // tell says; false when none can.
    bool exists(const QByteArray& path);

    // The hash and size of a local file; false when it cannot be read.
    static bool hashFile(const QString& path, QByteArray* hash, qint64* size);

private:
    std::vector<std::unique_ptr<RemoteStampProbe>> m_probes; // without the byte compare
    std::unique_ptr<RemoteStampProbe> m_bytes;
};

// One MLST (RFC 3659) where the server offers it: size, time and mode in a
// single round trip. Says nothing where MLST is not offered.
class MlstProbe : public RemoteStampProbe
{
public:
    explicit MlstProbe(RemoteSession& session) : m_session(session) {}
    RemoteFileStamp probe(const QByteArray& path) override;

private:
    RemoteSession& m_session;
};

// MDTM and SIZE (in TYPE I: servers refuse SIZE in ASCII mode, and in TYPE
// A the count would not be the file's bytes).
class MdtmSizeProbe : public RemoteStampProbe
{
public:
    explicit MdtmSizeProbe(RemoteSession& session) : m_session(session) {}
    RemoteFileStamp probe(const QByteArray& path) override;

private:
    RemoteSession& m_session;
};

// LIST of the file's path, its row's size and date.
class ListingProbe : public RemoteStampProbe
{
public:
    explicit ListingProbe(RemoteSession& session) : m_session(session) {}
    RemoteFileStamp probe(const QByteArray& path) override;

private:
    RemoteSession& m_session;
};

// The file's bytes, fetched in TYPE I and hashed; a file that grows past
// the limit is stopped there (its size then is known to exceed it).
class ByteCompareProbe : public RemoteStampProbe
{
public:
    ByteCompareProbe(RemoteSession& session, const QString& tempFolder, qint64 limit)
        : m_session(session), m_tempFolder(tempFolder), m_limit(limit)
    {
    }
    RemoteFileStamp probe(const QByteArray& path) override;

private:
    RemoteSession& m_session;
    QString m_tempFolder;
    qint64 m_limit;
};
