/*
 * Compares the server's file with what was recorded of it before a save goes over it, and lets the
 * user decide when the two differ. recordOpen() and recordUpload() put a stamp into the document's
 * record; allowSave() checks against it and, on a change, goes through ask() and perhaps compare()
 * or uploadCopy(). The document may close while the server or a dialog is waited for, so these
 * methods test a DocumentGuard before using the record again. True from allowSave() means the
 * caller may upload; false means the server's file is to be left alone.
 */
#include "documents/SaveConflictGuard.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TempFolder.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentPages.h"
#include "documents/DocumentText.h"
#include "documents/ReceivedBytes.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/ServerFileCheck.h"
#include "remote/RemoteSession.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryFile>

namespace {
QString decoded(const QByteArray& bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString sizeText(qint64 size)
{
    return size < 0 ? QStringLiteral("size unknown") : QStringLiteral("%1 bytes").arg(size);
}

// Keeps the closing slash, so a new name can be appended directly: "/www/a.html" gives "/www/"
// here and "a.html" from nameOf(). Without a slash this is empty and nameOf() gives the whole
// path.
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}
} // namespace

SaveConflictGuard::SaveConflictGuard(MainWindowState& state, RemoteSession& session, DocumentPages& pages,
                                     DisplayLineProcessor* log)
    : m_state(state), m_session(session), m_pages(pages), m_log(log),
      m_lastFound(std::make_unique<RemoteFileStamp>())
{
}

SaveConflictGuard::~SaveConflictGuard() = default;

// The reference shows the latest check: the next allowSave() overwrites it, so copy the stamp to
// keep it.
const RemoteFileStamp& SaveConflictGuard::lastFound() const
{
    return *m_lastFound;
}

void SaveConflictGuard::writeLog(const QString& text)
{
    if (m_log)
        m_log->writeLog(text);
}

QString SaveConflictGuard::tempFolder() const
{
    return m_state.TempFolder.isEmpty() ? TempFolder::instancePath() : m_state.TempFolder;
}

ServerFileCheck SaveConflictGuard::makeCheck() const
{
    return ServerFileCheck(m_session, tempFolder());
}

QByteArray SaveConflictGuard::copyName(const QByteArray& name, const QDateTime& when, int n)
{
    // The extension stays last, so the copy opens as the same kind of file.
    qsizetype dot = name.lastIndexOf('.');
    // "README" has no dot and ".htaccess" only a leading one; both get the tag at the end.
    if (dot <= 0)
        dot = name.size();
    QByteArray tag = " (conflict " + when.toString(QStringLiteral("yyyy-MM-dd HHmm")).toUtf8();
    // The first copy of a minute carries no number; with n = 2, "page.html" gets a name ending in
    // " 2).html".
    if (n > 1)
        tag += ' ' + QByteArray::number(n);
    return name.left(dot) + tag + ')' + name.mid(dot);
}

void SaveConflictGuard::recordOpen(DocumentRecord* tab, const QByteArray& path, const ReceivedBytes& received)
{
    ServerFileCheck check = makeCheck();
    // received must have taken the file before this: until then its digest is empty and its size
    // -1.
    tab->ServerStamp = check.stampAtOpen(path, received.digest(), received.size());
    if (!tab->ServerStamp.known())
        writeLog(QStringLiteral("%1 cannot be checked for changes on the server before a save (no time, size "
                                "or listing, and too large to compare)")
                     .arg(tab->FileName));
}

void SaveConflictGuard::recordUpload(DocumentRecord* tab, const QByteArray& path, const QString& local,
                                     const RemoteFileStamp& learnt)
{
    ServerFileCheck check = makeCheck();
    // Replaces the earlier stamp, so the next save is compared with what was just uploaded and not
    // with the version before it.
    tab->ServerStamp = check.stampAfterUpload(path, local, learnt);
}

bool SaveConflictGuard::allowSave(DocumentRecord* tab, const QByteArray& path)
{
    *m_lastFound = {};
    // Reset together with m_lastFound ahead of the early returns, so a save that was not checked
    // does not show the previous result.
    m_lastUnchanged = false;
    if (!tab->ServerStamp.known()) {
        writeLog(
            QStringLiteral("Saving %1 without a check for changes on the server: nothing to compare with")
                .arg(tab->FileName));
        return true;
    }
    DocumentGuard guard(tab);
    ServerFileCheck check = makeCheck();
    // One MLST answers size, time and mode at once where the server has it.
    check.addProbeFront(std::make_unique<MlstProbe>(m_session));
    // A copy: the check waits for the server, and the document may close meanwhile.
    const RemoteFileStamp recorded = tab->ServerStamp;
    const ServerFileCheck::Result result = check.check(path, recorded);
    if (!guard)
        return false;
    *m_lastFound = result.now;
    switch (result.outcome) {
    case ServerFileCheck::Unchanged:
        m_lastUnchanged = true;
        return true;
    // A check that could not be made does not block saving; only a change or deletion actually
    // found leads to the question.
    case ServerFileCheck::NotPossible:
        writeLog(QStringLiteral("Could not check whether %1 changed on the server; saving as before")
                     .arg(tab->FileName));
        return true;
    case ServerFileCheck::Changed:
    case ServerFileCheck::Deleted:
        break;
    }
    const bool deleted = result.outcome == ServerFileCheck::Deleted;
    writeLog(QStringLiteral("%1 was %2 on the server since it was opened (found by %3)")
                 .arg(tab->FileName, deleted ? QStringLiteral("deleted") : QStringLiteral("changed"),
                      result.now.sourceName()));
    switch (ask(tab, deleted, result.now, path)) {
    // ask() and compare() give Overwrite only while the document is still open, so tab can be used
    // here without another test.
    case Answer::Overwrite:
        writeLog(QStringLiteral("Overwriting %1 on the server").arg(tab->FileName));
        return true;
    case Answer::Copy:
        if (guard)
            uploadCopy(tab, path);
        // False even when the copy went up: the caller must not upload over the server's file as
        // well.
        return false;
    case Answer::Cancel:
        break;
    }
    writeLog(QStringLiteral("Not saved: %1 (changed on the server)").arg(guard ? tab->FileName : QString()));
    return false;
}

SaveConflictGuard::Answer SaveConflictGuard::ask(DocumentRecord* tab, bool deleted,
                                                 const RemoteFileStamp& now, const QByteArray& path)
{
    DocumentGuard guard(tab);
    // A reference into the record, so it serves for the text below and not after the dialog, when
    // the document may be gone.
    const RemoteFileStamp& then = tab->ServerStamp;
    const QString server =
        deleted ? QStringLiteral("On the server: deleted")
                : QStringLiteral("On the server: modified %1, %2").arg(now.timeText(), sizeText(now.size));
    // The name shown is a forecast: uploadCopy() takes the time anew and adds a number when the
    // name is taken, so the copy may end up with another one.
    const QString text =
        QStringLiteral("%1 was %2 on the server since you opened it.\n\n%3\nYour document: opened from the "
                       "version of %4, %5\n\nOverwrite the server's file with your text, or save a copy next "
                       "to it (%6) and leave the server's file alone?")
            .arg(tab->FileName, deleted ? QStringLiteral("deleted") : QStringLiteral("changed"), server,
                 then.timeText(), sizeText(then.size),
                 RemoteText::decode(copyName(nameOf(path), QDateTime::currentDateTime())));
    // A deleted file leaves nothing to fetch, so Compare is not offered then.
    const int buttons = (deleted ? 0 : UserDialogs::Compare) | UserDialogs::Overwrite |
                        UserDialogs::SaveCopy | UserDialogs::Cancel;
    const UserDialogs::Button answer = UserDialogs::instance()->ask(text, buttons, UserDialogs::Warning);
    if (!guard)
        return Answer::Cancel;
    switch (answer) {
    case UserDialogs::Compare:
        return compare(tab, path);
    case UserDialogs::Overwrite:
        return Answer::Overwrite;
    case UserDialogs::SaveCopy:
        return Answer::Copy;
    default:
        return Answer::Cancel;
    }
}

bool SaveConflictGuard::serverHas(const QByteArray& path)
{
    ServerFileCheck check = makeCheck();
    return check.exists(path);
}

bool SaveConflictGuard::fetchServerBytes(const QByteArray& path, QByteArray* bytes, QString* why)
{
    QTemporaryFile file(tempFolder() + QStringLiteral("/.quillmark-fetch-XXXXXX"));
    // Opened only to claim a unique name and closed again for the download to write there; the
    // object lives on to the end of the method and then removes the file.
    bool fetched = file.open();
    file.close();
    if (fetched) {
        m_state.setActivityState(ActivityState::SingleTransfer);
        const RemoteResult got = m_session.get(path, file.fileName(), TransferOptions{});
        m_state.setActivityState(ActivityState::Idle);
        fetched = got.ok();
        if (!fetched && why)
            *why = got.message();
    }
    // The download replaced the file under its name: read it by that name.
    QFile fetchedFile(file.fileName());
    if (!fetched || !fetchedFile.open(QIODevice::ReadOnly))
        return false;
    *bytes = fetchedFile.readAll();
    return fetchedFile.error() == QFileDevice::NoError;
}

SaveConflictGuard::Answer SaveConflictGuard::compare(DocumentRecord* tab, const QByteArray& path)
{
    DocumentGuard guard(tab);
    QByteArray serverBytes;
    QString why;
    const bool fetched = fetchServerBytes(path, &serverBytes, &why);
    if (!guard)
        return Answer::Cancel;
    // Read after the download and the guard test: tab still exists, and the comparison shows the
    // text as it is now.
    const std::optional<QByteArray> text = m_pages.textOf(tab);
    if (!fetched || !text) {
        UserDialogs::instance()->inform(
            QStringLiteral("The server's copy of %1 could not be fetched for the comparison: %2")
                .arg(tab->FileName, why),
            UserDialogs::Error);
        return Answer::Cancel;
    }
    // Classified the way load() does it, so the mark is taken off and each side is decoded by its
    // own encoding, even if the server's file went from 8-bit to UTF-8.
    const LoadedDocument server = DocumentText::fromBytes(serverBytes);
    const UserDialogs::Button answer = UserDialogs::instance()->compareTexts(
        QStringLiteral("Compare %1").arg(tab->FileName), QStringLiteral("On the server"),
        decoded(server.text, server.encoding.Utf8), QStringLiteral("Your document"),
        decoded(*text, tab->Encoding.Utf8), UserDialogs::Overwrite | UserDialogs::Cancel);
    // Only Overwrite or Cancel comes out of a comparison, and a document closed while the dialog
    // stood counts as Cancel.
    return guard && answer == UserDialogs::Overwrite ? Answer::Overwrite : Answer::Cancel;
}

bool SaveConflictGuard::uploadCopy(DocumentRecord* tab, const QByteArray& path)
{
    DocumentGuard guard(tab);
    const std::optional<QByteArray> text = m_pages.textOf(tab);
    if (!text)
        return false;
    // The editor's text in a file of its own: the working copy still
    // belongs to the server's file and keeps the last state sent there.
    QTemporaryFile file(tempFolder() + QStringLiteral("/.quillmark-copy-XXXXXX"));
    QString error;
    // The comma expression closes the file and yields true, so writeText() runs only after a
    // successful open and on a file no longer open here.
    const bool written = file.open() && (file.close(), true) &&
                         DocumentFiles::writeText(file.fileName(), *text, tab->Encoding, &error);
    if (!written) {
        UserDialogs::instance()->inform(
            QStringLiteral("Cannot write the copy of %1: %2").arg(tab->FileName, error), UserDialogs::Error);
        return false;
    }
    // A free name: the minute may have seen another copy already.
    ServerFileCheck check = makeCheck();
    const QDateTime when = QDateTime::currentDateTime();
    QByteArray target;
    // Every try uses the same time, so only the number changes: none, then 2, 3 and so on,
    // stopping at the first name the server does not have.
    for (int n = 1; n < 100; ++n) {
        target = folderOf(path) + copyName(nameOf(path), when, n);
        if (!check.exists(target))
            break;
    }
    m_state.setActivityState(ActivityState::SingleTransfer);
    const RemoteResult sent = m_session.put(file.fileName(), target, TransferOptions{});
    m_state.setActivityState(ActivityState::Idle);
    const QString shown = RemoteText::decode(target);
    if (!sent) {
        const QString why = QStringLiteral("The copy %1 was not uploaded: %2").arg(shown, sent.message());
        writeLog(why);
        UserDialogs::instance()->inform(why, UserDialogs::Error);
        return false;
    }
    // ServerStamp is left untouched: it describes the server's own file, so the next save is
    // checked against the same record as before.
    writeLog(QStringLiteral("Saved a copy as %1; the server's %2 is left as it is")
                 .arg(shown, guard ? tab->FileName : QString()));
    m_state.setPanelText(MainWindowState::MessagePanel, QStringLiteral("Saved a copy as ") + shown);
    return true;
}
