#include "remote/ui/RemoteListing.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "config/AppSettings.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/RemoteFileStamp.h"
#include "ftp/TemporaryUploadName.h"
#include "remote/RemoteListModel.h"
#include "remote/RemoteSession.h"
#include "remote/ui/RemoteListView.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
// History items keep the path as the server sent it; the text is its decoded form.
constexpr int kRawPathRole = Qt::UserRole;
} // namespace

RemoteListing::RemoteListing(MainWindowState& state, RemoteSession& session, const AppSettings& settings,
                             RemoteListModel& model, RemoteListView& view, QComboBox* history,
                             DisplayLineProcessor* display, QObject* parent)
    : QObject(parent), m_state(state), m_settings(settings), m_model(model), m_view(view), m_history(history),
      m_display(display)
{
    setSession(session);
    if (m_view.model() != &m_model)
        m_view.setModel(&m_model);
    m_view.setState(&m_state);
    m_model.setSortOrder(m_state.SortColumn < 0 ? ColumnName : m_state.SortColumn, m_state.SortDescending);
    m_view.showSortOrder(m_model.sortColumn(), m_model.sortDescending());
    connect(&m_view, &RemoteListView::columnClicked, this, &RemoteListing::sortByColumn);
    connect(&m_view, &RemoteListView::selectionChanged, this, &RemoteListing::listChanged);
    if (m_history) {
        m_history->setObjectName(QStringLiteral("History"));
        m_history->setEditable(true);
        m_history->setInsertPolicy(QComboBox::NoInsert);
        m_history->setDuplicatesEnabled(false);
        // Enter is taken before the box sees it, so that it cannot also
        // count as a choice of an item with the same text.
        m_history->lineEdit()->installEventFilter(this);
        // In the window the focus sits on the box, which hands its keys to
        // the line edit directly, past that filter: Enter then arrives as
        // the line edit's returnPressed.
        connect(m_history->lineEdit(), &QLineEdit::returnPressed, this, &RemoteListing::goToHistoryText);
        connect(m_history, &QComboBox::activated, this, &RemoteListing::goToHistoryText);
    }
}

void RemoteListing::setSession(RemoteSession& session)
{
    disconnect(m_folderConnection);
    m_session = &session;
    m_folderConnection =
        connect(m_session, &RemoteSession::currentFolderReported, this, &RemoteListing::folderReported);
}

void RemoteListing::folderReported(const QByteArray& folder)
{
    m_state.CurrentRemoteDir = folder;
    updatePathHistory();
}

void RemoteListing::log(const QString& text)
{
    if (m_display)
        m_display->writeLog(text);
}

void RemoteListing::refreshListing(int focusIndex)
{
    if (!m_state.isConnected())
        return;
    m_state.setBusy(true);
    m_state.ListingLines.clear();
    QVector<RemoteEntry> rows;
    ListingDetails details;
    // The old rows go before the new ones are built, so that two large
    // listings are never in memory at once.
    details.beforeRows = [this] { m_model.beginRefill(); };
    const RemoteResult listed = m_session->list(QByteArray(), ListingUse::Browse, rows, details);
    m_state.ListingLines = std::move(details.lines);
    m_machineListing = details.machine;
    // The transfer's figures go before the rows are rebuilt: the window
    // then fills these panels for the page in front again.
    m_state.beginPanelUpdate();
    for (int panel : {MainWindowState::PercentPanel, MainWindowState::SizePanel, MainWindowState::RatePanel})
        m_state.setPanelText(panel, QString());
    m_state.endPanelUpdate();
    if (listed) {
        m_state.ServerIsWindows = details.serverIsWindows;
        hideTemporaryUploads(rows);
        if (details.skippedLines > 0)
            log(tr("%n line(s) of the listing could not be read and were skipped.", nullptr,
                   details.skippedLines));
        m_model.endRefill(std::move(rows));
    } else {
        m_model.clear(); // rows of an earlier listing would show another folder, or another server
    }
    m_state.setBusy(false);
    if (!listed)
        showListingFailure(listed.serverText);
    if (focusIndex >= 0 && focusIndex < m_model.rowCount())
        m_view.selectionModel()->setCurrentIndex(m_model.index(focusIndex, 0), QItemSelectionModel::NoUpdate);
}

void RemoteListing::showListingFailure(const QString& reason)
{
    QString why = reason;
    if (why.isEmpty())
        why = tr("no reason given");
    const QString text =
        tr("Cannot list the folder \"%1\": %2").arg(RemoteText::decode(m_state.CurrentRemoteDir), why);
    log(text);
    m_state.setPanelText(MainWindowState::MessagePanel, text);
}

void RemoteListing::hideTemporaryUploads(QList<RemoteEntry>& rows)
{
    // A save's temporary file is in use while it runs, possibly by another
    // instance; one that a dropped save left behind is removed by the
    // transfer runner, which recorded it, never on the strength of its name.
    rows.removeIf([](const RemoteEntry& row) {
        return !row.isFolder() && !row.isLink() && TemporaryUploadName::matches(row.RawName);
    });
}

bool RemoteListing::changeRemoteDir(const QByteArray& dir)
{
    if (!m_state.isConnected())
        return false;
    if (dir.isEmpty() || !RemoteText::isSendable(dir)) {
        log(tr("Cannot change to the folder \"%1\": its name contains a line break.")
                .arg(RemoteText::decode(dir).replace(u'\r', u' ').replace(u'\n', u' ')));
        return false;
    }
    const RemoteResult changed = m_session->changeFolder(dir);
    m_cwdRefusal = changed ? QString() : changed.serverText;
    // Where a refused change left the session is asked all the same.
    if (!changed)
        m_session->printFolder();
    refreshListing(-1);
    return changed.ok();
}

void RemoteListing::goToParentDir()
{
    if (!m_state.isConnected())
        return;
    if (!m_session->changeToParent())
        m_session->printFolder();
    refreshListing(-1);
}

void RemoteListing::updatePathHistory()
{
    if (!m_history)
        return;
    const QByteArray& dir = m_state.CurrentRemoteDir;
    for (int i = 0; i < m_history->count(); ++i) {
        if (m_history->itemData(i, kRawPathRole).toByteArray() == dir) {
            m_history->setCurrentIndex(i);
            return;
        }
    }
    if (dir.isEmpty())
        return;
    const QString text = RemoteText::decode(dir);
    int at = 0;
    while (at < m_history->count()) {
        const QString other = m_history->itemText(at);
        const int c = text.compare(other, Qt::CaseInsensitive);
        if (c < 0 || (c == 0 && text < other))
            break;
        ++at;
    }
    m_history->insertItem(at, text, dir);
    m_history->setCurrentIndex(at);
}

void RemoteListing::clearHistory()
{
    if (m_history)
        m_history->clear();
}

void RemoteListing::historyClearAndAdd(const QByteArray& dir)
{
    clearHistory();
    const QByteArray kept = m_state.CurrentRemoteDir;
    m_state.CurrentRemoteDir = dir;
    updatePathHistory();
    m_state.CurrentRemoteDir = kept;
}

void RemoteListing::clearList()
{
    m_model.clear();
    m_state.ListingLines.clear();
}

std::optional<RemoteEntry> RemoteListing::listedRow(const QByteArray& folder, const QByteArray& name) const
{
    if (AddTrailingSlash(folder) != AddTrailingSlash(m_state.CurrentRemoteDir))
        return std::nullopt;
    const int row = m_model.rowOfName(name);
    if (row < 0)
        return std::nullopt;
    return m_model.entry(row);
}

void RemoteListing::updateSavedFile(const QByteArray& path, const RemoteFileStamp& now)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    if (!m_state.isConnected() || folder != AddTrailingSlash(m_state.CurrentRemoteDir))
        return;
    const int row = m_model.rowOfName(path.mid(slash + 1));
    if (row < 0) {
        refreshListing(-1);
        return;
    }
    RemoteEntry entry = m_model.entry(row);
    if (now.size >= 0) {
        entry.RawSize = QString::number(now.size);
        entry.SizeRounded = false;
    }
    if (now.modified.isValid())
        entry.Modified = now.modified.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    if (now.plainFile) {
        // A save through a temporary file leaves a file of its own, also where a link was.
        entry.Kind = RemoteEntry::kindFile();
        entry.LinkTarget.clear();
        if (entry.SubItemCount > 7)
            entry.SubItemCount = 7;
        if (entry.Icon == IconLink)
            entry.Icon = IconFile;
    }
    if (now.mode >= 0 && entry.Attributes.size() == 10) {
        QString text = entry.Attributes;
        text[0] = u'-';
        for (int i = 0; i < 9; ++i)
            text[i + 1] = (now.mode & (0400 >> i)) ? QChar(u"rwx"[i % 3]) : QChar(u'-');
        const auto special = [&](int at, int bit, QChar on) {
            if (now.mode & bit)
                text[at] = text.at(at) == u'-' ? on.toUpper() : on;
        };
        special(3, 04000, u's');
        special(6, 02000, u's');
        special(9, 01000, u't');
        entry.Attributes = text;
    }
    m_model.updateEntry(row, entry);
    emit listChanged();
}

void RemoteListing::sortByColumn(int column)
{
    const int current = m_state.SortColumn < 0 ? ColumnName : m_state.SortColumn;
    m_state.SortDescending = column == current ? !m_state.SortDescending : false;
    m_state.SortColumn = column;
    m_model.setSortOrder(column, m_state.SortDescending);
    m_view.showSortOrder(column, m_state.SortDescending);
}

void RemoteListing::goToHistoryText()
{
    if (!m_history || m_state.busy())
        return;
    const QString text = m_history->currentText();
    // An item chosen from the list goes by its own bytes; a typed path as UTF-8.
    const int index = m_history->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QByteArray dir =
        index >= 0 ? m_history->itemData(index, kRawPathRole).toByteArray() : RemoteText::encode(text);
    if (dir == m_state.CurrentRemoteDir || !m_state.isConnected())
        return;
    if (changeRemoteDir(dir))
        return;
    // The listing shows the folder the server stayed in; the box keeps what
    // was typed, to be corrected.
    if (!m_cwdRefusal.isEmpty()) {
        const QString why = tr("Cannot change to the folder \"%1\": %2").arg(text, m_cwdRefusal);
        log(why);
        m_state.setPanelText(MainWindowState::MessagePanel, why);
    }
    m_history->setEditText(text);
    m_history->lineEdit()->selectAll();
}

bool RemoteListing::eventFilter(QObject* watched, QEvent* event)
{
    // The event type first: while the box is being destroyed it still gets
    // events, and it is no longer a QComboBox then.
    if (event->type() == QEvent::KeyPress && m_history && watched == m_history->lineEdit()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            goToHistoryText();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString RemoteListing::selectionSummary() const
{
    const QList<int> rows = m_view.selectedRows();
    qint64 total = 0;
    for (int row : rows) {
        bool ok = false;
        const qint64 size = m_model.entry(row).RawSize.toLongLong(&ok);
        if (ok)
            total += size;
    }
    return tr("%1 object(s) selected (%2)").arg(rows.size()).arg(FormatFileSize(total, true));
}
