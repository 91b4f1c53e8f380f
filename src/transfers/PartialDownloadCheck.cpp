#include "transfers/PartialDownloadCheck.h"

#include "remote/RemoteSession.h"

#include <QFileInfo>
#include <QStringList>

namespace {

QString utcText(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

} // namespace

PartialDownloadCheck::Facts PartialDownloadCheck::gather(RemoteSession& session, const QByteArray& host,
                                                         const QString& partialPath, bool binary,
                                                         Origin origin)
{
    Facts facts;
    const QFileInfo partial(partialPath);
    if (partial.isFile()) {
        facts.partialSize = partial.size();
        facts.partialModified = partial.lastModified().toUTC();
    }
    if (!binary || facts.partialSize <= 0)
        return facts;
    RemoteFileInfo server;
    session.statEachField(host, RemoteFileInfo::Size, server);
    if (server.known.testFlag(RemoteFileInfo::Size))
        facts.serverSize = server.size;
    // Without a size only a Resume continues; with a size that rules the
    // partial file out, the time cannot change the verdict.
    if (facts.serverSize < 0 ? origin == Origin::NewDownload : facts.serverSize <= facts.partialSize)
        return facts;
    session.statEachField(host, RemoteFileInfo::Time, server);
    if (server.known.testFlag(RemoteFileInfo::Time))
        facts.serverModified = server.modified;
    return facts;
}

PartialDownloadCheck::Decision PartialDownloadCheck::decide(const Facts& facts, bool binary, Origin origin,
                                                            const QString& shownName)
{
    const bool resume = origin == Origin::Resume;
    const QString fromStart = QStringLiteral(": downloading it again from the start.");
    if (!binary) {
        // A new ASCII download never looks at partial files; only a Resume
        // the user expected to continue is told why it does not.
        return {Verdict::NotBinary, 0,
                resume
                    ? QStringLiteral("An ASCII transfer cannot continue where it broke off: %1 is downloaded "
                                     "again from the start.")
                          .arg(shownName)
                    : QString()};
    }
    if (facts.partialSize <= 0)
        return {Verdict::NoPartial, 0, QString()};
    if (facts.serverSize >= 0 && facts.partialSize >= facts.serverSize) {
        return {Verdict::NotSmaller, 0,
                QStringLiteral("The partial file of %1 has %2 bytes and the file on the server %3")
                        .arg(shownName)
                        .arg(facts.partialSize)
                        .arg(facts.serverSize) +
                    fromStart};
    }
    // A server's time mostly has whole seconds: a file changed within the
    // same second after the partial file's last write looks older. That is
    // left to the size check; asking for a second's margin would refuse
    // every download that broke within a second of the file's upload.
    if (facts.serverModified.isValid() && facts.serverModified >= facts.partialModified) {
        return {
            Verdict::ChangedOnServer, 0,
            QStringLiteral("%1 changed on the server since its partial file was written (the server's file: "
                           "%2, the partial file: %3)")
                    .arg(shownName, utcText(facts.serverModified), utcText(facts.partialModified)) +
                fromStart};
    }
    // What is left is a fact the server would not tell. A new download
    // cannot know whose bytes the partial file holds, so it starts afresh.
    // A Resume continues all the same: the user chose to go on with the
    // entry's own broken attempt (or the run reconnected in the middle of
    // it), and the server can still refuse REST.
    if (facts.serverSize < 0 && !resume)
        return {Verdict::SizeUnknown, 0,
                QStringLiteral("The server does not tell the size of %1, so its partial "
                               "file cannot be continued safely")
                        .arg(shownName) +
                    fromStart};
    if (!facts.serverModified.isValid() && !resume)
        return {
            Verdict::TimeUnknown, 0,
            QStringLiteral("The server does not tell when %1 was last changed, so its partial file may hold "
                           "another version")
                    .arg(shownName) +
                fromStart};
    QString line = resume ? QStringLiteral("Resuming the download of %1 at byte %2")
                          : QStringLiteral("Continuing %1 at byte %2 from its partial file");
    line = line.arg(shownName).arg(facts.partialSize);
    QStringList unknown;
    if (facts.serverSize < 0)
        unknown << QStringLiteral("size");
    if (!facts.serverModified.isValid())
        unknown << QStringLiteral("time");
    if (!unknown.isEmpty())
        line += QStringLiteral(" (the server does not tell its %1; resumed all the same)")
                    .arg(unknown.join(QStringLiteral(" or ")));
    return {Verdict::Continue, facts.partialSize, line};
}
