/*
 * Forwards requests and queries to the current backend and keeps no connection state of its own,
 * so an answer always describes the backend set at that moment. The plain requests hand back a
 * RemoteResult, while the Async ones return nothing and leave the outcome to the relayed signals.
 * Switching neither closes nor aborts the previous backend, which is why connectNow waits for the
 * old session to quit before useProtocol switches. The forwards do not test the pointer, so
 * setBackend has to come first; the controller's constructor sees to that before it uses the
 * session.
 */
#pragma once
// The window's own session: the one object every part of the window holds,
// whatever protocol the last connect chose. It passes each request to the
// session of that protocol (setBackend, called by the connection
// controller before a connect) and repeats that session's signals, so a
// part that took a RemoteSession& once keeps working when the next connect
// speaks another protocol. A request added to RemoteSession is passed on
// here too.

#include "remote/RemoteEntry.h"
#include "remote/RemoteSession.h"

class WindowSession : public RemoteSession
{
    Q_OBJECT
public:
    explicit WindowSession(QObject* parent = nullptr);

    // Requests go to backend from now on; its signals are this session's.
    void setBackend(RemoteSession& backend);
    // Refers to the backend in use now; a reference kept across a later setBackend still names the
    // former one.
    RemoteSession& backend() const { return *m_backend; }

    RemoteCapabilities capabilities() const override { return m_backend->capabilities(); }
    // Can differ from the window's own connected flag: when a request fails with the flag set and
    // this false, the controller takes the session as lost.
    bool isConnected() const override { return m_backend->isConnected(); }
    // abortOperation reads this before it calls abort, to choose between waiting in Aborted for
    // the failure report and going straight to Idle.
    bool isBusy() const override { return m_backend->isBusy(); }
    QByteArray currentFolder() const override { return m_backend->currentFolder(); }
    // The controller treats an empty text as a session without encryption and warns the user.
    QString encryption() const override { return m_backend->encryption(); }
    bool textTransfers() const override { return m_backend->textTransfers(); }
    RemoteLogin loginInfo() const override { return m_backend->loginInfo(); }
    int timeoutSeconds() const override { return m_backend->timeoutSeconds(); }
    // Must be read before the next switch: askAboutIdentity takes the fingerprint from here first,
    // and only then starts the connect that may choose another backend.
    ServerIdentity presentedIdentity() const override { return m_backend->presentedIdentity(); }

    RemoteResult connectTo(const RemoteLogin& login) override { return m_backend->connectTo(login); }
    RemoteResult quit() override { return m_backend->quit(); }
    RemoteResult askServerType() override { return m_backend->askServerType(); }
    // Both list overloads are overridden, since overriding just one would hide the other from
    // callers that hold a WindowSession.
    RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows) override
    {
        return m_backend->list(folder, use, rows);
    }
    RemoteResult list(const QByteArray& folder, ListingUse use, QVector<RemoteEntry>& rows,
                      ListingDetails& details) override
    {
        return m_backend->list(folder, use, rows, details);
    }
    RemoteResult get(const QByteArray& path, const QString& localFile,
                     const TransferOptions& options) override
    {
        return m_backend->get(path, localFile, options);
    }
    RemoteResult put(const QString& localFile, const QByteArray& path,
                     const TransferOptions& options) override
    {
        return m_backend->put(localFile, path, options);
    }
    RemoteResult stat(const QByteArray& path, RemoteFileInfo::Fields wanted, RemoteFileInfo& info) override
    {
        return m_backend->stat(path, wanted, info);
    }
    RemoteResult statListed(const QByteArray& path, RemoteFileInfo& info) override
    {
        return m_backend->statListed(path, info);
    }
    RemoteResult setTextTransfers(bool text) override { return m_backend->setTextTransfers(text); }
    RemoteResult makeFolder(const QByteArray& path) override { return m_backend->makeFolder(path); }
    RemoteResult removeFolder(const QByteArray& path) override { return m_backend->removeFolder(path); }
    RemoteResult remove(const QByteArray& path) override { return m_backend->remove(path); }
    RemoteResult rename(const QByteArray& from, const QByteArray& to, bool replaceTarget) override
    {
        return m_backend->rename(from, to, replaceTarget);
    }
    RemoteResult setMode(const QByteArray& path, int mode) override { return m_backend->setMode(path, mode); }
    RemoteResult keepAlive() override { return m_backend->keepAlive(); }
    // goToUrlPath uses the result as a test: for "/pub/file", success means a folder, and failure
    // makes it enter "/pub" and request "file".
    RemoteResult changeFolder(const QByteArray& folder) override { return m_backend->changeFolder(folder); }
    RemoteResult changeToParent() override { return m_backend->changeToParent(); }
    RemoteResult printFolder() override { return m_backend->printFolder(); }
    RemoteResult sendRaw(const QByteArray& line) override { return m_backend->sendRaw(line); }
    RemoteResult enterFolder(const QByteArray& folder) override { return m_backend->enterFolder(folder); }
    RemoteResult statEachField(const QByteArray& path, RemoteFileInfo::Fields wanted,
                               RemoteFileInfo& info) override
    {
        return m_backend->statEachField(path, wanted, info);
    }

    // Returns before the outcome is known; the controller learns it from finished with
    // Request::Connect.
    void connectAsync(const RemoteLogin& login) override { m_backend->connectAsync(login); }
    void quitAsync() override { m_backend->quitAsync(); }
    void getAsync(const QByteArray& path, const QString& localFile, const TransferOptions& options) override
    {
        m_backend->getAsync(path, localFile, options);
    }
    void putAsync(const QString& localFile, const QByteArray& path, const TransferOptions& options) override
    {
        m_backend->putAsync(localFile, path, options);
    }
    void makeFolderAsync(const QByteArray& path) override { m_backend->makeFolderAsync(path); }
    void removeFolderAsync(const QByteArray& path) override { m_backend->removeFolderAsync(path); }
    void removeAsync(const QByteArray& path) override { m_backend->removeAsync(path); }
    void renameAsync(const QByteArray& from, const QByteArray& to, bool replaceTarget) override
    {
        m_backend->renameAsync(from, to, replaceTarget);
    }
    void setModeAsync(const QByteArray& path, int mode) override { m_backend->setModeAsync(path, mode); }
    void statAsync(const QByteArray& path, RemoteFileInfo::Fields wanted) override
    {
        m_backend->statAsync(path, wanted);
    }
    void statListedAsync(const QByteArray& path) override { m_backend->statListedAsync(path); }
    RemoteFileInfo lastInfo() const override { return m_backend->lastInfo(); }
    void listAsync(const QByteArray& folder, ListingUse use) override { m_backend->listAsync(folder, use); }
    // Asks the current backend, so rows left in the previous one are out of reach after a switch.
    QVector<RemoteEntry> takeRows() override { return m_backend->takeRows(); }
    // The controller does not count on the request having ended when this returns: it looks at
    // isBusy again from a queued call.
    void abort() override { m_backend->abort(); }
    // Used where the next step needs the old request out of the way, such as the reconnect in
    // serviceClosing.
    void abortAndWait() override { m_backend->abortAndWait(); }
    RemoteResult fileDigest(const QByteArray& path, Digest& digest) override
    {
        return m_backend->fileDigest(path, digest);
    }

private:
    // Not owned: nothing here deletes it, so the backend must outlive its use by this object. Null
    // until the first setBackend.
    RemoteSession* m_backend = nullptr;
    // Holds the current backend's relays only. Keeping the handles lets setBackend cut exactly
    // these and leave other connections to that backend alone.
    QList<QMetaObject::Connection> m_relays;
};
