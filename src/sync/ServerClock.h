#pragma once
// How the times a server lists relate to this computer's clock. Listings
// show "dd.mm.yyyy hh:nn": a machine listing's UTC time shown in local time,
// or a LIST line's time, which is the server's local time in a zone nobody
// names. Read as local time, a listed time is "lead" seconds ahead of the
// moment on this computer's clock. The lead is learnt once per site: from
// files this program uploaded (their upload moment against the listing
// afterwards; this also catches a server clock that is simply wrong), or
// from the time a stat gives (MDTM, UTC) beside the listed one. Listed
// times have minutes at best (a day for lines that show only the year).

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct ServerClock
{
    enum class Source { Unknown, Stored, Uploads, StatBesideListing };

    Source source = Source::Unknown;
    int lead = 0;  // seconds the listed times are ahead of this computer's clock
    int slack = 0; // how far the learnt lead itself may be off

    bool known() const { return source != Source::Unknown; }

    // A listed time as the moment it names read as local time (UTC), and
    // how many seconds it covers (60, or a day when it shows midnight: a
    // line with the year instead of the time). Invalid for an empty text.
    static QDateTime listedAsLocal(const QString& listed, int* precision = nullptr);

    // The lead from one file's listed time beside its exact time (a stat).
    static std::optional<int> leadFromStat(const QString& listed, const QDateTime& exactUtc);
    // The lead from files this program uploaded: each pair is the moment the
    // upload ended on this clock and the file's listed time afterwards.
    static std::optional<int> leadFromUploads(const QList<QPair<QDateTime, QString>>& uploads);

    QString describe() const;
};
