#pragma once
// SFTP behind the remote-session interface: libssh for the SSH connection,
// our own SFTP version 3 packets on its channel (SftpPacket.h).
//
// This class holds the program's one second thread, and keeps it inside:
// libssh's calls block and a libssh session must stay on one thread, so
// each session object starts a worker thread (SftpWorker) that owns the
// connection. Every request is posted to it as a job with its arguments
// resolved here (absolute paths); the result comes back as a queued call,
// and so do log lines, progress and the questions of the login (the host
// key, a passphrase, a server's prompt), which the worker waits for while
// the GUI thread answers them. The waiting forms run a nested event loop
// until that result, as the FTP session's do, so the window never blocks.
// Nothing else crosses the threads but the small SftpControl.
//
// The server has no current folder over SFTP: "." is resolved with
// REALPATH at login and the folder is kept here, relative names are
// resolved against it. A reply is due within the time-out of its request;
// a transfer times out after the time-out without a byte. A time-out or a
// lost connection ends the session; abort() stops the running request and
// leaves the session usable.

#include "hostkeys/SshHostKey.h"
#include "remote/RemoteSession.h"
#include "sftp/SftpControl.h"
#include "sftp/SshPrompt.h"

#include <QStringList>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class SftpConnection;
class SftpWorker;

class SftpRemoteSession : public RemoteSession
{
    Q_OBJECT
public:
    explicit SftpRemoteSession(HostKeyCheck& hostKeys, QObject* parent = nullptr);
    ~SftpRemoteSession() override;

    // Seconds a reply may take (0: no limit); the program's TimeOut.
    void setTimeout(int seconds);
    // Extensions of files shown as binary in listings (lower case, with the dot).
    void setBinaryExtensions(const QStringList& extensions);
    // Asks a key's passphrase or a server's prompt; without one such a
    // login step is given up (and logged).
    void setPromptHook(SshPromptHook hook);
    // Where the default keys (id_ed25519, id_ecdsa, id_rsa) are looked for;
    // the user's ~/.ssh unless set.
    void setDefaultKeyFolder(const QString& folder);

    // For the padlock: the cipher and the host key's fingerprint of the
    // connection, empty when not connected.
    QString cipher() const { return m_cipher; }
    QString hostKeyFingerprint() const { return m_fingerprint; }

    RemoteCapabilities capabilities() const override;
    bool isConnected() const override { return m_connected; }
    bool isBusy() const override { return m_running; }
    QByteArray currentFolder() const override { return m_currentFolder; }
    QString encryption() const override { return m_cipher; }
    ServerIdentity presentedIdentity() const override;
    bool textTransfers() const override { return false; }
    RemoteLogin loginInfo() const override { return m_login; }
    int timeoutSeconds() const override { return m_timeoutSeconds; }

    RemoteResult connectTo(const RemoteLogin& login) override;
    RemoteResult quit() override;
    RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows) override;
    RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows,
                      ListingDetails& details) override;
    RemoteResult askServerType() override;
    RemoteResult setTextTransfers(bool text) override;
    RemoteResult statListed(const QByteArray& path, RemoteFileInfo& info) override;
    RemoteResult changeToParent() override;
    RemoteResult get(const QByteArray& path, const QString& localFile,
                     const TransferOptions& options) override;
    RemoteResult put(const QString& localFile, const QByteArray& path,
                     const TransferOptions& options) override;
    RemoteResult stat(const QByteArray& path, RemoteFileInfo::Fields wanted, RemoteFileInfo& info) override;
    RemoteResult makeFolder(const QByteArray& path) override;
    RemoteResult removeFolder(const QByteArray& path) override;
    RemoteResult remove(const QByteArray& path) override;
    RemoteResult rename(const QByteArray& from, const QByteArray& to, bool replaceTarget) override;
    RemoteResult setMode(const QByteArray& path, int mode) override;
    RemoteResult keepAlive() override;
    RemoteResult changeFolder(const QByteArray& folder) override;
    RemoteResult printFolder() override;
    RemoteResult sendRaw(const QByteArray& line) override;
    RemoteResult enterFolder(const QByteArray& folder) override;
    RemoteResult statEachField(const QByteArray& path, RemoteFileInfo::Fields wanted,
                               RemoteFileInfo& info) override;

    void connectAsync(const RemoteLogin& login) override;
    void getAsync(const QByteArray& path, const QString& localFile, const TransferOptions& options) override;
    void putAsync(const QString& localFile, const QByteArray& path, const TransferOptions& options) override;
    void abort() override;
    void abortAndWait() override;
    void quitAsync() override;
    void makeFolderAsync(const QByteArray& path) override;
    void removeFolderAsync(const QByteArray& path) override;
    void removeAsync(const QByteArray& path) override;
    void renameAsync(const QByteArray& from, const QByteArray& to, bool replaceTarget) override;
    void setModeAsync(const QByteArray& path, int mode) override;
    void statAsync(const QByteArray& path, RemoteFileInfo::Fields wanted) override;
    void statListedAsync(const QByteArray& path) override;
    RemoteFileInfo lastInfo() const override { return m_lastInfo; }
    void listAsync(const QByteArray& folder, ListingUse use) override;
    QVector<RemoteEntry> takeRows() override;

    // The path a request names, made absolute against the current folder.
    static QByteArray resolve(const QByteArray& currentFolder, const QByteArray& path);

    // By check-file-name, where the server announces it.
    RemoteResult fileDigest(const QByteArray& path, Digest& digest) override;

private:
    // What a job hands back to the GUI thread.
    struct Outcome
    {
        RemoteResult result;
        QVector<RemoteEntry> rows;
        RemoteFileInfo info;
        QByteArray folder;        // set: the new current folder
        bool folderNamed = false; // the window is told of it (not a walk's folder)
        bool connected = false;
        bool posixRename = false;
        QString cipher;
        QString fingerprint;
        QList<QByteArray> checkFile; // the digests check-file-name offers
        Digest digest;
    };
    using Job = std::function<Outcome(SftpConnection&)>;
    using Deliver = std::function<void(Outcome&)>;

    // Refuses a request while another runs; true when it may start.
    bool mayStart(Request request, RemoteResult* refusal);
    void start(Request request, Job job, Deliver deliver = {});
    RemoteResult waitFor(Request request, Job job, Deliver deliver = {});
    // The waiting form of an asynchronous request: begin starts it, the
    // nested event loop runs until finished() reports its end.
    RemoteResult waitForEnd(Request request, const std::function<void()>& begin);
    void finish(Request request, quint64 serial, Outcome& outcome);
    // An asynchronous request on one path. A refusal (busy, not connected,
    // a name that cannot be sent) goes out before anything else does and is
    // reported once the caller has returned.
    void pathRequest(Request request, const QByteArray& path,
                     std::function<RemoteResult(SftpConnection&, const QByteArray&)> call);
    bool mayStartLater(Request request, const QList<QByteArray>& names);
    void reportLater(Request request, const RemoteResult& result);
    void checkStall();
    void startTransfer(Request request, const QByteArray& path, const QString& localFile,
                       const TransferOptions& options);
    // Runs f on the GUI thread and waits for it; called on the worker.
    template <class T> T askOnGui(std::function<T()> f, T fallback);

    HostKeyCheck& m_hostKeys;
    SshPromptHook m_promptHook;
    SftpControl m_control;
    std::unique_ptr<SftpWorker> m_worker;
    QTimer m_watchdog;
    QStringList m_binaryExtensions;
    QString m_defaultKeyFolder;
    QByteArray m_currentFolder;
    RemoteLogin m_login; // of the last connect, without its password
    bool m_toldNoTextMode = false;
    QString m_cipher;
    QString m_fingerprint;
    int m_timeoutSeconds = 20;
    bool m_connected = false;
    bool m_running = false;
    bool m_posixRename = false;
    qint64 m_abortAt = 0;
    quint64 m_serial = 0;
    Deliver m_deliver;
    QList<QByteArray> m_checkFile; // of the connected server; see Outcome
    RemoteFileInfo m_lastInfo;
    QVector<RemoteEntry> m_rows; // of the last listAsync
    // Answers from the GUI thread to a waiting worker.
    std::mutex m_answerLock;
    std::condition_variable m_answered;
    bool m_stopping = false;
};
