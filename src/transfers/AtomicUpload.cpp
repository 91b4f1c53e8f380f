/*
 * Replaces a page on the server by uploading to a temporary name, checking what arrived, giving it
 * the page's permissions and renaming it over the page, so a broken transfer leaves the live page
 * whole. send runs the whole path; a caller can instead use prepare, upload to the temporary path
 * itself, then call finish, or temporaryFailed when that upload failed. Where the page cannot be
 * replaced like for like, decide asks the user. Refusals noted in m_session outlast a single
 * upload and shorten later ones. Parameters and results travel in members, so an object handles
 * one upload at a time.
 */
#include "transfers/AtomicUpload.h"

#include "common/RemoteText.h"
#include "common/UserDialogs.h"
#include "remote/PermissionBits.h"
#include "remote/RemoteSession.h"

#include <QFileInfo>

namespace {

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name;
// "/www/a.html" gives "a.html".
QByteArray namePart(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Never returns an empty text, so the messages that end in a colon and this reason stay complete
// when the server sent only blanks.
QString reasonOf(const RemoteResult& result)
{
    const QString message = result.serverText.trimmed();
    return message.isEmpty() ? QStringLiteral("no reason given") : message;
}

// "-rwxr-sr-x" for 02755: the listing form of a plain file's mode.
QString attributesOf(int mode)
{
    QString text = QStringLiteral("-rwxrwxrwx");
    // 0400 >> i walks from the owner's read bit to the others' execute bit. Position 0 holds the
    // file type, hence i + 1: for 0644 the dashes land on positions 3, 5, 6, 8 and 9, giving
    // "-rw-r--r--".
    for (int i = 0; i < 9; ++i)
        if (!(mode & (0400 >> i)))
            text[i + 1] = u'-';
    // Must run after the loop, because it reads whether the execute slot still holds an x. A
    // special bit with execute shows in lower case, without it in upper case: 04755 gives
    // "-rwsr-xr-x", 04644 gives "-rwSr--r--".
    const auto special = [&](int at, int bit, QChar on) {
        if (mode & bit)
            text[at] = text.at(at) == u'x' ? on : on.toUpper();
    };
    special(3, 04000, u's');
    special(6, 02000, u's');
    special(9, 01000, u't');
    return text;
}

// One question at a time, whichever upload asks: uploads on several
// sessions would stack their dialogs otherwise.
SessionTurn& questionTurn()
{
    // Being static in the function, one turn is shared by the uploads of the whole process, not
    // one per object or session.
    static SessionTurn turn;
    return turn;
}

} // namespace

AtomicUpload::AtomicUpload(RemoteSession& session, Log log) : m_remote(session), m_log(std::move(log)) {}

AtomicUpload::~AtomicUpload() = default;

// Drops the leading file type character, so 0644 reads "rw-r--r--" followed by its octal text in
// brackets.
QString AtomicUpload::modeText(int mode)
{
    return QStringLiteral("%1 (%2)").arg(attributesOf(mode).mid(1), PermissionBits{mode}.octalText());
}

// info is filled in by the answer, so it has to outlive the wait. The callers point it at locals
// of the awaiting coroutine, which stay alive across co_await.
SessionRequest AtomicUpload::request(RemoteSession::Request kind, std::function<void()> start,
                                     RemoteFileInfo* info)
{
    return SessionRequest(m_remote, kind, std::move(start), info);
}

SessionRequest AtomicUpload::putRequest(const QString& localFile, const QByteArray& path,
                                        const TransferOptions& options)
{
    return request(RemoteSession::Request::Put,
                   [this, localFile, path, options] { m_remote.putAsync(localFile, path, options); });
}

// A failed request gives the same empty row that prepareTask uses for an absent page, so callers
// see the two alike.
SessionTask<RemoteFileInfo> AtomicUpload::listedRow(bool temporary)
{
    const QByteArray path = temporary ? m_temporary : m_target;
    RemoteFileInfo row;
    SessionRequest asked = request(
        RemoteSession::Request::Stat, [this, path] { m_remote.statListedAsync(path); }, &row);
    const RemoteResult listed = co_await asked;
    co_return listed ? row : RemoteFileInfo();
}

// The mode field counts only when the Mode bit is set in known. A link is turned down even if its
// row carries a mode, which is why finishAsync handles links together with pages of unknown mode.
bool AtomicUpload::hasMode(const RemoteFileInfo& row)
{
    return row.exists && row.kind == RemoteFileInfo::Kind::File && (row.known & RemoteFileInfo::Mode);
}

bool AtomicUpload::prepare(const QByteArray& target, const KnownPage& known)
{
    return prepareAsync(target, known).runToEnd();
}

// The arguments are copied into members before the coroutine is created. A coroutine keeps only
// the reference of a reference parameter, and the caller's object may be gone when it resumes.
// decide, temporaryFailedAsync and send are split in two for the same reason.
SessionTask<bool> AtomicUpload::prepareAsync(const QByteArray& target, const KnownPage& known)
{
    m_target = target;
    m_known = known;
    return prepareTask();
}

// True means m_temporary names the file to upload to, and finish or temporaryFailed must follow.
// False means the target is to be written directly, with m_way saying why. What an earlier upload
// left in the members is cleared first, but m_session is kept on purpose.
SessionTask<bool> AtomicUpload::prepareTask()
{
    const KnownPage known = m_known;
    m_temporary.clear();
    m_left = false;
    m_way.clear();
    m_failure.clear();
    m_learnt = {};
    m_newFile = false;
    // What the caller already knows about the page saves a request. A plain file with an unknown
    // (negative) mode is not enough, since finishAsync needs the mode to copy it, so that case
    // falls through to the listing.
    if (known.plainFile && known.mode >= 0) {
        m_page = RemoteFileInfo{};
        m_page.exists = true;
        m_page.kind = RemoteFileInfo::Kind::File;
        m_page.mode = known.mode;
        m_page.known = RemoteFileInfo::KindField | RemoteFileInfo::Mode;
    } else if (known.absent) {
        m_page = RemoteFileInfo{};
    } else {
        // Only the listing is asked: nothing is sent to the live page.
        SessionTask<RemoteFileInfo> listing = listedRow(false);
        m_page = co_await listing;
    }
    const bool link = m_page.kind == RemoteFileInfo::Kind::Link;
    if (!m_page.exists) {
        if (m_newViaTemporary && m_remote.isConnected()) {
            m_newFile = true;
            m_temporary = temporaryPath(m_target);
            co_return true;
        }
        m_way = QStringLiteral("as a new file");
        co_return false; // there is no live page to protect
    }
    // Where the answer for this server is "in place" and the temporary
    // file is known to end in that question, it is not sent at all.
    const SaveWay remembered = m_hooks.remembered ? m_hooks.remembered() : SaveWay::Ask;
    // An "in place" answer does not by itself rule out the temporary file: it only settles the
    // question if one would come up. A page for which no obstacle is known is still replaced
    // through the temporary file.
    if (remembered == SaveWay::InPlace) {
        // A refused mode change matters only when new files get a mode other than the page's. With
        // new files seen at 0644 and a page of 0644 nothing needs changing and the temporary file
        // is used; with a page of 0664 it would end in the question, so the page is written in
        // place.
        QString why;
        if (link)
            why = QStringLiteral("it is a link");
        else if (!hasMode(m_page))
            why = QStringLiteral("the listing shows no permission mode");
        else if (m_session.chmodRefused && m_session.newFileMode >= 0 && m_session.newFileMode != m_page.mode)
            why = QStringLiteral("the server does not set permission modes");
        else if (m_session.temporaryRefused)
            why = QStringLiteral("the folder does not take the temporary file");
        else if (m_session.renameRefused)
            why = QStringLiteral("the server refuses to rename over the file");
        if (!why.isEmpty()) {
            m_way = QStringLiteral("in place (%1)").arg(why);
            co_return false;
        }
    }
    m_temporary = temporaryPath(m_target);
    co_return true;
}

// An empty viaTemporary means the temporary file is no longer an option, and the user can choose
// only between writing in place and cancelling.
SessionTask<SaveWay> AtomicUpload::decide(const QString& problem, const QString& viaTemporary)
{
    m_problem = problem;
    m_viaTemporary = viaTemporary;
    return decideTask();
}

SessionTask<SaveWay> AtomicUpload::decideTask()
{
    // Taken in turn: an answer given meanwhile for this server holds here too.
    const QString problem = m_problem, viaTemporary = m_viaTemporary;
    SessionTurn::Awaiter waiting = questionTurn().take();
    // Held until this coroutine ends, so past the call to remember below. The next upload in the
    // queue therefore reads the new answer before it would ask the same question again.
    const SessionTurn::Holder turn = co_await waiting;
    const SaveWay remembered = m_hooks.remembered ? m_hooks.remembered() : SaveWay::Ask;
    if (remembered == SaveWay::InPlace)
        co_return SaveWay::InPlace;
    // A remembered "temporary file" cannot settle a question in which that way is not offered, so
    // such a save goes on to the dialog.
    if (remembered == SaveWay::TemporaryFile && !viaTemporary.isEmpty())
        co_return SaveWay::TemporaryFile;
    const QString name = RemoteText::decode(namePart(m_target));
    QString text = problem + QStringLiteral("\n\n");
    int buttons = UserDialogs::Yes | UserDialogs::Cancel;
    // Yes changes its meaning here: it stands for the temporary file when that is offered and for
    // writing in place when it is not. The evaluation of the answer below has to follow the same
    // condition.
    if (!viaTemporary.isEmpty()) {
        text += QStringLiteral("Yes: replace %1 through the temporary file; %2\n").arg(name, viaTemporary);
        text += QStringLiteral("No: write %1 in place.").arg(name);
        buttons |= UserDialogs::No;
    } else {
        text += QStringLiteral("Yes: write %1 in place.").arg(name);
    }
    text += QStringLiteral(" If the connection drops during that upload, the page on the server is left half "
                           "written.\nCancel: do not upload %1 now; the edit stays on this computer.")
                .arg(name);
    // With the temporary file chosen for this server, a save that cannot
    // use one asks each time rather than change that answer.
    const bool keep = m_hooks.remember && remembered == SaveWay::Ask;
    if (keep)
        text += QStringLiteral("\n\nThe answer is kept for this server.");
    const UserDialogs::Button answer = UserDialogs::instance()->ask(text, buttons, UserDialogs::Warning);
    // Ask doubles as "cancelled": it stays for an answer other than Yes and No, is not remembered,
    // and makes the callers end with NotSaved.
    SaveWay way = SaveWay::Ask;
    if (answer == UserDialogs::Yes)
        way = viaTemporary.isEmpty() ? SaveWay::InPlace : SaveWay::TemporaryFile;
    else if (answer == UserDialogs::No)
        way = SaveWay::InPlace;
    if (way != SaveWay::Ask && keep)
        m_hooks.remember(way);
    co_return way;
}

// Returns true when the temporary file is gone. m_left notes the opposite, that it may still be on
// the server.
SessionTask<bool> AtomicUpload::discardTemporary()
{
    // Nothing can be removed without a connection, so the file is assumed to be still there.
    if (!m_remote.isConnected()) {
        m_left = true;
        co_return false;
    }
    // A file the server says is not there is not left behind.
    const QByteArray path = m_temporary;
    SessionRequest removal =
        request(RemoteSession::Request::Remove, [this, path] { m_remote.removeAsync(path); });
    const RemoteResult removed = co_await removal;
    m_left = !removed && removed.fault != RemoteFault::NotFound;
    co_return !m_left;
}

// sendTask recognises this case by the words "in place" at the start of m_way, so changing the
// text here or in prepareTask also changes what is logged.
AtomicUpload::Outcome AtomicUpload::inPlace(const QString& why)
{
    m_way = QStringLiteral("in place (%1)").arg(why);
    return WriteInPlace;
}

AtomicUpload::Outcome AtomicUpload::notSaved(const QString& why)
{
    m_failure = why;
    return NotSaved;
}

// Sets m_left because the temporary file may be on the server and can no longer be removed.
AtomicUpload::Outcome AtomicUpload::connectionLost()
{
    m_left = true;
    return notSaved(QStringLiteral("the connection was lost"));
}

AtomicUpload::Outcome AtomicUpload::temporaryFailed(const RemoteResult& result)
{
    return temporaryFailedAsync(result).runToEnd();
}

SessionTask<AtomicUpload::Outcome> AtomicUpload::temporaryFailedAsync(const RemoteResult& result)
{
    m_refusal = result;
    return temporaryFailedTask();
}

SessionTask<AtomicUpload::Outcome> AtomicUpload::temporaryFailedTask()
{
    const RemoteResult result = m_refusal;
    const QString why = reasonOf(result);
    // A lost connection, a passing fault or an unreadable local file says nothing about the
    // folder. temporaryRefused therefore stays unset and the user is not asked to give up the
    // temporary way because of it.
    if (!m_remote.isConnected() || result.transient || result.fault == RemoteFault::LocalFileError) {
        // Whatever arrived of the temporary file may be on the server.
        m_left = !m_remote.isConnected();
        co_return notSaved(why);
    }
    // Noted before the question, so that prepareTask can skip the attempt next time if the
    // remembered answer is "in place".
    m_session.temporaryRefused = true;
    if (m_newFile) {
        // Nothing on the server to protect: the file is written directly.
        SessionTask<bool> discarded = discardTemporary();
        co_await discarded;
        co_return inPlace(QStringLiteral("the folder does not take the temporary file: ") + why);
    }
    const QString problem =
        QStringLiteral("The server did not accept the temporary file %1 for %2: %3")
            .arg(RemoteText::decode(namePart(m_temporary)), RemoteText::decode(namePart(m_target)), why);
    SessionTask<SaveWay> question = decide(problem, QString());
    if (co_await question == SaveWay::InPlace)
        co_return inPlace(QStringLiteral("the folder does not take the temporary file"));
    co_return notSaved(QStringLiteral("not written in place: ") + why);
}

// Picks one of three ways: a plain rename for a new file, a replacing rename where the session
// offers one, and otherwise the detour through renameAside. m_renamedAside is reset first, since
// finishAsync reads it afterwards.
SessionTask<RemoteResult> AtomicUpload::rename()
{
    m_renamedAside = false;
    const QByteArray from = m_temporary, to = m_target;
    if (m_newFile) {
        SessionRequest renaming = request(RemoteSession::Request::Rename,
                                          [this, from, to] { m_remote.renameAsync(from, to, false); });
        co_return co_await renaming;
    }
    if (m_remote.capabilities().atomicReplace) {
        SessionRequest replacing = request(RemoteSession::Request::Rename,
                                           [this, from, to] { m_remote.renameAsync(from, to, true); });
        // The capability is read again after the answer because it may have changed with it. Only
        // Unsupported together with a withdrawn atomicReplace leads on to renameAside; success and
        // other refusals are final here.
        const RemoteResult replaced = co_await replacing;
        // Unsupported from a session that still says it replaces by a
        // rename means no rename works at all (FTP's 502 to RNFR): renaming
        // the page aside would only fail the same way on the live page.
        if (replaced.fault != RemoteFault::Unsupported || m_remote.capabilities().atomicReplace)
            co_return replaced;
    }
    SessionTask<RemoteResult> aside = renameAside();
    co_return co_await aside;
}

SessionTask<RemoteResult> AtomicUpload::renameAside()
{
    // Two renames and a removal instead of one replacing rename: the page
    // is missing for a moment, but never half written, and it comes back
    // under its name when the temporary file cannot take it.
    const QByteArray aside =
        TemporaryUploadName::forTarget(m_target, TemporaryUploadName::instanceTag() + "-old");
    const QByteArray target = m_target, temporary = m_temporary;
    const QString name = RemoteText::decode(namePart(m_target));
    const auto renameRequest = [this](QByteArray from, QByteArray to) {
        return request(RemoteSession::Request::Rename,
                       [this, from, to] { m_remote.renameAsync(from, to, false); });
    };
    const auto removeRequest = [this](QByteArray path) {
        return request(RemoteSession::Request::Remove, [this, path] { m_remote.removeAsync(path); });
    };
    SessionRequest moving = renameRequest(target, aside);
    RemoteResult moved = co_await moving;
    // Tried once more only if something was really removed under the aside name. Otherwise the
    // first refusal is kept and returned, as it is the one that explains the failure.
    if (!moved && m_remote.isConnected()) {
        // An aside copy an earlier save could not remove is in the way.
        SessionRequest clearing = removeRequest(aside);
        const RemoteResult removed = co_await clearing;
        if (removed.ok()) {
            SessionRequest again = renameRequest(target, aside);
            moved = co_await again;
        }
    }
    if (!moved)
        co_return moved;
    SessionRequest bringing = renameRequest(temporary, target);
    const RemoteResult in = co_await bringing;
    // The page is at this point under its aside name, so it is put back before anything else. The
    // result returned is the refusal of the temporary file, whether or not the restoring worked; a
    // failed restore shows only in the log, with the name the page now has.
    if (!in) {
        bool back = false;
        if (m_remote.isConnected()) {
            SessionRequest restoring = renameRequest(aside, target);
            back = (co_await restoring).ok();
        }
        if (!back && m_log)
            m_log(QStringLiteral("%1 could not be put back under its name: the server holds it as %2")
                      .arg(name, RemoteText::decode(aside)));
        co_return in;
    }
    // Set only once the new page is in place. From here on a failure to remove the old copy is
    // logged and does not turn the save into a failed one.
    m_renamedAside = true;
    SessionRequest removing = removeRequest(aside);
    const RemoteResult removed = co_await removing;
    if (!removed && removed.fault != RemoteFault::NotFound && m_log)
        m_log(QStringLiteral("The former %1 could not be removed; it is left on the server as %2")
                  .arg(name, RemoteText::decode(aside)));
    co_return RemoteResult::success();
}

// Asks for the listing at most once per finish, however many steps want it, and returns true when
// it asked. It adds to facts: a size already known is kept, and the mode changes only when the row
// shows one.
SessionTask<bool> AtomicUpload::listTemporary(TemporaryFacts* facts)
{
    if (facts->listed || !m_remote.isConnected())
        co_return false;
    facts->listed = true;
    SessionTask<RemoteFileInfo> listing = listedRow(true);
    const RemoteFileInfo temporary = co_await listing;
    if (hasMode(temporary))
        facts->mode = temporary.mode;
    if (facts->size < 0 && (temporary.known & RemoteFileInfo::Size))
        facts->size = temporary.size;
    co_return true;
}

AtomicUpload::Outcome AtomicUpload::finish(qint64 localSize, bool wantTime)
{
    return finishAsync(localSize, wantTime).runToEnd();
}

// Up to the rename every step touches only the temporary file, so leaving early keeps the page as
// it was. The order matters: size first, so that an incomplete file never gets as far as a
// question; then the mode, so that the page does not appear with wrong permissions; the rename
// last.
SessionTask<AtomicUpload::Outcome> AtomicUpload::finishAsync(qint64 localSize, bool wantTime)
{
    m_learnt = {};
    const QByteArray temporaryPath = m_temporary;
    const auto statRequest = [this, temporaryPath](RemoteFileInfo::Fields wanted, RemoteFileInfo* info) {
        return request(
            RemoteSession::Request::Stat,
            [this, temporaryPath, wanted] { m_remote.statAsync(temporaryPath, wanted); }, info);
    };
    // One question for the temporary file where the server answers it in
    // one, else its size (and its time for the record the caller keeps).
    RemoteFileInfo facts;
    bool inOneRequest = false;
    if (m_remote.capabilities().statInOneRequest) {
        SessionRequest asked =
            statRequest(RemoteFileInfo::Size | RemoteFileInfo::Time | RemoteFileInfo::Mode, &facts);
        const RemoteResult r = co_await asked;
        // The capability is checked again after the answer. If the session has dropped it, the
        // facts are not relied on and the plain size request below takes over.
        inOneRequest = r.ok() && m_remote.capabilities().statInOneRequest;
    }
    if (!inOneRequest && m_remote.isConnected()) {
        // Cleared so that parts of the first answer do not mix with the second.
        facts = {};
        RemoteFileInfo::Fields wanted = RemoteFileInfo::Size;
        if (wantTime)
            wanted |= RemoteFileInfo::Time;
        SessionRequest asked = statRequest(wanted, &facts);
        // The result is not looked at: a failed request shows as a missing Size bit in
        // facts.known, which leads to the listing below.
        co_await asked;
    }
    if (!m_remote.isConnected())
        co_return connectionLost();
    // -1 stands for "not known" in both fields. The mode is taken only from the combined request,
    // because the second one does not ask for it.
    TemporaryFacts there;
    there.size = facts.known & RemoteFileInfo::Size ? facts.size : -1;
    there.mode = inOneRequest && (facts.known & RemoteFileInfo::Mode) ? facts.mode : -1;
    if (there.size < 0) {
        SessionTask<bool> listed = listTemporary(&there);
        co_await listed;
    }
    if (!m_remote.isConnected())
        co_return connectionLost();
    const qint64 sizeThere = there.size;
    // An unknown size does not stop the upload; it is only mentioned in m_way. A known one must
    // match exactly: 4096 bytes there against 5120 here discards the temporary file, while an
    // empty file passes with 0 against 0.
    bool sizeChecked = sizeThere >= 0;
    if (sizeChecked && sizeThere != localSize) {
        if (m_log)
            m_log(QStringLiteral(
                      "The uploaded file has the wrong size on the server (%1 bytes, not %2); %3 was "
                      "left as it was")
                      .arg(sizeThere)
                      .arg(localSize)
                      .arg(RemoteText::decode(m_target)));
        {
            SessionTask<bool> discarded = discardTemporary();
            co_await discarded;
        }
        co_return notSaved(QStringLiteral("the uploaded file arrived incomplete"));
    }

    const QString name = RemoteText::decode(namePart(m_target));
    // Captures there by reference, so the text names the mode found by a listing that runs after
    // this line.
    const auto newModeText = [&there] {
        return there.mode < 0 ? QStringLiteral("the permissions the server gives new files")
                              : modeText(there.mode);
    };
    QString problem, shortWhy, viaTemporary;
    int finalMode = -1;
    const bool link = m_page.kind == RemoteFileInfo::Kind::Link;
    if (m_newFile) {
        // A new file takes what the server gives new files, as a direct
        // upload would.
        finalMode = there.mode;
    } else if (link || !hasMode(m_page)) {
        // The question names the mode the temporary file has.
        if (there.mode < 0) {
            SessionTask<bool> listed = listTemporary(&there);
            co_await listed;
        }
        if (link) {
            const QString linkTarget = RemoteText::decode(m_page.linkTarget);
            problem =
                QStringLiteral(
                    "%1 on the server is a link%2. Renaming the temporary file over it replaces the "
                    "link with a file of its own.")
                    .arg(name, linkTarget.isEmpty() ? QString() : QStringLiteral(" to %1").arg(linkTarget));
            shortWhy = QStringLiteral("it is a link");
            viaTemporary =
                QStringLiteral("it becomes a file of its own with %1 instead of a link.").arg(newModeText());
        } else {
            problem = QStringLiteral("The server's listing does not show the permissions of %1, so they "
                                     "cannot be given to the temporary file.")
                          .arg(name);
            shortWhy = QStringLiteral("the listing shows no permission mode");
            viaTemporary = QStringLiteral("it gets %1.").arg(newModeText());
        }
        finalMode = there.mode;
    } else {
        const int pageMode = m_page.mode;
        finalMode = pageMode;
        // Without the temporary file's mode the page's is set blindly: one
        // command, where a listing would cost a data connection.
        if (there.mode != pageMode) {
            // An unknown mode is -1 and so always differs from the page's. With the page at 0644,
            // a temporary file at 0600 or of unknown mode gets the command, and one already at
            // 0644 does not.
            SessionRequest setting =
                request(RemoteSession::Request::SetMode,
                        [this, temporaryPath, pageMode] { m_remote.setModeAsync(temporaryPath, pageMode); });
            const RemoteResult set = co_await setting;
            if (!set) {
                if (!m_remote.isConnected())
                    co_return connectionLost();
                // A refusal alone is no problem yet. If the listing then shows 0644 for a page of
                // 0644, the save goes on without a question; if it shows 0600 or nothing, the user
                // decides and finalMode becomes what the file really has.
                m_session.chmodRefused = true;
                // It may have the page's mode already.
                if (there.mode < 0) {
                    SessionTask<bool> listed = listTemporary(&there);
                    co_await listed;
                }
                if (there.mode != pageMode) {
                    const QString why = set.serverText.trimmed().isEmpty() ? QStringLiteral("no reason given")
                                                                           : set.serverText.trimmed();
                    problem =
                        QStringLiteral("The server did not let the temporary file of %1 have the page's "
                                       "permissions %2: %3")
                            .arg(name, modeText(pageMode), why);
                    shortWhy = QStringLiteral("the server does not set permission modes");
                    viaTemporary = there.mode < 0 ? QStringLiteral("it gets %1 instead of %2.")
                                                        .arg(newModeText(), modeText(pageMode))
                                                  : QStringLiteral("its permissions become %1 instead of %2.")
                                                        .arg(newModeText(), modeText(pageMode));
                    finalMode = there.mode;
                }
            }
        }
    }
    // there.mode is not updated after a successful mode change, so this is still what the server
    // gave the file on arrival. prepareTask compares later pages with it.
    if (there.mode >= 0)
        m_session.newFileMode = there.mode;

    QString way = QStringLiteral("through a temporary file");
    if (!problem.isEmpty()) {
        SessionTask<SaveWay> question = decide(problem, viaTemporary);
        const SaveWay chosen = co_await question;
        // Both writing in place and cancelling make the temporary file useless, so it is removed
        // before the two part ways.
        if (chosen != SaveWay::TemporaryFile) {
            SessionTask<bool> discarded = discardTemporary();
            co_await discarded;
            if (chosen == SaveWay::InPlace)
                co_return inPlace(shortWhy);
            co_return notSaved(QStringLiteral("cancelled"));
        }
        way += QStringLiteral("; it now has %1 (%2)").arg(newModeText(), shortWhy);
    }
    if (!sizeChecked)
        way += QStringLiteral("; the server reports no size, so only the transfer's end vouches for it");

    SessionTask<RemoteResult> renaming = rename();
    if (const RemoteResult renamed = co_await renaming; !renamed) {
        if (!m_remote.isConnected())
            co_return connectionLost();
        const QString why = reasonOf(renamed);
        // The refusal is noted for later uploads and the temporary file removed before the user is
        // asked, since it is not offered as a choice any more. A new file needs no question: it
        // has no old content to lose.
        m_session.renameRefused = true;
        SessionTask<bool> discarded = discardTemporary();
        co_await discarded;
        if (m_newFile)
            co_return inPlace(QStringLiteral("the server refused to rename the temporary file: ") + why);
        const QString refused =
            QStringLiteral("The server refused to rename the temporary file over %1: %2").arg(name, why);
        SessionTask<SaveWay> question = decide(refused, QString());
        if (co_await question == SaveWay::InPlace)
            co_return inPlace(QStringLiteral("the server refuses to rename over the file"));
        co_return notSaved(QStringLiteral("not written in place: ") + why);
    }
    if (m_renamedAside)
        way += QStringLiteral(
            "; the old page was renamed aside first, as the server cannot replace a file in one step");
    m_way = way;
    // Without a known time m_learnt stays empty as reset at the start, and the caller learns
    // nothing about the page. finalMode can be -1 here, which means the mode is not known.
    if (facts.known & RemoteFileInfo::Time) {
        // Renaming keeps a file's time and bytes: the page now is what the
        // temporary file was found to be.
        m_learnt.source = inOneRequest ? RemoteFileStamp::Mlst : RemoteFileStamp::MdtmSize;
        m_learnt.exists = true;
        m_learnt.size = sizeThere;
        m_learnt.modified = facts.modified;
        m_learnt.mode = finalMode;
        m_learnt.plainFile = true;
    }
    co_return Replaced;
}

SessionTask<RemoteResult> AtomicUpload::send(const QString& localFile, const QByteArray& target,
                                             const KnownPage& known, const TransferOptions& options)
{
    m_localFile = localFile;
    m_target = target;
    m_known = known;
    m_options = options;
    return sendTask();
}

SessionTask<RemoteResult> AtomicUpload::sendTask()
{
    const QString localFile = m_localFile;
    const QByteArray target = m_target;
    const TransferOptions options = m_options;
    const QString shown = RemoteText::decode(target);
    SessionTask<bool> preparing = prepareTask();
    if (co_await preparing) {
        // Taken before the transfer starts; finishAsync compares the size on the server with this
        // value.
        const qint64 localSize = QFileInfo(localFile).size();
        SessionRequest sending = putRequest(localFile, m_temporary, options);
        const RemoteResult sent = co_await sending;
        // Handled before temporaryFailedAsync, so that stopping an upload does not count as a
        // refusal by the folder or bring up a question. The caller gets the Aborted result itself.
        if (sent.fault == RemoteFault::Aborted) {
            // Stopped by the user: what arrived of the temporary file goes.
            SessionTask<bool> discarded = discardTemporary();
            co_await discarded;
            co_return sent;
        }
        Outcome outcome = NotSaved;
        const bool wantTime = m_learnTime && m_remote.capabilities().modificationTimes;
        // Either function copies what it needs before returning its task. WriteInPlace is the one
        // outcome that leaves this block and goes on to the direct upload.
        SessionTask<Outcome> ending = sent ? finishAsync(localSize, wantTime) : temporaryFailedAsync(sent);
        outcome = co_await ending;
        if (outcome == Replaced)
            co_return RemoteResult::success();
        // If the transfer itself failed, its own result is returned, so the caller keeps the fault
        // and the transient flag. If it succeeded but the page was not replaced, m_failure is
        // wrapped as a refusal.
        if (outcome == NotSaved)
            co_return sent ? RemoteResult::failure(RemoteFault::Refused, m_failure) : sent;
    }
    if (m_way.startsWith(QStringLiteral("in place")) && m_log)
        m_log(QStringLiteral("Uploading %1 %2").arg(shown, m_way));
    // Reached for a new file without a temporary one, for a remembered "in place" and for a page
    // the user agreed to write directly. Its result is the result of the whole upload.
    SessionRequest direct = putRequest(localFile, target, options);
    co_return co_await direct;
}

RemoteResult AtomicUpload::sendAndWait(const QString& localFile, const QByteArray& target,
                                       const KnownPage& known, const TransferOptions& options)
{
    return send(localFile, target, known, options).runToEnd();
}
