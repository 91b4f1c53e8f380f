/*
 * Reads server folders into memory through one session, and decides whether a chosen path is a
 * real folder or a link shown as one. list() and listedRow() both fetch through listWith(), which
 * enters the folder before listing it, so a fetch also moves the session's current folder. Two
 * stores spare requests: m_kept holds rows handed in beforehand, m_listedRows the last plain
 * listing, where isRealFolder() looks up the path's name in its parent.
 */
#include "transfers/RemoteFolderLister.h"

#include "common/RemoteText.h"
#include "remote/RemoteSession.h"

RemoteFolderLister::RemoteFolderLister(RemoteSession& session) : m_session(session) {}

std::optional<QVector<RemoteEntry>> RemoteFolderLister::list(const QByteArray& absolutePath,
                                                             const std::function<void(const QString&)>& log)
{
    // Kept rows are moved out and their entry erased, so they serve one call and a second list()
    // of the folder asks the server. The lookup compares the path's exact bytes, and the rows come
    // back as handed in, without listWith()'s filter.
    if (const auto kept = m_kept.find(absolutePath); kept != m_kept.end()) {
        QVector<RemoteEntry> rows = std::move(*kept);
        m_kept.erase(kept);
        return rows;
    }
    return listWith(ListingUse::Walk, absolutePath, log);
}

void RemoteFolderLister::keep(const QByteArray& absolutePath, QVector<RemoteEntry> rows)
{
    m_kept.insert(absolutePath, std::move(rows));
}

std::optional<RemoteEntry> RemoteFolderLister::listedRow(const QByteArray& folder, const QByteArray& name,
                                                         const std::function<void(const QString&)>& log)
{
    // Only the last folder asked about is held. A failed listing leaves m_listedRows empty, so the
    // next question tries again.
    if (!m_listedRows || m_listedFolder != folder) {
        m_listedFolder = folder;
        m_listedRows = listWith(ListingUse::Plain, folder, log);
    }
    if (m_listedRows) {
        for (const RemoteEntry& row : *m_listedRows) {
            if (row.RawName == name)
                return row;
        }
    }
    return std::nullopt;
}

std::optional<QVector<RemoteEntry>>
RemoteFolderLister::listWith(ListingUse use, const QByteArray& absolutePath,
                             const std::function<void(const QString&)>& givenLog)
{
    // The log is optional for every caller.
    const auto log = [&givenLog](const QString& text) {
        if (givenLog)
            givenLog(text);
    };
    const QString shown = RemoteText::decode(absolutePath);
    if (!RemoteText::isSendable(absolutePath)) {
        log(QStringLiteral("Skipped the folder \"%1\": its name contains a line break.")
                .arg(QString(shown).replace(u'\r', u' ').replace(u'\n', u' ')));
        return std::nullopt;
    }
    if (!m_session.enterFolder(absolutePath)) {
        log(QStringLiteral("Skipped the folder \"%1\": the server did not change into it.").arg(shown));
        return std::nullopt;
    }
    QVector<RemoteEntry> listed;
    if (!m_session.list({}, use, listed)) {
        log(QStringLiteral("Skipped the folder \"%1\": it could not be listed.").arg(shown));
        return std::nullopt;
    }
    QVector<RemoteEntry> rows;
    rows.reserve(listed.size());
    // A row for the folder itself or its parent would lead a recursive walk in circles or out of
    // its tree.
    for (RemoteEntry& row : listed) {
        if (!row.isParent() && row.RawName != ".")
            rows.append(std::move(row));
    }
    return rows;
}

bool RemoteFolderLister::isRealFolder(const QByteArray& absolutePath,
                                      const std::function<void(const QString&)>& givenLog)
{
    const auto log = [&givenLog](const QString& text) {
        if (givenLog)
            givenLog(text);
    };
    if (!m_session.capabilities().listingsMayHideLinks)
        return true;
    const qsizetype slash = absolutePath.lastIndexOf('/');
    const QByteArray name = absolutePath.mid(slash + 1);
    if (slash < 0 || name.isEmpty())
        return true; // the root, or a path of no folder: nothing lists it as a link
    // "/a/b" gives parent "/a" and name "b"; for "/a" the slash is at 0 and left(0) would be
    // empty, so the root is named outright.
    const QByteArray parent = slash == 0 ? QByteArray("/") : absolutePath.left(slash);
    const std::optional<RemoteEntry> row = listedRow(parent, name, givenLog);
    if (row && row->isFolder())
        return true;
    // A missing row, a failed parent listing and a row of another kind all end in false: in doubt
    // the folder is not walked.
    if (row && row->isLink())
        log(QStringLiteral("Not walked: \"%1\" is a link.").arg(RemoteText::decode(absolutePath)));
    else
        log(QStringLiteral("Skipped the folder \"%1\": it is not listed as a folder.")
                .arg(RemoteText::decode(absolutePath)));
    return false;
}
