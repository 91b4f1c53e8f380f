#pragma once
// The state the main window owns for the whole run: connection, activity,
// remote folders, progress and the texts of the status bar panels.
// Controllers change it; views observe its change signals. No widgets here.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

enum class ActivityState { Idle, SingleTransfer, QueueRunning, Connecting, Aborted };

class MainWindowState : public QObject
{
    Q_OBJECT
public:
    // The status bar's panels, left to right.
    enum StatusPanel : int {
        ConnectionPanel, // "Connected", or why not
        CaretPanel,      // "line: column" of the document's caret
        MessagePanel,    // messages, the shown path, the selection's summary
        PercentPanel,    // a transfer's per cent, drawn as a bar
        SizePanel,       // kilobytes transferred; a document's encoding, a picture's size
        RatePanel,       // transfer rate; a document's line breaks, a picture's zoom
        QueueFilesPanel, // files of the queue done and to go
        PanelCount
    };

    explicit MainWindowState(QObject* parent = nullptr);

    bool isConnected() const { return m_isConnected; }
    void setConnected(bool on);
    // What protects the session ("TLSv1.3, TLS_AES_256_GCM_SHA384"); empty
    // for a plain session or none. Cleared when the session ends.
    QString sessionSecurity() const { return m_sessionSecurity; }
    void setSessionSecurity(const QString& text);

    bool busy() const { return m_busy; }
    // setBusy: nothing happens when on equals busy().
    void setBusy(bool on);

    ::ActivityState activityState() const { return m_activity; }
    void setActivityState(::ActivityState s);

    // Remote paths are kept as the bytes the server sent.
    QByteArray CurrentRemoteDir;
    QByteArray PendingRemoteDir;
    QString SessionPassword;
    // Why the last connection attempt or session ended ("" after a good
    // login); the connection panel shows it while not connected.
    QString ConnectionProblem;
    bool ServerIsWindows = false;
    quint32 LastActivityTick = 0;
    QString TempFolder;
    QList<QByteArray> ListingLines;
    int SortColumn = -1;
    bool SortDescending = false;

    // Transfer fields.
    qint64 ExpectedTransferSize = 0;
    bool AbortRequested = false;
    QString SavedStatusText;
    // Set by work that runs many commands in a row (a folder delete): Abort
    // then only sets StopRequested, which the work reads between commands.
    bool StopBetweenCommands = false;
    bool StopRequested = false;

    // Progress display fields.
    bool ProgressActive = false;
    quint32 ProgressSampleTick = 0;
    qint64 ProgressSampleBytes = 0;

    // Milliseconds since an arbitrary start, wrapping in 32 bits like a tick count.
    static quint32 tickNow();
    void touchActivity() { LastActivityTick = tickNow(); }

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // Several panel changes as one update of the view.
    void beginPanelUpdate();
    void endPanelUpdate();

signals:
    void connectedChanged(bool connected);
    void sessionSecurityChanged(const QString& text);
    void busyChanged(bool busy);
    void activityStateChanged(::ActivityState state);
    void panelChanged(int panel, const QString& text);
    void panelsUpdated();

private:
    bool m_isConnected = false;
    QString m_sessionSecurity;
    bool m_busy = false;
    ::ActivityState m_activity = ::ActivityState::Idle;
    std::array<QString, PanelCount> m_panels;
    int m_updateDepth = 0;
};
