#include "transfers/RecursiveDelete.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "remote/RemoteSession.h"
#include "transfers/RemoteFolderLister.h"
#include "transfers/RemotePaths.h"

RecursiveDelete::RecursiveDelete(RemoteSession& session, MainWindowState& state, RemoteFolderLister& lister,
                                 Hooks hooks)
    : m_session(session), m_state(state), m_lister(lister), m_hooks(std::move(hooks))
{
}

void RecursiveDelete::log(const QString& text) const
{
    if (m_hooks.log)
        m_hooks.log(text);
}

void RecursiveDelete::reportProgress() const
{
    if (m_hooks.progress)
        m_hooks.progress(m_counts);
}

bool RecursiveDelete::stopNow()
{
    // A lost connection stops the walk as Abort does: every further
    // command would only fail.
    if (m_state.StopRequested || !m_session.isConnected())
        m_counts.stopped = true;
    return m_counts.stopped;
}

void RecursiveDelete::refused(const QByteArray& path, int& count)
{
    ++count;
    m_notDeleted.append(RemoteText::decode(path).replace(u'\r', u' ').replace(u'\n', u' '));
    reportProgress();
}

bool RecursiveDelete::deleteFolder(const QByteArray& parentDir, const QByteArray& name)
{
    const QByteArray path = RemotePaths::join(parentDir, name);
    // The row the user chose may be a link that its listing showed as a
    // folder: it is left alone, as links chosen in the list are.
    if (stopNow())
        return false;
    if (!m_lister.isRealFolder(path, m_hooks.log)) {
        ++m_counts.foldersRefused;
        reportProgress();
        return false;
    }
    return deleteTree(path);
}

bool RecursiveDelete::deleteTree(const QByteArray& path)
{
    if (stopNow())
        return false;
    const std::optional<QVector<RemoteEntry>> rows = m_lister.list(path, m_hooks.log);
    if (!rows) {
        refused(path, m_counts.foldersRefused);
        return false;
    }
    bool empty = true;
    for (const RemoteEntry& row : *rows) {
        if (stopNow())
            return false;
        const QByteArray child = RemotePaths::join(path, row.RawName);
        // Only a real folder is walked; a link to one is deleted as the
        // link it is, so the walk never reaches outside the tree.
        const bool gone = row.isFolder() ? deleteTree(child) : deleteFile(child);
        empty = empty && gone;
    }
    if (stopNow())
        return false;
    // A folder whose content was not all deleted is still asked to go: the
    // server's answer (refused) is what the log shows.
    const bool removed = removeFolder(path);
    return removed && empty;
}

bool RecursiveDelete::removeFolder(const QByteArray& path)
{
    if (!m_session.removeFolder(path)) {
        refused(path, m_counts.foldersRefused);
        return false;
    }
    ++m_counts.foldersDeleted;
    reportProgress();
    return true;
}

bool RecursiveDelete::deleteFile(const QByteArray& path)
{
    if (stopNow())
        return false;
    if (!RemoteText::isSendable(path)) {
        log(QStringLiteral("Not deleted: \"%1\" contains a line break.")
                .arg(RemoteText::decode(path).replace(u'\r', u' ').replace(u'\n', u' ')));
        refused(path, m_counts.filesRefused);
        return false;
    }
    if (!m_session.remove(path)) {
        refused(path, m_counts.filesRefused);
        return false;
    }
    ++m_counts.filesDeleted;
    reportProgress();
    return true;
}

void RecursiveDelete::add(const Counts& counts, const QStringList& notDeleted)
{
    m_counts.filesDeleted += counts.filesDeleted;
    m_counts.foldersDeleted += counts.foldersDeleted;
    m_counts.filesRefused += counts.filesRefused;
    m_counts.foldersRefused += counts.foldersRefused;
    m_counts.stopped = m_counts.stopped || counts.stopped;
    m_notDeleted += notDeleted;
}

QString RecursiveDelete::summaryOf(const Counts& counts)
{
    QString text = QStringLiteral("%1 file(s) and %2 folder(s) deleted")
                       .arg(counts.filesDeleted)
                       .arg(counts.foldersDeleted);
    if (counts.filesRefused || counts.foldersRefused)
        text += QStringLiteral(", not deleted: %1 file(s), %2 folder(s)")
                    .arg(counts.filesRefused)
                    .arg(counts.foldersRefused);
    if (counts.stopped)
        text += QStringLiteral(", stopped");
    return text;
}
