#pragma once
// Turns the connection commands (Connect, Disconnect, Abort, the host and
// user boxes, sites, server type) into requests of the window's remote
// session, and the session's completions back into the window state. Owns
// the request-done dispatch for every request but the document upload's
// own completion, the keep-alive, the question about a server identity that
// could not be verified, and the reconnect when the session advises one.
// Every end of a request leaves the window consistent: Busy off, the
// progress cleared, the connection state as the session has it, and
// Connect ready for the next attempt.
//
// It knows no protocol: each connect picks one (protocolFor), takes that
// protocol's session and connect rules from the factory, puts the session
// behind the window's session (which every part of the window holds), and
// leaves what only that protocol knows (TLS mode, passive mode, proxy, a
// question after a refused AUTH TLS) to those rules.

#include "common/RequiredHooks.h"
#include "remote/RemoteAddress.h"
#include "remote/RemoteConnectRules.h"
#include "remote/RemoteSessionFactory.h"
#include "remote/WindowSession.h"
#include "remote/ui/ProgressDisplay.h"

#include <QObject>
#include <QPointer>
#include <functional>

class DisplayLineProcessor;
class MainWindowState;
class QAction;
class QComboBox;
class QLineEdit;
class QTimer;
class QWidget;
class CurrentSite;
struct AppSettings;

// The window's widgets the controller drives. Any may be null in a test
// that does not need it, except dxHost and dxUser.
struct ConnectionWidgets
{
    QComboBox* dxHost = nullptr;
    QLineEdit* dxUser = nullptr;
    QAction* dxDisconnect = nullptr;
    QWidget* connectPanel = nullptr;
    QTimer* timer = nullptr; // keep-alive
    QAction* mSysAuto = nullptr;
    QAction* mSysUNIX = nullptr;
    QAction* mSysWindows = nullptr;
};

// What the controller asks of parts it does not own. The listing, the
// folder change and the document close are required (missing()); the
// others are optional and skipped when unset.
struct ConnectionHooks
{
    std::function<void()> refreshWindowState;
    std::function<bool()> isFtpDirectoryChecked;
    std::function<void()> toggleFtpDirectory;
    std::function<void(int)> refreshListing; // focus index, -1 for none
    std::function<bool(const QByteArray&)> changeRemoteDir;
    std::function<void(const QString&)> showLocalFolder;
    std::function<bool()> closeAllDocuments; // false: the user cancelled
    std::function<void()> clearRemoteList;
    std::function<void()> clearHistory;
    std::function<void(const QByteArray&)> historyClearAndAdd;

    QStringList missing() const
    {
        return RequiredHooks()
            .need(refreshListing, "refreshListing")
            .need(changeRemoteDir, "changeRemoteDir")
            .need(closeAllDocuments, "closeAllDocuments")
            .missing();
    }
};

class ConnectionController : public QObject
{
    Q_OBJECT
public:
    // The anonymous password: an address-shaped text, as servers expect.
    static constexpr const char* kAnonymousPassword = "quillmark@example.com";
    // Reconnects the session advised in a row without a login before giving up.
    static constexpr int kMaxReconnects = 3;

    ConnectionController(MainWindowState& state, RemoteSessionFactory& sessions, AppSettings& settings,
                         DisplayLineProcessor& display, CurrentSite& site, const ConnectionWidgets& widgets,
                         const ConnectionHooks& hooks, QObject* parent = nullptr);

    ProgressDisplay& progress() { return m_progress; }
    // The window's session: the one every part of the window holds, passing
    // requests to the session of the last connect's protocol (before any, FTP's).
    RemoteSession& session() { return m_session; }
    // The login the last connect sent (a proxy's host and port where one is used).
    const RemoteLogin& login() const { return m_login; }
    // The protocol of the last connect (before any, FTP).
    RemoteProtocol protocol() const { return m_protocol; }

    void connectToServer();
    // Connects again to the server in the boxes after the session was lost,
    // back to the folder it showed, without the messages of a connect the
    // user asked for; false when it cannot start or the user disconnected.
    bool reconnectAfterLoss();
    void disconnectFromServer();
    void abortOperation();
    // Puts the current site's host, port, user and password into the boxes
    // and connects (after the site manager was accepted).
    void connectToCurrentSite();
    // Makes the saved site of that name current and connects to it; false,
    // with a message, when there is no such site.
    bool connectToSiteNamed(const QString& name);
    void setServerTypeAuto();
    void setServerTypeUnix();
    void setServerTypeWindows();
    void sendKeepAlive();
    // Fills the host items from HostHistory and sets the keep-alive interval
    // from the loaded settings.
    void applySettings();

    // A command-line address: host, user and password from it, its port for
    // this host only, and its path visited after the login.
    void connectToUrl(const RemoteAddress& url);

    void onRequestFinished(RemoteSession::Request request, const RemoteResult& result);
    // What protects the session: the server's identity and the cipher, or
    // that nothing does.
    void showSessionSecurity();

signals:
    // The address given to connectToUrl named a file: open it.
    void urlFileRequested(const QByteArray& folder, const QByteArray& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // keepLog: a reconnect in the middle of work leaves the log that tells why.
    bool connectNow(bool keepLog = false);
    bool waitForQuit();
    // The protocol a connect to target speaks: an address's scheme for its
    // host, else the site's protocol for the site's host, else FTP.
    RemoteProtocol protocolFor(const ConnectTarget& target) const;
    void useProtocol(RemoteProtocol protocol);
    ConnectTarget targetFor(const QString& host, const QString& user) const;
    void showConnectPanel(bool on);
    void loggedIn();
    void applyUrl(const RemoteAddress& url);
    // Only the address's host, port and scheme.
    void applyServer(const RemoteAddress& url);
    void goToStartFolder();
    void goToUrlPath(const QByteArray& path);
    void markDisconnected();
    void sessionClosed();
    void sessionLost();
    void connectFailed(const RemoteResult& result);
    void askPasswordAgain(const QString& serverMessage);
    void setConnectionProblem(const QString& text);
    // The host box's text as host and port (0 for none).
    QString typedHost() const;
    quint16 typedPort() const;
    void onHostTextChanged(const QString& text);
    // An item chosen in the host box's list: its saved site, if any, connects.
    void hostPicked();
    void serviceClosing();
    void toggleSystemType(QAction* item, bool checked);
    void rebuildHostItems();
    void writeLog(const QString& text);
    void askAboutIdentity();
    // What the padlock tells: the cipher and the server's identity.
    QString securityText() const;
    // The host and port the session connects to, as one key.
    QString reachedServer() const;

    MainWindowState& m_state;
    RemoteSessionFactory& m_sessions;
    WindowSession m_session;
    RemoteConnectRules* m_rules = nullptr;
    RemoteLogin m_login; // of the last connect
    AppSettings& m_settings;
    DisplayLineProcessor& m_display;
    CurrentSite& m_sites;
    ConnectionWidgets m_w;
    ConnectionHooks m_hooks;
    ProgressDisplay m_progress;

    bool SuppressHostLookup = false;
    bool m_hostPicked = false; // an item of dxHost's drop-down list is being chosen
    bool m_inConnect = false;
    bool m_userConnect = false;      // the user asked for this connect (not a reconnect)
    bool m_userDisconnected = false; // since the last connect
    bool m_serviceClosingQueued = false;
    int m_reconnects = 0;
    // From connectToUrl, valid while dxHost shows m_urlHost.
    QString m_urlHost;
    quint16 m_urlPort = 0;
    QByteArray m_urlPath;
    bool m_urlPathPending = false;
    RemoteAddress::Scheme m_urlScheme = RemoteAddress::Scheme::Ftp;
    // An identity the user trusted once, for this host only, until the
    // user disconnects or connects elsewhere.
    QString m_trustedOnceServer; // reachedServer() when the user trusted m_trustedOnce
    QByteArray m_trustedOnce;
    bool m_identityQuestionQueued = false;
    // The server ("host box|user") whose session was lost, not ended by the
    // user, and the folder it showed.
    QString m_lostServer;
    QByteArray m_lostDir;
    RemoteProtocol m_protocol = RemoteProtocol::Ftp;
};
