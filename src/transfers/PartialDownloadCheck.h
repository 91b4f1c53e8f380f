#pragma once
// Whether a binary download may continue the partial file an earlier,
// broken attempt left beside its target (REST at the partial file's size)
// or must start at byte 0 and replace it. The partial bytes are only worth
// keeping when they are the start of the file the server has now: the
// server's file must be larger (its exact size) and must not have changed
// since the partial file was last written (its time, UTC). gather() asks
// the server what decide() needs; decide() judges, without I/O.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class RemoteSession;

class PartialDownloadCheck
{
public:
    // NewDownload: an entry that starts and finds a partial file (left by
    // an earlier run, or by an entry that was removed). Resume: the entry
    // continues its own broken attempt (the user's Resume, or the run's
    // reconnect after a lost connection).
    enum class Origin { NewDownload, Resume };

    enum class Verdict {
        Continue,
        NoPartial,       // nothing to continue
        NotBinary,       // an offset means nothing after line-break conversion
        SizeUnknown,     // the server did not tell the size
        NotSmaller,      // the partial file is as large as the server's, or larger
        ChangedOnServer, // the server's file is newer than the partial file
        TimeUnknown,     // the server did not tell the time
    };

    struct Facts
    {
        qint64 partialSize = -1; // -1: no partial file
        QDateTime partialModified;
        qint64 serverSize = -1;   // -1: the server did not tell
        QDateTime serverModified; // UTC; invalid: the server did not tell
    };

    struct Decision
    {
        Verdict verdict = Verdict::NoPartial;
        qint64 offset = 0; // where the download starts: the partial size or 0
        QString logLine;   // what the log should say; may be empty
    };

    // The partial file's size and time, and, for a binary download with a
    // non-empty partial file, the size and (where it can still matter) the
    // time of host, each asked on its own (RemoteSession::statEachField):
    // a server that will not tell one of them is seen not to.
    static Facts gather(RemoteSession& session, const QByteArray& host, const QString& partialPath,
                        bool binary, Origin origin);
    // shownName names the file in the log line.
    static Decision decide(const Facts& facts, bool binary, Origin origin, const QString& shownName);
};
