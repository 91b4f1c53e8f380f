#pragma once
// Replaces a server file without ever leaving it half written: the bytes go
// to a temporary file of this instance beside it (TemporaryUploadName), its
// size is checked, its mode is made the page's (the page's mode as the
// caller knows it, else from its listing row; the session's setMode unless
// the temporary file is known to have that mode already), and it is renamed
// over the page. Nothing is ever sent to the live page but the rename;
// where the session cannot replace a file by a rename
// (RemoteCapabilities::atomicReplace, or the rename ends Unsupported), the
// page is renamed aside, the temporary file renamed in and the aside copy
// removed.
// Each question costs a round trip, so the temporary file is asked once
// where the server can answer in one (RemoteCapabilities::statInOneRequest),
// and its listing only where nothing else tells what a decision needs.
//
// Where the page's mode would change and cannot be set (also a page whose
// mode the listing does not show, and a link, which the rename would turn
// into a file), or where the temporary file cannot be used at all (the
// folder refuses it, the rename is refused), the user is asked: through the
// temporary file with the new permissions, in place with its risk, or
// Cancel. The answer is remembered through Hooks (once per site); with
// none remembered, every such save asks (one question at a time, whichever
// upload asks). Decisions rest on the session's faults, never on a
// protocol's replies.
//
// Each step is a task on the asynchronous forms of the session it is given,
// which the caller owns (prepareAsync, temporaryFailedAsync, finishAsync,
// and send, the whole upload); the waiting forms (prepare, temporaryFailed,
// finish, sendAndWait) run the same task to its end.

#include "config/SiteProfile.h"
#include "ftp/RemoteFileStamp.h"
#include "ftp/TemporaryUploadName.h"
#include "remote/RemoteFileInfo.h"
#include "remote/RemoteSession.h"
#include "transfers/SessionTask.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// What a save already knows of the page it replaces, so it need not be
// listed: its mode, and that it is a file of its own (not a link). Both are
// needed to skip the listing.
struct KnownRemotePage
{
    int mode = -1;
    bool plainFile = false;
    bool absent = false; // the server has no such file (a walk just listed its folder)
};

class AtomicUpload
{
public:
    using Log = std::function<void(const QString&)>;
    // All optional.
    struct Hooks
    {
        // The answer remembered for the server the session is on; empty: Ask.
        std::function<SaveWay()> remembered;
        // Keeps an answer for that server; empty: nothing is kept.
        std::function<void(SaveWay)> remember;
    };

    enum Outcome {
        Replaced,     // the temporary file is now the page
        WriteInPlace, // the temporary file is gone; send the page directly
        NotSaved,     // the page is as it was (or the connection went)
    };

    using KnownPage = KnownRemotePage;

    AtomicUpload(RemoteSession& session, Log log);
    ~AtomicUpload();
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // "/www/.index.html.<tag>.quillmark-upload" for "/www/index.html".
    static QByteArray temporaryPath(const QByteArray& target, const QByteArray& tag = {})
    {
        return TemporaryUploadName::forTarget(target, tag);
    }

    // Decides how target (absolute or relative to the server's folder) is
    // replaced, from what known says of it or else its listing row only.
    // True: upload to uploadPath() and call finish() (or temporaryFailed())
    // afterwards. False: a direct STOR of target (a file new on the server).
    bool prepare(const QByteArray& target, const KnownPage& known = {});
    SessionTask<bool> prepareAsync(const QByteArray& target, const KnownPage& known = {});
    QByteArray target() const { return m_target; }
    QByteArray uploadPath() const { return m_temporary; }

    // The temporary upload failed with this result. A lasting refusal of
    // the folder asks (or takes the remembered answer); a connection or
    // local fault, or a refusal for now, is NotSaved, the live file untouched.
    Outcome temporaryFailed(const RemoteResult& result);
    SessionTask<Outcome> temporaryFailedAsync(const RemoteResult& result);
    // After the temporary upload of localSize bytes: size, mode, rename.
    // The temporary file is asked once (all its facts where one request
    // tells them, else its size, and its time when wantTime); its listing
    // only where that leaves its size or mode unknown and they matter.
    Outcome finish(qint64 localSize, bool wantTime = false);
    SessionTask<Outcome> finishAsync(qint64 localSize, bool wantTime = false);

    // A file the server does not have yet goes to the temporary name too
    // and is renamed into place (no visitor sees half a page), instead of
    // a direct upload; where the folder or the rename refuses, it is
    // written in place without a question, as there is no page to lose.
    void setNewFilesViaTemporary(bool on) { m_newViaTemporary = on; }
    // send() asks the temporary file's time as well where the server's
    // stat does not tell it with the size (MDTM beside SIZE), so that
    // learnt() has it for a caller that keeps it.
    void setLearnTime(bool on) { m_learnTime = on; }
    // The whole upload of localFile as target: prepare, the temporary
    // upload, finish, and the upload in place where that is the way. Fails
    // with the failing transfer's result, or Refused with failureText().
    SessionTask<RemoteResult> send(const QString& localFile, const QByteArray& target, const KnownPage& known,
                                   const TransferOptions& options);
    RemoteResult sendAndWait(const QString& localFile, const QByteArray& target, const KnownPage& known,
                             const TransferOptions& options = {});
    // After Replaced: the page as the save left it (size, time where asked,
    // mode, a file of its own); unknown source where the time is not known.
    RemoteFileStamp learnt() const { return m_learnt; }
    // The temporary file may still be on the server (it could not be
    // removed, or the connection went before it was).
    bool temporaryLeft() const { return m_left; }
    // How the save went, for the log ("through a temporary file", "in place:
    // ..."), once it succeeded; and why it did not, when it failed.
    QString wayText() const { return m_way; }
    QString failureText() const { return m_failure; }

    // A plain file's mode for people: "rw-r--r-- (644)".
    static QString modeText(int mode);

    // What a session learnt of its server (the mode of new files, refused
    // commands) is forgotten at a new login.
    void newSession() { m_session = {}; }

private:
    // What finish learns of the temporary file as it goes.
    struct TemporaryFacts
    {
        qint64 size = -1;
        int mode = -1;
        bool listed = false;
    };

    SessionRequest request(RemoteSession::Request kind, std::function<void()> start,
                           RemoteFileInfo* info = nullptr);
    SessionRequest putRequest(const QString& localFile, const QByteArray& path,
                              const TransferOptions& options);
    // The listed row of path; not exists when there is none or it could
    // not be listed.
    SessionTask<RemoteFileInfo> listedRow(bool temporary);
    // The temporary file's row, asked once, where its size or mode is
    // wanted and not known otherwise.
    SessionTask<bool> listTemporary(TemporaryFacts* facts);
    // A file of its own whose listing shows its mode.
    static bool hasMode(const RemoteFileInfo& row);
    // Asks (or takes the remembered answer). viaTemporary describes what the
    // temporary file would change; empty when it cannot be used at all.
    SessionTask<SaveWay> decide(const QString& problem, const QString& viaTemporary);
    // The tasks themselves take no arguments: what the calls above are
    // given is kept in members first (GCC 12 does not keep a coroutine's
    // copied class-type arguments reliably).
    SessionTask<bool> prepareTask();
    SessionTask<Outcome> temporaryFailedTask();
    SessionTask<SaveWay> decideTask();
    SessionTask<RemoteResult> sendTask();
    Outcome inPlace(const QString& why);
    Outcome notSaved(const QString& why);
    SessionTask<bool> discardTemporary();
    SessionTask<RemoteResult> rename();
    // Without a rename that replaces: the page renamed aside, the temporary
    // file renamed in, the aside copy removed.
    SessionTask<RemoteResult> renameAside();
    Outcome connectionLost();

    RemoteSession& m_remote;
    Log m_log;
    RemoteFileStamp m_learnt;
    Hooks m_hooks;
    QByteArray m_target;
    QByteArray m_temporary;
    RemoteFileInfo m_page;
    bool m_left = false;
    bool m_renamedAside = false; // the last rename went by renameAside()
    bool m_newViaTemporary = false;
    bool m_learnTime = false;
    bool m_newFile = false; // the temporary file becomes a file new on the server
    // The arguments of the task being started.
    KnownPage m_known;
    RemoteResult m_refusal;
    QString m_problem;
    QString m_viaTemporary;
    QString m_localFile;
    TransferOptions m_options;
    QString m_way;
    QString m_failure;
    // Lets a save whose answer is "in place" skip a temporary upload that
    // would only be thrown away.
    struct Session
    {
        int newFileMode = -1; // as the server gave a temporary file
        bool chmodRefused = false;
        bool temporaryRefused = false;
        bool renameRefused = false;
    } m_session;
};
