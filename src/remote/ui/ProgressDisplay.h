#pragma once
// The transfer progress in the per cent, size (kilobytes) and rate
// status panels, fed by the session's progress, transfer-start and
// ready-to-transmit signals. Also the place where a requested abort reaches
// the transfer. A transfer that continues at an offset counts from there:
// percent and kilobytes are of the whole file (ExpectedTransferSize is the
// whole file's size), the rate only of what moves now.

#include <QList>
#include <QObject>

class MainWindowState;
class RemoteSession;

class ProgressDisplay : public QObject
{
    Q_OBJECT
public:
    // Shows the progress of session's transfers (none until a session is set).
    explicit ProgressDisplay(MainWindowState& state, QObject* parent = nullptr);
    ProgressDisplay(MainWindowState& state, RemoteSession& session, QObject* parent = nullptr);
    // From now on the progress of this session's transfers.
    void setSession(RemoteSession& session);

    void startProgressDisplay();
    void endProgressDisplay();
    // One progress event: bytes so far; *abort is set when an abort was asked for.
    void ftpProgress(qint64 bytes, bool* abort);

    // The panel texts for a byte count, split out so the arithmetic can be checked.
    static QString percentText(qint64 bytes, qint64 expected);
    static QString kilobytesText(qint64 bytes, qint64 expected);
    static QString rateText(qint64 bytesSinceSample, quint32 elapsedMs);

private:
    void transferStarted(bool upload, qint64 offset);
    void clearPanels();

    MainWindowState& m_state;
    QList<QMetaObject::Connection> m_connections;
    qint64 m_restartOffset = 0; // where the transfer in flight started
};
